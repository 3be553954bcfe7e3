// The capture window on a real X display (Xvfb with openbox): Escape pressed
// and held by xdotool asks its question once per press, also when pressed
// while the window's thread is held up or while the mouse holds the Capture
// button, and the camera's frames go on into the heat file while the question
// is open; the Capture button let go while the question is up, or while
// the program is held up, ends the capture there, with every frame its
// camera took before; keys typed into another program's window are not the station's;
// and a picture of a window with the frame and title bar openbox draws,
// compared with the window's own picture; a saved camera that is gone is
// reported once and leaves the window usable, its menu's Exit included;
// frames handled before the program hears a release stay out of the heat
// where taken after it; Capture pressed on a slot without a heat file and
// let go under the box that says so shows that box alone, and let go
// under an error's box before the capture began ends it once it has;
// Capture pressed again at once (a double click) begins a second capture;
// a capture whose release is heard late keeps the frames taken from its
// own press, the last capture's begin lying past the timer's sign from it;
// another camera chosen while a heat is open asks first, and a row and
// "Cancel" in the source window leave the running camera to its heat; so
// does a camera chosen while a heat made with no camera running is open.
#include "Button_Release.h"
#include "Capture_Rig.h"
#include "Capture_Window_Fixture.h"
#include "Fake_Pointer.h"
#include "Form_select_Video.h"
#include "KeyState.h"
#include "Keys.h"
#include "MessageQueue.h"
#include "Module_capture.h"
#include "Module_ini_file.h"
#include "Program_Wiring.h"
#include "QtDialogs.h"
#include "QtMessagePump.h"
#include "VbTrap.h"
#include "Video_file_io.h"
#include "Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

namespace {

using namespace capture_test;

// Qt's events and the capture library's messages to this thread, until done.
bool pump_qt_until(const std::function<bool()>& done, int ms) {
    return test_env::run_events_until(
        [&] {
            msgqueue::MessageQueue::ForCurrentThread().pump();
            return done();
        },
        ms);
}

// The program's message boxes, counted as they come.
class CountedBoxes : public forms::QtDialogs {
public:
    int32_t msg_box(const std::string& prompt, int32_t buttons, const std::string& title) override {
        prompts.push_back(prompt);
        return QtDialogs::msg_box(prompt, buttons, title);
    }
    std::vector<std::string> prompts;
};

void xdotool(const std::string& args) {
    ASSERT_EQ(test_env::run("xdotool " + args), 0) << args;
}

// Asks openbox to activate the X window until done() says it is: a request
// made while openbox still hands the focus elsewhere may be overtaken, so it
// is made again now and then.
bool activate_until(const std::string& id, const std::function<bool()>& done) {
    for (int asked = 0; asked < 15; ++asked) {
        test_env::run("xdotool windowactivate " + id);
        if (pump_qt_until(done, 2000)) return true;
    }
    return false;
}

QMessageBox* Question_Box() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() ? box : nullptr;
}

// The operator at the screen: once a question box is up (opened: the frame
// count then) and ready(opened) says so, answer(box) runs, from inside the
// box's own event loop. A box opened inside a wait holds that wait up until
// it is closed, so it is answered again while it stays up (a click made
// before the window manager placed the box can miss it) and closed here,
// failing the test, when no answer closed it within 60 s.
struct Operator {
    Operator(std::function<bool(int32_t)> ready, std::function<void(QMessageBox*)> answer,
             std::function<int32_t()> frames) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, ready, answer, frames] {
            QMessageBox* box = Question_Box();
            if (!box) {
                current = nullptr; // the next box may have the same address
                return;
            }
            const auto now = std::chrono::steady_clock::now();
            if (box != current) current = box, opened = frames(), opened_at = now, answered_at = {};
            if (now - opened_at > std::chrono::seconds(60)) {
                ADD_FAILURE() << "the question \"" << box->text().toStdString()
                              << "\" was still open 60 s after it came: no answer reached it";
                box->reject();
                return;
            }
            if (!ready(opened) || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
            if (answered_at != std::chrono::steady_clock::time_point{} &&
                now - answered_at < std::chrono::seconds(2))
                return;
            answered_at = now;
            answer(box);
            answered = true;
        });
        timer.start();
    }
    QTimer timer;
    QMessageBox* current = nullptr;
    int32_t opened = -1;
    std::chrono::steady_clock::time_point opened_at, answered_at;
    bool answered = false;
};

// The real clock, its timer run on by as much as the test says (a PC up
// that much longer); all else the real clock's.
class Timer_Run_On : public win::Clock {
public:
    explicit Timer_Run_On(win::Clock& real) : m_real(real) {}
    uint32_t time_get_time() override { return m_real.time_get_time() + run_on; }
    uint32_t time_get_time_at(std::chrono::steady_clock::time_point t) override {
        return m_real.time_get_time_at(t) + run_on;
    }
    int64_t performance_counter() override { return m_real.performance_counter(); }
    int64_t performance_frequency() override { return m_real.performance_frequency(); }
    void sleep(uint32_t ms) override { m_real.sleep(ms); }
    std::chrono::system_clock::time_point wall_now() override { return m_real.wall_now(); }
    uint32_t run_on = 0;

private:
    win::Clock& m_real;
};

