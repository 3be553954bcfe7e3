// Windows opened while a heat is captured at 50 frames/s, on a real X
// display (Xvfb with openbox): the live preview, the performance window and
// Escape's question box, each the first window of its kind, opened while
// openbox is held back as on a busy machine. Placing a window never waits
// for the window manager, which here answers nothing until the three have
// come and gone: opening the two windows returns while it is held, the
// window thread asleep on no timer meanwhile (as a wait for an answer that
// gives up would be), frames go on arriving while the question is up, and
// every frame delivered is in the heat file. The frames the library could
// not deliver are shown: on a loaded machine a starved thread loses some
// whatever the windows do (on an idle one, none are lost). The performance
// window, opened from the menus, opens whole on the screen.
#include "Capture_Rig.h"
#include "Capture_Window_Fixture.h"
#include "Form_HDMI_performance.h"
#include "Frm_fullscreen.h"
#include "KeyState.h"
#include "Keys.h"
#include "MessageQueue.h"
#include "Placement.h"
#include "QtDialogs.h"
#include "QtMessagePump.h"
#include "Screen.h"
#include "Window_Manager_Held.h"
#include "Windows.h"
#include "X_Frame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace capture_test;

// Whether a task sleeps on a timer now: in a call that sleeps for a time,
// or until an event with a time to give up (/proc/.../syscall: the call's
// number and arguments while the task sleeps in one, "running" else).
bool sleeps_on_a_timer(const std::string& syscall) {
    std::ifstream in(syscall);
    long nr = -1;
    if (!(in >> nr)) return false;
    unsigned long long a[6] = {};
    in >> std::hex;
    for (auto& arg : a)
        in >> arg;
    switch (nr) {
    case SYS_nanosleep:
    case SYS_clock_nanosleep:
        return true;
    case SYS_poll:
        return static_cast<int>(a[2]) > 0;
    case SYS_ppoll:
        return a[2] != 0;
    case SYS_select:
    case SYS_pselect6:
        return a[4] != 0;
    case SYS_epoll_wait:
    case SYS_epoll_pwait:
        return static_cast<int>(a[3]) > 0;
    case SYS_futex: // FUTEX_WAIT or FUTEX_WAIT_BITSET with a time
        return ((a[1] & 127) == 0 || (a[1] & 127) == 9) && a[3] != 0;
    }
    return false;
}

// A step of the window thread's while openbox is held: how long the thread
// was blocked (neither running nor waiting for a processor), and how much
// of that it slept on a timer, sampled from another thread every half
// millisecond (each sample standing for the time halfway to its
// neighbours). A wait for the window manager, which answers nothing while
// it is held, ends only when the wait gives up, on a timer (a sleep, or a
// poll or futex with a time to give up), or when the window manager is let
// go: a step still running after kLetGo lets it go, and returns after it.
// A crowded machine makes the thread wait longer for a processor, the
// display server, the program's other threads and the disk, never on a
// timer: in crowded runs (ten copies on two processors) the openings were
// blocked up to 0.4 s and slept on no timer, while a wait for the window
// manager of half a second slept 230 ms to all of it on one.
struct Opening {
    double blocked_ms = 0;
    double on_a_timer_ms = 0;
};
constexpr auto kLetGo = std::chrono::seconds(20);
Opening opening(pid_t window_manager, const std::function<void()>& step) {
    using namespace std::chrono;
    const auto busy_ms = [] { // on a processor or waiting for one
        std::ifstream in("/proc/thread-self/schedstat");
        long long running = 0, waiting = 0;
        in >> running >> waiting;
        return static_cast<double>(running + waiting) / 1e6;
    };
    const std::string syscall = "/proc/self/task/" + std::to_string(gettid()) + "/syscall";
    EXPECT_TRUE(std::ifstream(syscall).good()) << "the thread's call cannot be read";
    // The sampler looks at the thread every half millisecond until the
    // step returns, and ends the moment it does.
    std::mutex m;
    std::condition_variable returned;
    bool stepped = false;
    Opening o;
    std::thread sampler([&] {
        const auto start = steady_clock::now();
        auto last = start;
        bool was = sleeps_on_a_timer(syscall), let_go = false;
        std::unique_lock lock(m);
        while (!returned.wait_for(lock, microseconds(500), [&] { return stepped; })) {
            lock.unlock();
            const bool is = sleeps_on_a_timer(syscall);
            const auto now = steady_clock::now();
            o.on_a_timer_ms += (int(was) + int(is)) * duration<double, std::milli>(now - last).count() / 2;
            last = now, was = is;
            if (!let_go && window_manager > 0 && now - start > kLetGo)
                let_go = ::kill(window_manager, SIGCONT) == 0;
            lock.lock();
        }
    });
    const auto t0 = steady_clock::now();
    const double busy0 = busy_ms();
    step();
    o.blocked_ms = duration<double, std::milli>(steady_clock::now() - t0).count() - (busy_ms() - busy0);
    {
        std::lock_guard guard(m);
        stepped = true;
    }
    returned.notify_one();
    sampler.join();
    return o;
}

