// The replay window's menu commands as the operator chooses them, the
// goal-line colour detection on a heat made by the program's own writer,
// the frame-range export read back by ffprobe, and the file properties
// printed to PDF and read back by pdftotext with the progress window seen.
#include "Frm_kanot_2.h"
#include "Replay_Test_Setup.h"

#include "FolderBrowser.h"
#include "Form_Auto_detect.h"
#include "Form_capture_multi_file.h"
#include "Form_properties.h"
#include "Frm_export.h"
#include "Frm_progress.h"
#include "Frm_results.h"
#include "Heat_Fixture.h"
#include "KeyState.h"
#include "Keys.h"
#include "Lane_Collection.h"
#include "Make_Heat.h"
#include "Module_canoe.h"
#include "Module_dependant.h"
#include "Module_ini_file.h"
#include "Module_lane_results.h"
#include "Module_qfn_Globals.h"
#include "Printer.h"
#include "QtServices.h"
#include "Services.h"
#include "TestEnv.h"
#include "VbConvert.h"
#include "VbTrap.h"
#include "WinClock.h"
#include "Windows.h"
#include "cDIBSection.h"
#include "cls_VideoFile_handler.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

using test_env::process_events;

// Paints a picture of one colour (0x00BBGGRR) with an optional block of another.
struct Block {
    // The defaults of right and bottom are -1, so a default Block{} covers no pixel: no x or y of
    // 0 or more is ever at most -1, and the picture stays all background.
    int32_t left = 0, top = 0, right = -1, bottom = -1; // inclusive, top-down rows
    uint32_t colour = 0;
};
// Writes three bytes per pixel in blue, green, red order. The top byte of the 0x00BBGGRR value
// goes to p[0] and the low byte to p[2]. Rows are addressed through BytesPerScanLine, so any
// padding at the end of a scan line is skipped rather than painted over.
void paint(cDIBSection& dib, uint32_t background, const Block& block) {
    const int32_t w = dib.Width(), h = dib.Height(), stride = dib.BytesPerScanLine();
    uint8_t* bits = dib.DIBSectionBitsPtr();
    for (int32_t row = 0; row < h; ++row) {
        // Block rows count from the top, but memory runs bottom-up. In a 144-row picture, memory
        // row 0 is y 143 and memory row 143 is y 0.
        const int32_t y = h - 1 - row; // the first row in memory is the bottom one
        for (int32_t x = 0; x < w; ++x) {
            const bool in = x >= block.left && x <= block.right && y >= block.top && y <= block.bottom;
            const uint32_t c = in ? block.colour : background;
            // The offset uses the stride, not 3 * w. The row product is widened to 64 bits before
            // it is added to the pointer.
            uint8_t* p = bits + static_cast<int64_t>(row) * stride + 3 * x;
            p[0] = static_cast<uint8_t>(c >> 16);
            p[1] = static_cast<uint8_t>(c >> 8);
            p[2] = static_cast<uint8_t>(c);
        }
    }
}

// Records the field shown whenever a message box comes up.
class Field_Recording_Dialogs : public forms::ScriptedDialogs {
public:
    // The slider value is taken before the scripted answer is handed back. Each recorded field is
    // therefore the one shown when that box came up, and the two lists stay in step.
    int32_t msg_box(const std::string& prompt, int32_t buttons, const std::string& title) override {
        fields.push_back(Frm_kanot_2().Slider_play.Value());
        return ScriptedDialogs::msg_box(prompt, buttons, title);
    }
    std::vector<int32_t> fields;
};

// The two colours of the goal-line heats: the water that fills every frame and the boat block
// painted over it.
constexpr uint32_t kWater = 0x00A05A3C; // RGB(60, 90, 160)
constexpr uint32_t kBoat = 0x001E28DC;  // RGB(220, 40, 30)

// Each test starts with the replay window shown, no file open and a fresh error report list.
// TearDown puts back every service a test may replace.
class ReplayMenus : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake clock is handed to the shared replay setup, which returns the folder the heats
        // are written in.
        dir = Set_Up_Replay_Test(clock);
        forms::Install_Key_State_Feed();
        g_Compiled = true;
        reports.clear();
        // The lambda reads g_Compiled each time trapping is asked about. A test that flips
        // g_Compiled therefore switches trapping at once, with no new registration.
        vb::SetTrappingEnabled([] { return g_Compiled; });
        // Only the location of each trapped error is kept. An empty list means nothing was
        // trapped, and tests compare exact locations such as "handler of Form name".
        vb::SetErrorHandler([this](const vb::VbError&, const std::string& location, const std::string&) {
            reports.push_back(location);
        });
        // Releases any video file left by an earlier test, so the window opens with nothing
        // loaded.
        Release_Replay_Video_File();
        // One test moves the extra line to y 140; resetting it here keeps that change out of the
        // tests that follow.
        Frm_kanot_2().Extra_Line_Y = 0;
        test_env::dialogs().clear();
        win::clear_keys();
        Frm_kanot_2().Show();
        process_events();
    }
    void TearDown() override {
        // The helper windows are unloaded before the replay window.
        for (forms::Form* f : std::initializer_list<forms::Form*>{&Frm_export(), &Form_properties(),
                                                                  &Frm_progress(), &Form_Auto_detect()})
            f->Unload();
        Frm_kanot_2().Unload();
        Release_Replay_Video_File();
        forms::set_folder_browse_hook(nullptr);
        forms::set_printer_service(nullptr);
        // The dialog service goes back to the shared scripted one. One test installs a
        // Field_Recording_Dialogs that lives on its stack and would otherwise outlive its frame as
        // the current service.
        forms::set_dialog_service(&test_env::dialogs());
        win::set_clock(nullptr);
        win::clear_keys();
    }
    // Builds a heat file in the test folder from the fixture's small recipe, at the given size.
    // The optional fill callback receives each frame's picture and the frame number, so a test can
    // paint what the frames show.
    std::string make(const std::string& name, int32_t frames, int32_t width = 64, int32_t height = 48,
                     std::function<void(cDIBSection&, int32_t)> fill = nullptr) {
        make_heat::Heat_Recipe recipe = heat_fixture::Small_Recipe(dir + "/" + name, 0);
        recipe.width = width;
        recipe.height = height;
        recipe.fill = std::move(fill);
        return heat_fixture::Make_Small_Heat(recipe, frames);
    }
    // Rewrites header fields of a heat file made above, before the window opens it.
    void edit(const std::string& path, const std::function<void(cls_VideoFile_handler&)>& change) {
        // Opens the heat with its own handler, applies the change and writes the XML header back.
        // If the file does not open, ASSERT_TRUE returns from this helper and nothing is
        // rewritten.
        cls_VideoFile_handler vf;
        vf.File_name(path);
        vf.Open_RGB_File();
        ASSERT_TRUE(vf.File_open());
        change(vf);
        vf.Write_XML_Header();
        vf.Close_File();
    }

    // The intro test measures how far this clock has moved while the window waited.
    win::FakeClock clock{5000};
    std::vector<std::string> reports;
    std::string dir;
};