class CaptureWindowOnX11 : public Capture_Window_Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(test_env::have_tool("xdotool"));
        // As the program's main: frames also arrive while a box is up.
        msgqueue::AttachToQtEventLoop();
        CaptureTest::SetUp();
        Set_Up_Capture_Window("capx11-");
        forms::Install_Key_State_Feed();
        ASSERT_TRUE(win::has_x_connection()) << "the keys are asked of the display server";
        forms::set_dialog_service(&boxes);
    }
    void TearDown() override {
        forms::set_dialog_service(&test_env::dialogs());
        frame_log.reset();
        Close_Capture_Window();
        win::set_clock(nullptr);
        CaptureTest::TearDown();
    }
    // Shown, active under openbox (the keys go to it), the camera running.
    void Open_Window() {
        W().Show();
        ASSERT_NO_FATAL_FAILURE(Start_Camera());
        QWidget* window = widget_of(W().Frame_capture(0))->window();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        const int32_t from = Frames();
        ASSERT_TRUE(pump_qt_until([&] { return Frames() >= from + 3; }, 10000));
    }
    // Heat "7" in slot A, its file made and its start stamped.
    void Start_A_Heat() {
        W().Text_Heat_ID(0).Text("7");
        W().Command_newFile_Click(0);
        ASSERT_TRUE(W().Heat_File_Initiated(0));
        capture_rig::Stamp_Heat_Start(W(), 0);
        ASSERT_NE(W().Heat_Start_Mill(0), 0);
    }
    // Clicks a point of a widget on the screen, as the operator does.
    void click_at(QWidget* w, QPoint at) {
        at = w->mapToGlobal(at);
        xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    }
    void click(forms::WidgetControl& c) {
        QWidget* w = widget_of(c);
        click_at(w, w->rect().center());
    }
    // With two cameras listed: the source window on the screen and active,
    // the second camera's row clicked.
    void Choose_Second_Camera() {
        class Form_select_Video& source = Form_select_Video();
        W().item_select_video.Trigger();
        auto* own = reinterpret_cast<QWidget*>(source.hWnd());
        ASSERT_TRUE(pump_qt_until([&] { return QApplication::activeWindow() == own; }, 20000))
            << "the source window is active";
        auto* list = test_env::widget_as<QTreeWidget>(source, "ListView_prop");
        if (list->topLevelItemCount() == 0) click(source.Command_enum2);
        ASSERT_TRUE(pump_qt_until([&] { return list->topLevelItemCount() == 2; }, 10000));
        source.Label_selected_friendly.Caption("");
        click_at(list->viewport(), list->visualItemRect(list->topLevelItem(1)).center());
        ASSERT_TRUE(
            pump_qt_until([&] { return source.Label_selected_friendly.Caption() == "Second Cam"; }, 10000));
    }
    // Clicks the OK button of the box on the screen, as the operator does.
    void click_ok(QMessageBox* box) {
        for (QAbstractButton* b : box->buttons()) {
            click_at(b, b->rect().center());
            return;
        }
    }
    // On the program's own clock (frames timed when their camera took
    // them), heat "7" started, every frame logged from here on, the Capture
    // button pressed with the mouse and held.
    void Hold_Capture_On_The_Cameras_Time() {
        win::set_clock(nullptr);
        ASSERT_NO_FATAL_FAILURE(Open_Window());
        ASSERT_NO_FATAL_FAILURE(Start_A_Heat());
        frame_log = std::make_unique<Frame_Log>(*W().obj_Capture_HDMI(), [] { return W().Num_Written(); });
        QWidget* capture = widget_of(W().Command_Capture);
        const QPoint at = capture->mapToGlobal(capture->rect().center());
        xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " mousedown 1");
        ASSERT_TRUE(pump_qt_until([&] { return W().Capturing(); }, 10000));
    }
    // The Capture button held and 5 frames in the heat, the program held up
    // (nothing of it runs) while the camera takes `before` frames, the mouse
    // is let go, and the camera takes `after` more. The release is sent on
    // the test's own connection to the display server, which has taken it
    // when the call returns: the server's time of it lies between the test's
    // clock before and after (timer milliseconds), however late a crowded
    // machine runs the server.
    struct Let_Go {
        int32_t from = 0, by = 0;
        int32_t camera_at = 0; // the camera's newest frame then
    };
    void Let_Go_Held_Up(int32_t before, int32_t after, Let_Go& release) {
        ASSERT_TRUE(pump_qt_until([&] { return W().Num_Written() >= 5; }, 10000));
        test_env::Fake_Pointer pointer;
        ASSERT_TRUE(pointer.connected());
        const auto camera = [] { return W().Take_Start_Stamp().frame.events; };
        const int32_t had = camera();
        ASSERT_TRUE(capture_test::hold_until([&] { return camera() >= had + before; }));
        const auto sent_from = std::chrono::steady_clock::now();
        pointer.Left(false);
        const auto sent_by = std::chrono::steady_clock::now();
        release.camera_at = camera();
        ASSERT_TRUE(capture_test::hold_until([&] { return camera() >= release.camera_at + after; }));
        release.from = static_cast<int32_t>(win::timeGetTimeAt(sent_from));
        release.by = static_cast<int32_t>(win::timeGetTimeAt(sent_by));
    }
    // The records the log saw written, the window's count and the file's agree.
    static void Expect_Records_Agree(const std::string& file, const Frame_Log& log) {
        EXPECT_EQ(log.Records(false), W().Num_Written());
        cls_VideoFile_handler reader;
        ASSERT_TRUE(reader.Open_File(file));
        EXPECT_EQ(reader.Num_fields(), W().Num_Written()) << "the records in the file";
        reader.Close_File();
    }
    CountedBoxes boxes;
    std::unique_ptr<Frame_Log> frame_log;
};

TEST_F(CaptureWindowOnX11, EscapeAsksOncePerPressAndTheAnswerEndsIt) {
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    // Two presses: a short one, let go before the question comes, and one
    // held over 40 frames after the question came, so that the key repeats
    // into the box (closing it, as Escape does) and into the window.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "short");
        const size_t asked_before = boxes.prompts.size();
        bool released = !held;
        const auto release = [&] {
            if (released) return;
            xdotool("keyup Escape");
            released = true;
        };
        // A box still up once the key is let go is answered by a click.
        Operator op([&](int32_t opened) { return !held || Frames() > opened + 40; },
                    [&](QMessageBox* box) {
                        release();
                        click_ok(box);
                    },
                    [this] { return Frames(); });
        xdotool(held ? "keydown Escape" : "key Escape");
        int32_t asked_at = -1;
        ASSERT_TRUE(pump_qt_until(
            [&] {
                if (asked_at < 0 && boxes.prompts.size() > asked_before) asked_at = Frames();
                if (asked_at >= 0 && Frames() > asked_at + 40) release();
                return released && asked_at >= 0 && !QApplication::activeModalWidget();
            },
            20000))
            << "the question came and was answered";
        // The key is up now, whatever the box did with its release.
        EXPECT_EQ(win::GetAsyncKeyState(27), 0);
        // A second question would come within a frame or two.
        const int32_t frames = Frames();
        ASSERT_TRUE(pump_qt_until([&] { return Frames() > frames + 10; }, 10000)) << "frames went on";
        EXPECT_EQ(boxes.prompts.size(), asked_before + 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no second question";
    }
    EXPECT_EQ(boxes.prompts, (std::vector<std::string>{"Heat not started!", "Heat not started!"}));
}

// The station's thread held up for a while (a long redraw, a busy disk): a
// 50 ms press of Escape made and let go meanwhile still asks, once.
TEST_F(CaptureWindowOnX11, AShortPressDuringAHoldUpAsksOnce) {
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    Operator op([](int32_t) { return true; }, [&](QMessageBox* box) { click_ok(box); },
                [this] { return Frames(); });
    const std::string done = dir + "/pressed";
    ASSERT_EQ(test_env::run("(xdotool keydown Escape; sleep 0.05; xdotool keyup Escape; touch '" + done +
                            "') >/dev/null 2>&1 &"),
              0);
    // Held up: no event of the window runs until the press is over.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(done) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(done));
    ASSERT_TRUE(pump_qt_until([&] { return op.answered && !QApplication::activeModalWidget(); }, 10000))
        << "the question came and was answered";
    const int32_t frames = Frames();
    ASSERT_TRUE(pump_qt_until([&] { return Frames() > frames + 10; }, 10000));
    EXPECT_EQ(boxes.prompts, std::vector<std::string>{"Heat not started!"});
}

// Keys typed into another program's window are not the station's: with a
// heat started, Escape and a letter there change nothing.
TEST_F(CaptureWindowOnX11, KeysTypedIntoAnotherProgramChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    ASSERT_NO_FATAL_FAILURE(Start_A_Heat());
    ASSERT_TRUE(test_env::have_tool("xmessage"));
    QProcess other;
    other.start("xmessage", {"-name", "other_program", "another program"});
    ASSERT_TRUE(other.waitForStarted(5000));
    std::string id;
    ASSERT_TRUE(pump_qt_until(
        [&] { return test_env::run("xdotool search --onlyvisible --classname other_program", &id) == 0; },
        10000));
    id = id.substr(0, id.find('\n'));
    xdotool("windowactivate --sync " + id);
    ASSERT_TRUE(
        pump_qt_until([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }, 10000))
        << "the other program is active";
    xdotool("keydown Escape");
    xdotool("key a");
    const int32_t frames = Frames();
    ASSERT_TRUE(pump_qt_until([&] { return Frames() > frames + 20; }, 10000));
    xdotool("keyup Escape");
    ASSERT_TRUE(pump_qt_until([&] { return Frames() > frames + 25; }, 10000));
    EXPECT_TRUE(boxes.prompts.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_NE(W().Heat_Start_Mill(0), 0) << "the heat runs on";
    EXPECT_EQ(W().Text_Heat_ID(0).Text(), "7");
    other.kill();
    other.waitForFinished(3000);
}

// The Capture button held with the mouse, Escape pressed: the question comes
// once, the camera's frames go on arriving while it stays open for 150
// frames (3 s at 50 frames/s), and every one goes into the heat file;
// Cancel goes on.
TEST_F(CaptureWindowOnX11, EscapeWithCaptureHeldAsksOnceAndLosesNoFrame) {
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    ASSERT_NO_FATAL_FAILURE(Start_A_Heat());
    const int32_t lost_before = W().obj_Capture_HDMI()->Frames_Lost();
    QWidget* capture = widget_of(W().Command_Capture);
    const QPoint at = capture->mapToGlobal(capture->rect().center());
    xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " mousedown 1");
    ASSERT_TRUE(pump_qt_until([&] { return W().Capturing(); }, 10000));
    const int32_t first = Frames() - W().Num_Written();
    int32_t open_for = 0, written_while_open = 0, delivered_while_open = 0;
    Operator op([&](int32_t opened) { return Frames() >= opened + 150; },
                [&](QMessageBox*) {
                    open_for = Frames();
                    written_while_open = W().Num_Written();
                    delivered_while_open = Frames() - first;
                    xdotool("key Return"); // Cancel, the default
                },
                [this] { return Frames(); });
    xdotool("key Escape");
    ASSERT_TRUE(pump_qt_until([&] { return op.answered && !QApplication::activeModalWidget(); }, 30000))
        << "the question came and was answered";
    EXPECT_GE(open_for - op.opened, 150);
    EXPECT_EQ(written_while_open, delivered_while_open) << "every frame into the heat file";
    const int32_t after = Frames();
    ASSERT_TRUE(pump_qt_until([&] { return Frames() > after + 10; }, 10000));
    EXPECT_EQ(W().Num_Written(), Frames() - first);
    xdotool("mouseup 1");
    EXPECT_TRUE(pump_qt_until([&] { return !W().Capturing(); }, 10000)) << "let go after the answer";
    EXPECT_EQ(boxes.prompts, std::vector<std::string>{"Aborting heat 7 , are you sure?"});
    // What the library could not deliver on a busy machine is its own count
    // (the headless test holds it at 0); here it is only shown.
    std::printf("frames the library lost meanwhile: %d\n",
                W().obj_Capture_HDMI()->Frames_Lost() - lost_before);
    EXPECT_NE(W().Heat_Start_Mill(0), 0) << "Cancel goes on";
}

