// A long capture into one heat: the capture window and its live preview shown,
// the synthetic camera at 1920 x 1080 and 50 frames per second, one heat file
// captured for N minutes. Once a minute it prints the frame events of the
// capture (the camera's frames taken from its start on), the records
// written, the frames without a record among them, and the frames the
// capture library counted lost since the start, apart: those the program
// lost (overwritten in the library's queue before the window thread took
// them) and those the camera lost itself (never delivered: on a busy
// machine its streaming thread came for them later than its driver holds a
// frame), then the resident memory, and of it what the capture library's
// sample buffers hold (its queue grows as a held-up window thread first
// needs a buffer) and the rest. It fails when the program loses a frame:
// one overwritten, or a frame event without a record that the event log
// did not count lost; when the heat file does not hold every record, one a
// frame event in their order from the first frame taken at the start on;
// when the sample buffers ever hold more than the queue's ceiling; or (from
// two minutes on) when the memory beside the sample buffers in the last
// minute is more than 5 % above that of the first. Frames the camera lost
// itself are told, and fail nothing: they are a busy machine's, not the
// program's.
//
//   soak_capture --minutes N [--load N]
#include "Bench_Load.h"
#include "Capture_Rig.h"
#include "CxSampleGrabberCB.h"
#include "Form_capture_multi_file.h"
#include "Frm_fullscreen.h"
#include "Module_qfn_Globals.h"
#include "Program_Wiring.h"
#include "QF3_format.h"
#include "QtMessagePump.h"
#include "WinClock.h"
#include "cls_Capture_HDMI.h"
#include "cls_VideoFile_handler.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

