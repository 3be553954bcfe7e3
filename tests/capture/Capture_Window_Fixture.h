// The capture window over the real capture library and the synthetic camera,
// in a folder and settings file of the test's own, under the fake clock.
#pragma once

#include "CaptureTestSupport.h"
#include "Form_capture_multi_file.h"
#include "Module_ini_file.h"
#include "Module_qfn_Globals.h"
#include "Services.h"
#include "TestEnv.h"
#include "WinClock.h"
#include "cls_Capture_HDMI.h"
#include "cls_VideoFile_handler.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace capture_test {

inline QWidget* widget_of(const forms::WidgetControl& c) {
    return reinterpret_cast<QWidget*>(c.hWnd());
}

// What the independent byte-layout checker says of a heat file: its exit
// status and its lines.
struct Checked {
    int status;
    std::string out;
};
inline Checked check_qf3(const std::string& file, const std::string& options) {
    Checked c{};
    c.status = test_env::run("python3 " + std::string(std::getenv("TIDEWICK_SOURCE_DIR")) +
                                 "/tests/videofile/check_qf3.py '" + file + "' " + options + " 2>&1",
                             &c.out);
    return c;
}

// The records of a heat file as the byte-layout checker reads them: each
// one's capture time and frame event.
struct Heat_Record {
    int32_t mill, events;
};
inline std::vector<Heat_Record> Heat_Records(const std::string& file) {
    const Checked c = check_qf3(file, "--times 1");
    EXPECT_EQ(c.status, 0) << c.out;
    // Read by hand: std::regex here trips gcc 12's uninitialised-use warning
    // at the sanitizer build's -O1.
    std::vector<Heat_Record> records;
    const auto number_after = [](std::string_view line, std::string_view key, int32_t& out) {
        const size_t at = line.find(key);
        if (at == std::string_view::npos) return false;
        const char* first = line.data() + at + key.size();
        return std::from_chars(first, line.data() + line.size(), out).ec == std::errc();
    };
    std::string_view rest = c.out;
    while (!rest.empty()) {
        const size_t eol = rest.find('\n');
        const std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        Heat_Record r{};
        if (line.rfind("time ", 0) == 0 && number_after(line, " mill=", r.mill) &&
            number_after(line, " events=", r.events))
            records.push_back(r);
    }
    return records;
}

// Every frame that reaches the capture window while the log lives: the
// camera's number and time for it, the frames the library lost just before
// it, whether it went into a heat file, and whether it came after `marked`
// was set.
class Frame_Log {
public:
    struct Seen {
        int32_t events, mill, lost_before;
        bool written, after_mark;
    };
    Frame_Log(cls_Capture_HDMI& cap, std::function<int32_t()> written)
        : m_cap(cap), m_window_event(cap.HDMIreceived) {
        cap.HDMIreceived = [this, written] {
            const int32_t before = written();
            m_window_event();
            seen.push_back({m_cap.HDMI_events(), m_cap.last_Capture_mill(), m_cap.Frames_Lost_Before_Last(),
                            written() > before, marked});
        };
    }
    ~Frame_Log() { m_cap.HDMIreceived = m_window_event; }
    // Which frames went in, as the heat file's records have them: a frame
    // taken while the mouse held Capture waits unwritten past its own event
    // where the window has yet to learn whether the button was let go.
    void Written_As_In(const std::string& file) {
        std::set<int32_t> in;
        for (const Heat_Record& r : Heat_Records(file))
            in.insert(r.events);
        for (Seen& s : seen)
            s.written = in.count(s.events) != 0;
    }
    Frame_Log(const Frame_Log&) = delete;
    Frame_Log& operator=(const Frame_Log&) = delete;