class WindowsDuringCaptureOnX11 : public Capture_Window_Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(test_env::have_tool("xdotool"));
        ASSERT_GT(test_env::window_manager_pid(), 0) << "run under tests/support/x_display.py";
        // As the program's main: frames also arrive while a box is up.
        msgqueue::AttachToQtEventLoop();
        CaptureTest::SetUp();
        Set_Up_Capture_Window("opening-x11-");
        forms::Install_Key_State_Feed();
        forms::set_dialog_service(&boxes);
    }
    void TearDown() override {
        forms::set_dialog_service(&test_env::dialogs());
        Frm_fullscreen().Unload();
        Form_HDMI_performance().Unload();
        Close_Capture_Window();
        win::set_clock(nullptr);
        CaptureTest::TearDown();
    }
    // Qt's events and the capture library's messages, until done.
    bool pump(const std::function<bool()>& done, int ms = 20000) {
        return test_env::run_events_until(
            [&] {
                msgqueue::MessageQueue::ForCurrentThread().pump();
                return done();
            },
            ms);
    }
    // The program's boxes on the screen, their questions kept.
    struct Boxes : forms::QtDialogs {
        int32_t msg_box(const std::string& prompt, int32_t buttons, const std::string& title) override {
            prompts.push_back(prompt);
            return QtDialogs::msg_box(prompt, buttons, title);
        }
        std::vector<std::string> prompts;
    } boxes;
};

TEST_F(WindowsDuringCaptureOnX11, WindowsOpenedDuringACaptureWaitForNoWindowManager) {
    W().Show();
    ASSERT_NO_FATAL_FAILURE(Start_Camera());
    QWidget* window = widget_of(W().Frame_capture(0))->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(pump([&] { return Frames() >= 3; }));
    W().Text_Heat_ID(0).Text("7");
    W().Command_newFile_Click(0);
    ASSERT_TRUE(W().Heat_File_Initiated(0));
    capture_rig::Stamp_Heat_Start(W(), 0);
    W().Handle_Capture_Start(0);
    ASSERT_TRUE(W().Capturing());
    cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
    // The performance window opens once the camera's frame period is measured.
    ASSERT_TRUE(pump([&] { return cap.HDMI_10_mill() != 0; }));
    // openbox held back from here on; the test's own wait for it to be idle
    // first is not the program's.
    auto held = std::make_unique<test_env::Window_Manager_Held>(test_env::window_manager_pid());
    const int32_t lost_before = cap.Frames_Lost(), overwritten_before = cap.Frames_Overwritten();
    const int32_t first = Frames() - W().Num_Written();

    // The question box, once up, is answered (Cancel, its default) after 25
    // frames have come while it was open.
    int32_t box_opened_at = -1, frames_box_open = 0;
    Opening preview, performance;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        if (box_opened_at < 0) box_opened_at = Frames();
        if (Frames() < box_opened_at + 25) return;
        frames_box_open = Frames() - box_opened_at;
        if (QAbstractButton* b = box->defaultButton())
            b->click();
        else
            box->reject();
    });
    answer.start();
    {
        // Each opening returns while openbox is held, and the window thread
        // slept on no timer meanwhile (a crowded machine makes it wait
        // longer for its processor and the display server, which is not
        // what is asked).
        forms::detail::Forget_Frames_Seen();
        preview = opening(test_env::window_manager_pid(), [&] { W().item_preview.Trigger(); });
        EXPECT_TRUE(held->holding()) << "the live preview opened once the window manager was let go";
        EXPECT_LT(preview.on_a_timer_ms, 50) << "the live preview opened";
        const int32_t preview_at = Frames();
        ASSERT_TRUE(pump([&] { return Frames() >= preview_at + 25; }));
        forms::detail::Forget_Frames_Seen();
        performance = opening(test_env::window_manager_pid(), [&] { W().item_HDMI_performance.Trigger(); });
        EXPECT_TRUE(held->holding()) << "the performance window opened once the window manager was let go";
        EXPECT_LT(performance.on_a_timer_ms, 50) << "the performance window opened";
        const int32_t shown_at = Frames();
        ASSERT_TRUE(pump([&] { return Frames() >= shown_at + 25; }));
        forms::detail::Forget_Frames_Seen();
        ASSERT_EQ(test_env::run("xdotool key Escape"), 0);
        ASSERT_TRUE(pump([&] { return !boxes.prompts.empty() && !QApplication::activeModalWidget(); }))
            << "the question came and was answered";
    }
    answer.stop();
    const int32_t lost_while_opening = cap.Frames_Lost() - lost_before;
    const int32_t overwritten_while_opening = cap.Frames_Overwritten() - overwritten_before;
    held.reset();
    const int32_t after = Frames();
    ASSERT_TRUE(pump([&] { return Frames() >= after + 10; }));
    EXPECT_TRUE(Frm_fullscreen().Visible());
    EXPECT_TRUE(Form_HDMI_performance().Visible());
    EXPECT_EQ(boxes.prompts, std::vector<std::string>{"Aborting heat 7 , are you sure?"});
    EXPECT_GE(frames_box_open, 25);
    std::printf("window thread blocked opening the live preview %.1f ms (%.1f of it asleep on a timer), the "
                "performance window %.1f ms (%.1f); frames the library lost meanwhile: %d (overwritten %d)\n",
                preview.blocked_ms, preview.on_a_timer_ms, performance.blocked_ms, performance.on_a_timer_ms,
                lost_while_opening, overwritten_while_opening);
    EXPECT_EQ(W().Num_Written(), Frames() - first) << "every frame delivered into the heat file";
    EXPECT_NE(W().Heat_Start_Mill(0), 0) << "Cancel goes on";
    W().Handle_Capture_End(0);
}