// ---- The commands, by menu ----

TEST_F(ReplayMenus, ToggleItemsSwitchTheirCheckMarkAndNothingElse) {
    auto& w = Frm_kanot_2();
    // Each item is triggered twice: the first must flip its check mark, the second must restore
    // it. No message box may appear and no error may be reported.
    for (forms::Menu* item : {&w.item_check_timing, &w.item_display_HSL, &w.item_disp_xy,
                              &w.item_display_sample_data, &w.item_taskbar}) {
        SCOPED_TRACE(item->Name());
        const bool before = item->Checked();
        item->Trigger();
        EXPECT_NE(item->Checked(), before);
        item->Trigger();
        EXPECT_EQ(item->Checked(), before);
    }
    EXPECT_TRUE(test_env::dialogs().prompts().empty());
    EXPECT_TRUE(reports.empty());
}

// Switching the item on stores "top,left,height" under Settings/lastformpos. The sentinel "kept"
// written afterwards proves that switching it off leaves the stored position untouched.
TEST_F(ReplayMenus, UseThisSizeStoresTheWindowsPositionOnlyWhenSwitchedOn) {
    auto& w = Frm_kanot_2();
    // Move takes left, top, width and height, so the window's top becomes 1200 and its height 9000
    // before the position is stored.
    w.Move(600, 1200, w.Width(), 9000);
    w.item_use_size.Trigger();
    EXPECT_TRUE(w.item_use_size.Checked());
    EXPECT_EQ(Read_Ini("Settings", "lastformpos", g_Ini_File_Path, ""),
              vb::CStr(w.Top()) + "," + vb::CStr(w.Left()) + "," + vb::CStr(w.Height()));
    Write_Ini("Settings", "lastformpos", "kept", g_Ini_File_Path);
    w.item_use_size.Trigger();
    EXPECT_FALSE(w.item_use_size.Checked());
    EXPECT_EQ(Read_Ini("Settings", "lastformpos", g_Ini_File_Path, ""), "kept");
}

// Closing and deleting both empty the window. Only the delete removes the file, and only after a
// Yes to its question.
TEST_F(ReplayMenus, CloseAndDeleteEmptyTheWindowAndDeleteRemovesTheFile) {
    auto& w = Frm_kanot_2();
    const std::string path = make("Heat3_a.qf3", 3);
    Open_In_Replay_Window(path);
    ASSERT_TRUE(Replay_File_Open());
    auto& results = Frm_results();
    // A rank caption is set by hand so it can be seen that closing clears the results window as
    // well.
    results.Lbl_result_rank(0).Caption("1");
    w.item_close.Trigger();
    EXPECT_FALSE(Replay_File_Open());
    EXPECT_EQ(results.Lbl_result_rank(0).Caption(), "") << "the results window beside it is emptied too";
    EXPECT_EQ(w.Caption(), "Tidewick Video Replay ");
    EXPECT_TRUE(fs::exists(path)) << "closing keeps the file";

    // The delete asks first (its table is with the file commands' tests).
    Open_In_Replay_Window(path);
    // The Yes is queued before the command, since the delete asks its question while it runs.
    test_env::dialogs().answer_msg(forms::vbYes);
    w.item_Delete_File.Trigger();
    EXPECT_FALSE(Replay_File_Open());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ReplayMenus, HeatStartCommandsWriteTheHeaderOfTheOpenFile) {
    const std::string path = make("Heat3_a.qf3", 3);
    Open_In_Replay_Window(path);
    Frm_kanot_2().itemLocalheatstart.Trigger();
    // The window's file is closed first; a second handler then reads the header back from disk.
    Frm_kanot_2().item_close.Trigger();
    cls_VideoFile_handler vf;
    vf.File_name(path);
    vf.Open_RGB_File();
    // The value is the one the local heat-start command wrote for heat start 1.
    EXPECT_EQ(vf.Start_local_Mill_Time(1), 38793000);
    vf.Close_File();
}