// The Capture button held with the mouse, Escape pressed, the mouse let go
// while the question is up (the box has the pointer by then, the button
// hears no release), the question cancelled: the capture ends at the
// release, and the heat file holds the camera's frames up to it, none after.
TEST_F(CaptureWindowOnX11, LettingGoOfCaptureWhileTheQuestionIsUpEndsTheCapture) {
    ASSERT_NO_FATAL_FAILURE(Hold_Capture_On_The_Cameras_Time());
    const std::string file = W().Label_filename(0).Caption();
    Frame_Log& log = *frame_log;
    int32_t opened = -1, taken_by_release = -1, written_at_open = -1;
    int32_t release_from = 0, learnt_by = 0;
    bool capturing_at_answer = true, answered = false;
    // The operator: once the box is on the screen and 10 frames went into
    // the file under it, lets go of the mouse; 25 frames later, Cancel.
    QTimer op;
    op.setInterval(10);
    QObject::connect(&op, &QTimer::timeout, [&] {
        QMessageBox* box = Question_Box();
        if (!box || answered || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
        if (opened < 0) opened = Frames(), written_at_open = W().Num_Written();
        if (taken_by_release < 0) {
            if (Frames() < opened + 10) return;
            // The camera's newest frame as the mouse is let go.
            taken_by_release = W().Take_Start_Stamp().frame.events;
            release_from = static_cast<int32_t>(win::timeGetTime());
            xdotool("mouseup 1");
            return;
        }
        // By when the program learnt of the release.
        if (learnt_by == 0 && !W().Capturing()) learnt_by = static_cast<int32_t>(win::timeGetTime());
        if (Frames() < opened + 35) return;
        capturing_at_answer = W().Capturing();
        xdotool("key Return"); // Cancel, the default
        answered = true;
    });
    op.start();
    xdotool("key Escape");
    ASSERT_TRUE(pump_qt_until([&] { return answered && !QApplication::activeModalWidget(); }, 30000))
        << "the question came and was answered";
    op.stop();
    ASSERT_TRUE(pump_qt_until([&] { return W().Capturing_Slot() < 0; }, 10000)) << "the file closed";
    const int32_t after = Frames();
    ASSERT_TRUE(pump_qt_until([&] { return Frames() > after + 10; }, 10000)) << "frames went on";
    EXPECT_EQ(boxes.prompts, std::vector<std::string>{"Aborting heat 7 , are you sure?"});
    EXPECT_FALSE(capturing_at_answer) << "the capture ended while the question was up";
    EXPECT_FALSE(W().Capturing());
    EXPECT_NE(W().Heat_Start_Mill(0), 0) << "Cancel goes on";
    // The program learns of the release a little later than the display
    // server had it: the frames the camera took meanwhile are its to take.
    ASSERT_NE(learnt_by, 0);
    log.Written_As_In(file);
    const Frame_Log::Seen* last = log.Check_Records(release_from - 5, learnt_by);
    ASSERT_NE(last, nullptr);
    std::printf("records at the question: %d, at the end: %d; the camera's frame at the release %d, the last "
                "record's %d\n",
                written_at_open, W().Num_Written(), taken_by_release, last->events);
    EXPECT_GT(W().Num_Written(), written_at_open) << "frames went into the file while the box was up";
    EXPECT_GE(log.Reached(last), taken_by_release - 1)
        << "every frame the camera took while Capture was held";
    EXPECT_NE(std::find_if(log.seen.begin(), log.seen.end(),
                           [&](const Frame_Log::Seen& s) { return !s.written && s.events > last->events; }),
              log.seen.end())
        << "the file stopped growing";
    Expect_Records_Agree(file, log);
}

// Capture pressed with the mouse on a slot without a heat file: the box
// that says so takes the pointer, and the mouse is let go while it is up
// (the button never hears that release) or once it was answered with the
// keyboard. That box is the only one: the release has no capture to end.
TEST_F(CaptureWindowOnX11, CapturePressedWithoutAHeatFileShowsOneBoxWhereverItIsLetGo) {
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    ASSERT_FALSE(W().Heat_File_Initiated(0));
    QWidget* capture = widget_of(W().Command_Capture);
    const QPoint at = capture->mapToGlobal(capture->rect().center());
    for (const bool under_the_box : {true, false}) {
        SCOPED_TRACE(under_the_box ? "let go under the box" : "let go after the answer");
        boxes.prompts.clear();
        // Whether the program has heard the release: a watch of the test's
        // own, made while the mouse still holds the button.
        std::shared_ptr<void> watch;
        bool let_go = false, heard = false;
        const auto release = [&] {
            watch = forms::Watch_Left_Button_Release([&heard](forms::Release_Moment) { heard = true; });
            xdotool("mouseup 1");
            let_go = true;
        };
        // Let go once the box is on the screen, then each box answered once
        // the release is heard or a second box came; or the first answered
        // with Return while the mouse holds the button, and any later one
        // clicked.
        Operator op(
            [&](int32_t) {
                if (!under_the_box) return true;
                if (let_go) return heard || boxes.prompts.size() > 1;
                QMessageBox* box = Question_Box();
                if (box->windowHandle() && box->windowHandle()->isExposed()) release();
                return false;
            },
            [&](QMessageBox* box) {
                if (under_the_box || boxes.prompts.size() > 1) return click_ok(box);
                xdotool("key Return");
            },
            [this] { return Frames(); });
        xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " mousedown 1");
        ASSERT_TRUE(pump_qt_until(
            [&] { return !boxes.prompts.empty() && !QApplication::activeModalWidget(); }, 30000))
            << "the box came and was answered";
        if (!let_go) release();
        ASSERT_TRUE(pump_qt_until([&] { return heard && !QApplication::activeModalWidget(); }, 30000))
            << "the release was heard";
        // A second box would come within a frame or two; the window has its
        // activation back from the box.
        const int32_t frames = Frames();
        ASSERT_TRUE(pump_qt_until(
            [&] { return Frames() > frames + 10 && QApplication::activeWindow() == capture->window(); },
            30000));
        EXPECT_EQ(boxes.prompts, std::vector<std::string>{"No file initiated!"});
        EXPECT_FALSE(W().Capturing());
    }
}

