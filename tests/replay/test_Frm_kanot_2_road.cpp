// The replay window's main road, as the operator walks it: open a heat, step
// to a field and read its frame time, press a lane's digit, see the ranking;
// the results are in the heat file's header, read back by Python.
#include "Frm_kanot_2.h"
#include "Replay_Test_Setup.h"

#include "Cls_XML_header.h"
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
#include "QF3_format.h"
#include "QtServices.h"
#include "Services.h"
#include "TestEnv.h"
#include "VbTrap.h"
#include "WinClock.h"
#include "Windows.h"
#include "cDIBSection.h"
#include "cls_VideoFile_handler.h"
#include "mIntelJPEGLibrary.h"

#include <QApplication>
#include <QMainWindow>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using test_env::process_events;

QSlider* slider() {
    auto* q = reinterpret_cast<QMainWindow*>(Frm_kanot_2().hWnd());
    return q->findChild<QSlider*>("Slider_play");
}

class ReplayRoad : public ::testing::Test {
protected:
    void SetUp() override {
        dir = Set_Up_Replay_Test(clock);
        forms::Install_Key_State_Feed();
        g_Compiled = true;
        unsetenv("TIDEWICK_DEVELOPMENT");
        reports.clear();
        vb::SetTrappingEnabled([] { return true; });
        vb::SetErrorHandler(
            [this](const vb::VbError&, const std::string& location, const std::string& extra) {
                reports.push_back(location + " | " + extra);
            });
        Release_Replay_Video_File();
        test_env::dialogs().clear();
        win::clear_keys();
        Frm_kanot_2().Show();
        process_events();
    }
    void TearDown() override {
        Frm_kanot_2().Unload();
        Release_Replay_Video_File();
        win::set_clock(nullptr);
        win::clear_keys();
    }
    std::string make(const std::string& name, int32_t frames, int32_t width = 64, int32_t height = 48) {
        make_heat::Heat_Recipe recipe = heat_fixture::Small_Recipe(dir + "/" + name);
        recipe.width = width;
        recipe.height = height;
        return heat_fixture::Make_Small_Heat(recipe, frames);
    }
    void step_to(int32_t field) {
        Frm_kanot_2().Slider_play.Value(field);
        Frm_kanot_2().Slider_play_Scroll();
    }
    std::vector<std::string> rows(const std::array<std::string, 16>& column) {
        return {column.begin(), column.end()};
    }
    std::string stored_lanes(const std::string& path) {
        std::string out;
        EXPECT_EQ(test_env::run("python3 " + heat_fixture::Source_Dir() + "/tests/replay/lane_records.py '" +
                                    path + "' 2>&1",
                                &out),
                  0)
            << out;
        return out;
    }

    win::FakeClock clock{5000};
    std::vector<std::string> reports; // location | extra text of each trapped error
    std::string dir;
};

// ---- Opening ----

TEST_F(ReplayRoad, AHeatOpensAtFieldOneWithItsLabels) {
    const std::string path = make("Heat4_a.qf3", 5);
    auto& w = Frm_kanot_2();
    w.item_Zoom.Checked(true);
    w.Zoom_On = true;
    Open_In_Replay_Window(path);
    EXPECT_FALSE(w.item_Zoom.Checked()) << "opening turns the zoom off";
    EXPECT_FALSE(w.Zoom_On);
    EXPECT_EQ(w.File_Name_Field, path);
    EXPECT_EQ(g_Program_Mode, 10);
    EXPECT_EQ(w.Slider_play.Min(), 1);
    EXPECT_EQ(w.Slider_play.Max(), 10);
    EXPECT_EQ(w.Slider_play.Value(), 1);
    EXPECT_EQ(w.Lbl_frameno.Caption(), "0001");
    EXPECT_EQ(w.Label_heatID.Caption(), "Heat 1");
    EXPECT_EQ(w.Label_heatID.ToolTipText(), path);
    EXPECT_EQ(w.Label_start_time.Caption(), Display_Mill_Time(36000000, false).substr(0, 9));
    EXPECT_EQ(w.Lbl_Frame_size.Caption(), "64*48");
    EXPECT_EQ(w.Lbl_filesize.Caption(), "1/0.1 MB");
    EXPECT_EQ(w.Caption(), "Tidewick Video Replay Heat4_a.qf3");
    EXPECT_EQ(Read_Ini("Canoe", "last_dir", g_Ini_File_Path, ""), dir + "/");
    // The goal line runs from the top edge: a zero among its values still shows it.
    EXPECT_EQ(std::vector<int32_t>(g_Goal_Line_Points, g_Goal_Line_Points + 4),
              (std::vector<int32_t>{32, 0, 32, 47}));
    ASSERT_EQ(Lane_Collection().Count(), 9);
    EXPECT_EQ(Lane_Collection().Item(1).Lane_number(), Replay_Video_File().Start_lane());
    EXPECT_EQ(w.Lbl_elapsed_time.Caption(), Display_Mill_Time(40, false));
    EXPECT_EQ(w.Lbl_delta_time.Caption(), Display_Mill_Time(0, false)) << "the delta counts from field 1";
    // The picture shows the frame, not an empty box.
    const QImage img = w.Picture_large.Image().image();
    int coloured = 0;
    for (int y = 0; y < 48 && y < img.height(); ++y)
        for (int x = 0; x < 64 && x < img.width(); ++x)
            coloured += img.pixelColor(x, y) != img.pixelColor(0, 0);
    EXPECT_GT(coloured, 100);
    ASSERT_TRUE(w.Grab().SavePng(test_env::output_dir() + "/replay_window_open.png"));
}

TEST_F(ReplayRoad, AHeatOnTheCommandLineOpensDuringTheLoadAndKeepsItsLabels) {
    const std::string path = make("Heat4_a.qf3", 5);
    Frm_kanot_2().Unload();
    forms::App().CommandLine = "\"" + path + "\"";
    Frm_kanot_2().Load();
    forms::App().CommandLine.clear();
    EXPECT_TRUE(Replay_File_Open());
    EXPECT_EQ(Frm_kanot_2().Label_heatID.Caption(), "Heat 1");
    EXPECT_EQ(Frm_kanot_2().Lbl_Frame_size.Caption(), "64*48");
}

TEST_F(ReplayRoad, FailedOpensLeaveTheWindowEmpty) {
    const std::string good = make("Heat1_a.qf3", 3);
    const std::string garbage = dir + "/garbage.qf3";
    test_env::write_file(garbage, std::string(40000, 'x'));
    // A header and no sample: the heat start written, no capture run.
    const std::string empty = dir + "/Heat2_empty.qf3";
    {
        make_heat::Heat_Recipe recipe = heat_fixture::Small_Recipe(empty);
        cls_VideoFile_handler vf;
        ASSERT_TRUE(make_heat::New_Heat_File(vf, recipe));
        make_heat::Heat_Start(vf, recipe);
    }
    const struct {
        std::string name, dialog_answer, message;
    } cases[] = {
        {dir + "/missing.qf3", "", "File does not exist!"},
        {empty, "", empty + "\nNo video frames in this file!"},
        {"", "", ""}, // the open box cancelled
        {garbage, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open_In_Replay_Window(good);
        ASSERT_TRUE(Replay_File_Open());
        Write_Ini("Canoe", "last_dir", "unchanged", g_Ini_File_Path);
        test_env::dialogs().clear();
        Open_In_Replay_Window(c.name);
        EXPECT_FALSE(Replay_File_Open());
        EXPECT_EQ(Frm_kanot_2().File_Name_Field, "");
        EXPECT_EQ(Frm_kanot_2().Lbl_frameno.Caption(), "");
        EXPECT_EQ(Frm_kanot_2().Caption(), "Tidewick Video Replay ");
        if (!c.message.empty()) {
            EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{c.message});
        }
        if (c.name.empty()) {
            EXPECT_EQ(Read_Ini("Canoe", "last_dir", g_Ini_File_Path, ""), "unchanged");
            ASSERT_FALSE(test_env::dialogs().files_shown.empty());
            EXPECT_EQ(test_env::dialogs().files_shown.back().title, "Open");
            EXPECT_EQ(test_env::dialogs().files_shown.back().filter, "Tidewick Files (*.qf3)|*.qf3");
            EXPECT_EQ(test_env::dialogs().files_shown.back().initial_folder, "unchanged");
        }
    }
}

