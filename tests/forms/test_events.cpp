// The forms layer's event model, driven by simulated input: nothing raised
// while a window is laid out, a slider's drag, control arrays that change
// after load, keys through KeyPreview to the focused control, a double
// click a press of a button but a double click of a picture.
#include "Controls.h"
#include "Form.h"
#include "PictureBox.h"
#include "TestEnv.h"
#include "VbError.h"
#include "Windows.h"

#include <QApplication>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Each handler appends one line to log, so a test reads the order in which events were raised by
// comparing log with a list.
class Frm_events : public forms::Form {
public:
    Frm_events() : Form("Frm_events") {
        Chk_show.Click = [this] { log.push_back("Chk_show_Click"); };
        Txt_name.Change = [this] { log.push_back("Txt_name_Change"); };
        Sld_play.Scroll = [this] { log.push_back("Sld_play_Scroll"); };
        Sld_play.Change = [this] { log.push_back("Sld_play_Change"); };
        // The key code comes by reference: when stop_in_control is set it is zeroed, and the key
        // table below shows that an arrow zeroed here leaves the slider at 10.
        Sld_play.KeyDown = [this](int32_t& code, int32_t) {
            log.push_back("Sld_play_KeyDown " + std::to_string(code));
            if (stop_in_control) code = 0;
        };
        Sld_play.KeyPress = [this](int32_t& ascii) {
            log.push_back("Sld_play_KeyPress " + std::to_string(ascii));
        };
        // Elements 0 and 1 are added before the window loads; each gets a Click that logs its own
        // index.
        for (int i = 0; i < 2; ++i)
            watch(Opt_lane.Add(i));
        mice(Cmd_go, "Cmd_go");
        Cmd_go.Click = [this] { log.push_back("Cmd_go_Click"); };
        mice(Pic_view, "Pic_view");
        Pic_view.Click = [this] { log.push_back("Pic_view_Click"); };
        Pic_view.DblClick = [this] { log.push_back("Pic_view_DblClick"); };
    }
    // The name is captured by value, so each lambda keeps its own copy after the argument is gone.
    void mice(forms::WidgetControl& c, const std::string& name) {
        c.MouseDown = [this, name](int32_t, int32_t, float, float) { log.push_back(name + "_MouseDown"); };
        c.MouseUp = [this, name](int32_t, int32_t, float, float) { log.push_back(name + "_MouseUp"); };
    }
    // The index is read once, when the handler is attached, so an element added after load, as
    // Opt_lane(2) is, logs its own number.
    void watch(forms::OptionButton& o) {
        const int i = o.Index();
        o.Click = [this, i] { log.push_back("Opt_lane_Click " + std::to_string(i)); };
    }

    forms::CheckBox Chk_show{this, "Chk_show"};
    forms::TextBox Txt_name{this, "Txt_name"};
    forms::Slider Sld_play{this, "Sld_play"};
    forms::ControlArray<forms::OptionButton> Opt_lane{this, "Opt_lane"};
    forms::CommandButton Cmd_go{this, "Cmd_go"};
    forms::PictureBox Pic_view{this, "Pic_view"};
    std::vector<std::string> log;
    // Read only by the two KeyDown handlers; SetUp clears both before each test.
    bool stop_in_form = false, stop_in_control = false;

protected:
    void Design() override {
        Move(0, 0, 7000, 3000);
        Sld_play.Move(120, 120, 6000, 600);
        Txt_name.Move(120, 900, 3000, 400);
        Chk_show.Move(120, 1500, 3000, 400);
        Opt_lane(0).Move(3300, 900, 1500, 400);
        Opt_lane(1).Move(3300, 1500, 1500, 400);
        Cmd_go.Move(120, 2100, 1500, 400);
        Pic_view.Move(1800, 2100, 1500, 600);
        // Design-time values: none of these raise an event.
        Chk_show.Value(forms::vbChecked);
        Txt_name.Text("heat");
        Sld_play.Max(100);
        Sld_play.Value(10);
        Opt_lane(1).Value(true);
    }
    void Form_Load() override { log.push_back("Form_Load"); }
    // Zeroing the code here, with KeyPreview on, keeps the key from the focused control: the
    // "window stops the arrow" case logs no Sld_play_KeyDown and the slider stays at 10.
    void Form_KeyDown(int32_t& code, int32_t) override {
        log.push_back("Form_KeyDown " + std::to_string(code));
        if (stop_in_form) code = 0;
    }
    void Form_KeyPress(int32_t& ascii) override { log.push_back("Form_KeyPress " + std::to_string(ascii)); }
};

