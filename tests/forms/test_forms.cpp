// The forms layer: the one-instance and load rules, controls and their
// events, menus, timers, picture boxes, boxes answered by a script, the
// key-state feed and the services tests replace.
#include "Controls.h"
#include "Dialogs.h"
#include "Form.h"
#include "FormsInternal.h"
#include "KeyState.h"
#include "Keys.h"
#include "PictureBox.h"
#include "QtDialogs.h"
#include "QtServices.h"
#include "Screen.h"
#include "Services.h"
#include "TestEnv.h"
#include "VbError.h"
#include "VbTrap.h"
#include "Windows.h"

#include "DrawDib.h"
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMargins>
#include <QMessageBox>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Form used by every Forms test: each event handler pushes its own name onto log, so a test checks
// the order of events by comparing log with a list. Each control gets its owner and a name, and
// widget_of finds the control's widget by that name. Because the instance outlives unloading,
// tests that change a handler or a scale mode set it back before they end.
class Frm_test : public forms::Form {
public:
    // The constructor runs after the members are built, so every handler is set on a control that
    // already exists, and it stays set across loads.
    Frm_test() : Form("Frm_test") {
        Cmd_go.Click = [this] { log.push_back("Cmd_go_Click"); };
        Chk_show.Click = [this] { log.push_back("Chk_show_Click"); };
        Sld_play.Scroll = [this] { log.push_back("Sld_play_Scroll"); };
        Sld_play.Change = [this] { log.push_back("Sld_play_Change"); };
        // Adding indexes 0 and 1 gives Count 2 and UBound 1. ForEach passes each element's index,
        // and the lambda copies it, so element 1 logs "Opt_lane_Click 1".
        Opt_lane.Add(0);
        Opt_lane.Add(1);
        Opt_lane.ForEach([this](int32_t i, forms::OptionButton& o) {
            o.Click = [this, i] { log.push_back("Opt_lane_Click " + std::to_string(i)); };
        });
        item_open.Click = [this] { log.push_back("item_open_Click"); };
        menu_form.Click = [this] { log.push_back("menu_form_Click"); };
        Tmr_tick.OnTimer = [this] { ++ticks; };
        item_set_time.Click = [this] { log.push_back("item_set_time_Click"); };
        // No handler around this raise, so it reaches the runtime as an untrapped error; the
        // prompt for it carries error 11.
        item_exit.Click = [] { vb::Raise(vb::errDivisionByZero); };
    }

    forms::Label Lbl_info{this, "Lbl_info"};
    forms::CommandButton Cmd_go{this, "Cmd_go"};
    forms::CheckBox Chk_show{this, "Chk_show"};
    forms::Slider Sld_play{this, "Sld_play"};
    // Elements are reached as Opt_lane(i) or Opt_lane[i]; an index that was never added raises
    // error 340.
    forms::ControlArray<forms::OptionButton> Opt_lane{this, "Opt_lane"};
    forms::TextBox Txt_name{this, "Txt_name"};
    forms::PictureBox Pic_large{this, "Pic_large"};
    forms::Timer Tmr_tick{this, "Tmr_tick"};
    // A null parent makes a top-level menu on the bar. Items pass their parent menu. The caption
    // "-" turns an item into a separator.
    forms::Menu menu_form{this, "menu_form", nullptr, "Form"};
    forms::Menu item_open{this, "item_open", &menu_form, "Open File"};
    forms::Menu item_sep{this, "item_sep", &menu_form, "-"};
    forms::Menu item_exit{this, "item_exit", &menu_form, "Exit"};
    forms::Menu menu_Result{this, "menu_Result", nullptr, "Result"};
    forms::Menu item_set_time{this, "item_set_time", &menu_Result, "Set time"};

    // Plain members: they belong to the instance, not to the loaded window.
    int plain = 0;
    // Counted by Tmr_tick's OnTimer.
    int ticks = 0;
    // Copied into Cancel by Form_QueryUnload: 0 lets an unload go ahead and 1 stops it.
    int cancel_next = 0;
    // Counted by Form_Activate.
    int activations = 0;
    // These plain members are not reset by a load. SetUp empties the log before each test, so a
    // test sees only the events of its own run.
    std::vector<std::string> log;

protected:
    // Runs at each load before Form_Load, so the controls start from these values after every
    // reload. At 15 twips per pixel, the picture box's 1500 twips give 100 pixels.
    void Design() override {
        Caption("Test window");
        Lbl_info.Caption("design");
        Cmd_go.Caption("Go");
        Move(0, 0, 6000, 4500);
        Pic_large.Move(120, 1500, 1500, 1500); // 100 x 100 pixels
        Sld_play.Move(120, 3100, 3000, 300);
        item_open.Shortcut("Ctrl+O");
    }
    // Runs after Design: its "loaded" replaces the "design" caption, and a reader of Lbl_info sees
    // "loaded".
    void Form_Load() override {
        log.push_back("Form_Load");
        // The accessor is re-entrant while the window loads.
        Frm_test_accessor().Lbl_info.Caption("loaded");
    }
    // UnloadMode is 1 when code calls Unload() and 0 when the window's close box is used, as the
    // tests expect.
    void Form_QueryUnload(int32_t& Cancel, int32_t UnloadMode) override {
        log.push_back("Form_QueryUnload " + std::to_string(UnloadMode));
        Cancel = cancel_next;
    }
    void Form_Unload(int32_t&) override { log.push_back("Form_Unload"); }
    void Form_Activate() override { ++activations; }

private:
    // Defined below the global Frm_test() function. That function hides the class name, so the
    // body reaches it as ::Frm_test().
    static Frm_test& Frm_test_accessor();
};

class Frm_other : public forms::Form {
public:
    Frm_other() : Form("Frm_other") {}
    forms::Label Lbl{this, "Lbl"};
};

// The function has the class's name, so the return type needs "class" to name the type.
// forms::Instance gives the same object on every call.
class Frm_test& Frm_test() {
    return forms::Instance<class Frm_test>();
}
class Frm_other& Frm_other() {
    return forms::Instance<class Frm_other>();
}
// Calling this while the form loads must hand back the instance being loaded, not start a second
// load.
class Frm_test& Frm_test::Frm_test_accessor() {
    return ::Frm_test();
}

