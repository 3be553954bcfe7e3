// The replay window on a real X display (Xvfb with openbox): its keep-awake
// timer's Shift press and release reach the display server, whose idle time
// (the screen saver extension's, as xprintidle reads it) starts again at
// every tick, and with the timer stopped it keeps growing; and keys typed
// into another program's window while Play runs are not the station's.
#include "KeyState.h"
#include "Keys.h"
#include "Make_Heat.h"
#include "Module_lane_results.h"
#include "Replay_Test_Setup.h"
#include "Windows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

using test_env::run_events_until;

// The display server's idle time in milliseconds (-1 when unreadable).
long idle_ms() {
    std::string out;
    if (test_env::run("xprintidle", &out) != 0) return -1;
    return std::stol(out);
}

void run_events_for(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

TEST(ReplayWindowOnX11, KeepAwakeTimerStartsTheDisplaysIdleTimeAgain) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(test_env::have_tool("xprintidle"));
    win::FakeClock clock{100000};
    Set_Up_Replay_Test(clock);
    forms::Install_Key_State_Feed();
    ASSERT_TRUE(win::has_x_connection());
    auto& w = Frm_kanot_2();
    w.Load();
    ASSERT_TRUE(w.Timer_keyb_event.Enabled()) << "running from the window's load";

    // Stopped: nobody touches the display, its idle time grows.
    w.Timer_keyb_event.Enabled(false);
    const long quiet_from = idle_ms();
    run_events_for(1500);
    EXPECT_GE(idle_ms(), quiet_from + 1200);

    // Every tick (1.5 s here, a minute in the program) starts it again.
    struct Tick {
        long before, after;
    };
    std::vector<Tick> ticks;
    const auto tick = w.Timer_keyb_event.OnTimer;
    w.Timer_keyb_event.OnTimer = [&] {
        const long before = idle_ms();
        tick();
        QTimer::singleShot(100, [&ticks, before] { ticks.push_back({before, idle_ms()}); });
    };
    w.Timer_keyb_event.Interval(1500);
    w.Timer_keyb_event.Enabled(true);
    QElapsedTimer t;
    t.start();
    while (ticks.size() < 3 && t.elapsed() < 10000)
        run_events_for(50);
    ASSERT_EQ(ticks.size(), 3u);
    // A loaded display server takes a tick's key late, so the idle time a tick
    // finds is only known to have grown since the one read after the tick
    // before.
    long read_after_last = 0;
    for (const Tick& k : ticks) {
        EXPECT_GT(k.before, read_after_last) << "idle since the tick before";
        read_after_last = k.after;
        // Read later than `before`: smaller only when the idle time started again.
        EXPECT_LT(k.after, k.before) << "the tick's key reached the display server";
    }

    // Disabled, as the window's closing request does: the idle time grows again.
    w.Timer_keyb_event.Enabled(false);
    run_events_for(2500);
    EXPECT_GT(idle_ms(), 2000);
    w.Timer_keyb_event.OnTimer = tick;
    w.Unload();
    win::set_clock(nullptr);
}

bool xdotool(const std::string& args) {
    return test_env::run("xdotool " + args) == 0;
}

// Asks openbox to activate the window until done() says it is: a request
// made while openbox still hands the focus to a window mapped just before
// may be overtaken, so it is made again now and then.
bool activate_until(const std::string& id, const std::function<bool()>& done) {
    for (int asked = 0; asked < 15; ++asked) {
        xdotool("windowactivate " + id);
        if (run_events_until(done, 2000)) return true;
    }
    return false;
}

std::array<int32_t, 16> lane_results() {
    std::array<int32_t, 16> r{};
    for (int16_t lane = 0; lane < 16; ++lane)
        r[size_t(lane)] = Lane_Result_Array[lane].result;
    return r;
}