TEST_F(ReplayRoad, TheOpenBoxOpensTheChosenHeatAndASecondReplacesTheFirst) {
    const std::string first = make("Heat1_a.qf3", 3);
    const std::string second = make("Heat2_a.qf3", 4, 48, 32);
    test_env::dialogs().answer_file(first);
    Frm_kanot_2().item_open.Click();
    EXPECT_EQ(Frm_kanot_2().File_Name_Field, first);
    Frm_kanot_2().Slider_play.SetFocus();
    QTest::keyClick(slider(), Qt::Key_2);
    Open_In_Replay_Window(second);
    EXPECT_EQ(Frm_kanot_2().Slider_play.Max(), 8);
    EXPECT_EQ(Frm_kanot_2().Lbl_Frame_size.Caption(), "48*32");
    EXPECT_EQ(Frm_kanot_2().Results_Shown.rank[0], "") << "the second heat has no results";
    EXPECT_EQ(stored_lanes(first).substr(0, 16), "0 999999999 0 0\n") << stored_lanes(first);
    EXPECT_NE(stored_lanes(first).find("\n2 40 5000 1\n"), std::string::npos) << "the first keeps its own";
    // A progressive heat of one record: its own range, two fields of that record.
    make_heat::Heat_Recipe one = heat_fixture::Small_Recipe(dir + "/Heat3_a.qf3");
    one.progressive = true;
    Open_In_Replay_Window(heat_fixture::Make_Small_Heat(one, 1));
    EXPECT_EQ(Frm_kanot_2().Slider_play.Max(), 2);
    step_to(2);
    EXPECT_EQ(Replay_Video_File().Capture_HDMI_events(), 1);
}

// ---- Stepping ----

// A heat whose frames carry chosen time stamps (ms after the heat start) and
// capture event counts.
std::string stamped_heat(const std::string& path, const std::vector<std::pair<int32_t, int32_t>>& frames) {
    make_heat::Heat_Recipe recipe = heat_fixture::Small_Recipe(path);
    cls_VideoFile_handler vf;
    EXPECT_TRUE(make_heat::New_Heat_File(vf, recipe));
    make_heat::Heat_Start(vf, recipe);
    vf.File_name(path);
    vf.Open_RGB_File();
    vf.Position_at_End();
    cDIBSection dib;
    dib.Create(recipe.width, recipe.height);
    std::vector<uint8_t> jpeg(1000000);
    int32_t n = 0;
    for (const auto& [stamp, events] : frames) {
        make_heat::Fill_Synthetic_Frame(dib, ++n, false);
        int32_t size = static_cast<int32_t>(jpeg.size());
        Save_JPG_To_Buffer(dib, jpeg.data(), size, 80);
        vf.Append_Compressed_RGB_Frame(recipe.start_local_mill + stamp, recipe.start_pc_mill + stamp, 40, 80,
                                       size, jpeg.data(), events);
    }
    vf.Add_Segment_num();
    vf.Close_File();
    return path;
}

TEST_F(ReplayRoad, FrameTimeOfEachFieldByBothTimingMethods) {
    Open_In_Replay_Window(stamped_heat(dir + "/Heat5_a.qf3", {{59, 1}, {60, 2}, {100, 3}, {-30, 7}}));
    auto& w = Frm_kanot_2();
    const struct {
        int32_t field;
        int32_t by_stamp, by_count;
    } cases[] = {
        {1, 40, 40},   {2, 60, 60},  // 59 ms: the frame at 40, its second field 20 later
        {3, 80, 80},   {5, 80, 120}, // 60 and 100 ms both round to 80 (halves to even)
        {6, 100, 140}, {7, -40, 280} // before the start: negative, rounded the same way
    };
    for (bool by_count : {false, true}) {
        w.item_timing_framecount.Checked(by_count);
        w.item_timing_frametimestamp.Checked(!by_count);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.field) + (by_count ? " frame count" : " time stamp"));
            step_to(c.field);
            const int32_t expected = by_count ? c.by_count : c.by_stamp;
            EXPECT_EQ(w.Frame_Mill, expected);
            EXPECT_EQ(w.Lbl_elapsed_time.Caption(), Display_Mill_Time(expected, false));
            EXPECT_EQ(w.Lbl_frameno.Caption(), "000" + std::to_string(c.field));
        }
    }
    w.item_timing_framecount.Checked(false);
    step_to(5);
    w.Lbl_delta_time_Click();
    EXPECT_EQ(w.Lbl_delta_time.Caption(), Display_Mill_Time(0, false));
    step_to(7);
    EXPECT_EQ(w.Lbl_delta_time.Caption(), "---") << "earlier than the reference";
    step_to(1);
    EXPECT_EQ(w.Lbl_delta_time.Caption(), "---");
}

// A 50 frames/s camera's heat as the station wrote them before records took
// the camera's own time: records 20 ms apart, each up to 2 ms off its frame.
// Both fields of a record are its own time on the heat's 20 ms grid, by
// either method; the time never steps back, the diagnostics find nothing
// amiss, and the attached times and their ranking are the records' own.
TEST_F(ReplayRoad, AProgressiveHeatStepsForwardAtItsRecordsOwnTimes) {
    make_heat::Heat_Recipe recipe = heat_fixture::Small_Recipe(dir + "/Heat8_a.qf3");
    recipe.progressive = true;
    recipe.jitter = 2;
    const std::string path = heat_fixture::Make_Small_Heat(recipe, 10);
    Open_In_Replay_Window(path);
    auto& w = Frm_kanot_2();
    cls_VideoFile_handler& vf = Replay_Video_File();
    ASSERT_EQ(w.Slider_play.Max(), 20);
    for (bool by_count : {false, true}) {
        w.item_timing_framecount.Checked(by_count);
        w.item_timing_frametimestamp.Checked(!by_count);
        for (int32_t field = 1; field <= 20; ++field) {
            SCOPED_TRACE(std::to_string(field) + (by_count ? " frame count" : " time stamp"));
            step_to(field);
            const int32_t frame = (field + 1) / 2;
            const int32_t expected = 20 * frame;
            ASSERT_EQ(vf.QF3_Capture_mill() - recipe.start_pc_mill, 20 * frame + frame % 5 - 2);
            EXPECT_EQ(w.Frame_Mill, expected);
            EXPECT_EQ(vf.RGB_TimeStamp(), expected);
            EXPECT_EQ(w.Lbl_elapsed_time.Caption(), Display_Mill_Time(expected, false));
        }
    }
    w.item_timing_framecount.Checked(false);
    w.item_timing_frametimestamp.Checked(true);
    test_env::dialogs().clear();
    step_to(1);
    w.Timing_Increment_analyze();
    step_to(1);
    w.Timing_Method_Analyze();
    EXPECT_TRUE(test_env::dialogs().prompts().empty()) << test_env::dialogs().prompts().front();

    // Two boats two frames apart: 40 ms apart, as the records are.
    for (const auto& [lane, field] : {std::pair{4, 7}, {2, 11}}) {
        step_to(field);
        int16_t timed = static_cast<int16_t>(lane);
        int32_t code = 0;
        bool plus = false;
        w.Attach_Time(timed, code, plus);
    }
    EXPECT_EQ(Lane_Result_Array[4].result, 80);
    EXPECT_EQ(Lane_Result_Array[2].result, 120);
    EXPECT_NE(stored_lanes(path).find("\n4 80 "), std::string::npos) << stored_lanes(path);
    EXPECT_EQ(w.Results_Shown.time[0], Display_Mill_Time(80, false));
    EXPECT_EQ(w.Results_Shown.time[1], Display_Mill_Time(120, false));
    EXPECT_EQ(w.Results_Shown.delta[1], "+0,04");
}