namespace {

// hWnd() is read as the form's QMainWindow. findChild matches the object name given to the control
// and returns nullptr when no child has it.
QWidget* widget_of(forms::Form& f, const char* name) {
    return reinterpret_cast<QMainWindow*>(f.hWnd())->findChild<QWidget*>(name);
}

// SetUp unloads both forms first, so the QueryUnload and Unload entries that unload adds to the
// log are then cleared. It also resets cancel_next and the record of scripted boxes, because these
// outlive each test.
class Forms : public ::testing::Test {
protected:
    void SetUp() override {
        Frm_test().Unload();
        Frm_other().Unload();
        Frm_test().log.clear();
        Frm_test().cancel_next = 0;
        test_env::dialogs().clear();
    }
};

// Covers the one-instance rule, loading on first use of a control or a built-in property, the list
// of loaded forms, and unloading that keeps plain members.
TEST_F(Forms, InstanceLoadAndUnloadRules) {
    auto& f = Frm_test();
    EXPECT_EQ(&f, &Frm_test()) << "one instance";
    f.plain = 5;
    // Writing a plain member touches no control, so the window is not built and Form_Load has not
    // run.
    EXPECT_FALSE(f.IsLoaded()) << "using the instance's own members loads nothing";
    EXPECT_TRUE(f.log.empty());

    // A control loads the window; its load ran after Design, through the accessor.
    EXPECT_EQ(f.Lbl_info.Caption(), "loaded");
    // The read of Lbl_info just above loaded the form: Design set "design", then Form_Load set
    // "loaded".
    EXPECT_TRUE(f.IsLoaded());
    EXPECT_EQ(f.log, std::vector<std::string>{"Form_Load"});
    EXPECT_FALSE(f.Visible()) << "loaded, not shown";
    // Forms() lists the loaded forms in load order; here only Frm_test is loaded.
    ASSERT_EQ(forms::Forms().size(), 1u);
    EXPECT_EQ(forms::Forms()[0], &f);

    f.Lbl_info.Caption("changed");
    EXPECT_TRUE(f.Unload());
    EXPECT_FALSE(f.IsLoaded());
    // An Unload() call reports mode 1 to QueryUnload, and since cancel_next is 0 the unload goes
    // ahead.
    EXPECT_EQ(f.log, (std::vector<std::string>{"Form_Load", "Form_QueryUnload 1", "Form_Unload"}));
    EXPECT_TRUE(forms::Forms().empty());
    EXPECT_EQ(f.plain, 5) << "unloading keeps the instance";

    // A built-in property loads again, with the controls as designed.
    EXPECT_EQ(f.Caption(), "Test window");
    // "changed" is gone: the reload rebuilt the label from Design and Form_Load.
    EXPECT_EQ(f.Lbl_info.Caption(), "loaded");
    Frm_other().Lbl.Caption("x");
    // Frm_other loads second, so it is at index 1.
    ASSERT_EQ(forms::Forms().size(), 2u);
    EXPECT_EQ(forms::Forms()[1], &Frm_other());
}

TEST_F(Forms, QueryUnloadCancelsAndTheCloseBoxUnloads) {
    auto& f = Frm_test();
    f.Show();
    EXPECT_TRUE(f.Visible());
    // With Cancel set to 1, Unload() returns false and the form stays loaded.
    f.cancel_next = 1;
    EXPECT_FALSE(f.Unload());
    EXPECT_TRUE(f.IsLoaded());
    f.cancel_next = 0;
    f.log.clear();
    // Closing the main window goes through QueryUnload with mode 0. processEvents runs what the
    // close posted before IsLoaded is read.
    reinterpret_cast<QMainWindow*>(f.hWnd())->close();
    QApplication::processEvents();
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(f.log, (std::vector<std::string>{"Form_QueryUnload 0", "Form_Unload"}));
}

TEST_F(Forms, AButtonMayUnloadItsOwnWindow) {
    auto& f = Frm_test();
    f.Show();
    // The click handler unloads the window whose button raised it; the form must end unloaded.
    f.Cmd_go.Click = [&f] { f.Unload(); };
    f.Cmd_go.Value(true);
    QApplication::processEvents();
    EXPECT_FALSE(f.IsLoaded());
    // The handler from the constructor is put back because the instance outlives this test.
    f.Cmd_go.Click = [&f] { f.log.push_back("Cmd_go_Click"); };
}

TEST_F(Forms, ModalShowReturnsWhenHidden) {
    auto& f = Frm_test();
    // A zero-delay single shot runs once an event loop spins, which here is the modal loop inside
    // Show. Hiding the form ends that loop.
    QTimer::singleShot(0, [&f] { f.Hide(); });
    f.Show(forms::vbModal);
    EXPECT_FALSE(f.Visible());
    EXPECT_TRUE(f.IsLoaded());
}

// Sizes are set and read in twips. Pic_large's 1500 twips show as a 100-pixel widget (15 twips a
// pixel). After a switch to pixels, its Left of 120 twips reads 8.
TEST_F(Forms, PositionsAreInTwips) {
    auto& f = Frm_test();
    f.Move(1500, 3000, 6000, 4500);
    EXPECT_EQ(f.Left(), 1500);
    EXPECT_EQ(f.Top(), 3000);
    EXPECT_EQ(f.Width(), 6000);
    EXPECT_EQ(f.Height(), 4500);
    EXPECT_EQ(f.Pic_large.Width(), 1500);
    EXPECT_EQ(widget_of(f, "Pic_large")->width(), 100);
    f.ScaleMode(forms::vbPixels);
    EXPECT_EQ(f.Pic_large.Left(), 8);
    // Set back to twips because the instance outlives this test.
    f.ScaleMode(forms::vbTwips);
}

// A window the program moves once it is shown goes where it is asked and
// stays there once the window system has reported it: the place asked
// before does not come back.
TEST_F(Forms, AMoveOnceShownIsNotUndoneByAnEarlierOne) {
    auto& f = Frm_test();
    // 160 by 120 pixels at 15 twips each: 2400, 1800, 6000, 4500 twips, asked before Show; the
    // Move at 219 must win.
    f.Move(160 * 15, 120 * 15, 400 * 15, 300 * 15);
    f.Show();
    f.Move(0, 0, 480 * 15, 360 * 15);
    const std::vector<int32_t> asked{0, 0, 480 * 15, 360 * 15};
    EXPECT_EQ(std::vector<int32_t>({f.Left(), f.Top(), f.Width(), f.Height()}), asked);
    // Once the platform has shown the window, its inside is the outer
    // rectangle less the frame the platform reports, and it reads the same.
    const auto* w = reinterpret_cast<QWidget*>(f.hWnd());
    // Width and Height are outer sizes. A top-level widget's geometry leaves out the frame, so the
    // expected inside is 480 by 360 less the frame margins the window handle reports.
    const auto inside = [w] {
        return QRect(0, 0, 480, 360).marginsRemoved(w->windowHandle()->frameMargins());
    };
    // Waits at most 5000 ms for the window to be exposed and to sit at the asked place; on failure
    // the message gives the geometry seen.
    EXPECT_TRUE(test_env::run_events_until(
        [&] { return w->windowHandle()->isExposed() && w->geometry() == inside(); }, 5000))
        << "inside " << w->geometry().x() << "," << w->geometry().y() << " " << w->width() << "x"
        << w->height();
    EXPECT_EQ(std::vector<int32_t>({f.Left(), f.Top(), f.Width(), f.Height()}), asked);
}

TEST_F(Forms, ControlEventsFollowTheOriginal) {
    auto& f = Frm_test();
    f.Show();
    f.log.clear();
    // A check box set from code raises Click; setting the same value again does not.
    f.Chk_show.Value(forms::vbChecked);
    // The second set to the same value must not raise Click again.
    f.Chk_show.Value(forms::vbChecked);
    EXPECT_EQ(f.log, std::vector<std::string>{"Chk_show_Click"});
    // A slider set from code raises Change, never Scroll; the operator's move raises both.
    f.log.clear();
    // Max goes to 100 first so that 40, and 41 after the step, are in range.
    f.Sld_play.Max(100);
    f.Sld_play.Value(40);
    EXPECT_EQ(f.log, std::vector<std::string>{"Sld_play_Change"});
    f.log.clear();
    // triggerAction moves the slider as the operator would, one single step from 40 to 41; this
    // raises Scroll before Change.
    static_cast<QSlider*>(widget_of(f, "Sld_play"))->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(f.log, (std::vector<std::string>{"Sld_play_Scroll", "Sld_play_Change"}));
    EXPECT_EQ(f.Sld_play.Value(), 41);
    // 101 is above Max 100 and raises a VbError.
    EXPECT_THROW(f.Sld_play.Value(101), vb::VbError);
    // Option buttons of one container exclude each other; each element knows its index.
    f.log.clear();
    // Selecting element 1, then element 0, clears element 1; each selection logs its own index.
    f.Opt_lane(1).Value(true);
    f.Opt_lane[0].Value(true);
    EXPECT_FALSE(f.Opt_lane(1).Value());
    EXPECT_EQ(f.log, (std::vector<std::string>{"Opt_lane_Click 1", "Opt_lane_Click 0"}));
    // A button pressed from code clicks.
    f.log.clear();
    f.Cmd_go.Value(true);
    EXPECT_EQ(f.log, std::vector<std::string>{"Cmd_go_Click"});
    f.Txt_name.Text("heat 3");
    EXPECT_EQ(f.Txt_name.Text(), "heat 3");
    f.Lbl_info.ForeColor(0x00FF0000);
    EXPECT_EQ(f.Lbl_info.ForeColor(), 0x00FF0000u);
    // A system colour keeps its value and paints as the palette's colour of that role.
    f.Lbl_info.BackColor(0x8000000F);
    // The system-colour value reads back unchanged, while the painted window colour is the
    // application palette's Button colour.
    EXPECT_EQ(f.Lbl_info.BackColor(), 0x8000000Fu);
    EXPECT_EQ(test_env::widget_of(f, "Lbl_info")->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
    f.Lbl_info.ToolTipText("path");
    EXPECT_EQ(f.Lbl_info.ToolTipText(), "path");
}

// Element 4 is past UBound 1, so the call raises error 340 with that exact description.
TEST_F(Forms, MissingControlArrayElementRaises340) {
    auto& f = Frm_test();
    EXPECT_EQ(f.Opt_lane.Count(), 2);
    EXPECT_EQ(f.Opt_lane.UBound(), 1);
    try {
        f.Opt_lane(4);
        FAIL() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.number(), 340);
        EXPECT_EQ(e.description(), "Control array element '4' doesn't exist");
    }
}

TEST_F(Forms, MenusCarryCaptionsChecksShortcutsAndSeparators) {
    auto& f = Frm_test();
    EXPECT_EQ(f.item_open.Caption(), "Open File");
    // Reading hWnd loads the form, which adds Form_Load to the emptied log; the actions are then
    // found by their text.
    const auto open = reinterpret_cast<QMainWindow*>(f.hWnd())->findChildren<QAction*>();
    QAction* open_action = nullptr;
    QAction* sep_action = nullptr;
    for (QAction* a : open) {
        if (a->text() == "Open File") open_action = a;
        if (a->text() == "-") sep_action = a;
    }
    ASSERT_NE(open_action, nullptr);
    ASSERT_NE(sep_action, nullptr);
    // The shortcut set in Design, "Ctrl+O", is on the item's action.
    EXPECT_EQ(open_action->shortcut().toString().toStdString(), "Ctrl+O");
    EXPECT_TRUE(sep_action->isSeparator());
    f.item_open.Checked(true);
    // A click runs the command and leaves the check mark to it.
    open_action->trigger();
    // The handler does not touch Checked, so both the menu's Checked and the action stay true
    // after the trigger.
    EXPECT_TRUE(f.item_open.Checked());
    EXPECT_TRUE(open_action->isChecked());
    f.item_open.Enabled(false);
    f.item_open.Trigger();
    // The log holds one click, from the trigger above; Trigger on the disabled item ran nothing.
    EXPECT_EQ(f.log, (std::vector<std::string>{"Form_Load", "item_open_Click"}));
    f.menu_form.Trigger();
    EXPECT_EQ(f.log.back(), "menu_form_Click");
    // menu_form itself has a Click handler, so Trigger on a top-level menu runs it too.
    f.menu_form.Visible(false);
    EXPECT_FALSE(f.menu_form.Visible());
}

TEST_F(Forms, PopupMenuRunsItsCommandAndReturns) {
    auto& f = Frm_test();
    f.Show();
    // Hidden from the bar, menu_Result can still be shown with PopupMenu.
    f.menu_Result.Visible(false); // hidden from the menu bar, still a pop-up
    // Runs inside PopupMenu's loop: it triggers "Set time" on the active pop-up, then closes the
    // pop-up so that PopupMenu returns.
    QTimer::singleShot(0, [] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        for (QAction* a : popup->actions())
            if (a->text() == "Set time") a->trigger();
        popup->close();
    });
    f.PopupMenu(f.menu_Result);
    EXPECT_EQ(f.log.back(), "item_set_time_Click");
}