class Events : public ::testing::Test {
protected:
    void SetUp() override {
        // The instance outlives an Unload, so its log, KeyPreview and stop flags carry over from
        // test to test and are reset here.
        forms::Instance<Frm_events>().Unload();
        forms::Instance<Frm_events>().log.clear();
        forms::Instance<Frm_events>().KeyPreview(false);
        forms::Instance<Frm_events>().stop_in_form = forms::Instance<Frm_events>().stop_in_control = false;
    }
    // Loaded and shown, the log emptied.
    Frm_events& shown() {
        // Shows the window and runs pending events so it is up; the log is then cleared, so
        // Form_Load and anything raised while showing are not counted.
        Frm_events& f = forms::Instance<Frm_events>();
        f.Show();
        QApplication::processEvents();
        f.log.clear();
        return f;
    }
};

TEST_F(Events, ValuesSetWhileDesigningRaiseNothingThenEventsFlow) {
    Frm_events& f = forms::Instance<Frm_events>();
    // Reading a value is the first touch of the window, so Form_Load is the only entry, and the
    // values set in Design raised nothing.
    EXPECT_TRUE(f.Chk_show.Value() == forms::vbChecked) << "loads the window";
    EXPECT_EQ(f.log, std::vector<std::string>{"Form_Load"});
    EXPECT_TRUE(f.Opt_lane(1).Value());
    f.log.clear();
    f.Chk_show.Value(forms::vbUnchecked);
    f.Txt_name.Text("heat 2");
    f.Sld_play.Value(20);
    // Setting element 0 turns element 1 off, yet only element 0's Click is logged.
    f.Opt_lane(0).Value(true);
    EXPECT_EQ(f.log, (std::vector<std::string>{"Chk_show_Click", "Txt_name_Change", "Sld_play_Change",
                                               "Opt_lane_Click 0"}));
}

TEST_F(Events, SliderDragScrollsAndChangesOnceOnRelease) {
    Frm_events& f = shown();
    QSlider* s = test_env::widget_as<QSlider>(f, "Sld_play");
    ASSERT_NE(s, nullptr);
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = opt.sliderValue = s->value();
    // The press must land on the handle itself to start a drag, so the handle's centre is found
    // through the style from an option filled from the slider's own range and value.
    const QPoint thumb =
        s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
    QTest::mousePress(s, Qt::LeftButton, {}, thumb);
    // Five moves of 20 px each, 100 px in all, with the button still held.
    for (int dx = 20; dx <= 100; dx += 20)
        QTest::mouseMove(s, thumb + QPoint(dx, 0));
    EXPECT_GT(f.log.size(), 1u);
    for (const auto& e : f.log)
        EXPECT_EQ(e, "Sld_play_Scroll") << "only Scroll while the thumb is held";
    QTest::mouseRelease(s, Qt::LeftButton, {}, thumb + QPoint(100, 0));
    EXPECT_EQ(f.log.back(), "Sld_play_Change");
    // However many Scroll events the drag raised, Change comes once, as the last entry.
    EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "Sld_play_Change"), 1);
    EXPECT_GT(f.Sld_play.Value(), 10);
    // A page step from the keyboard: Scroll and Change at once.
    f.log.clear();
    QTest::keyClick(s, Qt::Key_PageUp);
    // The key code logged is 33; the step raises Scroll and Change after KeyDown.
    EXPECT_EQ(f.log, (std::vector<std::string>{"Sld_play_KeyDown 33", "Sld_play_Scroll", "Sld_play_Change"}));
}

// Two quick presses at one spot: Qt hands the second on as a double click
// only. To a command button it is a press all the same (a Capture button
// pressed again at once begins the capture again); a picture hears its
// double click in place of the press, as the original's did.
TEST_F(Events, ADoubleClickIsAPressOfAButtonAndADoubleClickOfAPicture) {
    Frm_events& f = shown();
    // Through the window, as the window system hands on input: a widget's
    // own double click from QTest is the double click alone.
    const auto double_click = [](QWidget* w) {
        // The point is the widget's centre in the window's coordinates, since the click goes to
        // the window and not to the widget.
        QTest::mouseDClick(w->window()->windowHandle(), Qt::LeftButton, {},
                           w->mapTo(w->window(), w->rect().center()));
    };
    double_click(test_env::widget_of(f, "Cmd_go"));
    // Each of the two presses gives the button its own full MouseDown, MouseUp, Click.
    EXPECT_EQ(f.log, (std::vector<std::string>{"Cmd_go_MouseDown", "Cmd_go_MouseUp", "Cmd_go_Click",
                                               "Cmd_go_MouseDown", "Cmd_go_MouseUp", "Cmd_go_Click"}));
    f.log.clear();
    double_click(test_env::widget_of(f, "Pic_view"));
    // The second press is logged as DblClick, not MouseDown, but MouseUp and Click follow it as
    // they did the first.
    EXPECT_EQ(f.log, (std::vector<std::string>{"Pic_view_MouseDown", "Pic_view_MouseUp", "Pic_view_Click",
                                               "Pic_view_DblClick", "Pic_view_MouseUp", "Pic_view_Click"}));
}

