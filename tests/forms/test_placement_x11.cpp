// Where a window lands on a real X display (Xvfb with openbox): its whole
// outer frame, title bar included, where the program asked for it and on the
// screen, also when openbox is slow to frame it. A slow window manager is
// played by stopping openbox (SIGSTOP) while the program shows, hides or
// moves the window and letting it go on (SIGCONT) afterwards, so the
// program's requests meet openbox in the order a busy machine gives them.
// The same cases run on a display no window manager manages
// (TIDEWICK_NO_WINDOW_MANAGER=1), where a window is its own frame and
// nothing is held back. The frame is read outside the program (X_Frame.h).
#include "Controls.h"
#include "Form.h"
#include "Placement.h"
#include "TestEnv.h"
#include "Window_Manager_Held.h"
#include "Windows.h"
#include "X_Frame.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace {

constexpr int kTwips = 15;

class Frm_probe : public forms::Form {
public:
    Frm_probe() : Form("Frm_probe") {}
    forms::Label Lbl_note{this, "Lbl_note"};

protected:
    void Design() override {
        Caption("Placement probe");
        Lbl_note.Move(200, 200, 3000, 400);
        Lbl_note.Caption("Heat 7, lane 3");
    }
};

using test_env::no_window_manager;
using test_env::text;
using test_env::x_frame_of;

class FormsOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(test_env::have_tool("xwininfo") && test_env::have_tool("xprop"));
        wm_pid = test_env::window_manager_pid();
        ASSERT_TRUE(wm_pid > 0 || no_window_manager())
            << "run under tests/support/x_display.py, or with TIDEWICK_NO_WINDOW_MANAGER=1";
        area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    void TearDown() override { probe.Unload(); }

    QWidget* window() { return reinterpret_cast<QWidget*>(probe.hWnd()); }

    // Waits until openbox shows the window framed at outer, and the program
    // reads the same frame through Left, Top, Width and Height.
    void expect_frame(const QRect& outer, const std::string& step) {
        test_env::X_Frame f;
        const bool there = test_env::run_events_until(
            [&] {
                f = x_frame_of(window());
                return f.known && f.outer == outer && probe.Left() == outer.x() * kTwips &&
                       probe.Top() == outer.y() * kTwips && probe.Width() == outer.width() * kTwips &&
                       probe.Height() == outer.height() * kTwips;
            },
            20000);
        EXPECT_TRUE(there) << step << ": the frame should be " << text(outer) << ", openbox has it "
                           << (f.known ? text(f.outer) : std::string("unframed")) << ", the program reads "
                           << probe.Width() / kTwips << "x" << probe.Height() / kTwips << " at "
                           << probe.Left() / kTwips << "," << probe.Top() / kTwips << "\n"
                           << f.hints;
    }
    void wait_framed(const std::string& step) {
        ASSERT_TRUE(test_env::run_events_until([&] { return x_frame_of(window()).known; }, 20000))
            << step << ": never framed";
    }
    void wait_unmapped() {
        ASSERT_TRUE(test_env::run_events_until(
            [&] {
                std::string info;
                test_env::run("xwininfo -id " + std::to_string(window()->winId()) + " 2>/dev/null", &info);
                return info.find("IsUnMapped") != std::string::npos;
            },
            20000))
            << "the hidden window stayed mapped";
    }

    pid_t wm_pid = 0;
    QRect area;
    Frm_probe probe;
};

// Each case: where the window was before, the steps, where its frame must end.
enum class Step {
    Move_There,  // Move to the place and size asked
    Show,        // Show
    Hide,        // Hide, and wait until the display has unmapped it
    Hold_Wm,     // openbox stops
    Free_Wm,     // openbox goes on
    Wait_Framed, // until openbox has framed the window
};

struct Case {
    const char* name;
    std::vector<Step> steps;
};

class Placement : public FormsOnX11, public ::testing::WithParamInterface<Case> {};