TEST_F(ReplayMenus, FilePropertiesNeedAFileAndShowItsNameAndText) {
    auto& w = Frm_kanot_2();
    w.item_file_properties.Trigger();
    // Without a file the command shows only this prompt and never loads the properties window.
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"No file open!"});
    EXPECT_FALSE(Form_properties().IsLoaded());

    const std::string path = make("Heat3_a.qf3", 3);
    Open_In_Replay_Window(path);
    w.item_file_properties.Trigger();
    process_events();
    EXPECT_TRUE(Form_properties().Visible());
    // The label holds the full path of the open heat, as passed to Open_In_Replay_Window.
    EXPECT_EQ(Form_properties().Label_filename.Caption(), path);
    std::string text = Replay_Video_File().QF3_Properties();
    std::erase(text, '\r'); // the text box keeps bare line feeds
    EXPECT_EQ(Form_properties().Text_properties.Text(), text);
    EXPECT_FALSE(Form_properties().Text_properties.Text().empty());
    test_env::screenshot(Form_properties(), "form_properties");
    Form_properties().Command_OK.Click();
    EXPECT_FALSE(Form_properties().IsLoaded());
}

TEST_F(ReplayMenus, MisbehaveTrappedGoesToTheReportInBothModes) {
    // The trapped failure must reach the error handler, with the same location, whether or not
    // g_Compiled is set.
    for (bool compiled : {true, false}) {
        SCOPED_TRACE(compiled);
        g_Compiled = compiled;
        reports.clear();
        Frm_kanot_2().item_misbehave.Trigger();
        EXPECT_EQ(reports, std::vector<std::string>{"item_misbehave_Click of Form frm_kanot_2"});
    }
    // The untrapped one reaches the end of the menu event, which says so; the
    // window goes on.
    g_Compiled = true;
    reports.clear();
    const std::string path = make("Heat3_a.qf3", 3);
    Open_In_Replay_Window(path);
    const std::string before = test_env::read_file(path);
    // The untrapped command adds no report. Instead one run-time error box is shown, the file
    // stays open and its bytes are unchanged.
    Frm_kanot_2().item_misbehave_uncaptured.Trigger();
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(test_env::dialogs().prompts().size(), 1u);
    // rfind with position 0 is a starts-with test: the prompt must begin with the run-time error
    // text.
    EXPECT_EQ(test_env::dialogs().prompts()[0].rfind("Run-time error '11':", 0), 0u);
    EXPECT_TRUE(Replay_File_Open());
    EXPECT_EQ(test_env::read_file(path), before);
    test_env::dialogs().clear(); // the box this test expects
}

TEST_F(ReplayMenus, StepForwardStopsAtTheLastField) {
    auto& w = Frm_kanot_2();
    // A three-frame heat opens on field 1, so one step forward shows field 2. The frame label is
    // padded to four digits.
    Open_In_Replay_Window(make("Heat3_a.qf3", 3));
    w.item_step_forward.Trigger();
    EXPECT_EQ(w.Slider_play.Value(), 2);
    EXPECT_EQ(w.Lbl_frameno.Caption(), "0002");
    // From the last field a further step stays on Max.
    w.Slider_play.Value(w.Slider_play.Max());
    w.item_step_forward.Trigger();
    EXPECT_EQ(w.Slider_play.Value(), w.Slider_play.Max());
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReplayMenus, ClearThisLaneCancelledLeavesTheLaneAndItsMarkTimed) {
    auto& w = Frm_kanot_2();
    Open_In_Replay_Window(make("Heat3_a.qf3", 3));
    // Lane 2 is selected and timed at the current field, which gives it both a result and a mark
    // in Lane_Collection.
    g_Selected_Lane = 2;
    w.item_set_time.Trigger();
    // Returns the time of lane 2's mark, or -1 when no mark in the collection belongs to lane 2.
    const auto mark_time = [] {
        for (int32_t i = 1; i <= Lane_Collection().Count(); ++i)
            if (Lane_Collection().Item(i).Lane_number() == 2) return Lane_Collection().Item(i).time();
        return -1;
    };
    const int32_t timed = Lane_Result_Array[2].result;
    ASSERT_LT(timed, 10000000);
    ASSERT_EQ(mark_time(), timed);

    test_env::dialogs().clear();
    // With Cancel answered, the confirmation comes up but neither the result nor the mark changes.
    // With OK, the result becomes Result_None and the mark's time 0.
    test_env::dialogs().answer_msg(forms::vbCancel);
    w.item_clear_lane.Trigger();
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Override existing result?"});
    EXPECT_EQ(Lane_Result_Array[2].result, timed);
    EXPECT_EQ(mark_time(), timed) << "the marks change only after the confirmation";

    test_env::dialogs().answer_msg(forms::vbOK);
    w.item_clear_lane.Trigger();
    EXPECT_EQ(Lane_Result_Array[2].result, Result_None);
    EXPECT_EQ(mark_time(), 0);
}