    // The capture ended between `from` and `to` (timer milliseconds): every
    // frame its camera took before `from` went into the file, none taken at
    // or after `to` did, and the records follow the camera's frames in turn
    // (but those the library lost on the way). The last record; null for none.
    const Seen* Check_Records(int32_t from, int32_t to) const {
        const auto before = [](int32_t a, int32_t b) { return win::Mill_Between(b, a) < 0; };
        const Seen* last = nullptr;
        for (const Seen& s : seen) {
            SCOPED_TRACE("frame " + std::to_string(s.events) + ", taken " +
                         std::to_string(win::Mill_Between(from, s.mill)) +
                         " ms after the end's earliest moment, " +
                         std::to_string(win::Mill_Between(to, s.mill)) + " after its latest");
            // Those before the first record came before the capture began.
            if (last && before(s.mill, from)) {
                EXPECT_TRUE(s.written) << "taken while the capture ran";
            } else if (!before(s.mill, to)) {
                EXPECT_FALSE(s.written) << "taken after its end";
            }
            if (!s.written) continue;
            if (last) {
                EXPECT_EQ(s.events, last->events + 1 + s.lost_before) << "the camera's frames in turn";
            }
            last = &s;
        }
        return last;
    }
    // How far the heat reached among the camera's frames: the last
    // record's number and the frames the library lost right after it, which
    // the frame that came next (and closed the file) counted.
    int32_t Reached(const Seen* last) const {
        for (size_t i = 0; i + 1 < seen.size(); ++i)
            if (&seen[i] == last) return last->events + seen[i + 1].lost_before;
        return last->events;
    }
    // The frames the library lost before the records made after `marked`
    // was set and before the frame that closed the file: frames a busy
    // machine lost at the camera, counted, which no record can hold.
    int32_t Lost_After_Mark() const {
        int32_t lost = 0;
        bool closed = false;
        for (const Seen& s : seen) {
            if (!s.after_mark || closed) continue;
            lost += s.lost_before;
            closed = !s.written;
        }
        return lost;
    }
    int32_t Records(bool after_mark) const {
        return static_cast<int32_t>(std::count_if(seen.begin(), seen.end(), [&](const Seen& s) {
            return s.written && (!after_mark || s.after_mark);
        }));
    }

    std::vector<Seen> seen;
    bool marked = false;

private:
    cls_Capture_HDMI& m_cap;
    std::function<void()> m_window_event;
};

class Capture_Window_Test : public CaptureTest {
protected:
    // The source "HDMI Capture" at format 0, heats saved into <dir>/heats,
    // the 440×1080 crop upright, the fake clock at the wall's time.
    void Set_Up_Capture_Window(const std::string& prefix) {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir = test_env::make_dir(prefix + name);
        folder = dir + "/heats";
        std::filesystem::create_directories(folder);
        g_Ini_File_Path = dir + "/Tidewick_HDMI.ini";
        Write_Ini("capturesettings", "friendlyname", "HDMI Capture", g_Ini_File_Path);
        Write_Ini("capturesettings", "videoproperty", "0", g_Ini_File_Path);
        Write_Ini("Canoe", "save_folder1", folder, g_Ini_File_Path);
        Write_Ini("Canoe", "event_name", "Cup", g_Ini_File_Path);
        g_Compiled = false;
        g_Exiting = false;
        g_Tidewick = true;
        g_Capture_Crop_Width = 440;
        g_Capture_Crop_Height = 1080;
        g_Rotated_Crop = false;
        clock.set_wall(std::chrono::system_clock::now());
        win::set_clock(&clock);
        test_env::dialogs().clear();
    }

    static class Form_capture_multi_file& W() { return Form_capture_multi_file(); }

    // The window activated, as the window system does when it comes to the front.
    static void Activate() {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(widget_of(W().Frame_capture(0))->window(), &activate);
    }
    // Activated: the camera runs, and every frame moves the fake clock on by
    // 20 ms, as a 50 Hz camera does.
    void Start_Camera() {
        Activate();
        ASSERT_NE(W().obj_Capture_HDMI(), nullptr);
        cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
        auto window_event = cap.HDMIreceived;
        cap.HDMIreceived = [this, window_event] {
            window_event();
            clock.advance(20);
        };
    }
    // A capture that ended keeps its file open until its camera has passed
    // the end (a frame taken after it came): true once the file is closed.
    static bool Capture_File_Closed() {
        return pump_until([] {
            QApplication::processEvents();
            return W().Capturing_Slot() < 0;
        });
    }
    // The camera stopped, the slots' files closed, the window gone.
    static void Close_Capture_Window() {
        W().Terminate_obj_Capture_HDMI();
        for (int16_t i = 0; i < 3; ++i)
            W().File_Handler(i).Close_File();
        W().Unload();
    }
    // The frames the window was handed: the camera's frames its frame events
    // count (HDMI_events), less those a busy machine lost on the way this run.
    int32_t Frames() {
        const cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
        return cap.HDMI_events() - cap.Frames_Lost();
    }
    // A generous second per frame of the 25 Hz camera: under a sanitizer on a
    // busy machine the window thread takes far longer than 40 ms a frame.
    void Frames_Pass(int32_t n) {
        const int32_t until = Frames() + n;
        ASSERT_TRUE(pump_until([&] { return Frames() >= until; }, std::max(10000, n * 1000)))
            << Frames() << " of " << until << " frames";
    }

    win::FakeClock clock{100000};
    std::string dir, folder;
};

} // namespace capture_test
