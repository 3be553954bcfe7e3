// Windows opened while a heat is captured at 50 frames/s, on a real X
// display (Xvfb with openbox): the live preview, the performance window and
// Escape's question box, each the first window of its kind, opened while
// openbox is held back as on a busy machine. Placing a window never waits
// for the window manager, which here answers nothing until the three have
// come and gone: opening the two windows returns while it is held, the
// window thread waiting meanwhile for nothing but a processor and the
// display server's round trips, frames go on
// arriving while the question is up, and every frame delivered is in the
// heat file. The frames the library could not deliver are shown: on a
// loaded machine a starved thread loses some whatever the windows do (on an
// idle one, none are lost). The performance window, opened from the menus,
// opens whole on the screen.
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

#include <xcb/xcb.h>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace capture_test;

// Milliseconds on a processor or waiting for one, of the tasks a schedstat
// file names each (/proc/.../schedstat: running, then waiting, in ns).
double busy_ms(const std::vector<std::filesystem::path>& schedstats) {
    long long sum = 0;
    for (const auto& path : schedstats) {
        std::ifstream in(path);
        long long running = 0, waiting = 0;
        in >> running >> waiting;
        sum += running + waiting;
    }
    return static_cast<double>(sum) / 1e6;
}

// The display server's threads: the peer of a connection to it.
std::vector<std::filesystem::path> display_server_tasks() {
    std::vector<std::filesystem::path> tasks;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ucred peer{};
    socklen_t size = sizeof peer;
    if (!xcb_connection_has_error(c) &&
        getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0) {
        std::error_code ec;
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(peer.pid) + "/task", ec))
            tasks.push_back(task.path() / "schedstat");
    }
    xcb_disconnect(c);
    return tasks;
}

// How long the calling thread was blocked while step ran, and how much of
// that at least it waited for neither a processor nor the display server:
// blocked (neither running nor waiting for a processor) less the time the
// server ran or waited for a processor meanwhile. A busy machine's share of
// the processors, the program's and the server's, does not count there; a
// wait for the window manager, which the server only passes on, does.
struct Blocked {
    double ms = 0;
    double on_neither_ms = 0;
};
Blocked blocked(const std::vector<std::filesystem::path>& server, const std::function<void()>& step) {
    const std::vector<std::filesystem::path> thread{"/proc/thread-self/schedstat"};
    const auto t0 = std::chrono::steady_clock::now();
    const double busy0 = busy_ms(thread), server0 = busy_ms(server);
    step();
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    Blocked b;
    b.ms = wall - (busy_ms(thread) - busy0);
    b.on_neither_ms = b.ms - (busy_ms(server) - server0);
    return b;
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
    const std::vector<std::filesystem::path> server = display_server_tasks();
    ASSERT_FALSE(server.empty()) << "the display server's process";
    // openbox held back from here on; the test's own wait for it to be idle
    // first is not the program's.
    auto held = std::make_unique<test_env::Window_Manager_Held>(test_env::window_manager_pid());
    const int32_t lost_before = cap.Frames_Lost(), overwritten_before = cap.Frames_Overwritten();
    const int32_t first = Frames() - W().Num_Written();

    // The question box, once up, is answered (Cancel, its default) after 25
    // frames have come while it was open.
    int32_t box_opened_at = -1, frames_box_open = 0;
    Blocked preview, performance;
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
        // waited meanwhile for a processor or the display server only: a
        // wait for the window manager, answered or given up, would show as
        // time neither the thread nor the server was busy. (A crowded
        // machine makes either wait longer, which is not what is asked.)
        forms::detail::Forget_Frames_Seen();
        preview = blocked(server, [&] { W().item_preview.Trigger(); });
        EXPECT_TRUE(held->holding());
        EXPECT_LT(preview.on_neither_ms, 50) << "the live preview opened";
        const int32_t preview_at = Frames();
        ASSERT_TRUE(pump([&] { return Frames() >= preview_at + 25; }));
        forms::detail::Forget_Frames_Seen();
        performance = blocked(server, [&] { W().item_HDMI_performance.Trigger(); });
        EXPECT_TRUE(held->holding());
        EXPECT_LT(performance.on_neither_ms, 50) << "the performance window opened";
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
    std::printf(
        "window thread blocked opening the live preview %.1f ms (%.1f on neither a processor nor the "
        "display server), the performance window %.1f ms (%.1f); frames the library lost meanwhile: %d "
        "(overwritten %d)\n",
        preview.ms, preview.on_neither_ms, performance.ms, performance.on_neither_ms, lost_while_opening,
        overwritten_while_opening);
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