// The hundredth nearest to half-frame `halves` of a camera of `fps` frames a
// second (59.94 and 29.97 as 60000/1001 and 30000/1001), halves to even, in
// ms: whole numbers only, so a time on a hundredth's edge is told exactly.
int32_t Nearest_Hundredth(double fps, int64_t halves) {
    const int64_t den = fps == std::nearbyint(fps) ? 1 : 1001;
    const int64_t num = std::llround(fps * static_cast<double>(den));
    const int64_t a = halves * 100 * den, b = 2 * num;
    int64_t q = a / b;
    const int64_t twice_rest = 2 * (a % b);
    if (twice_rest > b || (twice_rest == b && q % 2 != 0)) ++q;
    return static_cast<int32_t>(q * 10);
}

// Cameras whose clocks run apart from the computer's that stamps their
// frames, in heats long enough for their rate's grid to slip a frame against
// the records (a run at the start, one across the first slip of a camera
// 400 ppm apart, one at the finish of a 1000 m race): every field shows its
// own time, to the hundredth, and the next record a frame period later; both
// timing methods give the same time and the window's own checks find nothing
// amiss, also at make_heat's ends of 1000 ppm either way. A camera that keeps
// the computer's time keeps its rate's own grid and each record shows the
// hundredth nearest its frame's exact time, however its stamps were taken:
// each frame's moment truncated to the millisecond as the capture stamps it,
// the heat start's at any fraction of a millisecond past its stamp, with or
// without the driver's jitter; a time attached before a second capture
// appended records shows the same hundredth after it. A heat written before
// the rate was kept keeps the 20 ms grid it always had. The timer passes its
// sign during two heats, records on both sides of it; the camera's frame
// count passes its own during another. One record stamped far from its
// frame (a delivery held up where the source is timed on arrival, or a
// damaged record) re-times no other: each other place shows its frame's own
// hundredth, the last record's by the frame count too. So too where it is
// one of the few records of a later capture far on (its others read, one
// more than the stride through the heat included), the lone record of one
// many minutes on, or one of the few records of a heat captured minutes
// after its start, whose drift the others tell; of two records of a later
// capture that disagree, neither tells the drift where one of them lies on
// the line of the others within their disagreement: that line stands, or
// the grid where they tell none. Two far records that both lie further from
// it than from each other tell the drift together, as do two that each lie
// nearer the line through both and the others than that line by more than
// the stamps' reach; but not two held up alike, whose line the first
// capture's own slope rules out (read whole, where its stride cannot; a
// driver's jitter dithering its milliseconds, they hide no drift), or
// that lie outside every line through its truncated milliseconds (stamped
// without a driver's jitter, where its slope cannot rule them out), and
// of two that disagree, where that slope or those lines rule one out, the
// one on them tells the drift, also where the first capture drifts under
// the stamps' reach over its span. Nor does a source timed on arrival, its
// records a few ms either way of their frames, re-time the heat; drifting,
// it is still fitted, within a few ms over the heat.
TEST_F(ReplayRoad, EveryRecordShowsItsOwnTimeWhateverItsCamerasClock) {
    using Runs = std::vector<std::pair<int32_t, int32_t>>;
    const Runs long_heat{{1, 40}, {1150, 200}, {12000, 100}};
    constexpr int32_t kSign_Heat_Start = 2147480000; // the timer passes its sign 3648 ms on
    const struct {
        double fps;
        double ppm = 0;
        const char* earlier_rate = "";
        int32_t start_pc_mill = 0; // 0: the recipe's
        double start_phase = -1;   // stamped as the capture stamps, when set
        double driver_jitter = 0;  // with those stamps
        uint64_t draws = 0;        // drawn at random per record from this seed, when set
        Runs runs = {};            // empty: the long heat's
        Runs later = {};           // a second capture, after a time was attached
        int32_t start_events = 0;  // the camera's frame count at the heat start
        int32_t stray = 0;         // this record (-1: the last) stamped...
        int32_t stray_late = 0;    // ...this many ms late
        int32_t held = 0;          // and this record (-1: the last)...
        int32_t held_late = 0;     // ...this many
        double within_ms = 0.5;    // a drifting camera's grid over the heat
    } cases[] = {{.fps = 50},
                 {.fps = 50, .ppm = 100},
                 {.fps = 50, .ppm = -100},
                 {.fps = 50, .ppm = 400},
                 {.fps = 50, .ppm = -400},
                 {.fps = 59.94, .ppm = 100},
                 {.fps = 59.94},
                 {.fps = 25, .ppm = 400},
                 {.fps = 50, .ppm = 400, .earlier_rate = "50"},
                 // make_heat's ends: a period 1001 ppm long, and 999 ppm short.
                 {.fps = 50, .ppm = -1000, .runs = {{1, 600}}},
                 {.fps = 50, .ppm = 1000, .runs = {{1, 600}}},
                 // Stamped as the capture stamps, the start's own stamp far
                 // below or just below its moment.
                 {.fps = 50, .ppm = 100, .start_phase = 2 / 64.0},
                 {.fps = 59.94, .ppm = -80, .start_phase = 62 / 64.0},
                 // Cameras on the computer's time.
                 {.fps = 59.94, .start_phase = 2 / 64.0, .runs = {{1, 400}}, .later = {{401, 200}}},
                 {.fps = 59.94, .start_phase = 60 / 64.0, .runs = {{1, 400}}},
                 {.fps = 59.94, .start_phase = 4 / 64.0, .driver_jitter = 0.5, .runs = {{1, 400}}},
                 {.fps = 59.94, .start_phase = 62 / 64.0, .driver_jitter = 0.5, .runs = {{1, 400}}},
                 {.fps = 29.97, .start_phase = 4 / 64.0, .runs = {{1, 400}}},
                 {.fps = 29.97, .start_phase = 60 / 64.0, .driver_jitter = 0.5, .runs = {{1, 400}}},
                 {.fps = 60, .start_phase = 2 / 64.0, .driver_jitter = 0.5, .runs = {{1, 100}}},
                 {.fps = 60, .start_phase = 62 / 64.0, .driver_jitter = 0.5, .runs = {{1, 100}}},
                 {.fps = 50, .start_phase = 4 / 64.0, .driver_jitter = 0.5, .runs = {{1, 100}}},
                 {.fps = 50, .start_phase = 60 / 64.0, .driver_jitter = 0.5, .runs = {{1, 100}}},
                 // The timer passes its sign during the heat, record by record.
                 {.fps = 50,
                  .ppm = -400,
                  .start_pc_mill = kSign_Heat_Start,
                  .runs = {{1, 40}, {150, 80}, {1150, 200}, {12000, 100}}},
                 {.fps = 59.94,
                  .start_pc_mill = kSign_Heat_Start,
                  .start_phase = 30 / 64.0,
                  .runs = {{1, 40}, {190, 60}, {1150, 200}}},
                 // The frame count passes its sign during the heat.
                 {.fps = 59.94,
                  .ppm = 100,
                  .start_phase = 20 / 64.0,
                  .runs = {{1, 40}, {150, 80}, {1150, 200}},
                  .start_events = INT32_MAX - 100},
                 // One stray record: the last, or one in the middle that the
                 // fit reads (the 295th of 400, the 450th of 600).
                 {.fps = 50, .start_phase = 0.5, .runs = {{1, 400}}, .stray = -1, .stray_late = 20},
                 {.fps = 50, .runs = {{1, 400}}, .stray = -1, .stray_late = 100},
                 {.fps = 50, .start_phase = 0.5, .runs = {{1, 400}}, .stray = 295, .stray_late = 100},
                 {.fps = 50, .start_phase = 0.5, .runs = {{1, 400}}, .stray = 295, .stray_late = 500},
                 {.fps = 50, .runs = {{1, 3000}}, .stray = -1, .stray_late = 500},
                 {.fps = 59.94, .start_phase = 0.5, .runs = {{1, 600}}, .stray = -1, .stray_late = 30},
                 {.fps = 59.94, .start_phase = 0.5, .runs = {{1, 600}}, .stray = 450, .stray_late = 20},
                 {.fps = 59.94, .start_phase = 0.5, .runs = {{1, 600}}, .stray = 450, .stray_late = 100},
                 {.fps = 59.94, .runs = {{1, 600}}, .stray = -1, .stray_late = 100},
                 {.fps = 59.94, .start_phase = 0.5, .runs = {{1, 600}}, .stray = -1, .stray_late = 500},
                 // A short later capture 3000 frames on, its last record late:
                 // the one record of it that a stride through the heat meets.
                 {.fps = 59.94, .runs = {{1, 400}, {3401, 7}}, .stray = -1, .stray_late = 20},
                 {.fps = 50, .runs = {{1, 400}, {3401, 5}}, .stray = -1, .stray_late = 50},
                 {.fps = 59.94, .runs = {{1, 400}, {3401, 3}}, .stray = -1, .stray_late = 20},
                 // Its other two records tell the drift that the first capture is
                 // too short to show.
                 {.fps = 50,
                  .ppm = 50,
                  .start_phase = 0.5,
                  .runs = {{1, 400}, {3401, 3}},
                  .stray = -1,
                  .stray_late = 20},
                 // A later capture of eight records twelve minutes on, one
                 // more than the stride through the heat, its last late: the
                 // six between its first and last tell the drift.
                 {.fps = 50,
                  .ppm = 50,
                  .start_phase = 0.5,
                  .runs = {{1, 400}, {36001, 8}},
                  .stray = -1,
                  .stray_late = 20},
                 // A later capture of two records, one of them off, the
                 // other on the first capture's line: neither tells where
                 // the line runs out there. The first capture's line
                 // stands, or the grid where it tells no drift.
                 {.fps = 59.94,
                  .start_phase = 0.118,
                  .driver_jitter = 0.5,
                  .runs = {{1, 616}, {60606, 2}},
                  .stray = 617,
                  .stray_late = -13},
                 {.fps = 50,
                  .ppm = -100,
                  .start_phase = 0.054,
                  .runs = {{1, 1006}, {66703, 2}},
                  .stray = 1008,
                  .stray_late = -17,
                  .within_ms = 3},
                 // Two far records a few ms apart, both further from the
                 // line the others tell (the grid: a real camera's 20 ppm
                 // over a capture of seconds) than from each other: together
                 // they tell the drift that line misses, each far place
                 // within their disagreement of its own time. A later
                 // capture of two records 50 and 20 minutes on, then two
                 // lone records.
                 {.fps = 50,
                  .ppm = 20,
                  .start_phase = 0.3,
                  .runs = {{1, 500}, {150001, 2}},
                  .stray = 501,
                  .stray_late = -5,
                  .within_ms = 5},
                 {.fps = 25,
                  .ppm = 20,
                  .start_phase = 0.7,
                  .runs = {{1, 500}, {30001, 2}},
                  .stray = -1,
                  .stray_late = -3,
                  .within_ms = 3},
                 {.fps = 59.94,
                  .ppm = -63,
                  .start_phase = 0.5,
                  .runs = {{1, 202}, {38481, 1}, {116523, 1}},
                  .stray = 203,
                  .stray_late = 2,
                  .within_ms = 2},
                 // The first capture's stamps' fraction ramps through two
                 // milliseconds over its 35 s (55 ppm slow), and the
                 // truncation tilts its line by 16 ppm: the line through
                 // the pair 25 minutes on, one of them 9 ms late, lies
                 // within that tilt of it, and the pair tells the drift,
                 // within their disagreement (the grid: 82 ms off at the
                 // last).
                 {.fps = 25,
                  .ppm = -55,
                  .start_phase = 0.071,
                  .runs = {{1, 867}, {37255, 2}},
                  .stray = 868,
                  .stray_late = 9,
                  .within_ms = 6},
                 // Two lone records 6.5 and 58 minutes on, the first 61 ms
                 // early, of a source timed on arrival: it lies within that
                 // of the grid, yet each lies nearer the line through both
                 // and the others than the grid by more than the stamps'
                 // reach, and the pair tells the drift (the grid: 1.09 s
                 // off at the last).
                 {.fps = 50,
                  .ppm = -311,
                  .start_phase = 0.624,
                  .driver_jitter = 4,
                  .runs = {{1, 115}, {19382, 1}, {174720, 1}},
                  .stray = 116,
                  .stray_late = -61,
                  .within_ms = 3},
                 // Two far records held up alike, 30 and 33 ms, twenty
                 // minutes on, where the first capture's own slope tells
                 // the drift within a few ppm: the line through them lies
                 // further from it than its standard errors allow, and both
                 // are held up, not the drift. A later capture of two
                 // records, then two lone records ten and twenty minutes on.
                 {.fps = 50,
                  .ppm = -100,
                  .start_phase = 0.5,
                  .driver_jitter = 0.5,
                  .runs = {{1, 1500}, {60001, 2}},
                  .stray = 1501,
                  .stray_late = 30,
                  .held = -1,
                  .held_late = 33,
                  .within_ms = 5},
                 {.fps = 50,
                  .ppm = -100,
                  .start_phase = 0.5,
                  .driver_jitter = 0.5,
                  .runs = {{1, 1500}, {30001, 1}, {60001, 1}},
                  .stray = 1501,
                  .stray_late = 30,
                  .held = -1,
                  .held_late = 33,
                  .within_ms = 5},
                 // Two far records held up alike where only the first
                 // capture read whole tells its drift well enough to rule
                 // them out: the some 64 records of its stride leave them
                 // within two or three standard errors of its line. A
                 // capture of 47 s, then two records 26.5 minutes on, 11
                 // and 15 ms early (13 ms off with the pair taken as the
                 // drift); 40 s, then two lone records 26.5 and 40 minutes
                 // on, 20 and 25 ms late (26 ms off).
                 {.fps = 25,
                  .ppm = -95,
                  .start_phase = 0.3,
                  .driver_jitter = 0.5,
                  .runs = {{1, 1168}, {39751, 2}},
                  .stray = 1169,
                  .stray_late = -11,
                  .held = -1,
                  .held_late = -15,
                  .within_ms = 3},
                 {.fps = 25,
                  .ppm = 150,
                  .start_phase = 0.3,
                  .driver_jitter = 0.5,
                  .runs = {{1, 1000}, {39751, 1}, {60000, 1}},
                  .stray = 1001,
                  .stray_late = 20,
                  .held = -1,
                  .held_late = 25,
                  .within_ms = 3},
                 // Two far records held up alike where the first capture
                 // is too short for its scatter to rule them out, but its
                 // stamps are truncated moments alone, fractions spread:
                 // no line through all of their milliseconds meets either
                 // far record. A capture of 1.9 s, then two lone records
                 // 21 and 46 minutes on, 204 and 289 ms early (the grid
                 // stands; 315 ms off with the pair taken as the drift);
                 // 8 s, a lone record 6 minutes on, then two records 34
                 // minutes on, 191 and 185 ms late (363 ms off).
                 {.fps = 59.94,
                  .start_phase = 0.605,
                  .runs = {{1, 111}, {76762, 1}, {165214, 1}},
                  .stray = 112,
                  .stray_late = -204,
                  .held = -1,
                  .held_late = -289},
                 {.fps = 29.97,
                  .ppm = -178,
                  .start_phase = 0.233,
                  .runs = {{1, 240}, {10991, 1}, {61125, 2}},
                  .stray = 242,
                  .stray_late = 191,
                  .held = -1,
                  .held_late = 185,
                  .within_ms = 3},
                 // Of two lone records 6 and 37 minutes on after a capture
                 // of 7.7 s stamped with a driver's jitter, the second 299 ms
                 // early: the jitter spreads the capture's truncated
                 // milliseconds, so they cannot hide the drift the second
                 // would give it (194 ms off with it taken as the drift).
                 {.fps = 50,
                  .ppm = 87,
                  .start_phase = 0.597,
                  .driver_jitter = 0.45,
                  .runs = {{1, 383}, {17643, 1}, {111642, 1}},
                  .stray = -1,
                  .stray_late = -299,
                  .within_ms = 5},
                 // Of two lone records 12 and 30 minutes on, the second 77
                 // ms late: it lies outside every line through the first
                 // capture's milliseconds, the first on them, and the first
                 // is followed (the second taken with it, 60 ms off).
                 {.fps = 59.94,
                  .ppm = 33,
                  .start_phase = 0.12,
                  .runs = {{1, 666}, {42468, 1}, {108915, 1}},
                  .stray = -1,
                  .stray_late = 77,
                  .within_ms = 2},
                 // Two lone records 5.7 and 29.7 minutes on after a capture
                 // of 2.3 s, one of them off: the capture's drift over its
                 // span is under the stamps' reach, yet its slope tells the
                 // two lines apart by some nine standard errors and the one
                 // on it is followed (the first 205 ms early: the grid is
                 // 788 ms off at the last; the mirror, the second 1068 ms
                 // late, 280 ms).
                 {.fps = 59.94,
                  .ppm = -442,
                  .start_phase = 0.3,
                  .driver_jitter = 0.5,
                  .runs = {{1, 136}, {20498, 1}, {106813, 1}},
                  .stray = 137,
                  .stray_late = -205,
                  .within_ms = 5},
                 {.fps = 59.94,
                  .ppm = 157,
                  .start_phase = 0.3,
                  .driver_jitter = 0.5,
                  .runs = {{1, 136}, {20498, 1}, {106813, 1}},
                  .stray = -1,
                  .stray_late = 1068,
                  .within_ms = 5},
                 // The first capture's line does not judge far records where
                 // it tells a drift the line that stands does not follow.
                 // A source timed on arrival, a capture of 31 s, two records
                 // 49 minutes on, 16 and 31 ms late, and a lone record nine
                 // minutes later: the line of the capture and the first far
                 // record rules the other two out, though that record alone
                 // tells no drift and the grid stands (590 ms off at the
                 // last).
                 {.fps = 25,
                  .ppm = 168,
                  .start_phase = 0.074,
                  .driver_jitter = 5.2,
                  .draws = 6203568880555955175u,
                  .runs = {{1, 781}, {73677, 2}, {87754, 1}},
                  .stray = 782,
                  .stray_late = 16,
                  .held = 783,
                  .held_late = 31,
                  .within_ms = 15},
                 // A camera on the computer's clock at 50 frames/s, its
                 // stamps' fraction the same at every frame, but a driver's
                 // jitter moves one in fifteen onto the millisecond below, as
                 // many in each half of a capture of 24 s: the fraction
                 // stayed put, and the two lone records 36 and 45 minutes
                 // on, 95 and 107 ms early, are held up (taken as a drift of
                 // 41 ppm, which the truncation alone could hide, the last
                 // place is 111 ms off).
                 {.fps = 50,
                  .start_phase = 0.392,
                  .driver_jitter = 0.453,
                  .draws = 272866187366089814u,
                  .runs = {{1, 1224}, {109320, 1}, {134269, 1}},
                  .stray = 1225,
                  .stray_late = -95,
                  .held = -1,
                  .held_late = -107},
                 // A lone record ten minutes on, late; twenty minutes on, a
                 // little late, further than the others can say where their
                 // line runs, and the one record that would tell a drift.
                 {.fps = 59.94, .runs = {{1, 600}, {36001, 1}}, .stray = -1, .stray_late = 50},
                 {.fps = 59.94, .runs = {{1, 600}, {72001, 1}}, .stray = -1, .stray_late = 20},
                 // A heat captured two minutes after its start, only a few records,
                 // by a camera 50 ppm fast.
                 {.fps = 50, .ppm = 50, .runs = {{6001, 3}}, .stray = 2, .stray_late = 20},
                 {.fps = 50, .ppm = 50, .runs = {{6001, 4}}, .stray = 1, .stray_late = 20},
                 {.fps = 50,
                  .ppm = 50,
                  .start_phase = 0.5,
                  .driver_jitter = 0.5,
                  .runs = {{6001, 5}},
                  .stray = 4,
                  .stray_late = -20},
                 // Timed on arrival: up to 4 ms either way of each frame.
                 {.fps = 50, .start_phase = 0.5, .driver_jitter = 4, .runs = {{1, 2300}}},
                 {.fps = 50,
                  .ppm = -300,
                  .start_phase = 30 / 64.0,
                  .driver_jitter = 4,
                  .runs = {{1, 2300}},
                  .within_ms = 3},
                 {.fps = 50,
                  .ppm = 1000,
                  .start_phase = 0.5,
                  .driver_jitter = 4,
                  .runs = {{1, 2300}},
                  .within_ms = 3}};
    auto& w = Frm_kanot_2();
    cls_VideoFile_handler& vf = Replay_Video_File();
    int32_t n = 0;
    for (const auto& c : cases) {
        const std::string name =
            "heat " + std::to_string(n + 1) + ": " + vb::CStr(c.fps) + " frames/s, " + vb::CStr(c.ppm) +
            " ppm" + (*c.earlier_rate ? ", written before" : "") +
            (c.start_phase >= 0 ? ", start " + vb::CStr(c.start_phase) + " ms past its stamp" : "") +
            (c.driver_jitter > 0 ? ", jitter " + vb::CStr(c.driver_jitter) : "") +
            (c.start_pc_mill != 0 ? ", across the sign" : "") +
            (c.start_events != 0 ? ", count across its sign" : "") +
            (c.stray_late != 0
                 ? ", record " + std::to_string(c.stray) + " " + std::to_string(c.stray_late) + " ms late"
                 : "") +
            (c.held_late != 0
                 ? ", record " + std::to_string(c.held) + " " + std::to_string(c.held_late) + " ms late"
                 : "");
        SCOPED_TRACE(name);
        make_heat::Heat_Recipe recipe =
            heat_fixture::Small_Recipe(dir + "/Heat" + std::to_string(++n) + "_drift.qf3");
        recipe.fps = c.fps;
        recipe.drift_ppm = c.ppm;
        recipe.earlier_rate = c.earlier_rate;
        recipe.start_phase = c.start_phase;
        recipe.driver_jitter = c.driver_jitter;
        if (c.start_pc_mill != 0) recipe.start_pc_mill = c.start_pc_mill;
        recipe.start_events = c.start_events;
        const Runs& first_capture = c.runs.empty() ? long_heat : c.runs;
        {
            cls_VideoFile_handler writer;
            ASSERT_TRUE(make_heat::New_Heat_File(writer, recipe));
            make_heat::Heat_Start(writer, recipe);
            for (const auto& [first, frames] : first_capture)
                make_heat::Capture_Run(writer, recipe, first, frames);
        }
        int32_t records = 0;
        for (const auto& run : first_capture)
            records += run.second;
        if (c.draws != 0) {
            ASSERT_TRUE(make_heat::Stamp_Drawn(recipe, first_capture, c.draws, false));
        }
        const int32_t stray = c.stray < 0 ? records : c.stray;
        const int32_t held = c.held < 0 ? records : c.held;
        if (c.stray_late != 0) {
            ASSERT_TRUE(make_heat::Stamp_Late(recipe, stray, c.stray_late));
        }
        if (c.held_late != 0) {
            ASSERT_TRUE(make_heat::Stamp_Late(recipe, held, c.held_late));
        }
        const auto off = [&](int32_t record) {
            return (c.stray_late != 0 && record == stray) || (c.held_late != 0 && record == held);
        };
        const double period = *c.earlier_rate ? 20 : make_heat::Camera_Period_Of(recipe);
        const bool interlaced = make_heat::Interlaced_Of(recipe);
        Runs captured;
        std::map<int32_t, int32_t> shown_then; // the first capture's fields, as shown before the second
        int16_t lane = 3;
        for (const Runs* capture : {&first_capture, &c.later}) {
            if (capture->empty()) break;
            if (capture == &c.later) {
                // A second capture of the same camera into the heat.
                w.Close_File();
                cls_VideoFile_handler writer;
                for (const auto& [first, frames] : c.later)
                    make_heat::Capture_Run(writer, recipe, first, frames);
            }
            captured.insert(captured.end(), capture->begin(), capture->end());
            Open_In_Replay_Window(recipe.path);
            if (c.ppm == 0 || *c.earlier_rate) {
                ASSERT_EQ(vf.Frame_Period(), period) << "the grid it has always had";
            } else {
                // Within half a millisecond of the camera's own grid over the
                // heat, or the few that a source timed on arrival tells.
                const int32_t last = captured.back().first + captured.back().second - 1;
                ASSERT_LE(std::abs(vf.Frame_Period() - period) * last, c.within_ms);
            }
            w.item_timing_framecount.Checked(false);
            w.item_timing_frametimestamp.Checked(true);
            int32_t record = 0, shown_before = 0;
            for (const auto& [first, frames] : captured) {
                for (int32_t frame = first; frame < first + frames; ++frame) {
                    ++record;
                    // A progressive heat's second field is its first again,
                    // stepped through in the heats across the sign.
                    for (int16_t field = 1; field <= (interlaced || c.start_pc_mill != 0 ? 2 : 1); ++field) {
                        const int32_t slider = 2 * record - 2 + field;
                        step_to(slider);
                        ASSERT_EQ(win::Count_Between(c.start_events, vf.Capture_HDMI_events()), frame);
                        if (off(record)) continue;
                        const int32_t own = win::Mill_Between(recipe.start_pc_mill, vf.QF3_Capture_mill());
                        if (*c.earlier_rate) {
                            // The stamp to the nearest 20 ms, as it was always shown.
                            ASSERT_EQ(w.Frame_Mill, static_cast<int32_t>(std::nearbyint(own / 20.0)) * 20);
                            continue;
                        }
                        const int64_t halves = 2 * int64_t{frame} + (interlaced && field == 2 ? 1 : 0);
                        if (c.ppm == 0) {
                            ASSERT_EQ(w.Frame_Mill, Nearest_Hundredth(c.fps, halves))
                                << "record " << record << " field " << field << " stamped " << own;
                        } else {
                            // Its own time to the hundredth, on a grid as near the
                            // camera's as the records tell.
                            ASSERT_LE(std::abs(w.Frame_Mill - halves * period / 2), 5 + c.within_ms)
                                << "record " << record << " field " << field << " stamped " << own;
                        }
                        if (field == 1 && frame > first && !off(record - 1)) {
                            ASSERT_LE(std::abs(w.Frame_Mill - shown_before - period), 10)
                                << "record " << record << " after one shown at " << shown_before;
                        }
                        ASSERT_LE(std::abs(w.Get_Elapsed_HDMI_events_mill() - w.Get_Elapsed_Rounded_mill()),
                                  1)
                            << "record " << record;
                        if (field == 1) shown_before = w.Frame_Mill;
                        if (capture == &first_capture) {
                            shown_then[slider] = w.Frame_Mill;
                        } else if (shown_then.count(slider) != 0) {
                            ASSERT_EQ(w.Frame_Mill, shown_then[slider])
                                << "record " << record << " field " << field
                                << ", as before the second capture";
                        }
                    }
                }
            }
            if (*c.earlier_rate) break;
            // The frame count shows the same time; a stray last record its
            // frame's own, which its stamp does not.
            w.item_timing_framecount.Checked(true);
            w.item_timing_frametimestamp.Checked(false);
            step_to(2 * record - 1);
            const int64_t last_frame = captured.back().first + captured.back().second - 1;
            if (!off(record))
                EXPECT_EQ(w.Frame_Mill, shown_before);
            else if (c.ppm == 0)
                EXPECT_EQ(w.Frame_Mill, Nearest_Hundredth(c.fps, 2 * last_frame));
            else
                EXPECT_LE(std::abs(w.Frame_Mill - static_cast<double>(last_frame) * period), 5 + c.within_ms);
            w.item_timing_framecount.Checked(false);
            w.item_timing_frametimestamp.Checked(true);
            // A source timed on arrival has had both clocks checked place by
            // place above; the window's own checks would step its thousands of
            // fields again.
            if (c.ppm != 0 && c.driver_jitter <= 1) {
                // The window's own checks: both clocks name the same frame
                // but at a record stamped more than half a frame from its
                // own, and, in a heat of one run (between runs frames are
                // missing, which the check names), each field comes a step
                // of the heat's own after the one before.
                test_env::dialogs().clear();
                if (captured.size() == 1 && c.stray_late == 0) {
                    step_to(1);
                    w.Timing_Increment_analyze();
                }
                step_to(1);
                w.Timing_Method_Analyze();
                if (2 * std::abs(c.stray_late) < period) {
                    EXPECT_TRUE(test_env::dialogs().prompts().empty())
                        << test_env::dialogs().prompts().front();
                } else {
                    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Timing mis-match!"});
                    EXPECT_EQ(w.Slider_play.Value(), 2 * stray - 1);
                }
            }
            if (!c.later.empty()) {
                if (capture == &first_capture) {
                    // Near the end of the first capture, where a fit's tilt tells most.
                    step_to(2 * 321 - 1);
                    int32_t code = 0;
                    bool plus = false;
                    w.Attach_Time(lane, code, plus);
                    ASSERT_EQ(Lane_Result_Array[lane].result, w.Frame_Mill);
                } else {
                    ASSERT_EQ(Lane_Result_Array[lane].goal_field, 2 * 321 - 1);
                    step_to(Lane_Result_Array[lane].goal_field);
                    EXPECT_EQ(w.Frame_Mill, Lane_Result_Array[lane].result) << "the time attached before";
                }
            }
        }
        EXPECT_TRUE(reports.empty()) << reports.front();
    }

    // A record whose time says it came a frame after its frame count: the
    // records disagree, and the method check says so.
    make_heat::Heat_Recipe recipe = heat_fixture::Small_Recipe(dir + "/Heat4_drift.qf3");
    ASSERT_TRUE(make_heat::Stamp_Late(recipe, 40 + 200 + 50, 20));
    Open_In_Replay_Window(recipe.path);
    test_env::dialogs().clear();
    w.Timing_Method_Analyze();
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Timing mis-match!"});
    EXPECT_EQ(w.Slider_play.Value(), 2 * (40 + 200 + 50) - 1);
}