// Capture pressed with the mouse while the program is behind: frames
// taken since the press wait for it, and the first of them fails to go
// into the heat file; the mouse is let go under the box that reports the
// error, before the capture has begun. The capture ends at that release
// once it has begun, not running on with no release left to end it.
TEST_F(CaptureWindowOnX11, LettingGoUnderAnErrorReportedAsTheCaptureBeginsEndsIt) {
    win::set_clock(nullptr);
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    ASSERT_NO_FATAL_FAILURE(Start_A_Heat());
    const std::string file = W().Label_filename(0).Caption();
    Frame_Log log(*W().obj_Capture_HDMI(), [] { return W().Num_Written(); });
    QWidget* capture = widget_of(W().Command_Capture);
    const QPoint at = capture->mapToGlobal(capture->rect().center());
    xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    ASSERT_TRUE(pump_qt_until([&] { return capture->underMouse(); }, 10000));
    test_env::Fake_Pointer pointer;
    ASSERT_TRUE(pointer.connected());
    pointer.Left(true);
    const auto pressed_by = static_cast<int32_t>(win::timeGetTime());
    // The frames only: the press waits among Qt's events.
    ASSERT_TRUE(capture_test::pump_until([&] {
        return std::any_of(log.seen.begin(), log.seen.end(), [&](const Frame_Log::Seen& f) {
            return win::Mill_Between(pressed_by, f.mill) > 0;
        });
    }));
    // The error reported in a box, as the program's own report does.
    int reports = 0;
    vb::SetErrorHandler([&](const vb::VbError& e, const std::string&, const std::string&) {
        ++reports;
        video_file_io::Fail_Writes_To(file, 0);
        forms::MsgBox(e.description());
    });
    // Let go once the box is on the screen; answered once the program has
    // heard that (a watch of the test's own).
    std::shared_ptr<void> watch;
    bool heard = false;
    Operator op(
        [&](int32_t) {
            if (watch) return heard;
            QMessageBox* box = Question_Box();
            if (!box->windowHandle() || !box->windowHandle()->isExposed()) return false;
            watch = forms::Watch_Left_Button_Release([&heard](forms::Release_Moment) { heard = true; });
            pointer.Left(false);
            return false;
        },
        [&](QMessageBox* box) { click_ok(box); }, [this] { return Frames(); });
    video_file_io::Fail_Writes_To(file, EIO);
    // Done once the window has its activation back from the box, as the
    // window manager gives it.
    const bool ended = pump_qt_until(
        [&] {
            return heard && QApplication::activeWindow() == capture->window() && !W().Capturing() &&
                   W().Capturing_Slot() < 0;
        },
        10000);
    video_file_io::Fail_Writes_To(file, 0);
    vb::SetErrorHandler(nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(boxes.prompts.size(), 1u) << ::testing::PrintToString(boxes.prompts);
    EXPECT_TRUE(ended) << "the capture ended at the release and its file closed";
}

// Capture pressed, let go and pressed again at once at the same spot (a
// second boat close behind the first): the window system makes that press
// a double click, and it begins a capture all the same, which its release
// ends. (The double-click time is stretched so that a slow machine's
// presses still make one.)
TEST_F(CaptureWindowOnX11, CapturePressedAgainAtOnceBeginsASecondCapture) {
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    ASSERT_NO_FATAL_FAILURE(Start_A_Heat());
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(10000);
    const std::shared_ptr<void> restore(nullptr,
                                        [&](void*) { hints->setMouseDoubleClickInterval(interval); });
    QWidget* capture = widget_of(W().Command_Capture);
    const QPoint at = capture->mapToGlobal(capture->rect().center());
    xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    int32_t written = 0;
    for (const char* press : {"first", "second"}) {
        SCOPED_TRACE(press);
        xdotool("mousedown 1");
        ASSERT_TRUE(pump_qt_until([&] { return W().Capturing(); }, 10000)) << "the press began a capture";
        ASSERT_TRUE(pump_qt_until([&] { return W().Num_Written() > written; }, 10000));
        xdotool("mouseup 1");
        ASSERT_TRUE(pump_qt_until([&] { return !W().Capturing() && W().Capturing_Slot() < 0; }, 10000))
            << "the release ended it and its file closed";
        written = W().Num_Written();
    }
    EXPECT_TRUE(boxes.prompts.empty());
}

// The program held up while the Capture button is held with the mouse, and
// the mouse let go half way through: the display server has the release at
// once, the program only once it runs again, by when the camera's frames of
// the whole hold-up wait in the capture library's queue. Those taken while
// the button was held go into the heat (the camera's frames in turn, but
// those a crowded machine lost at the camera, counted), and the capture ends
// at the release.
TEST_F(CaptureWindowOnX11, AHoldUpAcrossTheReleaseKeepsEveryFrameTakenWhileCaptureWasHeld) {
    ASSERT_NO_FATAL_FAILURE(Hold_Capture_On_The_Cameras_Time());
    const std::string file = W().Label_filename(0).Caption();
    Frame_Log& log = *frame_log;
    // Held up while the camera takes 15 frames (0.3 s at 50 frames/s), the
    // mouse let go, and 15 more.
    Let_Go released;
    ASSERT_NO_FATAL_FAILURE(Let_Go_Held_Up(15, 15, released));
    log.marked = true;
    int32_t learnt_by = 0; // by when the program learnt of the release
    ASSERT_TRUE(pump_qt_until(
        [&] {
            if (learnt_by == 0 && !W().Capturing()) learnt_by = static_cast<int32_t>(win::timeGetTime());
            return learnt_by != 0 && W().Capturing_Slot() < 0;
        },
        10000))
        << "the capture ended and its file closed";
    const int32_t after = Frames();
    ASSERT_TRUE(pump_qt_until([&] { return Frames() > after + 10; }, 10000)) << "frames went on";
    // The display server stamps the release with its time, the program's
    // monotonic clock here (to its few milliseconds' tick): every frame the
    // camera took before it went into the heat (but those lost at the camera,
    // counted), none taken after it, long before the program learnt of it.
    log.Written_As_In(file);
    const Frame_Log::Seen* last = log.Check_Records(released.from - 5, released.by + 5);
    ASSERT_NE(last, nullptr);
    std::printf("records %d, %d of them after the hold-up; the release %d ms before the program learnt of "
                "it; the last record's frame %d; frames the library lost %d\n",
                log.Records(false), log.Records(true), learnt_by - released.by, last->events,
                W().obj_Capture_HDMI()->Frames_Lost());
    EXPECT_GE(log.Records(true) + log.Lost_After_Mark(), 10)
        << "the frames that waited out the hold-up went in (but those lost at the camera, counted)";
    Expect_Records_Agree(file, log);
}

// The release reaches the display server while the program is held up, and
// the program then handles the camera's frames taken after it before Qt
// hands it the release (its reading of the display's events starved on a
// busy machine; here it is not let run): those frames stay out of the heat,
// and once the release is heard, every frame taken before it is in.
TEST_F(CaptureWindowOnX11, FramesHandledBeforeTheReleaseIsHeardStayOutWhenTakenAfterIt) {
    ASSERT_NO_FATAL_FAILURE(Hold_Capture_On_The_Cameras_Time());
    const std::string file = W().Label_filename(0).Caption();
    Frame_Log& log = *frame_log;
    Let_Go released;
    ASSERT_NO_FATAL_FAILURE(Let_Go_Held_Up(5, 10, released));
    // The frames only, no event of Qt's.
    ASSERT_TRUE(capture_test::pump_until([&] {
        return W().obj_Capture_HDMI()->HDMI_events() >= released.camera_at + 10;
    })) << "the frames taken after the release were handed over";
    ASSERT_TRUE(W().Capturing()) << "the release was heard before those frames";
    const int32_t written_unheard = W().Num_Written();
    ASSERT_TRUE(pump_qt_until([&] { return !W().Capturing() && W().Capturing_Slot() < 0; }, 10000))
        << "the capture ended and its file closed";
    log.Written_As_In(file);
    const Frame_Log::Seen* last = log.Check_Records(released.from - 5, released.by + 5);
    ASSERT_NE(last, nullptr);
    std::printf("records %d, %d of them written before the release was heard; the last record's frame %d, "
                "the camera's at the release %d\n",
                W().Num_Written(), written_unheard, last->events, released.camera_at);
    Expect_Records_Agree(file, log);
}

// The window's last capture began 24.8 days of timer before this press,
// past the timer's sign from it (as the begin of none, 0, is from a PC's
// timer after 24.8 days up). The program hears of the press only after the
// window system had let go again (here it never had the button down), and
// of the release only after it handled over a second of the camera's
// frames taken since. The frames taken from the press to the release wait
// among the unwritten frames for the release's moment from this press's
// own begin, the newer ones not pushing them out, and are the heat.
TEST_F(CaptureWindowOnX11, AReleaseHeardLateKeepsTheFramesFromItsOwnCapturesBegin) {
    // Outlives the test: the window is closed on it.
    win::set_clock(nullptr);
    static Timer_Run_On timer(win::clock());
    timer.run_on = 0;
    win::set_clock(&timer);
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    ASSERT_NO_FATAL_FAILURE(Start_A_Heat());
    const std::string file = W().Label_filename(0).Caption();
    // The last capture into a heat of its own: the timer's jump puts its
    // records after this one's, which no heat holds.
    W().Text_Heat_ID(1).Text("8");
    W().Command_newFile_Click(1);
    capture_rig::Stamp_Heat_Start(W(), 1);
    W().Handle_Capture_Start(1);
    ASSERT_TRUE(W().Capturing());
    W().Handle_Capture_End(1);
    ASSERT_TRUE(pump_qt_until([] { return W().Capturing_Slot() < 0; }, 10000))
        << "the last capture's file closed";
    W().Set_Active_heat(0);
    timer.run_on = 0x80000000u + 60000u;
    Frame_Log log(*W().obj_Capture_HDMI(), [] { return W().Num_Written(); });
    QWidget* capture = widget_of(W().Command_Capture);
    QWindow* window = capture->window()->windowHandle();
    // Off the button's middle, where the tests before pressed with the
    // mouse: this press, stamped back to its moment, would make a double
    // click of theirs.
    const QPoint at = capture->mapTo(capture->window(), QPoint(8, 8));
    // Qt's test events carry a count of Qt's test library, not a time: set
    // to the monotonic clock's milliseconds, they are stamped as the X
    // server stamps its events, at the moment they were made.
    const int stamps = QTest::lastMouseTimestamp;
    const auto stamp_at = [](std::chrono::steady_clock::time_point t) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
        QTest::lastMouseTimestamp = static_cast<int>(static_cast<uint32_t>(ms) - 1);
    };
    const auto taken_from = [&](int32_t mill) {
        return std::count_if(log.seen.begin(), log.seen.end(),
                             [&](const Frame_Log::Seen& f) { return win::Mill_Between(mill, f.mill) >= 0; });
    };
    // The frames only while the program is behind: none of Qt's events.
    const auto pressed = std::chrono::steady_clock::now();
    const auto press_mill = static_cast<int32_t>(win::timeGetTimeAt(pressed));
    ASSERT_TRUE(capture_test::pump_until([&] { return taken_from(press_mill) >= 20; }));
    const auto released = std::chrono::steady_clock::now();
    const auto release_mill = static_cast<int32_t>(win::timeGetTimeAt(released));
    stamp_at(pressed);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(W().Capturing());
    ASSERT_TRUE(capture_test::pump_until([&] { return taken_from(release_mill + 1100) > 0; }));
    stamp_at(released);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at);
    QTest::lastMouseTimestamp = stamps;
    ASSERT_TRUE(pump_qt_until([] { return !W().Capturing() && W().Capturing_Slot() < 0; }, 10000))
        << "the capture ended and its file closed";

    const auto held = [&](int32_t mill) {
        return win::Mill_Between(press_mill, mill) >= 0 && win::Mill_Between(release_mill, mill) < 0;
    };
    std::set<int32_t> in_heat;
    for (const Heat_Record& r : Heat_Records(file)) {
        in_heat.insert(r.events);
        EXPECT_TRUE(held(r.mill)) << "frame " << r.events << " taken while Capture was not held";
    }
    int32_t taken_while_held = 0;
    std::vector<int32_t> missing;
    for (const Frame_Log::Seen& f : log.seen)
        if (held(f.mill)) {
            ++taken_while_held;
            if (in_heat.count(f.events) == 0) missing.push_back(f.events);
        }
    EXPECT_GE(taken_while_held, 20);
    EXPECT_TRUE(missing.empty()) << "frames taken while Capture was held, not in the heat: "
                                 << ::testing::PrintToString(missing);
    EXPECT_EQ(static_cast<int32_t>(in_heat.size()), taken_while_held);
}