// Play running in the replay window, another program's window active:
// Escape held there and a letter and a digit typed there neither stop the
// play nor attach a time nor ask anything; the shown frame goes on. Back in
// the replay window, a key held stops it.
TEST(ReplayWindowOnX11, KeysTypedIntoAnotherProgramLeavePlayRunning) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_TRUE(test_env::have_tool("xdotool"));
    ASSERT_TRUE(test_env::have_tool("xmessage"));
    win::FakeClock clock{100000};
    const std::string dir = Set_Up_Replay_Test(clock);
    // Play keeps its schedule on the real clock: 20 ms a frame.
    win::set_clock(nullptr);
    forms::Install_Key_State_Feed();
    ASSERT_TRUE(win::has_x_connection());
    test_env::dialogs().clear();

    // A minute at 50 frames a second: Play outlasts the test's steps.
    make_heat::Heat_Recipe recipe;
    recipe.path = dir + "/heat.qf3";
    recipe.width = 64;
    recipe.height = 48;
    recipe.slot_size = 6000;
    recipe.progressive = true;
    std::string error;
    ASSERT_TRUE(make_heat::Make_Heat(recipe, 3000, &error)) << error;

    QProcess other;
    other.start("xmessage", {"-name", "other_program", "another program"});
    ASSERT_TRUE(other.waitForStarted(5000));
    std::string other_id;
    ASSERT_TRUE(run_events_until(
        [&] {
            return test_env::run("xdotool search --onlyvisible --classname other_program", &other_id) == 0;
        },
        10000));
    other_id = other_id.substr(0, other_id.find('\n'));

    auto& w = Frm_kanot_2();
    w.Show();
    Open_In_Replay_Window(recipe.path);
    ASSERT_TRUE(Replay_File_Open());
    // Its Shift would be a key of the station's while the window is active.
    w.Timer_keyb_event.Enabled(false);
    auto* window = reinterpret_cast<QWidget*>(w.hWnd());
    const std::string replay_id = std::to_string(window->winId());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 20000));
    ASSERT_TRUE(activate_until(replay_id, [&] { return QApplication::activeWindow() == window; }));
    const auto results_before = lane_results();
    const std::string file_before = test_env::read_file(recipe.path);

    // The operator's steps, taken between the play's frames.
    const auto active = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    enum Step { Play_Started, Other_Asked, Keys_Typed, Escape_Let_Go, Back_Asked, Stop_Held };
    Step step = Play_Started;
    int32_t typed_at = 0, let_go_at = 0, waited = 0;
    bool playing_after = false;
    // An activation not yet seen is asked again now and then (see activate_until).
    const auto ask_again = [&](const std::string& id) {
        if (++waited % 100 == 0) xdotool("windowactivate " + id);
    };
    QTimer script;
    script.setInterval(10);
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!w.Playing) return;
        const int32_t shown = w.Slider_play.Value();
        switch (step) {
        case Play_Started:
            if (shown < 20) return;
            xdotool("windowactivate " + other_id);
            step = Other_Asked;
            return;
        case Other_Asked:
            if (active()) return ask_again(other_id);
            xdotool("keydown Escape");
            xdotool("key a 3");
            typed_at = w.Slider_play.Value();
            step = Keys_Typed;
            return;
        case Keys_Typed:
            // 25 frames with Escape held (two slider steps a frame).
            if (shown < typed_at + 50) return;
            xdotool("keyup Escape");
            let_go_at = w.Slider_play.Value();
            step = Escape_Let_Go;
            return;
        case Escape_Let_Go:
            if (shown < let_go_at + 10) return;
            playing_after = w.Playing;
            xdotool("windowactivate " + replay_id);
            step = Back_Asked;
            return;
        case Back_Asked:
            if (!active()) return ask_again(replay_id);
            xdotool("keydown a");
            step = Stop_Held;
            return;
        case Stop_Held:
            return;
        }
    });
    script.start();
    w.Cmd_play_Click();
    script.stop();
    xdotool("keyup a");

    EXPECT_EQ(step, Stop_Held) << "the play ended before the test's steps, at " << w.Slider_play.Value();
    EXPECT_TRUE(playing_after) << "Play ran on, 30 frames shown, with the other program's keys";
    EXPECT_LT(w.Slider_play.Value(), w.Slider_play.Max()) << "the station's own key stopped the play";
    EXPECT_TRUE(test_env::dialogs().prompts().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(lane_results(), results_before) << "no time attached";
    EXPECT_TRUE(test_env::read_file(recipe.path) == file_before) << "the heat file untouched";
    window->grab().save(
        QString::fromStdString(test_env::output_dir() + "/replay_play_other_program_x11.png"));

    other.kill();
    other.waitForFinished(3000);
    w.Unload();
}

} // namespace