// Heats as the station wrote them before it kept its cameras' rates: records
// up to 2 ms off their frames, the rate stored as measured ("25", "50"), as
// the writer's default, or not at all when the camera was never measured.
// Each shows the times it showed then: a progressive heat on 20 ms, an
// interlaced one on 40 ms frames whose second field comes 20 ms later, by
// either method.
TEST_F(ReplayRoad, HeatsWrittenBeforeShowTheTimesTheyShowedThen) {
    const struct {
        bool progressive;
        const char* rate;
    } cases[] = {{false, "25"}, {false, "000"}, {false, "0"}, {true, "50"}, {true, "0"}, {true, "000"}};
    auto& w = Frm_kanot_2();
    int32_t n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + (c.progressive ? " progressive" : " interlaced"));
        make_heat::Heat_Recipe recipe =
            heat_fixture::Small_Recipe(dir + "/Heat" + std::to_string(++n) + "_old.qf3");
        recipe.progressive = c.progressive;
        recipe.jitter = 2;
        recipe.earlier_rate = c.rate;
        const std::string path = heat_fixture::Make_Small_Heat(recipe, 12);
        Open_In_Replay_Window(path);
        const int32_t period = c.progressive ? 20 : 40;
        for (const bool by_count : {false, true}) {
            w.item_timing_framecount.Checked(by_count);
            w.item_timing_frametimestamp.Checked(!by_count);
            for (int32_t field = 1; field <= 24; ++field) {
                step_to(field);
                const int32_t record = (field + 1) / 2;
                const int32_t elapsed = make_heat::Capture_Mill_Of(recipe, record) - recipe.start_pc_mill;
                ASSERT_EQ(Replay_Video_File().QF3_Capture_mill() - recipe.start_pc_mill, elapsed);
                // Then: the stamp to the nearest multiple of the period,
                // halves to even, or the events counted, times the period.
                const int32_t then =
                    (by_count ? record : static_cast<int32_t>(std::nearbyint(elapsed / double(period)))) *
                        period +
                    (!c.progressive && field % 2 == 0 ? 20 : 0);
                ASSERT_EQ(w.Frame_Mill, then) << "field " << field << (by_count ? " by count" : " by stamp");
            }
        }
    }
    w.item_timing_framecount.Checked(false);
    w.item_timing_frametimestamp.Checked(true);
}