// The Capture button pressed while the program is held up, with frames
// the camera took before the press waiting in the capture library's queue,
// and let go either in the same hold-up (the program hears both together,
// long after) or once it has caught up: the heat holds the frames taken
// from the press to the release by the display server's own times (but
// those a crowded machine lost at the camera, counted), none of those that
// waited from before the press, none taken after the release.
TEST_F(CaptureWindowOnX11, APressDuringAHoldUpTakesTheFramesFromItsOwnStamp) {
    win::set_clock(nullptr);
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    const auto camera = [] { return W().Take_Start_Stamp().frame.events; };
    const auto now = [] { return static_cast<int32_t>(win::timeGetTime()); };
    QWidget* capture = widget_of(W().Command_Capture);
    const QPoint at = capture->mapToGlobal(capture->rect().center());
    xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    ASSERT_TRUE(pump_qt_until([&] { return capture->underMouse(); }, 10000));
    for (const bool released_in_the_hold_up : {true, false}) {
        SCOPED_TRACE(released_in_the_hold_up ? "let go in the hold-up" : "let go after it");
        const int16_t slot = released_in_the_hold_up ? 0 : 1;
        W().Text_Heat_ID(slot).Text(std::to_string(slot + 7));
        W().Command_newFile_Click(slot);
        capture_rig::Stamp_Heat_Start(W(), slot);
        const std::string file = W().Label_filename(slot).Caption();
        Frame_Log log(*W().obj_Capture_HDMI(), [] { return W().Num_Written(); });
        // Held up: 10 frames wait from before the press, 15 are taken while
        // the button is held.
        int32_t had = camera();
        ASSERT_TRUE(capture_test::hold_until([&] { return camera() >= had + 10; }));
        const int32_t pressed_from = now();
        xdotool("mousedown 1");
        const int32_t pressed_by = now();
        had = camera();
        ASSERT_TRUE(capture_test::hold_until([&] { return camera() >= had + 15; }));
        if (!released_in_the_hold_up) {
            // The press heard and frames written after it: a crowded machine
            // may keep the window thread behind the camera for good.
            ASSERT_TRUE(pump_qt_until([&] { return W().Capturing(); }, 10000)) << "the press was heard";
            const int32_t written = W().Num_Written();
            ASSERT_TRUE(pump_qt_until([&] { return W().Num_Written() >= written + 5; }, 10000))
                << "the capture ran on";
        }
        const int32_t released_from = now();
        xdotool("mouseup 1");
        const int32_t released_by = now();
        if (released_in_the_hold_up) {
            had = camera();
            ASSERT_TRUE(capture_test::hold_until([&] { return camera() >= had + 5; }));
        }
        // The program hears of the press and release in the order of their
        // events, not of the frames: done once the file holds its segment.
        ASSERT_TRUE(pump_qt_until(
            [&] {
                return !W().Capturing() && W().Capturing_Slot() < 0 &&
                       W().File_Handler(slot).Current_Segments_num() == 1;
            },
            10000))
            << "the capture ended and its file closed";
        // The display server's stamps count its milliseconds (of a coarser
        // tick on some servers). Frames the program had before it heard of
        // the press go in as it hears of it.
        const auto before = [](int32_t a, int32_t b) { return win::Mill_Between(b, a) < 0; };
        const std::vector<Heat_Record> records = Heat_Records(file);
        std::set<int32_t> in_heat;
        for (const Heat_Record& r : records) {
            in_heat.insert(r.events);
            EXPECT_FALSE(before(r.mill, pressed_from - 5))
                << "frame " << r.events << " taken before the press";
            EXPECT_TRUE(before(r.mill, released_by + 5))
                << "frame " << r.events << " taken after the release";
        }
        for (const Frame_Log::Seen& f : log.seen)
            if (!before(f.mill, pressed_by + 5) && before(f.mill, released_from - 5)) {
                EXPECT_EQ(in_heat.count(f.events), 1u)
                    << "frame " << f.events << " taken while Capture was held";
            }
        // A crowded machine may lose every frame of a press in a hold-up at
        // the camera (counted): none was handed over, as checked above.
        if (records.empty()) {
            std::printf("no record: the camera's frames of the press were lost, counted\n");
            continue;
        }
        // The camera's frames in turn from the first record to the last, but
        // those a crowded machine lost at the camera (counted).
        int32_t lost = 0;
        for (const Frame_Log::Seen& f : log.seen)
            if (f.events > records.front().events && f.events <= records.back().events) lost += f.lost_before;
        const int32_t span = records.back().events - records.front().events + 1;
        std::printf("records %zu over %d frames of the camera, %d lost there\n", records.size(), span, lost);
        EXPECT_EQ(span, static_cast<int32_t>(records.size()) + lost);
        // The 15 frames taken while Capture was held are in the heat, or
        // counted lost at the camera: the gaps from the press on.
        int32_t lost_from_press = 0;
        for (const Frame_Log::Seen& f : log.seen)
            if (!before(f.mill, pressed_from - 5)) lost_from_press += f.lost_before;
        EXPECT_GE(static_cast<int32_t>(records.size()) + lost_from_press, 10)
            << "the 15 frames taken while Capture was held";
        EXPECT_EQ(static_cast<int32_t>(records.size()), W().Num_Written());
    }
}