TEST_F(ReplayMenus, WindowCommandsShowAndHideTheirWindowsWithTheCheckMark) {
    auto& w = Frm_kanot_2();
    Open_In_Replay_Window(make("Heat3_a.qf3", 3));
    // Each command is paired with the window it shows. Triggering it once must check it and show
    // the window; triggering it again must uncheck it and hide the window.
    const struct {
        forms::Menu* item;
        forms::Form* window;
    } pairs[] = {{&w.item_auto_detect, &Form_Auto_detect()}, {&w.item_export_form, &Frm_export()}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.item->Name());
        p.item->Trigger();
        EXPECT_TRUE(p.item->Checked());
        EXPECT_TRUE(p.window->Visible());
        p.item->Trigger();
        EXPECT_FALSE(p.item->Checked());
        EXPECT_FALSE(p.window->Visible());
    }
    // Zoom: only with a file, and off sets the pointer back.
    w.item_Zoom.Trigger();
    // With a file open, zoom switches on and off together with its check mark.
    EXPECT_TRUE(w.item_Zoom.Checked());
    EXPECT_TRUE(w.Zoom_On);
    w.item_Zoom.Trigger();
    EXPECT_FALSE(w.Zoom_On);
    w.item_close.Trigger();
    // After closing the file, the zoom command must leave the item unchecked.
    w.item_Zoom.Trigger();
    EXPECT_FALSE(w.item_Zoom.Checked()) << "without a file the zoom stays off";
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReplayMenus, MessageCommandsSayWhatTheyMeasure) {
    auto& w = Frm_kanot_2();
    // Both commands show one message box each, in order: the machine description first, then the
    // sizes.
    w.item_computer_model.Trigger();
    w.item_sizes.Trigger();
    const auto prompts = test_env::dialogs().prompts();
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].rfind("Computer model : ", 0), 0u);
    EXPECT_NE(prompts[0].find("\r\nOS_version_WMI : "), std::string::npos);
    EXPECT_NE(prompts[0].find("\r\nGetManufacturer : "), std::string::npos);
    // The sizes box holds exactly six line feeds, and one of its lines reports the window's scale
    // width.
    EXPECT_EQ(std::count(prompts[1].begin(), prompts[1].end(), '\n'), 6);
    EXPECT_NE(prompts[1].find("Frm_kanot_2.Scalewidth= " + vb::CStr(w.ScaleWidth())), std::string::npos);
    // This command writes the window's top and left into its own caption instead of showing a box.
    w.item_display_positions.Trigger();
    EXPECT_EQ(w.Caption(), "me.top: " + vb::CStr(w.Top()) + " me.left: " + vb::CStr(w.Left()));
}

TEST_F(ReplayMenus, UpdateEventNameWritesTheAnswerEvenWhenCancelled) {
    const std::string path = make("Heat3_a.qf3", 3);
    Open_In_Replay_Window(path);
    // The first pass answers "Final A"; the second cancels the input box. A cancel still writes
    // the header, with an empty event name, so value_or("") gives the expected name for both
    // passes.
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>("Final A"), std::optional<std::string>()}) {
        test_env::dialogs().answer_input(answer);
        Frm_kanot_2().item_update_event.Trigger();
        // A fresh handler reopens the file after each pass, so the name is read from disk.
        cls_VideoFile_handler vf;
        vf.File_name(path);
        vf.Open_RGB_File();
        EXPECT_EQ(vf.Event_name(), answer.value_or(""));
        vf.Close_File();
    }
}

TEST_F(ReplayMenus, VideoCaptureClosesTheFileAndHandsOverToTheCaptureWindow) {
    Open_In_Replay_Window(make("Heat3_a.qf3", 3));
    // The capture command closes the heat, hides the replay and results windows and shows the
    // multi-file capture window.
    Frm_kanot_2().item_video_capture.Trigger();
    process_events();
    EXPECT_FALSE(Replay_File_Open());
    EXPECT_FALSE(Frm_kanot_2().Visible());
    EXPECT_FALSE(Frm_results().Visible());
    EXPECT_TRUE(Form_capture_multi_file().Visible());
    // The capture object is stopped before its window is unloaded.
    Form_capture_multi_file().Terminate_obj_Capture_HDMI();
    Form_capture_multi_file().Unload();
}

// ---- Goal-line colour analysis and lane detection ----

// Debug > "Run intro": the product name grows to 30/35 of its picture around
// the window's centre, the subtitle is written, and after a second the intro
// goes; the window waits all the while (60 ms a step).
TEST_F(ReplayMenus, RunIntroGrowsTheNameAndWritesTheSubtitle) {
    auto& w = Frm_kanot_2();
    // The clock is read before the intro so that the time the window waited can be measured.
    const uint32_t start = clock.time_get_time();
    w.item_run_intro.Trigger();
    const std::string subtitle = "Regatta Timing & Photofinish";
    // The subtitle has 28 characters, so the wait is at least (30 + 28) * 60 + 1000 = 4480 ms: one
    // 60 ms step per growth step and per character, then the second before the intro goes.
    EXPECT_GE(clock.time_get_time() - start, (30 + subtitle.size()) * 60 + 1000);
    EXPECT_FALSE(w.Picture_intro.Visible());
    // The grown picture must end within 2 units of 30/35 of the second picture's size, with its
    // centre within 2 units of the window's centre.
    EXPECT_NEAR(w.Picture_intro.Width(), w.Picture_intro_2.Width() * 30 / 35.0, 2);
    EXPECT_NEAR(w.Picture_intro.Height(), w.Picture_intro_2.Height() * 30 / 35.0, 2);
    EXPECT_NEAR(w.Picture_intro.Left() + w.Picture_intro.Width() / 2, w.ScaleWidth() / 2, 2);
    EXPECT_NEAR(w.Picture_intro.Top() + w.Picture_intro.Height() / 2, w.ScaleHeight() / 2, 2);
    const QImage intro = w.Picture_intro.Image().image();
    // Counts the pixels that are pure blue. More than one in fifty of the picture must be blue for
    // the name and subtitle to count as drawn.
    int blue = 0;
    for (int y = 0; y < intro.height(); ++y)
        for (int x = 0; x < intro.width(); ++x)
            blue += intro.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_GT(blue, intro.width() * intro.height() / 50) << "the name and the subtitle in blue";
    EXPECT_TRUE(w.Picture_intro.Image().SavePng(test_env::output_dir() + "/replay_intro.png"));
    EXPECT_TRUE(reports.empty());
}