// The performance window opened as the operator opens it, from the capture
// window's menus (Diagnostics > HDMI Performance) once the camera runs, the
// first time since the program started: openbox frames it with its whole
// frame, title bar included, on the screen it opens on, where the program
// reads it, and it stays above the other windows without a Close button.
TEST_F(WindowsDuringCaptureOnX11, ThePerformanceWindowOpensWholeOnTheScreen) {
    W().Show();
    ASSERT_NO_FATAL_FAILURE(Start_Camera());
    QWidget* capture = widget_of(W().Frame_capture(0))->window();
    ASSERT_TRUE(QTest::qWaitForWindowActive(capture));
    cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
    ASSERT_TRUE(pump([&] { return cap.HDMI_10_mill() != 0; }));
    // The menu bar's first title, then the next menu's first item.
    ASSERT_EQ(
        test_env::run("xdotool mousemove --window " + std::to_string(capture->winId()) + " 15 9 click 1"), 0);
    ASSERT_TRUE(pump([] { return QApplication::activePopupWidget() != nullptr; })) << "the Form menu opened";
    ASSERT_EQ(test_env::run("xdotool key Right Return"), 0);
    ASSERT_TRUE(pump([&] { return W().item_HDMI_performance.Checked(); })) << "the performance window opened";

    class Form_HDMI_performance& perf = Form_HDMI_performance();
    QWidget* window = reinterpret_cast<QWidget*>(perf.hWnd());
    constexpr int kTwips = forms::kTwipsPerPixel;
    test_env::X_Frame frame;
    QRect read;
    const bool settled = pump([&] {
        frame = test_env::x_frame_of(window);
        read =
            QRect(perf.Left() / kTwips, perf.Top() / kTwips, perf.Width() / kTwips, perf.Height() / kTwips);
        return frame.known && frame.outer == read;
    });
    EXPECT_TRUE(settled) << "openbox has the frame "
                         << (frame.known ? test_env::text(frame.outer) : std::string("unframed"))
                         << ", the program reads " << test_env::text(read);
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_TRUE(frame.known && screen.contains(frame.outer))
        << "the frame " << test_env::text(frame.outer) << " on the screen " << test_env::text(screen);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(perf.CloseCommandState(), forms::Form::CloseCommand::Greyed);
}

} // namespace