TEST_F(Forms, AnUntrappedErrorInAnEventEndsTheEventOnly) {
    auto& f = Frm_test();
    // The raise in item_exit's handler ends that event only. The scripted box service records the
    // run-time error prompt, and the form stays loaded.
    f.item_exit.Trigger();
    EXPECT_EQ(test_env::dialogs().prompts(),
              std::vector<std::string>{"Run-time error '11':\n\nDivision by zero"});
    EXPECT_TRUE(f.IsLoaded());
    test_env::dialogs().clear(); // expected here; the test main fails any other
}

TEST_F(Forms, NoActivationEchoAfterAMessageBox) {
    auto& f = Frm_test();
    f.Show();
    QApplication::processEvents();
    auto* w = reinterpret_cast<QMainWindow*>(f.hWnd());
    f.activations = 0;
    QEvent activate(QEvent::WindowActivate);
    // Marks the next WindowActivate to be swallowed: the first event sent leaves activations at 0,
    // and the second counts.
    forms::detail::suppress_next_activation(); // what a closed message box leaves behind
    QApplication::sendEvent(w, &activate);
    EXPECT_EQ(f.activations, 0);
    QApplication::sendEvent(w, &activate);
    EXPECT_EQ(f.activations, 1);
    // A box whose echo never came: the operator's next input ends the wait,
    // no clock involved.
    forms::detail::suppress_next_activation();
    // A mouse click on the form ends the wait left by the second mark, so the activation after it
    // counts.
    QTest::mouseClick(widget_of(f, "Lbl_info"), Qt::LeftButton);
    QApplication::sendEvent(w, &activate);
    EXPECT_EQ(f.activations, 2);
}