TEST_P(Placement, TheWholeFrameLandsWhereAskedAndOnTheScreen) {
    // The top-left corner of the work area is where a title bar is lost
    // first: a frame placed by its inside there has its bar above the screen.
    const QRect asked(area.topLeft(), QSize(480, 360));
    probe.Move((area.x() + 160) * kTwips, (area.y() + 120) * kTwips, 400 * kTwips, 300 * kTwips);
    std::unique_ptr<test_env::Window_Manager_Held> held;
    std::string done;
    for (Step s : GetParam().steps) {
        switch (s) {
        case Step::Move_There:
            probe.Move(asked.x() * kTwips, asked.y() * kTwips, asked.width() * kTwips,
                       asked.height() * kTwips);
            done += " move";
            break;
        case Step::Show:
            probe.Show();
            done += " show";
            break;
        case Step::Hide:
            probe.Hide();
            if (!held) wait_unmapped();
            done += " hide";
            break;
        case Step::Hold_Wm:
            held = std::make_unique<test_env::Window_Manager_Held>(wm_pid);
            done += " (openbox stopped)";
            break;
        case Step::Free_Wm:
            held.reset();
            done += " (openbox goes on)";
            break;
        case Step::Wait_Framed:
            wait_framed(done);
            done += " framed";
            break;
        }
    }
    expect_frame(asked, GetParam().name + std::string(":") + done);
}

INSTANTIATE_TEST_SUITE_P(
    FormsOnX11, Placement,
    ::testing::Values(
        Case{"FirstShowMovedBefore", {Step::Move_There, Step::Hold_Wm, Step::Show, Step::Free_Wm}},
        Case{"MovedAfterShowBeforeFraming", {Step::Hold_Wm, Step::Show, Step::Move_There, Step::Free_Wm}},
        Case{"MovedWhileHiddenThenShownAgain",
             {Step::Show, Step::Wait_Framed, Step::Hide, Step::Move_There, Step::Hold_Wm, Step::Show,
              Step::Free_Wm}},
        Case{"HiddenAndShownAgainWhileOpenboxStopped",
             {Step::Move_There, Step::Show, Step::Wait_Framed, Step::Hold_Wm, Step::Hide, Step::Show,
              Step::Free_Wm}},
        Case{"ShownAndHiddenBeforeFramingThenMovedAndShown",
             {Step::Hold_Wm, Step::Show, Step::Hide, Step::Move_There, Step::Show, Step::Free_Wm}},
        Case{"ShownAndHiddenBeforeFramingThenMovedAndShownLate",
             {Step::Hold_Wm, Step::Show, Step::Hide, Step::Free_Wm, Step::Move_There, Step::Hold_Wm,
              Step::Show, Step::Free_Wm}},
        Case{"MovedAfterFraming", {Step::Show, Step::Wait_Framed, Step::Move_There}},
        Case{"HiddenMovedAndShownWhileOpenboxStopped",
             {Step::Show, Step::Wait_Framed, Step::Hold_Wm, Step::Hide, Step::Move_There, Step::Show,
              Step::Free_Wm}},
        Case{"MovedTwiceBeforeFraming",
             {Step::Hold_Wm, Step::Show, Step::Move_There, Step::Move_There, Step::Free_Wm}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The program's first window, made on the display before it is placed (as
// a window whose handle was asked for is), before the window manager has
// framed any: placed as if it had no frame, it is placed again with its
// frame once the window manager reports it.
TEST_F(FormsOnX11, TheFirstWindowMadeBeforeItIsPlacedLandsWhole) {
    forms::detail::Forget_Frames_Seen();
    (void)window()->winId();
    const QRect asked(area.topLeft(), QSize(480, 360));
    probe.Move(asked.x() * kTwips, asked.y() * kTwips, asked.width() * kTwips, asked.height() * kTwips);
    {
        test_env::Window_Manager_Held held(wm_pid);
        probe.Show();
    }
    expect_frame(asked, "first window, made before it was placed");
}

// A window asked taller and wider than the screen opens with its whole frame
// on it, fitted to the work area, also when openbox frames it late.
TEST_F(FormsOnX11, AWindowLargerThanTheScreenIsFittedWhole) {
    probe.Move(area.x() * kTwips, area.y() * kTwips, (area.width() + 300) * kTwips,
               (area.height() + 400) * kTwips);
    {
        test_env::Window_Manager_Held held(wm_pid);
        probe.Show();
    }
    expect_frame(area, "first show");
    probe.Hide();
    wait_unmapped();
    probe.Move(area.x() * kTwips, area.y() * kTwips, (area.width() + 300) * kTwips,
               (area.height() + 400) * kTwips);
    {
        test_env::Window_Manager_Held held(wm_pid);
        probe.Show();
    }
    expect_frame(area, "shown again");
}

} // namespace