class GoalLineDetection : public ReplayMenus {
protected:
    // A heat 64 x 144 of calm water; from frame `boat_frame` on a red boat
    // lies across the goal line (x 32) in rows 82..92, between lane marks 5
    // (y 70) and 6 (y 100): inside lane 6's band. The extra line lies at y 5.
    std::string make_boat_heat(int32_t boat_frame) {
        // Frames before boat_frame get a default Block and stay plain water. From boat_frame on, x
        // 16..47 and y 82..92 are painted red, crossing the goal line at x 32.
        const std::string path =
            make("Heat7_boat.qf3", 10, 64, 144, [boat_frame](cDIBSection& dib, int32_t n) {
                paint(dib, kWater, n >= boat_frame ? Block{16, 82, 47, 92, kBoat} : Block{});
            });
        edit(path, [](cls_VideoFile_handler& vf) {
            // Nine lane marks on the goal line at x 32. Lane 5 is at y 70 and lane 6 at y 100, so
            // the boat's rows 82..92 lie between them.
            const int32_t ys[] = {10, 25, 40, 55, 70, 100, 115, 125, 135};
            for (int16_t lane = 1; lane <= 9; ++lane)
                vf.File_Lane_Pos(lane, 32, ys[lane - 1]);
            // The extra line, where the sampling and the first band begin.
            vf.Hdr_spare1("32,5");
        });
        return path;
    }
};

TEST_F(GoalLineDetection, OpeningSamplesTheGoalLineIntoTheThresholds) {
    // The boat appears only from frame 5, so the field sampled on opening shows nothing but water.
    Open_In_Replay_Window(make_boat_heat(5));
    auto& d = Form_Auto_detect();
    // Calm water only: one colour along the whole line.
    EXPECT_EQ(d.Label_hue_min.Caption(), d.Label_hue_max.Caption());
    EXPECT_EQ(d.Label_lum_min.Caption(), d.Label_lum_max.Caption());
    int32_t h = 0, s = 0, l = 0;
    // Any water pixel on the goal line has the same colour. Its HSL therefore gives the hue
    // threshold, the saturation threshold and the lightness average the auto-detect window shows.
    RGB_to_HSL(Replay_Video_File().Get_Field_Pixel(32, 40), h, s, l);
    EXPECT_EQ(d.Label_hue_min.Caption(), vb::CStr(h));
    EXPECT_EQ(d.Label_Sat_min.Caption(), vb::CStr(s)) << "the saturation threshold is the sampled maximum";
    EXPECT_EQ(d.Label_avg(2).Caption(), vb::CStr(l));
    // The averages are copied before the same field is sampled a second time.
    const auto avg = Frm_kanot_2().Goal_HSL_Avg;
    Frm_kanot_2().item_Goal_HSL.Trigger();
    EXPECT_EQ(Frm_kanot_2().Goal_HSL_Avg, avg) << "a second sampling of the same field agrees";
}

TEST_F(GoalLineDetection, TriggerOnTheBoatsLaneOnceOnTheFirstFieldItCrosses) {
    const std::string path = make_boat_heat(5);
    Open_In_Replay_Window(path);
    // The recording dialogs stay installed until TearDown restores the shared service.
    Field_Recording_Dialogs dialogs;
    forms::set_dialog_service(&dialogs);
    auto& w = Frm_kanot_2();
    w.item_setup_auto.Trigger();
    // Nine lane marks give nine bands. Band 6 runs from mark 5 (y 70) to mark 6 (y 100), so it
    // holds the boat's rows.
    ASSERT_EQ(w.Detect_Band_Count, 9);
    EXPECT_EQ(w.Detect_Bands[6].from_y, 70);
    EXPECT_EQ(w.Detect_Bands[6].to_y, 100);
    w.item_run_auto_detect.Trigger();
    // Field 9 is the first to show frame 5.
    EXPECT_EQ(dialogs.prompts(), std::vector<std::string>{"Trigger on lane 6"});
    // One trigger, raised on field 9, even though later fields still show the boat.
    EXPECT_EQ(dialogs.fields, std::vector<int32_t>{9});
    // For this ten-frame heat the slider ends on field 20, so the run goes on after the trigger.
    EXPECT_EQ(w.Slider_play.Value(), 20) << "the detection steps through every field";
    EXPECT_GE(w.Detect_Bands[6].hits, 3);
    // Bands 1 to 5 lie above y 70, where only water is painted, so none of them may score a hit.
    for (int k = 1; k <= 5; ++k)
        EXPECT_EQ(w.Detect_Bands[static_cast<size_t>(k)].hits, 0) << "band " << k;
    EXPECT_TRUE(reports.empty());

    // Testing each shown field again while "Test Auto for frame" is checked
    // counts each field once, still one trigger.
    dialogs.clear();
    dialogs.fields.clear();
    // With "Test Auto for frame" checked, the same run is repeated on the heat already detected,
    // and the hit count must stay at three.
    w.item_auto_for_frame.Trigger();
    ASSERT_TRUE(w.item_auto_for_frame.Checked());
    w.item_run_auto_detect.Trigger();
    EXPECT_EQ(dialogs.prompts(), std::vector<std::string>{"Trigger on lane 6"});
    EXPECT_EQ(dialogs.fields, std::vector<int32_t>{9});
    EXPECT_EQ(w.Detect_Bands[6].hits, 3) << "field 9 tested once gives its third hit there and stops";

    Form_Auto_detect().Show();
    process_events();
    test_env::screenshot(Form_Auto_detect(), "form_auto_detect");
}