TEST_F(Forms, TimerTicksOnlyWhileEnabledWithAnInterval) {
    auto& f = Frm_test();
    f.ticks = 0;
    // With Interval 0, enabling the timer gives no ticks over 60 ms of event pumping.
    f.Tmr_tick.Interval(0);
    f.Tmr_tick.Enabled(true);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(f.ticks, 0) << "interval 0 never fires";
    // At 5 ms the timer must tick twice within 5000 ms. Each processEvents call pumps for at most
    // 10 ms, so the loop checks the count often.
    f.Tmr_tick.Interval(5);
    t.restart();
    while (f.ticks < 2 && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GE(f.ticks, 2);
    // After the unload, 50 ms of pumping must add no tick.
    f.Unload();
    const int after = f.ticks;
    t.restart();
    while (t.elapsed() < 50)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(f.ticks, after) << "unloading stops the timer";
}

TEST_F(Forms, PictureBoxKeepsItsDrawingInItsBackingImage) {
    auto& f = Frm_test();
    // A black background, cleared, then the box is read in pixels: 1500 twips give a ScaleWidth of
    // 100.
    f.Pic_large.BackColor(0x00000000);
    f.Pic_large.Cls();
    f.Pic_large.ScaleMode(forms::vbPixels);
    EXPECT_EQ(f.Pic_large.ScaleWidth(), 100);
    gdi::HDC dc = f.Pic_large.hDC();
    // The brush is selected into the box's own DC and put back before it is deleted, so the DC
    // never holds a deleted object.
    gdi::HBRUSH red = gdi::CreateSolidBrush(gdi::RGB(255, 0, 0));
    gdi::HGDIOBJ old = gdi::SelectObject(dc, red);
    gdi::Rectangle(dc, 10, 10, 20, 20);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(red);
    // Point gives 0x00BBGGRR, so RGB(255,0,0) inside the 10..20 rectangle reads 0x0000FF.
    EXPECT_EQ(f.Pic_large.Point(15, 15), 0x0000FF);
    // A green line across row 50, passed through the Line call; Point(30, 50) reads it back.
    f.Pic_large.Line(0, 50, 99, 50, 0x00FF00);
    EXPECT_EQ(f.Pic_large.Point(30, 50), 0x00FF00);
    // Growing the box keeps the picture and the device context; the box
    // itself is placed in the window's scale (twips).
    f.Pic_large.Move(0, 0, 3000, 2250);
    // 3000 twips at 15 a pixel make a 200-pixel surface; the DC handle is unchanged and the red
    // square is still there.
    EXPECT_EQ(f.Pic_large.hDC(), dc);
    EXPECT_EQ(gdi::GetPixel(dc, 15, 15), gdi::RGB(255, 0, 0));
    EXPECT_EQ(gdi::SurfaceWidth(dc), 200);
    f.Pic_large.CurrentX(0);
    f.Pic_large.CurrentY(0);
    f.Pic_large.FontName("Arial");
    f.Pic_large.Print("Line one\nLine two");
    // After two printed lines from the top, CurrentY is past one text height.
    EXPECT_GT(f.Pic_large.CurrentY(), f.Pic_large.TextHeight("x"));
    EXPECT_EQ(f.Pic_large.Image().Width(), 200);
    // Picture_From_DC copies the DC's surface; the copy holds the red at (15, 15).
    const forms::Picture copy = forms::Picture_From_DC(dc);
    EXPECT_EQ(copy.image().pixel(15, 15), qRgb(255, 0, 0));
    // A picture file read back is what was drawn.
    const std::string png = test_env::make_dir("picture") + "/pic.png";
    // The saved PNG, loaded back, has the green line at (30, 50); a path that does not exist
    // raises a VbError.
    ASSERT_TRUE(f.Pic_large.Image().SavePng(png));
    EXPECT_EQ(forms::LoadPicture(png).image().pixel(30, 50), qRgb(0, 255, 0));
    EXPECT_THROW(forms::LoadPicture(png + ".missing"), vb::VbError);
    // Set back to twips because the instance outlives this test.
    f.Pic_large.ScaleMode(forms::vbTwips);
}

TEST_F(Forms, ScriptedBoxesAnswerAndRecord) {
    auto& d = test_env::dialogs();
    forms::set_app_title("Tidewick_HDMI");
    // Queued answers are used in order. vbNo answers the first box; the second has none queued, so
    // its second default button gives vbCancel.
    d.answer_msg(forms::vbNo);
    EXPECT_EQ(forms::MsgBox("Save changes?", forms::vbYesNo + forms::vbQuestion), forms::vbNo);
    // Without an answer the default button answers.
    EXPECT_EQ(forms::MsgBox("Exiting?", forms::vbOKCancel + forms::vbDefaultButton2, "Exit"),
              forms::vbCancel);
    // Three input answers in order: empty text, Cancel (no value), then "Heat 7". InputBoxEx keeps
    // empty text and Cancel apart, and InputBox returns plain text.
    d.answer_input(std::string());
    d.answer_input(std::nullopt);
    d.answer_input(std::string("Heat 7"));
    EXPECT_EQ(forms::InputBoxEx("Give event name", "Enter", "NOEVENT"), std::optional<std::string>(""));
    EXPECT_EQ(forms::InputBoxEx("Give event name"), std::nullopt)
        << "Cancel is told apart from an empty answer";
    EXPECT_EQ(forms::InputBox("Give event name"), "Heat 7");
    EXPECT_EQ(forms::InputBox("Give event name"), "") << "the runtime's InputBox gives empty text on Cancel";
    // Six boxes were shown: two message boxes and four input boxes. shown keeps each box's title,
    // buttons, input flag and default text.
    ASSERT_EQ(d.shown.size(), 6u);
    EXPECT_EQ(d.shown[0].title, "Tidewick_HDMI") << "no title: the application's";
    EXPECT_EQ(d.shown[0].buttons, forms::vbYesNo + forms::vbQuestion);
    EXPECT_EQ(d.shown[1].title, "Exit");
    EXPECT_TRUE(d.shown[2].input);
    EXPECT_EQ(d.shown[2].default_text, "NOEVENT");
    // prompts() holds only the message boxes' prompts, not the input boxes'.
    EXPECT_EQ(d.prompts(), (std::vector<std::string>{"Save changes?", "Exiting?"}));
}

TEST(KeyState, QtKeysMapToVirtualKeys) {
    struct Case {
        int qt;
        bool keypad;
        int vk;
    };
    // Each case gives a Qt key, whether it came from the keypad, and the virtual key expected. The
    // keypad flag makes Key_3 give 99 instead of 51; Enter from the keypad and Return both give
    // 13.
    const Case cases[] = {
        {Qt::Key_A, false, 65},       {Qt::Key_F, false, 70},     {Qt::Key_Z, false, 90},
        {Qt::Key_0, false, 48},       {Qt::Key_3, false, 51},     {Qt::Key_3, true, 99},
        {Qt::Key_6, true, 102},       {Qt::Key_F1, false, 112},   {Qt::Key_F4, false, 115},
        {Qt::Key_F5, false, 116},     {Qt::Key_Left, false, 37},  {Qt::Key_Up, false, 38},
        {Qt::Key_Right, false, 39},   {Qt::Key_Down, false, 40},  {Qt::Key_Escape, false, 27},
        {Qt::Key_Control, false, 17}, {Qt::Key_Shift, false, 16}, {Qt::Key_Alt, false, 18},
        {Qt::Key_Return, false, 13},  {Qt::Key_Enter, true, 13},  {Qt::Key_Space, false, 32},
        {Qt::Key_Print, false, 44},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forms::VirtualKeyFromQt(c.qt, c.keypad), c.vk) << c.qt;
}

TEST(KeyState, ApplicationEventsFeedTheTable) {
    // Once the feed is installed, key and mouse events sent to any widget update the key table.
    // clear_keys empties it so that no earlier test's keys remain down.
    forms::Install_Key_State_Feed();
    win::clear_keys();
    QWidget w;
    QKeyEvent ctrl_down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(&w, &ctrl_down);
    // A held key reads with the top bit of its 16-bit value set, so the value is negative; after
    // the release it reads 0.
    EXPECT_EQ(win::GetAsyncKeyState(17) & 0x8000, 0x8000);
    EXPECT_LT(win::GetAsyncKeyState(17), 0) << "the high bit of a 16-bit value";
    QKeyEvent ctrl_up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&w, &ctrl_up);
    EXPECT_EQ(win::GetAsyncKeyState(17), 0);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    // The right mouse button reads as virtual key 2 while pressed.
    EXPECT_NE(win::GetAsyncKeyState(2), 0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
    EXPECT_EQ(win::GetAsyncKeyState(2), 0);
    // Tests may also set keys directly.
    win::set_key_down(27, true);
    EXPECT_NE(win::GetAsyncKeyState(27), 0);
    win::clear_keys();
}

// A held key's repeat comes as a release and a press of one time stamp;
// where the window system's events do not mark them (found apart on a
// crowded machine), the press is still no new one. Two presses apart are two.
TEST(KeyState, ARepeatNotMarkedAsOneIsNoNewPress) {
    forms::Install_Key_State_Feed();
    win::clear_keys();
    QWidget w;
    // Sends an Escape event with a chosen time stamp, so that repeats can be made without waiting.
    const auto send = [&](QEvent::Type type, quint64 at) {
        QKeyEvent e(type, Qt::Key_Escape, Qt::NoModifier);
        e.setTimestamp(at);
        QApplication::sendEvent(&w, &e);
    };
    send(QEvent::KeyPress, 1000);
    // take_key_press is true once for a new press.
    EXPECT_TRUE(win::take_key_press(27)) << "the press";
    // A release and a press with the same time stamp, such as 1500 and 1500, count as a repeat, so
    // no new press is taken.
    for (quint64 at : {1500u, 1540u, 1580u}) {
        send(QEvent::KeyRelease, at);
        send(QEvent::KeyPress, at);
        EXPECT_FALSE(win::take_key_press(27)) << "the repeat at " << at;
    }
    // The release at 1600 and the press at 1900 have different stamps, so the press counts as new.
    send(QEvent::KeyRelease, 1600);
    send(QEvent::KeyPress, 1900);
    EXPECT_TRUE(win::take_key_press(27)) << "pressed again";
    send(QEvent::KeyRelease, 1950);
    win::clear_keys();
}

// Keys held in one window whose release the program never sees (it went to a
// message box, to another window, to another program) read as up afterwards.
TEST(KeyState, HeldKeysReadUpOnceFocusMovesOrABoxComesAndGoes) {
    forms::Install_Key_State_Feed();
    QWidget a, b;
    a.setWindowTitle("A");
    b.setWindowTitle("B");
    a.show();
    b.show();
    // Real Qt message boxes, for the first case only; the other cases keep the scripted service.
    forms::QtDialogs boxes;
    const auto answer_box = [] {
        // 20 ms after the box opens, Escape's release is sent to the box, not to window A, and the
        // box is accepted, so MsgBox returns.
        QTimer::singleShot(20, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Escape's release lands in the box, which the table must not need.
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &up);
            box->accept();
        });
    };
    struct Case {
        const char* meanwhile;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"a message box came and was answered",
         [&] {
             // The real boxes are set for one MsgBox, then the scripted service goes back in place
             // for the cases that follow and for later tests.
             forms::set_dialog_service(&boxes);
             answer_box();
             forms::MsgBox("Heat not started!");
             forms::set_dialog_service(&test_env::dialogs());
         }},
        {"a scripted box came and went", [] { forms::MsgBox("Heat not started!"); }},
        {"the focus moved to another window",
         [&] {
             b.activateWindow();
             QTRY_VERIFY(b.isActiveWindow());
         }},
        {"the application was deactivated",
         [] {
             QEvent off(QEvent::ApplicationDeactivate);
             QApplication::sendEvent(qApp, &off);
         }},
    };
    // Escape, Ctrl, F and the left mouse button, as pressed in window A below.
    const int held[] = {27, 17, 70, 1};
    // For each case, A is made active and the four inputs are pressed, all must read down, the
    // case runs, and all must read up. No release is ever sent to A.
    for (const auto& c : cases) {
        a.activateWindow();
        QTRY_VERIFY(a.isActiveWindow());
        QTest::keyPress(&a, Qt::Key_Escape);
        QTest::keyPress(&a, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(&a, Qt::Key_F, Qt::ControlModifier);
        QTest::mousePress(&a, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
        for (int vk : held)
            ASSERT_NE(win::GetAsyncKeyState(vk), 0) << vk << " pressed in window A";
        c.run();
        for (int vk : held)
            EXPECT_EQ(win::GetAsyncKeyState(vk), 0) << "key " << vk << " after " << c.meanwhile;
    }
    win::clear_keys();
}

// A box opened while a widget holds the keyboard and the mouse (a slider
// dragged) takes them, leaves no grab behind, and the window that opened it
// has the focus again once it is answered.
TEST(Boxes, TakeTheGrabsLeaveNoneAndGiveTheFocusBack) {
    // Two shown windows: the opener, which must get the focus back, and another window the box's
    // handler activates.
    QWidget opener, other;
    opener.show();
    other.show();
    opener.activateWindow();
    QTRY_VERIFY(opener.isActiveWindow());
    forms::QtDialogs boxes;
    forms::set_dialog_service(&boxes);
    // The same steps run for two prompts, so the second box finds what the first one left.
    for (const char* prompt : {"Heat not started!", "No file initiated!"}) {
        // The opener grabs the mouse and keyboard, as a dragged slider would, before each box
        // opens.
        opener.grabMouse();
        opener.grabKeyboard();
        bool grabbed_while_up = true;
        // 20 ms after the box opens it records whether any grab is still held, activates the other
        // window, then accepts the box.
        QTimer::singleShot(20, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            grabbed_while_up = QWidget::mouseGrabber() || QWidget::keyboardGrabber();
            // The operator looks at another window before he answers.
            other.activateWindow();
            box->accept();
        });
        forms::MsgBox(prompt);
        EXPECT_FALSE(grabbed_while_up) << prompt;
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr) << prompt;
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr) << prompt;
        // QTRY_VERIFY2 waits until the opener is active again, naming the prompt on failure.
        QTRY_VERIFY2(opener.isActiveWindow(), prompt);
    }
    forms::set_dialog_service(&test_env::dialogs());
}