TEST_F(ReplayRoad, StepsDroppedWhileCapturingOrWhileAStepIsDrawn) {
    Open_In_Replay_Window(make("Heat1_a.qf3", 3));
    auto& w = Frm_kanot_2();
    for (bool capturing : {true, false}) {
        g_Capture_Running = capturing;
        w.Scroll_Busy = !capturing;
        step_to(5);
        EXPECT_EQ(w.Lbl_frameno.Caption(), "0001");
        EXPECT_EQ(w.Frame_Mill, 40);
    }
    g_Capture_Running = false;
    w.Scroll_Busy = false;
    step_to(5);
    EXPECT_EQ(w.Lbl_frameno.Caption(), "0005");
}

TEST_F(ReplayRoad, SampleDataIsDrawnOverTheFieldAndLowQualityBeeps) {
    auto& w = Frm_kanot_2();
    w.item_display_sample_data.Checked(true);
    for (int16_t quality : {79, 80}) {
        SCOPED_TRACE(quality);
        make_heat::Heat_Recipe recipe =
            heat_fixture::Small_Recipe(dir + "/Heat1_q" + std::to_string(quality) + ".qf3");
        recipe.width = 320;
        recipe.height = 240;
        recipe.slot_size = 60000;
        recipe.quality = quality;
        std::string error;
        ASSERT_TRUE(make_heat::Make_Heat(recipe, 2, &error)) << error;
        Open_In_Replay_Window(recipe.path);
        const int32_t before = forms::Beeps_Sounded();
        step_to(3);
        EXPECT_EQ(forms::Beeps_Sounded() - before, quality < 80 ? 1 : 0);
        // The blue box behind the yellow text, from the top-left corner.
        const QImage img = w.Picture_large.Image().image();
        int blue = 0, yellow = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                blue += c.blue() > 240 && c.red() < 20 && c.green() < 20;
                yellow += c.red() > 240 && c.green() > 240 && c.blue() < 20;
            }
        EXPECT_GT(blue, 1000);
        EXPECT_GT(yellow, 100);
    }
    ASSERT_TRUE(w.Grab().SavePng(test_env::output_dir() + "/replay_window_sample_data.png"));
    w.item_display_sample_data.Checked(false);
}