double Resident_MB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// This thread's processor time: what a frame's handling cost, apart from
// the time the thread waited for a processor.
double Thread_CPU_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int Usage() {
    std::fprintf(stderr, "usage: soak_capture --minutes N\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Bench_Load load(argc, argv);
    int minutes = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::atoi(argv[i + 1]);
    if (minutes <= 0) return Usage();
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    const fs::path home = capture_rig::Make_Home("soak_capture");

    QApplication app(argc, argv);
    msgqueue::AttachToQtEventLoop();
    if (!capture_rig::Set_Up_Capture(home, "Soak")) {
        std::fprintf(stderr, "soak_capture: the capture library could not be registered\n");
        return 1;
    }

    // The windows wired as the program wires them: the capture window paints
    // into the real live preview window.
    Wire_Program();
    class Form_capture_multi_file& w = Form_capture_multi_file();
    w.Show();
    w.Set_Source_and_Property();
    w.Start_Camera();
    cls_Capture_HDMI* cap = w.obj_Capture_HDMI();
    if (!cap || !cap->Running()) {
        std::fprintf(stderr, "soak_capture: the synthetic camera did not start\n");
        return 1;
    }

    // Where the time of a lost frame went: the longest handling of a frame on
    // the window thread, and the frames that came more than 30 ms after the
    // one before (the window thread or the camera's thread held up); the
    // longest handling's own processor time tells work from waiting.
    double longest_ms = 0, longest_cpu_ms = 0;
    int32_t late = 0;
    uint64_t queue_most = 0; // the sample buffers' most, read at each frame
    const auto window_frame = cap->HDMIreceived;
    int32_t last_record_events = 0;  // the camera's number of the frame recorded last
    int32_t first_record_events = 0; // and first
    // The gap the event log counted before each recorded frame that had
    // one, by the frame's number (the first record's aside: its gap lies
    // before the heat).
    std::map<int32_t, int32_t> counted_gaps;
    // The stamps of the first frames: the capture begins at its start's
    // moment, and frames taken before it but handled after are not the
    // heat's.
    std::map<int32_t, int32_t> first_stamps;
    cap->HDMIreceived = [&] {
        if (first_stamps.size() < 500) first_stamps[cap->HDMI_events()] = cap->last_Capture_mill();
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = Thread_CPU_ms();
        const int32_t records = w.Num_Written();
        window_frame();
        if (w.Num_Written() > records) {
            last_record_events = cap->HDMI_events();
            if (records == 0)
                first_record_events = last_record_events - (w.Num_Written() - 1);
            else if (cap->Frames_Lost_Before_Last() > 0)
                counted_gaps[last_record_events] = cap->Frames_Lost_Before_Last();
        }
        longest_cpu_ms = std::max(longest_cpu_ms, Thread_CPU_ms() - cpu0);
        longest_ms = std::max(
            longest_ms,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (cap->last_Capture_delta() > 30) ++late;
        queue_most = std::max(queue_most, cap->Queue_Memory());
    };
    std::string file;
    double first_mb = 0, last_mb = 0;             // resident, less the sample buffers
    double first_queue_mb = 0, last_queue_mb = 0; // the sample buffers
    int failures = 0;
    int minute = 0;
    int32_t events_at_end = 0;
    // The library's counts since the capture object's run began: those
    // the program lost, and those the camera lost itself.
    int32_t overwritten_at_start = 0, overwritten_at_end = 0;
    int32_t camera_lost_at_start = 0, camera_lost_at_end = 0;
    std::chrono::steady_clock::time_point capture_started; // "expected" counts the camera's frames since
    int32_t start_before = 0, start_after = 0;             // the clock around the start
    QTimer per_minute, closing;

    QTimer::singleShot(3000, [&] {
        // Three seconds of frames for the size target.
        // Then a heat as the operator makes it: new file, start, Capture held.
        w.Text_Heat_ID(0).Text("1");
        w.Command_newFile_Click(0);
        file = w.Label_filename(0).Caption();
        capture_rig::Stamp_Heat_Start(w, 0);
        w.item_preview.Trigger();
        overwritten_at_start = cap->Frames_Overwritten();
        camera_lost_at_start = cap->Frames_Never_Delivered();
        capture_started = std::chrono::steady_clock::now();
        start_before = static_cast<int32_t>(win::timeGetTime());
        w.Handle_Capture_Start(0);
        start_after = static_cast<int32_t>(win::timeGetTime());
        per_minute.start();
        std::printf("(%s)\nminute  frames  records  lost  overwritten  camera_lost  expected  resident_MB  "
                    "queue_MB  rest_MB  longest_ms (cpu)  late\n",
                    load.Label().c_str());
        std::fflush(stdout);
    });
    per_minute.setInterval(60000);
    QObject::connect(&per_minute, &QTimer::timeout, [&] {
        ++minute;
        // Both counts are read between two frame events: every event since
        // the capture start must have its record.
        const int32_t events = first_record_events ? cap->HDMI_events() - first_record_events + 1 : 0;
        const int32_t written = w.Num_Written();
        const double resident_mb = Resident_MB();
        last_queue_mb = static_cast<double>(cap->Queue_Memory()) / 1048576.0;
        last_mb = resident_mb - last_queue_mb;
        if (minute == 1) {
            first_mb = last_mb;
            first_queue_mb = last_queue_mb;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - capture_started).count();
        std::printf("%6d  %6d  %7d  %4d  %11d  %11d  %8.0f  %11.1f  %8.1f  %7.1f  %10.1f %5.1f  %4d\n",
                    minute, events, written, events - written,
                    cap->Frames_Overwritten() - overwritten_at_start,
                    cap->Frames_Never_Delivered() - camera_lost_at_start, seconds * 50, resident_mb,
                    last_queue_mb, last_mb, longest_ms, longest_cpu_ms, late);
        longest_ms = longest_cpu_ms = 0;
        late = 0;
        std::fflush(stdout);
        if (minute >= minutes) {
            w.Handle_Capture_End(0);
            per_minute.stop();
            // The frames taken before the end that still wait in the
            // library's queue go in; the file closes after them.
            closing.start();
        }
    });
    closing.setInterval(10);
    QObject::connect(&closing, &QTimer::timeout, [&] {
        if (w.Capturing_Slot() >= 0) return;
        closing.stop();
        events_at_end = last_record_events;
        overwritten_at_end = cap->Frames_Overwritten();
        camera_lost_at_end = cap->Frames_Never_Delivered();
        QCoreApplication::exit(0);
    });
    app.exec();

    const int32_t written = w.Num_Written();
    const int32_t events = first_record_events ? events_at_end - first_record_events + 1 : 0;
    if (written == 0) {
        std::printf("FAIL: no record written\n");
        ++failures;
    }
    // The first record is the first frame handed over from the start on:
    // the one handled before it was taken before the start. (Frames the
    // camera lost in between reached nobody.)
    const auto after_first = first_stamps.lower_bound(first_record_events);
    if (after_first == first_stamps.begin()) {
        std::printf("FAIL: no frame handled before the first record (frame event %d)\n", first_record_events);
        ++failures;
    } else if (const auto before_first = std::prev(after_first);
               win::Mill_Between(before_first->second, start_after) <= 0) {
        std::printf("FAIL: the frame handled before the first record (frame event %d) was taken at the start "
                    "or after it\n",
                    before_first->first);
        ++failures;
    }
    if (overwritten_at_end != overwritten_at_start) {
        std::printf("FAIL: %d frames overwritten in the library's queue: the program lost them\n",
                    overwritten_at_end - overwritten_at_start);
        ++failures;
    }
    if (camera_lost_at_end != camera_lost_at_start)
        std::printf("the camera lost %d frames itself (never delivered; the event log counts them): a busy "
                    "machine's, not the program's\n",
                    camera_lost_at_end - camera_lost_at_start);
    cls_VideoFile_handler reader;
    if (!reader.Open_File(file) || reader.Num_Frames() != written) {
        std::printf("FAIL: the heat file does not hold the %d records\n", written);
        ++failures;
    } else {
        // Each record a later frame event than the one before, past no
        // frame but those the event log counted lost before it; the first
        // taken from the start on, the last the frame recorded last.
        qf3::Sample_Head head{};
        int32_t before = first_record_events - 1;
        bool in_order = true;
        for (int32_t i = 1; in_order && i <= written; ++i) {
            if (!reader.Read_RGB_sample_head(i, head) || head.Capture_Events <= before ||
                (i == 1 && (head.Capture_Events != first_record_events ||
                            win::Mill_Between(start_before, head.Capture_Mill) < 0))) {
                std::printf("FAIL: record %d is not a frame event after %d taken from the start on\n", i,
                            before);
                in_order = false;
                break;
            }
            const int32_t gap = head.Capture_Events - before - 1;
            const auto counted = counted_gaps.find(head.Capture_Events);
            if (gap > 0 && (counted == counted_gaps.end() || counted->second < gap)) {
                std::printf("FAIL: record %d follows %d frame events without a record, the event log counted "
                            "%d of them lost\n",
                            i, gap, counted == counted_gaps.end() ? 0 : counted->second);
                in_order = false;
            }
            before = head.Capture_Events;
        }
        if (in_order && before != events_at_end) {
            std::printf("FAIL: the last record is frame event %d, the frame recorded last %d\n", before,
                        events_at_end);
            in_order = false;
        }
        if (!in_order) ++failures;
    }
    reader.Close_File();
    if (queue_most > CxSampleGrabberCB::kQueueBytes) {
        std::printf("FAIL: the sample buffers held %.1f MB, above the queue's %zu MB\n",
                    static_cast<double>(queue_most) / 1048576.0, CxSampleGrabberCB::kQueueBytes >> 20);
        ++failures;
    }
    if (minutes >= 2 && last_mb > first_mb * 1.05) {
        std::printf("FAIL: the memory beside the sample buffers grew from %.1f MB to %.1f MB\n", first_mb,
                    last_mb);
        ++failures;
    }
    std::printf("%s: %d records of %d frame events in %s; beside the sample buffers %.1f MB at minute 1 and "
                "%.1f MB at minute "
                "%d; the sample buffers %.1f MB and %.1f MB, %.1f MB at the most\n",
                failures ? "FAILED" : "passed", written, events, file.c_str(), first_mb, last_mb, minute,
                first_queue_mb, last_queue_mb, static_cast<double>(queue_most) / 1048576.0);
    w.Terminate_obj_Capture_HDMI();
    w.Unload();
    if (Frm_fullscreen().IsLoaded()) Frm_fullscreen().Unload();
    fs::remove_all(home);
    return failures ? 1 : 0;
}