TEST(Services, DoEventsRunsQtEventsOnceInstalled) {
    // Installed twice on purpose: after the second install, DoEvents must still run a pending
    // zero-delay timer exactly once.
    forms::Install_Event_Pump();
    forms::Install_Event_Pump();
    int runs = 0;
    QTimer::singleShot(0, [&runs] { ++runs; });
    vb::DoEvents();
    EXPECT_EQ(runs, 1);
}

TEST(Services, StandInsReplaceClipboardDesktopAndProcessEnd) {
    // The memory clipboard takes the clipboard's text; setting the service to nullptr afterwards
    // drops it before clip goes out of scope.
    forms::MemoryClipboard clip;
    forms::set_clipboard_service(&clip);
    forms::Clipboard().Clear();
    forms::Clipboard().SetText("report");
    EXPECT_EQ(clip.text, "report");
    forms::set_clipboard_service(nullptr);

    std::vector<std::string> opened;
    // The desktop hook records the target and reports success instead of opening it; an empty
    // function removes the hook.
    forms::set_desktop_hook([&opened](const std::string& s) {
        opened.push_back(s);
        return true;
    });
    EXPECT_TRUE(forms::Desktop_Open("mailto:a@b.example"));
    EXPECT_EQ(opened, std::vector<std::string>{"mailto:a@b.example"});
    forms::set_desktop_hook({});

    int code = -1;
    // The end hook gets the exit code in place of ending the process.
    forms::set_end_hook([&code](int32_t c) { code = c; });
    forms::End_Process(3);
    EXPECT_EQ(code, 3);
    forms::set_end_hook({});

    // The hourglass sets a wait override cursor; vbDefault removes it, so overrideCursor() returns
    // null.
    forms::Screen_MousePointer(forms::vbHourglass);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    forms::Screen_MousePointer(forms::vbDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // "4.0.172" splits at the dots into Major 4, Minor 0 and Revision 172.
    forms::App().SetVersion("4.0.172");
    EXPECT_EQ(forms::App().Major, 4);
    EXPECT_EQ(forms::App().Minor, 0);
    EXPECT_EQ(forms::App().Revision, 172);
    EXPECT_EQ(forms::App().EXEName(), "test_forms");
}

TEST(Services, MailEncodingKeepsEveryCharacter) {
    // &, #, % and the space each become %XX, so none of them can end or split a mail link's field.
    EXPECT_EQ(forms::Mail_Encode("a&b#c%d e"), "a%26b%23c%25d%20e");
    // A bare \n and a \r\n both become %0D%0A.
    EXPECT_EQ(forms::Mail_Encode("one\ntwo\r\nthree"), "one%0D%0Atwo%0D%0Athree");
    // A two-byte UTF-8 character is encoded byte by byte.
    EXPECT_EQ(forms::Mail_Encode("\xC3\xA5"), "%C3%A5");
}

} // namespace