// A record whose frame count and time lie as far from the heat start's as 32
// bits reach (a damaged or hand-edited heat; the count, as the timer, wraps):
// stepped to by its frame count, with the sample data drawn and the delta
// from a field before the start shown, it reports nothing and its times are
// held within 32 bits.
TEST_F(ReplayRoad, ARecordFarFromTheHeatStartStepsWithoutAReport) {
    const std::string path = stamped_heat(dir + "/Heat6_a.qf3", {{40, -101}, {-30, 2147483547}});
    {
        cls_VideoFile_handler vf;
        ASSERT_TRUE(vf.Open_File(path));
        vf.Start_HDMI_events(1, -100);
        vf.Write_QF3_header();
    }
    auto& w = Frm_kanot_2();
    w.item_display_sample_data.Checked(true);
    w.item_timing_framecount.Checked(true);
    w.item_timing_frametimestamp.Checked(false);
    Open_In_Replay_Window(path);
    step_to(1);
    w.Lbl_delta_time_Click();
    EXPECT_EQ(w.Frame_Mill, -40) << "a frame before the start";
    step_to(3);
    EXPECT_EQ(w.Elapsed_Events, INT32_MAX);
    EXPECT_EQ(w.Frame_Mill, INT32_MAX);
    EXPECT_EQ(w.Lbl_delta_time.Caption(), Display_Mill_Time(INT32_MAX, false));
    EXPECT_TRUE(reports.empty()) << reports.front();
    w.item_display_sample_data.Checked(false);
}

