// The program's wiring: every connection between libraries that cannot link
// each other is made by the one wiring function, and a connection never made
// raises run-time error 91 rather than doing nothing. Here the operator's
// commands in one window reach the window they need in another library,
// with the program wired as main wires it.
#include "Program_Wiring.h"

#include "ErrorOf.h"
#include "Frm_export.h"
#include "Frm_kanot_2.h"
#include "Frm_results.h"
#include "Heat_Fixture.h"
#include "KeyState.h"
#include "Keys.h"
#include "Module_canoe.h"
#include "Module_lane_results.h"
#include "Module_qfn_Globals.h"
#include "Program_Windows.h"
#include "Replay_Test_Setup.h"
#include "TestEnv.h"
#include "VbError.h"
#include "Windows.h"
#include "cls_VideoFile_handler.h"
#include "frmAbout.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using test_env::error_of;
constexpr int kVK_CONTROL = 17;

TEST(Wiring, AnUnsetConnectionRaisesObjectNotSet) {
    Program_Windows none;
    std::function<std::string(int)> unset_with_result;
    EXPECT_EQ(error_of([&] { Call_Connected(none.Stop_Capture); }), vb::errObjectNotSet);
    EXPECT_EQ(error_of([&] { Call_Connected(none.Frm_kanot_2); }), vb::errObjectNotSet);
    EXPECT_EQ(error_of([&] { Call_Connected(unset_with_result, 1); }), vb::errObjectNotSet);
    // A set one runs with its arguments and hands back its result.
    std::function<std::string(int)> set = [](int n) { return std::to_string(n * 2); };
    EXPECT_EQ(Call_Connected(set, 21), "42");
}

// Stopping every capture on the way out goes on past a capture step that
// fails or was never connected: the flag is cleared all the same.
TEST(Wiring, StopAllCapturesSkipsAFailingOrUnsetStep) {
    const Program_Windows wired = g_Windows;
    g_Windows.Stop_Capture = [] { vb::Raise(vb::errObjectNotSet); };
    g_Capture_Running = true;
    Stop_All_Captures();
    EXPECT_FALSE(g_Capture_Running);
    g_Windows.Stop_Capture = nullptr;
    g_Capture_Running = true;
    Stop_All_Captures();
    EXPECT_FALSE(g_Capture_Running);
    g_Windows = wired;
}

class WiredWindows : public ::testing::Test {
protected:
    void SetUp() override {
        dir = Set_Up_Replay_Test(clock);
        Collect_Error_Reports(reports);
        forms::Install_Key_State_Feed();
        win::clear_keys();
        test_env::dialogs().clear();
        Frm_kanot_2().Show();
        Frm_results().Show();
        test_env::process_events();
    }
    void TearDown() override {
        for (forms::Form* f : std::initializer_list<forms::Form*>{&frmAbout(), &Frm_export(), &Frm_results()})
            if (f->IsLoaded()) f->Unload();
        Frm_kanot_2().Unload();
        Release_Replay_Video_File();
        win::clear_keys();
        win::set_clock(nullptr);
    }
    // A small heat whose lanes 3 and 5 have times (in ms after the start).
    std::string Heat_With_Results() {
        make_heat::Heat_Recipe recipe = heat_fixture::Small_Recipe(dir + "/Heat7_a.qf3");
        recipe.event_name = "Wired Cup";
        const std::string path = heat_fixture::Make_Small_Heat(recipe, 5);
        cls_VideoFile_handler vf;
        EXPECT_TRUE(vf.Open_File(path));
        vf.Heat_result(1, 3, 61230);
        vf.Heat_result(1, 5, 59990);
        vf.Write_XML_Header();
        vf.Close_File();
        return path;
    }
    static void Click(forms::Form& form, const std::string& control) {
        QWidget* w = test_env::widget_of(form, control);
        ASSERT_NE(w, nullptr) << control;
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
    }
    static std::vector<std::string> Lanes_Shown() {
        std::vector<std::string> lanes;
        for (const auto& row : Frm_results().Rows_Shown())
            lanes.push_back(row.lane);
        return lanes;
    }

    win::FakeClock clock{5000};
    std::vector<std::string> reports;
    std::string dir;
};

// The replay window lies below the results window: what it opens and closes
// reaches the results panel beside it.
TEST_F(WiredWindows, OpeningAndClosingAHeatInTheReplayWindowFillsAndEmptiesTheResultsWindow) {
    Open_In_Replay_Window(Heat_With_Results());
    EXPECT_EQ(Frm_results().lbl_event_name.Caption(), "Wired Cup");
    EXPECT_EQ(Lanes_Shown(), (std::vector<std::string>{"5", "3"}));

    Frm_kanot_2().item_close.Trigger(); // Form > Close File
    EXPECT_TRUE(Lanes_Shown().empty());
    EXPECT_TRUE(Frm_results().Lbl_capture_time.Caption().empty());
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// The export window takes its in point from the replay window's slider.
TEST_F(WiredWindows, TheExportWindowsInPointIsTheFieldTheReplayWindowShows) {
    Open_In_Replay_Window(Heat_With_Results());
    Frm_kanot_2().Slider_play.Value(4);
    Frm_export().Show();
    Click(Frm_export(), "Lbl_inpoint");
    EXPECT_EQ(Frm_export().Lbl_inpoint.Caption(), "4");
    EXPECT_TRUE(reports.empty()) << reports.front();
}

// A Ctrl-click on the about box's company picture reveals the replay
// window's "Specials" menu.
TEST_F(WiredWindows, ACtrlClickInTheAboutBoxRevealsTheReplayWindowsSpecials) {
    Frm_kanot_2().menu_specials.Visible(false);
    frmAbout().Show();
    win::set_key_down(kVK_CONTROL, true);
    Click(frmAbout(), "Picture_company");
    win::set_key_down(kVK_CONTROL, false);
    EXPECT_TRUE(Frm_kanot_2().menu_specials.Visible());
    EXPECT_TRUE(reports.empty()) << reports.front();
}

} // namespace
