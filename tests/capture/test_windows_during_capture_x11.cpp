// Windows opened while a heat is captured at 50 frames/s, on a real X
// display (Xvfb with openbox): the live preview, the performance window and
// Escape's question box, each the first window of its kind, opened while
// openbox is held back as on a busy machine. Placing a window never waits
// for the window manager, which here answers nothing until the three have
// come and gone: opening the two windows leaves the window thread blocked
// for no more than a round trip to the display server, frames go on
// arriving while the question is up, and every frame delivered is in the
// heat file. The frames the library could not deliver are shown: on a
// loaded machine a starved thread loses some whatever the windows do (on an
// idle one, none are lost).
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
#include "Window_Manager_Held.h"
#include "Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace capture_test;

// Milliseconds the calling thread spent blocked while step ran: neither
// running nor waiting for a processor (/proc/thread-self/schedstat), that is
// waiting for another program; a busy machine's share of the processors
// does not count.
double blocked_ms(const std::function<void()>& step) {
    auto on_processor_or_waiting = [] {
        std::ifstream in("/proc/thread-self/schedstat");
        long long running = 0, waiting = 0;
        in >> running >> waiting;
        return static_cast<double>(running + waiting) / 1e6;
    };
    const auto t0 = std::chrono::steady_clock::now();
    const double busy0 = on_processor_or_waiting();
    step();
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return wall - (on_processor_or_waiting() - busy0);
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
    double preview_blocked = 0, performance_blocked = 0;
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
        forms::detail::Forget_Frames_Seen();
        preview_blocked = blocked_ms([&] { W().item_preview.Trigger(); });
        EXPECT_LT(preview_blocked, 100) << "the live preview opened";
        const int32_t preview_at = Frames();
        ASSERT_TRUE(pump([&] { return Frames() >= preview_at + 25; }));
        forms::detail::Forget_Frames_Seen();
        performance_blocked = blocked_ms([&] { W().item_HDMI_performance.Trigger(); });
        EXPECT_LT(performance_blocked, 100) << "the performance window opened";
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
    std::printf("window thread blocked opening the live preview %.1f ms, the performance window %.1f ms; "
                "frames the library lost meanwhile: %d (overwritten %d)\n",
                preview_blocked, performance_blocked, lost_while_opening, overwritten_while_opening);
    EXPECT_EQ(W().Num_Written(), Frames() - first) << "every frame delivered into the heat file";
    EXPECT_NE(W().Heat_Start_Mill(0), 0) << "Cancel goes on";
    W().Handle_Capture_End(0);
}

} // namespace