TEST_F(ReplayRoad, AHeatLongerThan16383FramesStepsToItsEnd) {
    const int32_t frames = 16400;
    const std::string path = make("Heat9_long.qf3", frames, 8, 8);
    Open_In_Replay_Window(path);
    auto& w = Frm_kanot_2();
    ASSERT_EQ(w.Slider_play.Max(), 2 * frames);
    w.Slider_play.SetFocus();
    QTest::keyClick(slider(), Qt::Key_End);
    EXPECT_EQ(w.Slider_play.Value(), 2 * frames);
    EXPECT_EQ(w.Lbl_frameno.Caption(), "32800");
    EXPECT_EQ(w.Frame_Mill, 40 * frames + 20);
    QTest::keyClick(slider(), Qt::Key_4);
    EXPECT_NE(stored_lanes(path).find("\n4 656020 5000 32800\n"), std::string::npos) << stored_lanes(path);
}

// ---- Results ----

TEST_F(ReplayRoad, DigitKeysAttachTheTimeAndModifiedDigitsDoNot) {
    const std::string path = make("Heat3_a.qf3", 5);
    Open_In_Replay_Window(path);
    auto& w = Frm_kanot_2();
    w.Slider_play.SetFocus();
    QTest::keyClick(slider(), Qt::Key_Right); // field 2: 60 ms
    QTest::keyClick(slider(), Qt::Key_3);
    EXPECT_EQ(Lane_Result_Array[3].result, 60);
    EXPECT_EQ(Lane_Result_Array[3].goal_field, 2);
    EXPECT_EQ(Lane_Result_Array[3].click_time, 5000);
    clock.advance(100);
    QTest::keyClick(slider(), Qt::Key_Right);
    test_env::dialogs().answer_msg(forms::vbOK);
    QTest::keyClick(slider(), Qt::Key_3, Qt::KeypadModifier); // the keypad's 3, the same lane
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Override existing result?"});
    EXPECT_EQ(Lane_Result_Array[3].result, 80);
    EXPECT_EQ(Lane_Result_Array[3].click_time, 5100);
    for (auto modifier : {Qt::ControlModifier, Qt::AltModifier}) {
        QTest::keyClick(slider(), Qt::Key_5, modifier);
        EXPECT_EQ(Lane_Result_Array[5].result, Result_None);
    }
    QTest::keyClick(slider(), Qt::Key_0); // not a lane key
    EXPECT_EQ(Lane_Result_Array[0].result, Result_None);

    // Ctrl+d goes to the goal field of place d, Alt+d to lane d's own; a place
    // or lane without a time has goal field 0 and shows field 1.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifier modifier;
        int32_t field;
    } jumps[] = {{Qt::Key_1, Qt::ControlModifier, 3},
                 {Qt::Key_2, Qt::ControlModifier, 1},
                 {Qt::Key_3, Qt::AltModifier, 3},
                 {Qt::Key_5, Qt::AltModifier, 1}};
    for (const auto& j : jumps) {
        w.Slider_play.Value(4);
        QTest::keyClick(slider(), j.key, j.modifier);
        EXPECT_EQ(w.Slider_play.Value(), j.field) << j.key << " " << j.modifier;
    }
    EXPECT_EQ(stored_lanes(path).substr(0, 16), "0 999999999 0 0\n");
    EXPECT_NE(stored_lanes(path).find("\n3 80 5100 3\n"), std::string::npos) << stored_lanes(path);
}