// With the auto-detect window shown, the mouse over the picture tests the
// pixel under it; the window shows that frame pixel's x and y.
TEST_F(GoalLineDetection, TheTestedPixelShowsItsPlace) {
    Open_In_Replay_Window(make_boat_heat(5));
    auto& d = Form_Auto_detect();
    d.Show();
    auto& w = Frm_kanot_2();
    QWidget* picture = test_env::widget_of(w, "Picture_large");
    ASSERT_NE(picture, nullptr);
    // Each move an event of its own: the forms layer takes an event it has
    // just seen (at the same address) for one passed on by a child.
    std::vector<std::unique_ptr<QMouseEvent>> moves;
    // The expected caption is each point divided by Zoom_Factor and converted by vb::CInt, which
    // maps the widget position to the frame pixel under the mouse.
    for (const QPoint at : {QPoint(40, 30), QPoint(20, 12)}) {
        moves.push_back(std::make_unique<QMouseEvent>(QEvent::MouseMove, at, picture->mapToGlobal(at),
                                                      Qt::NoButton, Qt::NoButton, Qt::NoModifier));
        QApplication::sendEvent(picture, moves.back().get());
        const int16_t px = vb::CInt(at.x() / w.Zoom_Factor), py = vb::CInt(at.y() / w.Zoom_Factor);
        EXPECT_EQ(d.Label_XY.Caption(), vb::CStr(px) + "," + vb::CStr(py));
    }
    d.Unload();
}

TEST_F(GoalLineDetection, AnyKeyStopsTheDetectionAfterTheFieldShown) {
    Open_In_Replay_Window(make_boat_heat(5));
    auto& w = Frm_kanot_2();
    w.item_setup_auto.Trigger();
    // A key is held down for the whole run and cleared at once afterwards, so it cannot leak into
    // later steps.
    win::set_key_down(0x41, true);
    w.item_run_auto_detect.Trigger();
    win::clear_keys();
    // The run stops after the first field shown, so the slider stays on field 1. That is well
    // before the boat's first field, 9, and no trigger box appears.
    EXPECT_EQ(w.Slider_play.Value(), 1);
    EXPECT_TRUE(test_env::dialogs().prompts().empty());
}