namespace {

// What the screen shows of a widget (the window's backing store, not a fresh paint).
QImage on_screen(QWidget* w) {
    // Grabs the whole top-level window from the screen and crops it to the widget's rectangle in
    // window coordinates, so drawing that never reached the screen is seen as missing.
    QWidget* top = w->window();
    const QImage shot = top->screen()->grabWindow(top->winId()).toImage();
    return shot.copy(QRect(w->mapTo(top, QPoint(0, 0)), w->size()));
}

TEST_F(Forms, PictureBoxDrawingShowsWithoutRefresh) {
    auto& f = Frm_test();
    f.Show();
    // A white background cleared in the shown window, then one pass of events so that the screen
    // starts white.
    f.Pic_large.BackColor(0xFFFFFF);
    f.Pic_large.Cls();
    QApplication::processEvents();
    QWidget* w = widget_of(f, "Pic_large");
    gdi::HDC dc = f.Pic_large.hDC();
    gdi::HBRUSH blue = gdi::CreateSolidBrush(gdi::RGB(0, 0, 255));
    gdi::HGDIOBJ old = gdi::SelectObject(dc, blue);
    gdi::Rectangle(dc, 10, 10, 30, 30);
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(blue);
    // Line runs in pixels, then the box goes back to twips.
    f.Pic_large.ScaleMode(forms::vbPixels);
    f.Pic_large.Line(50, 50, 70, 70, 0x00FF00, 2);
    f.Pic_large.ScaleMode(forms::vbTwips);
    QApplication::processEvents();
    const QImage shown = on_screen(w);
    // Both pixels must be on screen after one processEvents, with no Refresh call: (20, 20) inside
    // the 10..30 rectangle and (60, 60) on the line from 50 to 70.
    EXPECT_EQ(shown.pixel(20, 20) & 0xFFFFFF, 0x0000FFu) << "a gdi call on its DC";
    EXPECT_EQ(shown.pixel(60, 60) & 0xFFFFFF, 0x00FF00u) << "its own Line";

    // Direct paint: a bottom-up frame straight to the screen, upright.
    f.Pic_large.DirectPaint(true);
    // A 2 by 2, 24-bit DIB; bottom-up rows put the first row at the bottom. Bytes go blue, green,
    // red, so byte 2 is the red of the bottom-left pixel.
    gdi::BITMAPINFOHEADER info{};
    info.biWidth = 2;
    info.biHeight = 2;
    std::vector<uint8_t> bits(static_cast<size_t>(gdi::DibStride24(2) * 2), 0);
    bits[2] = 0xFF; // bottom-left red
    gdi::HDRAWDIB dd = gdi::DrawDibOpen();
    // Stretched to 100 by 100, the bottom-left quarter shows red at (25, 75) and the zero row
    // above shows black at (25, 25).
    EXPECT_TRUE(gdi::DrawDibDraw(dd, dc, 0, 0, 100, 100, &info, bits.data(), 0, 0, 2, 2, 0));
    gdi::DrawDibClose(dd);
    const QImage direct = on_screen(w);
    EXPECT_EQ(direct.pixel(25, 75) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(direct.pixel(25, 25) & 0xFFFFFF, 0x000000u);
    // 300 twips are pixel 20 at 15 a pixel, inside the blue rectangle. Point's 0x00BBGGRR gives
    // blue as 0xFF0000: direct paint left the backing image unchanged.
    EXPECT_EQ(f.Pic_large.Point(300, 300), 0xFF0000) << "the backing image (twips) is left as it was";
    f.Pic_large.DirectPaint(false);
}

// Refresh repaints what was drawn since the last paint: after each drawing,
// with no event handled in between, the screen shows the whole backing image
// (a frame over all of it, an overlay's marks far apart, more scattered
// points than the box keeps apart, and nothing at all).
TEST_F(Forms, RefreshShowsEverythingDrawnSinceTheLastPaint) {
    auto& f = Frm_test();
    f.Show();
    f.Pic_large.BackColor(0xFFFFFF);
    f.Pic_large.Cls();
    f.Pic_large.ScaleMode(forms::vbPixels);
    QApplication::processEvents();
    QWidget* w = widget_of(f, "Pic_large");
    // n is the box's side in pixels; the box must be square for the n by n loops below.
    const int n = w->width();
    ASSERT_EQ(w->height(), n);
    gdi::HDC dc = f.Pic_large.hDC();
    // Counts the box pixels whose on-screen colour differs from Point. The QRgb is turned into
    // 0x00BBGGRR first, so 0 means the screen matches the whole backing image.
    const auto screen_differs = [&] {
        const QImage shown = on_screen(w);
        int differ = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const QRgb c = shown.pixel(x, y);
                // Point gives the colour as 0x00BBGGRR.
                differ += (qRed(c) | qGreen(c) << 8 | qBlue(c) << 16) != f.Pic_large.Point(x, y);
            }
        return differ;
    };
    // A frame over the whole box.
    gdi::BITMAPINFOHEADER info{};
    info.biWidth = n;
    info.biHeight = n;
    std::vector<uint8_t> frame(static_cast<size_t>(gdi::DibStride24(n) * n));
    // Byte values that vary over the whole frame, so a part left unpainted or misplaced shows up
    // as a difference.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7 + i / 301);
    gdi::HDRAWDIB dd = gdi::DrawDibOpen();
    ASSERT_TRUE(gdi::DrawDibDraw(dd, dc, 0, 0, n, n, &info, frame.data(), 0, 0, n, n, 0));
    gdi::DrawDibClose(dd);
    f.Pic_large.Refresh();
    EXPECT_EQ(screen_differs(), 0) << "a frame";
    // An overlay keyed over it: a dotted line at the top left, a line down the right.
    gdi::BITMAPINFO bi{};
    bi.bmiHeader.biWidth = n;
    bi.bmiHeader.biHeight = n;
    void* bits = nullptr;
    // An n by n DIB section selected into a memory DC, so that SetPixel can write the overlay.
    gdi::HBITMAP overlay = gdi::CreateDIBSection(nullptr, &bi, gdi::DIB_RGB_COLORS, &bits);
    gdi::HDC odc = gdi::CreateCompatibleDC(nullptr);
    gdi::HGDIOBJ old = gdi::SelectObject(odc, overlay);
    const gdi::COLORREF key = gdi::RGB(128, 128, 128);
    // Every pixel is the grey key except a dotted run on row 5 (x below 30, every third) and the
    // column n - 4. TransparentBlt copies only the non-key pixels, so only these red marks land.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            gdi::SetPixel(odc, x, y,
                          (y == 5 && x < 30 && x % 3 == 0) || x == n - 4 ? gdi::RGB(255, 0, 0) : key);
    ASSERT_TRUE(gdi::TransparentBlt(dc, 0, 0, n, n, odc, 0, 0, n, n, key));
    f.Pic_large.Refresh();
    EXPECT_EQ(screen_differs(), 0) << "an overlay's marks";
    // The old object goes back into the memory DC before the DC and the bitmap are deleted.
    gdi::SelectObject(odc, old);
    gdi::DeleteDC(odc);
    gdi::DeleteObject(overlay);
    // Points scattered over the box, more than it keeps apart.
    for (int i = 0; i < 400; ++i)
        gdi::SetPixel(dc, (i * 37) % n, (i * 53) % n, gdi::RGB(0, static_cast<uint8_t>(i), 255));
    // Each point is ((i * 37) mod n, (i * 53) mod n) in a green shade that changes with i.
    f.Pic_large.Refresh();
    EXPECT_EQ(screen_differs(), 0) << "scattered points";
    // A second Refresh with nothing drawn must leave the screen matching too.
    f.Pic_large.Refresh();
    EXPECT_EQ(screen_differs(), 0) << "nothing drawn";
    f.Pic_large.ScaleMode(forms::vbTwips);
}