TEST_F(Events, ControlArrayGrowsAndShrinksAfterLoad) {
    Frm_events& f = shown();
    forms::OptionButton& added = f.Opt_lane.Add(2);
    // An element added after load has no Click until one is attached.
    f.watch(added);
    added.Move(3300, 2100, 1500, 400);
    added.Caption("Lane 2");
    ASSERT_NE(test_env::widget_of(f, "Opt_lane(2)"), nullptr) << "its widget is built at once";
    QTest::mouseClick(test_env::widget_of(f, "Opt_lane(2)"), Qt::LeftButton);
    EXPECT_EQ(f.log, std::vector<std::string>{"Opt_lane_Click 2"});
    EXPECT_TRUE(f.Opt_lane(2).Value());
    f.Opt_lane.Unload(2);
    // The widget is not gone until deferred deletes run, so they are flushed before asking for it
    // by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f.Opt_lane.Exists(2));
    EXPECT_EQ(test_env::widget_of(f, "Opt_lane(2)"), nullptr) << "its widget went with it";
    // Indexing an element that is no longer loaded throws, not returns an empty one.
    EXPECT_THROW(f.Opt_lane(2), vb::VbError);
    // Indexing an element of an unloaded window loads the window first.
    f.Unload();
    // The reloaded window runs Design again, which turns element 1 on, so element 0 reads false.
    EXPECT_FALSE(f.Opt_lane(0).Value());
    EXPECT_TRUE(f.IsLoaded());
}

TEST_F(Events, KeysReachTheFocusedControlAfterThePreview) {
    // One key pressed on the focused slider, with preview and each handler's stop set as given.
    struct Case {
        const char* what;
        bool preview, stop_in_form, stop_in_control;
        Qt::Key key;
        std::vector<std::string> keys; // the key events raised, in order
        int value;                     // the slider's value after the key
    };
    // An arrow moves the slider from 10 to 11; a digit leaves it at 10 and is the only key that
    // raises KeyPress.
    const Case cases[] = {
        {"digit, no preview",
         false,
         false,
         false,
         Qt::Key_5,
         {"Sld_play_KeyDown 53", "Sld_play_KeyPress 53"},
         10},
        {"digit with preview",
         true,
         false,
         false,
         Qt::Key_5,
         {"Form_KeyDown 53", "Sld_play_KeyDown 53", "Form_KeyPress 53", "Sld_play_KeyPress 53"},
         10},
        {"arrow moves the slider", false, false, false, Qt::Key_Right, {"Sld_play_KeyDown 39"}, 11},
        {"control stops the arrow", false, false, true, Qt::Key_Right, {"Sld_play_KeyDown 39"}, 10},
        {"window stops the arrow", true, true, false, Qt::Key_Right, {"Form_KeyDown 39"}, 10},
        {"preview passes the arrow",
         true,
         false,
         false,
         Qt::Key_Right,
         {"Form_KeyDown 39", "Sld_play_KeyDown 39"},
         11},
    };
    // Each case reloads the window, since the one before ended with Unload.
    for (const Case& c : cases) {
        Frm_events& f = shown();
        // Set before the log is cleared, so the Change it raises is not counted.
        f.Sld_play.Value(10);
        f.KeyPreview(c.preview);
        f.stop_in_form = c.stop_in_form;
        f.stop_in_control = c.stop_in_control;
        f.Sld_play.SetFocus();
        f.log.clear();
        QTest::keyClick(test_env::widget_of(f, "Sld_play"), c.key);
        std::vector<std::string> keys;
        // Only entries with Key in them are kept, leaving out the Scroll and Change an arrow
        // raises.
        for (const auto& e : f.log)
            if (e.find("Key") != std::string::npos) keys.push_back(e);
        EXPECT_EQ(keys, c.keys) << c.what;
        EXPECT_EQ(f.Sld_play.Value(), c.value) << c.what;
        // Unloading lets the next case start from a fresh load.
        f.Unload();
    }
}

} // namespace