// The arrow's step is the one of its own press: Ctrl+arrow four fields, a
// plain arrow after it one field.
TEST_F(ReplayRoad, ArrowStepsFollowTheCtrlKeyOfTheirOwnPress) {
    Open_In_Replay_Window(make("Heat3_b.qf3", 10));
    auto& w = Frm_kanot_2();
    w.Slider_play.SetFocus();
    w.Slider_play.Value(1);
    const struct {
        bool ctrl;
        int32_t field;
    } steps[] = {{true, 5}, {false, 6}, {false, 7}, {true, 11}, {false, 12}};
    for (const auto& s : steps) {
        if (s.ctrl) QTest::keyPress(slider(), Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(slider(), Qt::Key_Right, s.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        if (s.ctrl) QTest::keyRelease(slider(), Qt::Key_Control);
        EXPECT_EQ(w.Slider_play.Value(), s.field) << (s.ctrl ? "Ctrl+Right" : "Right");
    }
}

// A key handled late does what came with it: a Ctrl+3 still queued when Ctrl
// is let go jumps to place 3's goal field and writes nothing; an arrow steps
// by its own Ctrl whatever the keyboard holds when it is handled.
TEST_F(ReplayRoad, AKeyHandledLateKeepsTheModifiersThatCameWithIt) {
    const std::string path = make("Heat3_c.qf3", 10);
    Open_In_Replay_Window(path);
    auto& w = Frm_kanot_2();
    w.Slider_play.SetFocus();
    for (const auto& [lane, field] : {std::pair{2, 4}, {5, 6}, {7, 8}}) {
        step_to(field);
        int16_t timed = static_cast<int16_t>(lane);
        int32_t code = 0;
        bool plus = false;
        w.Attach_Time(timed, code, plus);
    }
    const std::string stored = stored_lanes(path);
    const int32_t lane3 = Lane_Result_Array[3].result;

    step_to(1);
    win::set_key_down(17, true);
    QCoreApplication::postEvent(slider(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier, "3"));
    win::set_key_down(17, false); // let go before the window takes the key
    process_events();
    EXPECT_EQ(w.Slider_play.Value(), 8) << "place 3's goal field";
    EXPECT_EQ(Lane_Result_Array[3].result, lane3) << "no time attached";
    EXPECT_EQ(stored_lanes(path), stored) << "nothing written";

    const struct {
        bool event_ctrl, held_ctrl;
        int32_t field;
    } steps[] = {{true, false, 5}, {false, true, 6}, {true, true, 10}, {false, false, 11}};
    step_to(1);
    for (const auto& s : steps) {
        win::set_key_down(17, s.held_ctrl);
        QTest::keyClick(slider(), Qt::Key_Right, s.event_ctrl ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(w.Slider_play.Value(), s.field) << s.event_ctrl << s.held_ctrl;
    }
    win::set_key_down(17, false);
}

TEST_F(ReplayRoad, RankingWithTiesCodesAndSixteenLanes) {
    Open_In_Replay_Window(make("Heat6_a.qf3", 5));
    auto& w = Frm_kanot_2();
    auto attach = [&](int16_t lane, int32_t field, int32_t code, bool plus = false) {
        step_to(field);
        w.Attach_Time(lane, code, plus);
        clock.advance(10);
    };
    attach(1, 4, Result_Disqualified);
    attach(5, 4, 0); // 100 ms
    attach(2, 4, 0); // the same time, attached later: next place
    attach(7, 2, Result_Did_Not_Finish);
    attach(3, 2, Result_Did_Not_Start);
    attach(9, 2, 0, true); // 60 + 10
    EXPECT_EQ(rows(w.Results_Shown.rank), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "", "", "",
                                                                    "", "", "", "", "", "", ""}));
    EXPECT_EQ(rows(w.Results_Shown.lane), (std::vector<std::string>{"9", "5", "2", "1", "3", "7", "", "", "",
                                                                    "", "", "", "", "", "", ""}));
    const std::string t70 = Display_Mill_Time(70, false), t100 = Display_Mill_Time(100, false);
    EXPECT_EQ(rows(w.Results_Shown.time), (std::vector<std::string>{t70, t100, t100, "DSQ", "DNS", "DNF", "",
                                                                    "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(w.Results_Shown.delta[0], "+" + Display_Mill_Time(0, true));
    EXPECT_EQ(w.Results_Shown.delta[1], "+" + Display_Mill_Time(30, true));
    EXPECT_EQ(w.Results_Shown.delta[3], "");
    EXPECT_EQ(w.Results_Shown.heat, "Heat 1");
    EXPECT_EQ(w.Timed_Count, 3);
    EXPECT_EQ(Lane_To_Place(5), 2);
    EXPECT_EQ(Lane_To_Place(3), 0);

    // "Clear this lane" ranks it last and shows nothing of it.
    test_env::dialogs().answer_msg(forms::vbOK);
    g_Selected_Lane = 9;
    w.item_clear_lane_Click();
    EXPECT_EQ(w.Results_Shown.lane[0], "5");
    EXPECT_EQ(w.Results_Shown.rank[5], "");

    // Every lane timed: sixteen rows.
    for (int16_t lane = 0; lane < 16; ++lane) {
        test_env::dialogs().answer_msg(forms::vbOK);
        attach(lane, 10 - lane % 8, 0);
    }
    EXPECT_EQ(w.Results_Shown.rank[15], "16");
    EXPECT_EQ(w.Timed_Count, 16);
}

TEST_F(ReplayRoad, AttachRefusalsChangeNothing) {
    const std::string path = make("Heat8_a.qf3", 3);
    auto& w = Frm_kanot_2();
    int16_t lane = 2;
    int32_t code = 0;
    bool plus = false;
    w.Attach_Time(lane, code, plus); // no file open
    EXPECT_TRUE(test_env::dialogs().prompts().empty());

    Open_In_Replay_Window(path);
    step_to(3);
    w.Attach_Time(lane, code, plus);
    const std::string before = stored_lanes(path);
    const struct {
        int16_t lane;
        bool read_only;
        std::string prompt;
    } cases[] = {
        {2, false, "Override existing result?"}, // answered Cancel
        {2, true, "File is read-only!"},
        {-1, false, ""}, // no lane selected: reported, nothing written
        {16, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lane);
        test_env::dialogs().clear();
        test_env::dialogs().answer_msg(forms::vbCancel);
        Replay_Video_File().Read_only(c.read_only);
        step_to(5);
        lane = c.lane;
        w.Attach_Time(lane, code, plus);
        Replay_Video_File().Read_only(false);
        if (!c.prompt.empty()) {
            ASSERT_FALSE(test_env::dialogs().prompts().empty());
            EXPECT_EQ(test_env::dialogs().prompts().front(), c.prompt);
        }
        EXPECT_EQ(Lane_Result_Array[2].result, 80);
        EXPECT_EQ(stored_lanes(path), before);
    }
    EXPECT_EQ(reports,
              (std::vector<std::string>{"Attach_Time of Form frm_kanot_2 | p_Active_Result = 0 Lane = -1",
                                        "Attach_Time of Form frm_kanot_2 | p_Active_Result = 0 Lane = 16"}));
}

TEST_F(ReplayRoad, AttachedTimeIsInTheFileAfterCloseAndReopen) {
    const std::string path = make("Heat2_b.qf3", 5);
    Open_In_Replay_Window(path);
    auto& w = Frm_kanot_2();
    w.Slider_play.SetFocus();
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(slider(), Qt::Key_Right);
    QTest::keyClick(slider(), Qt::Key_6);
    EXPECT_EQ(w.Results_Shown.lane[0], "6");
    w.Close_File();
    EXPECT_EQ(w.Results_Shown.lane[0], "") << "closing empties the panel";
    EXPECT_NE(stored_lanes(path).find("\n6 160 5000 7\n"), std::string::npos) << stored_lanes(path);
    Open_In_Replay_Window(path);
    EXPECT_EQ(w.Results_Shown.lane[0], "6");
    EXPECT_EQ(w.Results_Shown.time[0], Display_Mill_Time(160, false));
    EXPECT_EQ(Lane_Result_Array[6].goal_field, 7);
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(ReplayRoad, SpecialsEditTheHeatDataAndRefuseBadLaneCounts) {
    const std::string path = make("Heat7_a.qf3", 3);
    Open_In_Replay_Window(path);
    auto& w = Frm_kanot_2();
    auto reopened = [&] {
        cls_VideoFile_handler vf;
        EXPECT_TRUE(vf.Open_File(path));
        return std::make_pair(vf.Heat_ID(1), vf.Lane_count());
    };
    test_env::dialogs().answer_input(std::nullopt);
    w.item_set_heat_id_Click();
    EXPECT_EQ(reopened().first, "Heat 1") << "Cancel changes nothing";
    test_env::dialogs().answer_input("A final");
    w.item_set_heat_id_Click();
    EXPECT_EQ(reopened().first, "A final");
    for (const char* bad : {"16", "-1", "abc", "2.5", ""}) {
        SCOPED_TRACE(bad);
        test_env::dialogs().clear();
        test_env::dialogs().answer_input(std::string(bad));
        w.item_set_lanenums_Click();
        EXPECT_EQ(reopened().second, 9);
        ASSERT_EQ(test_env::dialogs().shown.size(), 2u);
        EXPECT_EQ(test_env::dialogs().shown[1].prompt, "Lane numbers: a whole number from 0 to 15, please.");
    }
    test_env::dialogs().answer_input(std::string("4"));
    w.item_set_lanenums_Click();
    EXPECT_EQ(reopened().second, 4);
}

} // namespace