// The Start button clicked while the program is held up: the heat starts at
// the frame the camera took at the click, as the display server stamped
// it, not at the one the program has when it hears of the click.
TEST_F(CaptureWindowOnX11, TheStartButtonClickedDuringAHoldUpStartsAtTheClicksFrame) {
    win::set_clock(nullptr);
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    W().Text_Heat_ID(0).Text("7");
    W().Command_newFile_Click(0);
    ASSERT_TRUE(W().Heat_File_Initiated(0));
    QWidget* start = widget_of(W().Command_start(0));
    const QPoint at = start->mapToGlobal(start->rect().center());
    xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()));
    ASSERT_TRUE(pump_qt_until([&] { return start->underMouse(); }, 10000));
    // The frames as the program handles them, with their events and times.
    Frame_Log log(*W().obj_Capture_HDMI(), [] { return W().Num_Written(); });
    const auto camera = [] { return W().Take_Start_Stamp().frame.events; };
    int32_t had = camera();
    ASSERT_TRUE(capture_test::hold_until([&] { return camera() >= had + 5; }));
    const auto clicked_from = static_cast<int32_t>(win::timeGetTime());
    xdotool("click 1");
    const auto clicked_by = static_cast<int32_t>(win::timeGetTime());
    had = camera();
    ASSERT_TRUE(capture_test::hold_until([&] { return camera() >= had + 10; }));
    ASSERT_TRUE(pump_qt_until([&] { return W().Heat_Start_Mill(0) != 0; }, 10000)) << "the heat started";
    const Frame_Stamp_Board::Frame started = W().Last_Start_Stamp().frame;
    ASSERT_TRUE(
        pump_qt_until([&] { return !log.seen.empty() && log.seen.back().events > started.events; }, 10000));
    // The start names a frame by its events and its time alike (or one the
    // library lost, counted), and it is the newest at the click: the frame
    // after it was taken after the click began (the millisecond of the click
    // may fall either side).
    const auto next = std::find_if(log.seen.begin(), log.seen.end(),
                                   [&](const Frame_Log::Seen& f) { return f.events > started.events; });
    ASSERT_NE(next, log.seen.end());
    if (next != log.seen.begin() && std::prev(next)->events == started.events) {
        EXPECT_NEAR(std::prev(next)->mill, started.capture_mill, 1) << "the start's frame as it was handled";
    } else {
        EXPECT_GE(next->lost_before, next->events - started.events) << "the start's frame lost, counted";
    }
    EXPECT_GE(win::Mill_Between(clicked_from - 5, next->mill), 0) << "the frame after the start's";
    std::printf("the start's frame %d, taken %d ms before the click was sent; the next %d, %d ms after\n",
                started.events, win::Mill_Between(started.capture_mill, clicked_from), next->events,
                win::Mill_Between(clicked_from, next->mill));
    EXPECT_EQ(W().Heat_Start_Mill(0), started.capture_mill);
    EXPECT_LE(win::Mill_Between(started.capture_mill, clicked_by + 5), 1000) << "taken shortly before";
    EXPECT_GE(win::Mill_Between(started.capture_mill, clicked_by + 5), 0) << "taken before the click";
    EXPECT_GE(win::Mill_Between(clicked_from - 100, started.capture_mill), 0);
    EXPECT_TRUE(boxes.prompts.empty()) << ::testing::PrintToString(boxes.prompts);
}