TEST_F(GoalLineDetection, UnusableGoalLinesLeaveTheThresholdsAndTheOpenAlone) {
    const struct {
        const char* what;
        int32_t x1, y1, x2, y2;
        int16_t lanes;
    } cases[] = {
        {"unset", 0, 0, 0, 0, 9}, {"horizontal", 0, 20, 63, 20, 9}, {"no lane marks", 32, 0, 32, 143, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The auto-detect window is unloaded before each case so that its labels start from their
        // first captions.
        Form_Auto_detect().Unload();
        const std::string path = make(std::string("Heat1_") + c.what + ".qf3", 3, 64, 144);
        edit(path, [&](cls_VideoFile_handler& vf) {
            vf.Fix_Goal_Line(c.x1, c.y1, c.x2, c.y2);
            vf.Lane_count(c.lanes);
        });
        Open_In_Replay_Window(path);
        EXPECT_TRUE(Replay_File_Open());
        EXPECT_TRUE(reports.empty());
        // Opening such a heat must leave the hue threshold at its unsampled caption. Sampling,
        // drawing and the lane test called directly must not report any error.
        EXPECT_EQ(Form_Auto_detect().Label_hue_min.Caption(), "123");
        Frm_kanot_2().item_Goal_HSL.Trigger();
        Frm_kanot_2().Draw_Goal_HSL();
        Frm_kanot_2().Test_Auto_Lanes();
        EXPECT_TRUE(reports.empty());
    }
    // The sampled range empty: the extra line below the last lane mark.
    Open_In_Replay_Window(make_boat_heat(5));
    // The sentinel is set after opening. With the extra line at y 140, below the last mark at 135,
    // the sampled range is empty and the sentinel must survive a resampling.
    Form_Auto_detect().Label_hue_min.Caption("77");
    Frm_kanot_2().Extra_Line_Y = 140;
    Frm_kanot_2().item_Goal_HSL.Trigger();
    EXPECT_EQ(Form_Auto_detect().Label_hue_min.Caption(), "77");
    EXPECT_TRUE(reports.empty());
}

TEST_F(GoalLineDetection, ThresholdMarginsOfTheThreeTests) {
    auto& d = Form_Auto_detect();
    // The same colour as kWater, tested against thresholds set by hand around its own HSL.
    const int32_t colour = 0x00A05A3C;
    int32_t h = 0, s = 0, l = 0;
    RGB_to_HSL(colour, h, s, l);
    // The hue test allows a margin of 10 beyond its range and fires at 11. Saturation fires once
    // the colour exceeds the threshold by 3: threshold s - 2 holds, s - 3 fires. Lightness has no
    // margin: one unit outside the range fires.
    const struct {
        const char* what;
        int32_t hue_lo, hue_hi, sat, lum_lo, lum_hi;
        bool hue, sat_fired, lum;
    } cases[] = {
        {"inside", h, h, s, l, l, false, false, false},
        {"hue 10 below the range", h + 10, h + 20, s, l, l, false, false, false},
        {"hue 11 below the range", h + 11, h + 20, s, l, l, true, false, false},
        {"hue 11 above the range", h - 20, h - 11, s, l, l, true, false, false},
        {"saturation at max + 2", h, h, s - 2, l, l, false, false, false},
        {"saturation at max + 3", h, h, s - 3, l, l, false, true, false},
        {"lightness one below", h, h, s, l + 1, l + 5, false, false, true},
        {"lightness one above", h, h, s, l - 5, l - 1, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        d.Label_hue_min.Caption(vb::CStr(c.hue_lo));
        d.Label_hue_max.Caption(vb::CStr(c.hue_hi));
        d.Label_Sat_min.Caption(vb::CStr(c.sat));
        d.Label_lum_min.Caption(vb::CStr(c.lum_lo));
        d.Label_lum_max.Caption(vb::CStr(c.lum_hi));
        // fired starts true, so a pass must actively set it to false.
        bool fired = true;
        d.Test_pixel_for_Trigger(colour, fired);
        EXPECT_EQ(d.Trigger_Hue, c.hue);
        EXPECT_EQ(d.Trigger_Sat, c.sat_fired);
        EXPECT_EQ(d.Trigger_Lum, c.lum);
        // The overall result is the OR of the three tests.
        EXPECT_EQ(fired, c.hue || c.sat_fired || c.lum);
        // The trigger label takes one colour when anything fires and another when nothing does.
        // The hue label turns the first colour only when the hue test itself fires.
        EXPECT_EQ(d.Label_Trigger.BackColor(), fired ? 255u : 65280u);
        EXPECT_EQ(d.Label_HUE.BackColor(), c.hue ? 255u : 0u);
        // The tested colour's hue is displayed whatever the thresholds are.
        EXPECT_EQ(d.Label_hsl(0).Caption(), "H= " + vb::CStr(h));
    }
    // All tests switched off: nothing fires, however far out the colour is.
    for (int i = 0; i < 3; ++i)
        d.Check_use(i).Value(0);
    // A minimum of 300 would put the colour far outside the hue range if the hue test were still
    // on.
    d.Label_hue_min.Caption("300");
    bool fired = true;
    d.Test_pixel_for_Trigger(colour, fired);
    EXPECT_FALSE(fired);
    EXPECT_EQ(d.Label_Trigger.BackColor(), 65280u);
    // The up-down controls step their thresholds.
    d.UpDown_hue_min.Value(42);
    // Setting the up-down control's value must update the threshold's caption.
    EXPECT_EQ(d.Label_hue_min.Caption(), "42");
    // A threshold that is no number is an error for the caller.
    d.Check_use(0).Value(1);
    // With the hue test back on, the maximum "abc" cannot be read as a number. The call throws
    // VbError instead of reporting a result.
    d.Label_hue_max.Caption("abc");
    EXPECT_THROW(d.Test_pixel_for_Trigger(colour, fired), vb::VbError);
}

// ---- Frame-range export ----

TEST_F(ReplayMenus, ExportOfFieldsSevenToNineWritesThreeJpegsAtTheFramesSize) {
    auto& w = Frm_kanot_2();
    Open_In_Replay_Window(make("Heat12_a.qf3", 6, 64, 48));
    w.item_export_form.Trigger();
    ASSERT_TRUE(Frm_export().Visible());
    auto& e = Frm_export();
    // Clicking a point label takes the field the slider shows: 7 for the in point, 9 for the out
    // point.
    w.Slider_play.Value(7);
    e.Lbl_inpoint.Click();
    w.Slider_play.Value(9);
    e.Lbl_outpoint.Click();
    EXPECT_EQ(e.Lbl_inpoint.Caption(), "7");
    EXPECT_EQ(e.Lbl_outpoint.Caption(), "9");
    process_events();
    test_env::screenshot(e, "frm_export");

    const std::string folder = dir + "/frames/heat12"; // missing: the export makes it
    std::vector<std::string> starts;
    // The hook records the start folder of each browse and answers with the test's folder every
    // time.
    forms::set_folder_browse_hook([&](const std::string& start) {
        starts.push_back(start);
        return folder;
    });
    e.Cmd_export.Click();
    // Names are "Heat12_" plus the field number padded to four digits. ffprobe, with csv=p=0,
    // prints "codec,width,height" for the first video stream, and a JPEG reads as mjpeg at the
    // frame's 64 x 48.
    for (const char* name : {"Heat12_0007.jpg", "Heat12_0008.jpg", "Heat12_0009.jpg"}) {
        SCOPED_TRACE(name);
        std::string out;
        ASSERT_EQ(
            test_env::run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                          "-of csv=p=0 '" +
                              folder + "/" + name + "'",
                          &out),
            0)
            << out;
        EXPECT_EQ(out, "mjpeg,64,48\n");
    }
    // Only the three exported pictures are in the new folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
    // The slider is left on the last field exported.
    EXPECT_EQ(w.Slider_play.Value(), 9);
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"3 frames exported to " + folder});
    // The folder is remembered for the next export.
    e.Cmd_export.Click();
    // The first browse starts from an empty folder, the second from the folder just used.
    EXPECT_EQ(starts, (std::vector<std::string>{"", folder}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ReplayMenus, ExportFailuresAreReportedAndStopTheExport) {
    auto& w = Frm_kanot_2();
    Open_In_Replay_Window(make("Heat12_a.qf3", 6, 64, 48));
    w.item_export_form.Trigger();
    auto& e = Frm_export();
    std::string folder = dir + "/out";
    // The folder is captured by reference, so later changes to it change the hook's answer.
    forms::set_folder_browse_hook([&](const std::string&) { return folder; });

    // No in point: a beep only.
    const int32_t beeps = forms::Beeps_Sounded();
    // With no in point set, the export sounds a single beep and makes no folder.
    e.Cmd_export.Click();
    EXPECT_EQ(forms::Beeps_Sounded(), beeps + 1);
    EXPECT_FALSE(fs::exists(folder));

    // An in point above the out point must export nothing and show no box.
    e.Lbl_inpoint.Caption("9");
    e.Lbl_outpoint.Caption("7");
    e.Cmd_export.Click();
    EXPECT_FALSE(fs::exists(folder)) << "an in point above the out point exports nothing";
    EXPECT_TRUE(test_env::dialogs().prompts().empty());

    // The second picture cannot be written: a folder holds its name.
    e.Lbl_inpoint.Caption("7");
    e.Lbl_outpoint.Caption("9");
    // A folder already carrying the second picture's name makes that write fail. The first picture
    // stays written, the third is never tried, and the box counts only the frames written before
    // the failure.
    fs::create_directories(folder + "/Heat12_0008.jpg");
    e.Cmd_export.Click();
    EXPECT_TRUE(fs::exists(folder + "/Heat12_0007.jpg"));
    EXPECT_FALSE(fs::exists(folder + "/Heat12_0009.jpg")) << "the export stops at the failure";
    ASSERT_EQ(test_env::dialogs().prompts().size(), 1u);
    EXPECT_EQ(test_env::dialogs().prompts()[0],
              "Could not write " + folder + "/Heat12_0008.jpg\n1 frames exported.");

    // A folder that cannot be made.
    test_env::dialogs().clear();
    // A plain file stands where the parent folder should be, so the subfolder beneath it cannot be
    // created.
    test_env::write_file(dir + "/plain", "x");
    folder = dir + "/plain/sub";
    e.Cmd_export.Click();
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Can't create the folder " + folder});
    // Cancelling the folder box exports nothing.
    test_env::dialogs().clear();
    // An empty answer from the hook stands for the folder box being cancelled.
    folder.clear();
    e.Cmd_export.Click();
    EXPECT_TRUE(test_env::dialogs().prompts().empty());
    // Field numbers of more than four digits keep all their digits.
    EXPECT_EQ(Export_Frame_Name("12", 12345), "Heat12_12345.jpg");
}

// ---- Properties print and the progress window ----

TEST_F(ReplayMenus, PropertiesPrintToPdfWithTheProgressWindowShown) {
    const std::string path = make("Heat3_a.qf3", 3);
    Open_In_Replay_Window(path);
    Frm_kanot_2().item_file_properties.Trigger();
    const std::string pdf = dir + "/properties.pdf";
    forms::PdfPrinter printer(pdf);
    forms::set_printer_service(&printer);
    std::vector<int32_t> percents;
    std::string shot;
    // The pump runs whenever the print lets events through. It records each new progress value
    // while the progress window is shown, and takes one screenshot at 50 percent.
    const int pump = vb::AddEventPump([&] {
        if (!Frm_progress().IsLoaded() || !Frm_progress().Visible()) return;
        const int32_t p = Frm_progress().ProgressBar1.Value();
        if (percents.empty() || percents.back() != p) percents.push_back(p);
        if (p == 50 && shot.empty()) shot = test_env::screenshot(Frm_progress(), "frm_progress_printing");
    });
    Form_properties().Command_Print.Click();
    // The pump is removed straight after the print, so it cannot run during later tests.
    vb::RemoveEventPump(pump);
    // The print reports 25, 50 and 100 percent, each recorded once and in that order.
    EXPECT_EQ(percents, (std::vector<int32_t>{25, 50, 100}));
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(Frm_progress().Text_caption.Text(), "Printing....");
    EXPECT_FALSE(Frm_progress().Visible()) << "hidden when the print is done";
    EXPECT_TRUE(reports.empty());

    std::string text;
    // pdftotext writes the page's text to standard output because "-" is given as the output file.
    ASSERT_EQ(test_env::run("pdftotext -layout '" + pdf + "' -", &text), 0);
    // The page wraps long lines wherever the path of the heat (in this
    // machine's temporary folder) makes them long: the words are compared
    // with the page's line breaks and spaces taken out.
    auto unwrapped = [](std::string t) {
        // Every whitespace character is removed, both from the page and from each expected piece,
        // so line wrapping cannot break a match.
        std::erase_if(t, [](unsigned char c) { return std::isspace(c); });
        return t;
    };
    const std::string page = unwrapped(text);
    EXPECT_NE(page.find(unwrapped("Tidewick File Properties printout at: ")), std::string::npos) << text;
    EXPECT_NE(page.find("Heat3_a.qf3"), std::string::npos) << text;
    const std::string properties = Replay_Video_File().QF3_Properties();
    // Only the first line of the properties text, cut at the first CR or LF, is checked, and only
    // its first 20 characters.
    const std::string first_line = properties.substr(0, properties.find_first_of("\r\n"));
    EXPECT_NE(page.find(unwrapped(first_line.substr(0, 20))), std::string::npos) << first_line << "\n"
                                                                                 << text;
}

TEST_F(ReplayMenus, APropertiesPrintWithoutPrinterIsReportedAndLeavesNoProgress) {
    Open_In_Replay_Window(make("Heat3_a.qf3", 3));
    Frm_kanot_2().item_file_properties.Trigger();
    forms::NoPrinter none;
    // With no printer available, the print fails inside Command_Print_Click. The failure is
    // trapped and reported, and no progress window is left showing.
    forms::set_printer_service(&none);
    Form_properties().Command_Print.Click();
    EXPECT_EQ(reports, std::vector<std::string>{"Command_Print_Click of Form Form_properties"});
    EXPECT_FALSE(Frm_progress().Visible());
}

TEST_F(ReplayMenus, TheProgressBarMovesOnlyWithinItsRangeAndTheLayoutFollowsTheWidth) {
    auto& p = Frm_progress();
    p.Set_Caption("Working");
    // The bar accepts 40. Values of 101 and -1 are ignored, so it still shows 40, while 100 is
    // accepted.
    p.Set_Percent(40);
    EXPECT_EQ(p.ProgressBar1.Value(), 40);
    p.Set_Percent(101);
    p.Set_Percent(-1);
    EXPECT_EQ(p.ProgressBar1.Value(), 40);
    p.Set_Percent(100);
    EXPECT_EQ(p.ProgressBar1.Value(), 100);
    // After a resize the bar spans about 0.7 of the scale width, and its left edge sits at a third
    // of the space left over. With a scale width of 3000, that gives a bar of 2100 starting at
    // 300.
    p.Form_Resize();
    const double w = p.ScaleWidth();
    EXPECT_NEAR(p.ProgressBar1.Width(), 0.7 * w, 20);
    EXPECT_NEAR(p.ProgressBar1.Left(), (w - p.ProgressBar1.Width()) / 3, 20);
    EXPECT_NEAR(p.Text_caption.Left(), 20, 20);
}

} // namespace
