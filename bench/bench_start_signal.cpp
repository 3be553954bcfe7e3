// The start path, from the start contact closing on the control box to the
// heat's start written into its heat file: the capture window loaded, the
// synthetic camera at 1920 x 1080 and 50 frames per second, frames cropped
// and compressed as they come. A thread of its own closes the contact (the
// control-box stand-in) at random moments, as a start gun does, so the
// contact meets the window thread busy with a frame as often as idle. The
// stamp (the last frame's capture time and count, the local time) is taken
// on the box's thread at the contact; the span ends when the window thread
// has handled the box's event (header written and closed, slot shown, lamp
// set). Each stamp is checked to be the last frame received before the
// contact: its count lies between the counts read just before and just
// after the contact. Beside them, the stamp's age: how long before the
// contact the stamped frame came (the newest frame that came, taken by the
// window thread or not; under a frame period unless the camera fell behind).
// Prints the median, the 99th percentile and the largest of each in
// milliseconds; the goal is a 99th percentile of at most 2 ms from the
// contact to the stamp.
//
//   bench_start_signal [--starts N] [--capturing] [--load N]
//
// --capturing: meanwhile another heat (slot B) is being captured, every frame
// appended to its file.
#include "Bench_Load.h"
#include "Capture_Rig.h"
#include "Form_capture_multi_file.h"
#include "Module_qfn_Globals.h"
#include "PhidgetInterfaceKit.h"
#include "QtMessagePump.h"
#include "WinClock.h"
#include "cls_Capture_HDMI.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using phidget::StandInBox;

int main(int argc, char** argv) {
    Bench_Load load(argc, argv);
    int starts = 200;
    bool capturing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--starts") == 0 && i + 1 < argc) starts = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--capturing") == 0) capturing = true;
    }
    if (starts <= 0) {
        std::fprintf(stderr, "usage: bench_start_signal [--starts N] [--capturing] [--load N]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path home = capture_rig::Make_Home("bench_start_signal");

    QApplication app(argc, argv);
    msgqueue::AttachToQtEventLoop();
    if (!capture_rig::Set_Up_Capture(home, "Bench")) {
        std::fprintf(stderr, "bench_start_signal: the capture library could not be registered\n");
        return 1;
    }

    StandInBox::Reset();
    StandInBox::Plug(4242);
    class Form_capture_multi_file& w = Form_capture_multi_file();
    w.Show();
    w.Set_Source_and_Property();
    w.Start_Camera();
    cls_Capture_HDMI* cap = w.obj_Capture_HDMI();
    if (!cap || !cap->Running()) {
        std::fprintf(stderr, "bench_start_signal: the synthetic camera did not start\n");
        return 1;
    }

    // Per start: from the contact to the stamp (taken on the box's thread),
    // and to the box's event handled on the window thread (behind any frame
    // in progress; header written and closed, slot shown, lamp set).
    std::vector<double> stamps, spans, ages;
    std::atomic<bool> armed_for_start{false}, done{false};
    Clock::time_point contact;
    uint32_t contact_mill = 0; // the contact on the frames' clock
    // The frame count just before and just after the contact (driver thread).
    int32_t events_before = 0, events_after = 0;
    const std::shared_ptr<const Frame_Stamp_Board> board = cap->Stamp_Board();
    int heat = 0, failures = 0, wrong_frame = 0;

    // A heat file ready in slot A, the contact back at rest; the driver
    // thread closes the contact when it likes.
    auto next_heat = [&] {
        StandInBox::SetInput(0, false);
        if (w.Heat_File_Initiated(0)) w.Command_Finish_Click(0);
        w.Text_Heat_ID(0).Text(std::to_string(++heat));
        w.Command_newFile_Click(0);
        armed_for_start = true;
    };
    // Runs on the window thread after the box's event: queued behind it.
    QObject probe;
    auto after_contact = [&] {
        const Clock::time_point now = Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - contact).count();
        const Frame_Stamp_Board::Start_Stamp& stamp = w.Last_Start_Stamp();
        stamps.push_back(std::chrono::duration<double, std::milli>(stamp.taken - contact).count());
        ages.push_back(static_cast<int32_t>(contact_mill - static_cast<uint32_t>(stamp.frame.capture_mill)));
        if (stamp.frame.events < events_before || stamp.frame.events > events_after) {
            std::printf("FAIL: heat %d stamped frame %d, not one of %d..%d around the contact\n", heat,
                        stamp.frame.events, events_before, events_after);
            ++wrong_frame;
        }
        if (w.Heat_Start_Mill(0) == 0) {
            std::printf("FAIL: heat %d not started by its contact\n", heat);
            ++failures;
        }
        spans.push_back(ms);
        if (static_cast<int>(spans.size()) >= starts) {
            done = true;
            QCoreApplication::exit(0);
            return;
        }
        QTimer::singleShot(30, next_heat);
    };

    std::thread driver([&] {
        std::mt19937 rng(27);
        std::uniform_int_distribution<int> pause_us(15000, 45000);
        while (!done) {
            if (!armed_for_start.exchange(false)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(rng)));
            events_before = board->Read().events;
            contact = Clock::now();
            contact_mill = win::timeGetTime();
            StandInBox::SetInput(0, true);
            events_after = board->Read().events;
            // Queued behind the box's event: runs when the window thread has handled it.
            QMetaObject::invokeMethod(&probe, after_contact, Qt::QueuedConnection);
        }
    });

    // Six seconds of frames: past the box's guard after load and attach, the
    // JPEG size learned. Then armed, and (with --capturing) heat B captured.
    QTimer::singleShot(6000, [&] {
        StandInBox::SetInput(1, true);
        if (capturing) {
            w.Text_Heat_ID(1).Text("B");
            w.Command_newFile_Click(1);
            w.Handle_Start_Event(1);
            w.Handle_Capture_Start(1);
            w.Set_Active_heat(0);
        }
        QTimer::singleShot(100, next_heat);
    });
    app.exec();
    done = true;
    driver.join();

    const int32_t appended = w.Num_Written();
    if (capturing) w.Handle_Capture_End(1);
    std::printf("start path: %zu starts%s, %s\n", spans.size(),
                capturing ? ", heat B captured meanwhile" : "", load.Label().c_str());
    std::printf("  %-48s %8s %8s %8s\n", "milliseconds", "median", "99th", "largest");
    double p99_stamp = 0;
    for (auto [what, v] : {std::pair{"contact to start written and shown", &spans},
                           std::pair{"  contact to stamp (newest frame read, box thread)", &stamps},
                           std::pair{"  stamp's age: its frame came, to the contact", &ages}}) {
        std::sort(v->begin(), v->end());
        auto at = [&](double q) { return (*v)[std::min(v->size() - 1, static_cast<size_t>(q * v->size()))]; };
        std::printf("  %-48s %8.3f %8.3f %8.3f\n", what, at(0.5), at(0.99), v->back());
        if (v == &stamps) p99_stamp = at(0.99);
    }
    if (capturing) std::printf("  heat B: %d frames appended\n", appended);
    std::printf("  stamps of the last frame before the contact: %zu of %zu\n", stamps.size() - wrong_frame,
                stamps.size());
    std::printf("  goal: 99th percentile from contact to stamp <= 2 ms: %.3f ms, %.2fx the goal: %s\n",
                p99_stamp, p99_stamp / 2.0, p99_stamp <= 2.0 ? "met" : "NOT met");

    w.Terminate_obj_Capture_HDMI();
    w.Unload();
    fs::remove_all(home);
    return failures || wrong_frame ? 1 : 0;
}