// The saved source gone (a camera unplugged since the last race day): the
// message comes once and the source window opens; Cancel there leaves the
// capture window usable without a camera. Activated again and again, another
// program's window in between, it asks nothing more, and its menu's
// Form > Exit ends the program.
TEST_F(CaptureWindowOnX11, ASavedSourceThatIsGoneIsReportedOnceAndTrapsNobody) {
    ASSERT_TRUE(test_env::have_tool("xmessage"));
    // Exit reaches the capture window's camera through the program's wiring.
    Wire_Program();
    Write_Ini("capturesettings", "friendlyname", "Gone Cam", g_Ini_File_Path);
    std::vector<int32_t> ended;
    forms::set_end_hook([&ended](int32_t code) { ended.push_back(code); });
    // Every box is answered with a click on its button once it is on the
    // screen (again now and then while it stays): one that comes back is
    // seen, none is left to hang the test.
    QMessageBox* clicked = nullptr;
    int since_click = 0;
    QTimer operator_hand;
    operator_hand.setInterval(10);
    QObject::connect(&operator_hand, &QTimer::timeout, [&] {
        QMessageBox* box = Question_Box();
        if (!box || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
        if (box == clicked && ++since_click < 100) return;
        clicked = box;
        since_click = 0;
        click_ok(box);
    });
    operator_hand.start();
    const std::vector<std::string> once{
        "Could not find the saved Video source! Please re-select Video source!"};
    class Form_select_Video& source = Form_select_Video();
    const auto shown = [](forms::Form& f) {
        auto* w = reinterpret_cast<QWidget*>(f.hWnd());
        return f.Visible() && w->windowHandle() && w->windowHandle()->isExposed();
    };

    // The tests before left their unloaded windows for deletion outside any
    // event loop: gone now, not inside the message box's loop that the
    // activation opens while Qt still walks its windows.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    W().Show();
    QWidget* window = widget_of(W().Frame_capture(0))->window();
    ASSERT_TRUE(pump_qt_until([&] { return shown(source) && !Question_Box(); }, 20000))
        << "the message answered, the source window open";
    EXPECT_EQ(boxes.prompts, once);
    QWidget* cancel = widget_of(source.Command_Cancel);
    const QPoint at = cancel->mapToGlobal(cancel->rect().center());
    xdotool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    ASSERT_TRUE(pump_qt_until([&] { return !source.Visible(); }, 10000)) << "Cancel closed the source window";

    QProcess other;
    other.start("xmessage", {"-name", "other_program", "another program"});
    ASSERT_TRUE(other.waitForStarted(5000));
    std::string other_id;
    ASSERT_TRUE(pump_qt_until(
        [&] {
            return test_env::run("xdotool search --onlyvisible --classname other_program", &other_id) == 0;
        },
        10000));
    other_id = other_id.substr(0, other_id.find('\n'));
    const std::string window_id = std::to_string(window->winId());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("activation " + std::to_string(round));
        ASSERT_TRUE(activate_until(other_id, [] { return QApplication::activeWindow() == nullptr; }))
            << "the other program is active";
        ASSERT_TRUE(activate_until(window_id, [&] { return QApplication::activeWindow() == window; }))
            << "the capture window is active again";
        // What its activation left for later has run.
        bool later = false;
        QTimer::singleShot(0, [&later] { later = true; });
        ASSERT_TRUE(pump_qt_until([&] { return later && !Question_Box(); }, 20000));
        EXPECT_EQ(boxes.prompts, once);
        EXPECT_FALSE(source.Visible());
    }
    other.kill();
    other.waitForFinished(3000);
    window->grab().save(
        QString::fromStdString(test_env::output_dir() + "/capture_window_source_gone_x11.png"));

    // Form > Exit, clicked on the menu as the operator does.
    QMenuBar* bar = reinterpret_cast<QWidget*>(W().hWnd())->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* form = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == "Form") form = a;
    ASSERT_NE(form, nullptr);
    const QPoint title = bar->mapToGlobal(bar->actionGeometry(form).center());
    xdotool("mousemove " + std::to_string(title.x()) + " " + std::to_string(title.y()) + " click 1");
    QMenu* menu = nullptr;
    ASSERT_TRUE(pump_qt_until(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->windowHandle() && menu->windowHandle()->isExposed();
        },
        10000))
        << "the Form menu opened";
    QAction* exit = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == "Exit") exit = a;
    ASSERT_NE(exit, nullptr);
    const QPoint item = menu->mapToGlobal(menu->actionGeometry(exit).center());
    xdotool("mousemove " + std::to_string(item.x()) + " " + std::to_string(item.y()) + " click 1");
    ASSERT_TRUE(pump_qt_until([&] { return !ended.empty(); }, 20000)) << "Exit ended the program";
    EXPECT_EQ(ended, std::vector<int32_t>{0});
    EXPECT_FALSE(W().IsLoaded());
    EXPECT_EQ(boxes.prompts, once);
    operator_hand.stop();
    forms::set_end_hook({});
    g_Exiting = false;
}

// Two cameras, a heat open on the running one, all clicked on the screen:
// another camera's row and "Select Done" ask first, naming the heat, and
// the question's Cancel keeps the camera and the heat; the row and the
// source window's "Cancel", the capture window active again under openbox,
// ask nothing and the running camera goes on; "Restart camera" asks again,
// and OK finishes the heat and starts the chosen camera.
TEST_F(CaptureWindowOnX11, AnotherCameraChosenWhileAHeatIsOpenAsksFirst) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES",
           "only;video|HDMI Capture|USB3 HDMI grabber|/synthetic/hdmi||RGB24 640x480@50;"
           "video|Second Cam|Spare camera|/synthetic/spare||RGB24 320x240@25",
           1);
    ASSERT_NO_FATAL_FAILURE(Open_Window());
    ASSERT_NO_FATAL_FAILURE(Start_A_Heat());
    cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
    class Form_select_Video& source = Form_select_Video();
    QWidget* window = widget_of(W().Frame_capture(0))->window();
    // The camera that sends the frames reaching the window from now on.
    const auto camera_runs = [&](const char* name, const char* size) {
        const int32_t from = Frames();
        ASSERT_TRUE(pump_qt_until([&] { return Frames() >= from + 5; }, 10000)) << "frames went on";
        EXPECT_EQ(cap.Current_FriendlyName(), name);
        EXPECT_EQ(cap.HDMI_Sample_Dimensions(), size);
    };
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    Operator op([](int32_t) { return true; },
                [&](QMessageBox* box) {
                    QAbstractButton* b = box->button(answer);
                    ASSERT_NE(b, nullptr);
                    click_at(b, b->rect().center());
                },
                [this] { return Frames(); });
    // The question comes within the click on "Select Done", which hides the
    // source window once it is answered.
    const auto settled = [&] {
        return pump_qt_until([&] { return !source.Visible() && !Question_Box(); }, 30000);
    };

    ASSERT_NO_FATAL_FAILURE(Choose_Second_Camera());
    click(source.Command_select_done);
    ASSERT_TRUE(settled());
    EXPECT_EQ(boxes.prompts.size(), 1u) << "the question";
    for (const std::string& p : boxes.prompts)
        EXPECT_NE(p.find("Heat A, heat ID 7: "), std::string::npos) << p;
    EXPECT_TRUE(W().Heat_File_Initiated(0)) << "Cancel keeps the heat";
    EXPECT_NE(W().Heat_Start_Mill(0), 0);
    ASSERT_NO_FATAL_FAILURE(camera_runs("HDMI Capture", "640*480"));

    ASSERT_NO_FATAL_FAILURE(Choose_Second_Camera());
    click(source.Command_Cancel);
    ASSERT_TRUE(
        pump_qt_until([&] { return !source.Visible() && QApplication::activeWindow() == window; }, 20000))
        << "the capture window is active again";
    // What its activation left for later has run.
    bool later = false;
    QTimer::singleShot(0, [&later] { later = true; });
    ASSERT_TRUE(pump_qt_until([&] { return later; }, 10000));
    ASSERT_NO_FATAL_FAILURE(camera_runs("HDMI Capture", "640*480"));
    EXPECT_EQ(boxes.prompts.size(), 1u) << "an activation asks nothing";
    EXPECT_TRUE(W().Heat_File_Initiated(0));
    window->grab().save(
        QString::fromStdString(test_env::output_dir() + "/capture_window_camera_kept_x11.png"));

    answer = QMessageBox::Ok;
    W().item_restart_camera.Trigger();
    ASSERT_TRUE(settled());
    EXPECT_EQ(boxes.prompts.size(), 2u) << "the question again";
    EXPECT_FALSE(W().Heat_File_Initiated(0)) << "OK finishes the heat";
    ASSERT_NO_FATAL_FAILURE(camera_runs("Second Cam", "320*240"));
    source.Unload();
}