// Direct paint writes the frame into the window's pixels itself: every pixel
// lands where the frame puts it, upright, inside the box and nowhere else.
TEST_F(Forms, DirectPaintPutsEveryPixelInItsPlace) {
    auto& f = Frm_test();
    f.Show();
    f.Pic_large.BackColor(0x00FFFFFF);
    f.Pic_large.Cls();
    QApplication::processEvents();
    QWidget* w = widget_of(f, "Pic_large");
    // The box must not start at the window's corner, so there are window pixels around it to
    // compare.
    ASSERT_NE(w->mapTo(w->window(), QPoint(0, 0)), QPoint(0, 0)) << "the box must lie inside its window";
    QWidget* top = w->window();
    const QRect box_in_window(w->mapTo(top, QPoint(0, 0)), w->size());
    const QImage window_before = top->screen()->grabWindow(top->winId()).toImage();
    // The box and a one-pixel ring around it must lie inside the grabbed image, so the checks at
    // the end read real pixels.
    ASSERT_TRUE(QRect(QPoint(0, 0), window_before.size()).contains(box_in_window.adjusted(-1, -1, 1, 1)));

    // 37 x 30, bottom-up, rows padded to 4 bytes, every pixel its own colour.
    constexpr int kW = 37, kH = 30;
    gdi::BITMAPINFOHEADER info{};
    info.biWidth = kW;
    info.biHeight = kH;
    const int stride = gdi::DibStride24(kW);
    std::vector<uint8_t> bits(static_cast<size_t>(stride * kH));
    // Red is x * 6 (at most 216), green is row * 8 (at most 232), and blue is x + row (at most
    // 65). None overflows a byte, and each (x, row) gets its own colour.
    const auto colour = [](int x, int row) {
        return static_cast<uint32_t>((x * 6) << 16 | (row * 8) << 8 | (x + row));
    };
    for (int row = 0; row < kH; ++row)
        for (int x = 0; x < kW; ++x) {
            const uint32_t c = colour(x, row);
            // Rows are stride bytes apart and pixels 3 bytes apart, stored blue, green, red.
            uint8_t* p = &bits[static_cast<size_t>(row * stride + x * 3)];
            p[0] = static_cast<uint8_t>(c);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c >> 16);
        }
    gdi::HDC dc = f.Pic_large.hDC();
    f.Pic_large.DirectPaint(true);
    gdi::HDRAWDIB dd = gdi::DrawDibOpen();
    struct Case {
        const char* what;
        QRect dest;
    };
    // Unscaled at (5, 7), then doubled at (20, 30): 74 / 37 gives a scale of 2.
    for (const Case& c :
         {Case{"unscaled", QRect(5, 7, kW, kH)}, Case{"doubled", QRect(20, 30, 2 * kW, 2 * kH)}}) {
        SCOPED_TRACE(c.what);
        // Clearing and refreshing first gives a white box, so every pixel outside the destination
        // must read 0xFFFFFF.
        f.Pic_large.Cls();
        f.Pic_large.Refresh();
        ASSERT_TRUE(gdi::DrawDibDraw(dd, dc, c.dest.x(), c.dest.y(), c.dest.width(), c.dest.height(), &info,
                                     bits.data(), 0, 0, kW, kH, 0));
        const QImage shown = on_screen(w);
        ASSERT_EQ(shown.size(), w->size());
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QPoint at(x, y);
                const int scale = c.dest.width() / kW;
                // Bottom-up: screen pixel (5, 7) of the unscaled case is x 0 and row 29, so it
                // wants red 0, green 0xE8 and blue 0x1D, giving 0x00E81D.
                const uint32_t want =
                    c.dest.contains(at) ? colour((x - c.dest.x()) / scale, kH - 1 - (y - c.dest.y()) / scale)
                                        : 0xFFFFFFu;
                // Only the first three wrong pixels are reported; the total is checked after the
                // loop.
                if ((shown.pixel(at) & 0xFFFFFF) != want && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                                  << (shown.pixel(at) & 0xFFFFFF) << " not " << want;
            }
        EXPECT_EQ(wrong, 0);
    }
    gdi::DrawDibClose(dd);
    f.Pic_large.DirectPaint(false);
    // The window around the box is as it was.
    const QImage window_after = top->screen()->grabWindow(top->winId()).toImage();
    // Just past the top-left corner, just past the bottom-right corner, and one pixel right of the
    // box near its top must be as they were before direct paint.
    for (const QPoint at :
         {box_in_window.topLeft() - QPoint(1, 1), box_in_window.bottomRight() + QPoint(1, 1),
          QPoint(box_in_window.right() + 1, box_in_window.top() + 10)})
        EXPECT_EQ(window_after.pixel(at), window_before.pixel(at)) << at.x() << "," << at.y();
}

} // namespace