// Started without its saved camera (the message, OK, and "Cancel" in the
// source window), a heat made and started in slot A belongs to no camera,
// all clicked on the screen: a camera's row and "Select Done" ask first,
// naming the heat; the question's Cancel keeps the heat and starts no
// camera, and the capture window, active again, asks nothing; the row and
// "Select Done" once more, OK finishes the heat without a frame and the
// chosen camera starts.
TEST_F(CaptureWindowOnX11, AHeatMadeWithNoCameraRunningAsksBeforeACameraStarts) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES",
           "only;video|HDMI Capture|USB3 HDMI grabber|/synthetic/hdmi||RGB24 640x480@50;"
           "video|Second Cam|Spare camera|/synthetic/spare||RGB24 320x240@25",
           1);
    Write_Ini("capturesettings", "friendlyname", "Gone Cam", g_Ini_File_Path);
    class Form_select_Video& source = Form_select_Video();
    const auto shown = [](forms::Form& f) {
        auto* w = reinterpret_cast<QWidget*>(f.hWnd());
        return f.Visible() && w->windowHandle() && w->windowHandle()->isExposed();
    };
    // The missing camera's message is answered OK, the switch's question as
    // the test says.
    QMessageBox::StandardButton answer = QMessageBox::Cancel;
    Operator op([](int32_t) { return true; },
                [&](QMessageBox* box) {
                    const bool question = box->windowTitle() == "Tidewick Switching Camera";
                    QAbstractButton* b = box->button(question ? answer : QMessageBox::Ok);
                    ASSERT_NE(b, nullptr);
                    click_at(b, b->rect().center());
                },
                [] { return W().obj_Capture_HDMI() ? W().obj_Capture_HDMI()->HDMI_events() : 0; });

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    W().Show();
    QWidget* window = widget_of(W().Frame_capture(0))->window();
    ASSERT_TRUE(pump_qt_until([&] { return shown(source) && !Question_Box(); }, 20000))
        << "the message answered, the source window open";
    click(source.Command_Cancel);
    ASSERT_TRUE(
        pump_qt_until([&] { return !source.Visible() && QApplication::activeWindow() == window; }, 20000))
        << "the capture window is active again";
    ASSERT_NE(W().obj_Capture_HDMI(), nullptr);
    cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
    ASSERT_FALSE(cap.Running());
    ASSERT_NO_FATAL_FAILURE(Start_A_Heat());
    const std::string heat = W().Label_filename(0).Caption();
    // The start told it was taken from the PC clock.
    ASSERT_EQ(boxes.prompts.size(), 2u);
    EXPECT_NE(boxes.prompts.back().find("before the camera's first frame"), std::string::npos);

    // The second camera's row clicked, "Select Done", the question answered.
    const auto choose_second_camera = [&] {
        ASSERT_NO_FATAL_FAILURE(Choose_Second_Camera());
        click(source.Command_select_done);
        ASSERT_TRUE(pump_qt_until(
            [&] { return !source.Visible() && !Question_Box() && QApplication::activeWindow() == window; },
            30000))
            << "the question answered, the capture window active again";
        // What its activation left for later has run.
        bool later = false;
        QTimer::singleShot(0, [&later] { later = true; });
        ASSERT_TRUE(pump_qt_until([&] { return later; }, 10000));
    };

    // The count of the camera that ran last goes on across capture objects.
    const int32_t events = cap.HDMI_events();
    ASSERT_NO_FATAL_FAILURE(choose_second_camera());
    EXPECT_EQ(boxes.prompts.size(), 3u) << "the question";
    EXPECT_NE(boxes.prompts.back().find("Heat A, heat ID 7: "), std::string::npos) << boxes.prompts.back();
    EXPECT_TRUE(W().Heat_File_Initiated(0)) << "Cancel keeps the heat";
    EXPECT_NE(W().Heat_Start_Mill(0), 0);
    pump_qt_until([] { return false; }, 500);
    EXPECT_FALSE(cap.Running()) << "no camera starts";
    EXPECT_EQ(cap.HDMI_events(), events) << "no frame came";
    EXPECT_EQ(boxes.prompts.size(), 3u) << "an activation asks nothing";
    window->grab().save(
        QString::fromStdString(test_env::output_dir() + "/capture_window_no_camera_heat_kept_x11.png"));

    answer = QMessageBox::Ok;
    ASSERT_NO_FATAL_FAILURE(choose_second_camera());
    EXPECT_EQ(boxes.prompts.size(), 4u) << "the question again";
    EXPECT_FALSE(W().Heat_File_Initiated(0)) << "OK finishes the heat";
    ASSERT_TRUE(pump_qt_until([&] { return cap.HDMI_events() >= events + 5; }, 10000))
        << "the chosen camera runs";
    EXPECT_EQ(cap.Current_FriendlyName(), "Second Cam");
    EXPECT_EQ(cap.HDMI_Sample_Dimensions(), "320*240");
    cls_VideoFile_handler reader;
    ASSERT_TRUE(reader.Open_File(heat));
    EXPECT_EQ(reader.QF3_Num_Frames(), 0) << "no camera's frames in the heat";
    reader.Close_File();
    source.Unload();
}

class Frm_probe : public forms::Form {
public:
    Frm_probe() : Form("Frm_probe") {}
    forms::Label Lbl_note{this, "Lbl_note"};
    forms::CommandButton Cmd_go{this, "Cmd_go"};
};

// Asked for half the screen's width and its whole height from its top left
// corner, before openbox has framed it, a window opens with its whole frame,
// title bar included, on the screen; Left, Top, Width and Height are the
// frame's, as asked.
TEST_F(CaptureWindowOnX11, AWindowOpensWithItsWholeFrameOnTheScreen) {
    Frm_probe probe;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    probe.Move(area.x() * 15, area.y() * 15, area.width() / 2 * 15, area.height() * 15);
    probe.Show();
    auto* window = reinterpret_cast<QWidget*>(probe.hWnd());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const bool whole = pump_qt_until(
        [&] {
            return window->frameGeometry().height() > window->height() &&
                   area.contains(window->frameGeometry());
        },
        5000);
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(whole) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                       << frame.height() << " on " << area.width() << "x" << area.height();
    EXPECT_EQ(probe.Left(), area.x() * 15);
    EXPECT_EQ(probe.Top(), area.y() * 15);
    EXPECT_EQ(probe.Width(), area.width() / 2 * 15);
    EXPECT_EQ(probe.Height(), area.height() * 15);
    probe.Unload();
}

TEST_F(CaptureWindowOnX11, WindowPictureHoldsTheFrameAndTheWindowInsideIt) {
    Frm_probe probe;
    probe.Caption("Probe");
    probe.Move(1500, 1500, 6000, 4500);
    probe.BackColor(0x00A0C0E0);
    probe.Lbl_note.Move(200, 200, 3000, 400);
    probe.Lbl_note.Caption("Heat 7, lane 3");
    probe.Cmd_go.Move(200, 900, 1500, 500);
    probe.Cmd_go.Caption("Go");
    probe.Show();
    auto* window = reinterpret_cast<QWidget*>(probe.hWnd());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The window manager has framed the window once its outer size is more.
    ASSERT_TRUE(pump_qt_until([&] { return window->frameGeometry().height() > window->height(); }, 5000));
    window->activateWindow();
    pump_qt_until([] { return false; }, 500);

    const QRect outer = window->frameGeometry();
    const QPoint inside = window->mapToGlobal(QPoint(0, 0)) - outer.topLeft();
    const forms::Picture shot = Capture_Form_Picture(probe);
    const QImage& img = shot.image();
    img.save(QString::fromStdString(test_env::output_dir() + "/window_capture_x11.png"));
    window->grab().toImage().save(QString::fromStdString(test_env::output_dir() + "/window_own_x11.png"));
    ASSERT_EQ(img.width(), outer.width());
    ASSERT_EQ(img.height(), outer.height());
    EXPECT_GT(inside.y(), 0) << "a title bar above the window";

    // Inside the frame: the window's own picture, pixel by pixel.
    const QImage own = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int64_t differ = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            if ((img.pixel(inside.x() + x, inside.y() + y) & 0xFFFFFF) != (own.pixel(x, y) & 0xFFFFFF))
                ++differ;
    EXPECT_EQ(differ, 0) << "of " << own.width() * own.height() << " pixels";
    // The frame is drawn: not one of its rows is black from edge to edge.
    for (int y = 0; y < inside.y(); ++y) {
        bool all_black = true;
        for (int x = 0; x < img.width() && all_black; ++x)
            all_black = (img.pixel(x, y) & 0xFFFFFF) == 0;
        EXPECT_FALSE(all_black) << "row " << y << " of the title bar";
    }
    probe.Unload();
}

} // namespace
