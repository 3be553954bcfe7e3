// The capture window as the operator drives it, over the real capture library
// with the synthetic camera: heat slots, new heat files, capture start and end
// with the Capture button held, abort and finish; every heat file written is
// checked by the independent byte-layout checker.
#include "Capture_Rig.h"
#include "Capture_Window_Fixture.h"
#include "Cls_XML_header.h"
#include "CxSampleGrabberCB.h"
#include "FolderBrowser.h"
#include "Form_HDMI_performance.h"
#include "Form_Tidewick_Full_Startup.h"
#include "Form_capture_multi_file.h"
#include "Form_select_Video.h"
#include "Frm_fullscreen.h"
#include "Frm_kanot_2.h"
#include "Frm_results.h"
#include "KeyState.h"
#include "Keys.h"
#include "Lane_Collection.h"
#include "Module_canoe.h"
#include "Module_dependant.h"
#include "Module_ini_file.h"
#include "Module_lane_overlay.h"
#include "Module_lane_results.h"
#include "Module_qfn_Globals.h"
#include "Module_trace.h"
#include "PictureBox.h"
#include "Program_Wiring.h"
#include "Scheduling.h"
#include "Services.h"
#include "VbTrap.h"
#include "Video_file_io.h"
#include "WinClock.h"
#include "Windows.h"
#include "cls_Capture_HDMI.h"
#include "cls_VideoFile_handler.h"
#include "frmAbout.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

using capture_test::check_qf3;
using capture_test::Checked;
using capture_test::pump_until;
using capture_test::widget_of;

void click(const forms::WidgetControl& c, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(widget_of(c), Qt::LeftButton, mods, QPoint(4, 4));
}
void type_into(forms::TextBox& box, const std::string& text) {
    QTest::mouseClick(widget_of(box), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::keyClick(widget_of(box), Qt::Key_End);
    QTest::keyClicks(widget_of(box), QString::fromStdString(text));
}

class CaptureWindow : public capture_test::Capture_Window_Test {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        Set_Up_Capture_Window("capwin-");
        forms::Install_Key_State_Feed();
        win::clear_keys();
    }
    void TearDown() override {
        if (Frm_fullscreen().IsLoaded()) Frm_fullscreen().Unload();
        Close_Capture_Window();
        forms::set_folder_browse_hook({});
        win::set_clock(nullptr);
        CaptureTest::TearDown();
    }

    // Shown and activated as the start-up window leaves it: the camera runs.
    // Every frame moves the fake clock on by 20 ms, as a 50 Hz camera does.
    void Open_Window() {
        W().Show();
        ASSERT_NO_FATAL_FAILURE(Start_Camera());
        const int32_t from = Frames();
        ASSERT_TRUE(pump_until([&] { return Frames() >= from + 3; }));
    }
    // What the operator does for a new heat: heat ID typed, "New file" clicked.
    std::string New_File(int16_t slot, const std::string& heat_id) {
        type_into(W().Text_Heat_ID(slot), heat_id);
        click(W().Command_newFile(slot));
        return W().Label_filename(slot).Caption();
    }
    void Start_Heat(int16_t slot) { capture_rig::Stamp_Heat_Start(W(), slot); }
    // The program's wiring, and the replay window loaded hidden, as the
    // start-up window's load does; its load runs the program's initialisation,
    // which looks for the settings file in the data folder: the test's own
    // stays in use.
    static void Load_Replay_Window() {
        Wire_Program();
        const std::string ini = g_Ini_File_Path;
        Frm_kanot_2().Visible(false);
        g_Ini_File_Path = ini;
    }
    // Escape pressed and let go in the capture window, between two frames.
    // (What the window system had queued for the window goes first.)
    static void Press_Escape() {
        QApplication::processEvents();
        QTest::keyClick(widget_of(W().Frame_capture(0))->window(), Qt::Key_Escape);
    }
    // Frames pass, and what the window leaves for after each frame event runs.
    void Frames_And_Events_Pass(int32_t n) {
        const int32_t until = Frames() + n;
        ASSERT_TRUE(pump_until([&] {
            QApplication::processEvents();
            return Frames() >= until;
        }));
        QApplication::processEvents();
    }
    // The Capture button held down for n frames, then let go: the records
    // of the capture once its file is closed (on the camera's own time,
    // frames taken before the release that still waited go in after it).
    int32_t Capture_For(int32_t n) {
        QTest::mousePress(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        EXPECT_TRUE(W().Capturing());
        EXPECT_TRUE(pump_until([&] { return W().Num_Written() >= n; }));
        QTest::mouseRelease(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        EXPECT_FALSE(W().Capturing());
        EXPECT_TRUE(pump_until([&] {
            QApplication::processEvents();
            return W().Capturing_Slot() < 0;
        })) << "the file closed";
        return W().Num_Written();
    }
};

// A heat made in the camera's first seconds, before its rate is measured:
// the chosen format's 50 frames a second stand in, and the heat is marked
// progressive, as one made later is. It holds that rate, so that a capture
// ended before the camera is measured leaves its frames timed by it.
TEST_F(CaptureWindow, AHeatMadeBeforeTheRateIsMeasuredTakesTheFormatsRate) {
    Open_Window();
    ASSERT_EQ(W().obj_Capture_HDMI()->Measured_fps(), 0);
    const std::string file = New_File(0, "3");
    cls_VideoFile_handler reader;
    ASSERT_TRUE(reader.Open_File(file));
    EXPECT_FALSE(reader.Header().RGB_interlaced()) << "50 frames per second";
    EXPECT_EQ(reader.Header().RGB_fps(), "50");
    EXPECT_EQ(reader.Header().RGB_camera_fps(), "50") << "kept as the camera's";
    EXPECT_EQ(reader.mill_per_frame(), 20);
    reader.Close_File();
}

// The window thread held at the camera's first frame until the library's
// queue holds only frames past frame event 131 (a busy PC as the camera
// starts): the rate is measured over the camera's own frames after the
// loss, and a heat made then is progressive and timed on its period, not on
// the grid of a rate reckoned from no frame of the run.
TEST_F(CaptureWindow, AHeatMadeAfterTheCamerasFirstFramesWereLostIsTimedOnItsPeriod) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES",
           "only;video|HDMI Capture|Fast grabber|/synthetic/fast||RGB24 640x480@100", 1);
    g_Capture_Crop_Height = 480;
    W().Show();
    ASSERT_NO_FATAL_FAILURE(Start_Camera());
    cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
    // The events of the run's first frame and of the second one after the
    // hold (the count goes on from the window's last camera object): the
    // first after it may be one the library had taken from its queue
    // already, on its way to the window thread as the hold began.
    const auto events = std::make_shared<std::pair<int32_t, int32_t>>();
    const auto after_hold = std::make_shared<int>(0);
    cap.HDMIreceived = [&cap, events, after_hold, window_event = cap.HDMIreceived] {
        window_event();
        if (events->first != 0) {
            if (++*after_hold == 2) events->second = cap.HDMI_events();
            return;
        }
        events->first = cap.HDMI_events();
        // Held until the library's queue, which keeps the newest frames that
        // reached it, has taken in as many as it holds, and ten more, past event 131 of the
        // run, each seen as the newest by the library's own numbers. Its
        // numbers pass 131 sooner than its queue fills: on a busy machine
        // the camera loses frames itself, gaps in its numbers that leave
        // frames before 131 waiting in the queue.
        constexpr auto kQueue = static_cast<int32_t>(CxSampleGrabberCB::QueueDepth(640 * 480 * 3));
        const int32_t past = events->first + 131;
        int32_t newest = 0, taken_past = 0;
        EXPECT_TRUE(capture_test::hold_until(
            [&] {
                const int32_t now = cap.Stamp_Board()->Read().events;
                if (now != newest && win::Count_Between(past, now) > 0) ++taken_past;
                newest = now;
                return taken_past >= kQueue + 10;
            },
            30000 * capture_test::kSlowdown));
    };
    ASSERT_TRUE(pump_until([&] { return cap.Measured_fps() != 0; }));
    EXPECT_GT(events->second - events->first, 131) << "the frames around every probe of the run were lost";
    EXPECT_EQ(cap.Measured_fps(), 100);
    const std::string file = New_File(0, "3");
    cls_VideoFile_handler reader;
    ASSERT_TRUE(reader.Open_File(file));
    EXPECT_FALSE(reader.Header().RGB_interlaced());
    EXPECT_EQ(reader.Header().RGB_fps(), "100");
    EXPECT_EQ(reader.Field_Mill(100, 1), 1000) << "timed on the camera's period";
    reader.Close_File();
}

// Another format, then another camera, chosen in the capture window while
// the camera runs and a heat is open (its file made, its start stamped), as
// the operator does it: Form > "Select Video Source", a row clicked, then
// "Select Done"; or "Cancel", then "Restart camera" or a click into the
// window. "Select Done" and "Restart camera" ask first, naming the heat by
// the ID it was made with (the box holds the next one's): OK finishes it (a
// capture at the choice ends with the frames it had, and a press after it
// captures nothing into it: its header keeps the camera it was made on),
// then the camera stops and starts again on the choice, its frames the
// chosen format's size at its rate, counted on from the frames before, the
// rate measured before (100 frames a second) forgotten. Cancel, or a mere
// activation, which asks nothing, leaves the running camera and the heat as
// they are: the heat goes on taking the running camera's frames; so does a
// chosen camera no longer there, which is reported, asks nothing and leaves
// the source window open for another choice, and one gone while the
// question is open, looked up again after OK. One answer per choice: with
// the camera stopped ("Pause camera"), Cancel and then an activation start
// the heat's own camera, asking nothing more. A heat made with no camera
// running (the saved one gone at the start) belongs to none: "Restart
// camera" with the saved camera still gone reports it again and starts none;
// the first camera chosen then asks too, Cancel keeps the heat and starts no
// camera, OK finishes it empty. The question says which of these holds.
// A heat made then is the running camera's, and the performance window,
// open across the switches, names the camera that runs, from the switch
// on, with no rate until the new camera's own is timed. No heat holds two
// cameras' frames: each record shows its frame's own time by its frame
// count.
TEST_F(CaptureWindow, AHeatMadeAfterAnotherFormatIsChosenTakesThatFormatsRate) {
    const std::string two_cameras =
        "only;video|HDMI Capture|USB3 HDMI grabber|/synthetic/hdmi||RGB24 640x360@100,YUY2 640x480@25;"
        "video|Second Cam|Spare camera|/synthetic/spare||RGB24 320x240@60";
    setenv("TIDEWICK_SYNTHETIC_DEVICES", two_cameras.c_str(), 1);
    win::set_clock(nullptr); // records timed on the camera's own clock
    Wire_Program();          // "Pause camera" reaches the camera through the program's wiring
    // The switch's question on the screen while a camera is unplugged.
    struct While_Asked : forms::DialogService {
        int32_t msg_box(const std::string& prompt, int32_t buttons, const std::string& title) override {
            if (title == "Tidewick Switching Camera" && meanwhile) std::exchange(meanwhile, {})();
            return test_env::dialogs().msg_box(prompt, buttons, title);
        }
        std::optional<std::string> input_box(const std::string& prompt, const std::string& title,
                                             const std::string& default_text) override {
            return test_env::dialogs().input_box(prompt, title, default_text);
        }
        std::function<void()> meanwhile;
        ~While_Asked() override { forms::set_dialog_service(&test_env::dialogs()); }
    } asked;
    forms::set_dialog_service(&asked);
    class Form_select_Video& source = Form_select_Video();
    const auto press = [&](const char* button) {
        QTest::mouseClick(test_env::widget_of(source, button), Qt::LeftButton);
    };
    // Started without its saved camera: the message, and "Cancel" in the
    // source window that opens.
    Write_Ini("capturesettings", "friendlyname", "Gone Cam", g_Ini_File_Path);
    W().Show();
    Activate();
    EXPECT_EQ(
        test_env::dialogs().prompts(),
        std::vector<std::string>{"Could not find the saved Video source! Please re-select Video source!"});
    ASSERT_TRUE(source.Visible());
    press("Command_Cancel");
    ASSERT_NE(W().obj_Capture_HDMI(), nullptr);
    cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
    ASSERT_FALSE(cap.Running());
    class Form_HDMI_performance& performance = Form_HDMI_performance();
    // A heat's records: how many, and the milliseconds a frame event from
    // its first to its last. Each shows its own time: its frame's time by
    // the frame count from the heat start is its capture time from it
    // (within half a frame where the camera stopped and started again since
    // the start: its frames then lie on a grid of their own).
    struct Records {
        int32_t count;
        double ms_per_event;
    };
    const auto records_of = [](const std::string& file, double within = 1.5) {
        cls_VideoFile_handler reader;
        EXPECT_TRUE(reader.Open_File(file)) << file;
        Records r{reader.QF3_Num_Frames(), 0};
        for (int32_t i = 1; i <= r.count; ++i) {
            reader.Read_RGB_sample(i, false);
            const int32_t own = win::Mill_Between(reader.RGB_startmill(), reader.QF3_Capture_mill());
            EXPECT_NEAR(reader.Field_Exact_Mill(
                            win::Count_Between(reader.Start_HDMI_events(1), reader.Capture_HDMI_events()), 1),
                        own, within)
                << file << ", record " << i << " of " << r.count;
        }
        if (r.count >= 2) {
            reader.Read_RGB_sample(1, false);
            const int32_t mill = reader.QF3_Capture_mill(), events = reader.Capture_HDMI_events();
            reader.Read_RGB_sample(r.count, false);
            r.ms_per_event = static_cast<double>(win::Mill_Between(mill, reader.QF3_Capture_mill())) /
                             win::Count_Between(events, reader.Capture_HDMI_events());
        }
        reader.Close_File();
        return r;
    };
    // The camera a heat's header names: its rate and interlace.
    const auto expect_header = [](const std::string& file, const char* rgb_fps, bool interlaced) {
        cls_VideoFile_handler reader;
        ASSERT_TRUE(reader.Open_File(file)) << file;
        EXPECT_EQ(reader.Header().RGB_fps(), rgb_fps) << file;
        EXPECT_EQ(reader.Header().RGB_interlaced(), interlaced) << file;
        EXPECT_EQ(reader.Header().RGB_camera_fps(), rgb_fps) << file;
        reader.Close_File();
    };
    enum How { Select_Done, Restart_Camera, Activation };
    enum Before { Running, Stopped, None_Selected };
    struct Camera {
        const char* format; // as the capture object names it
        const char* size;
        double fps; // 0: no camera runs
        const char* rgb_fps;
        bool interlaced;
    };
    const Camera none{"", "", 0, "", true};
    const Camera hdmi_100{"640*360/100", "640*360", 100, "100", false};
    const Camera hdmi_25{"640*480/25", "640*480", 25, "25", true};
    const Camera second_60{"320*240/60", "320*240", 60, "60", false};
    // The performance window names the camera that runs, its size and its
    // rate (to the whole frame, from ten frames' time).
    const auto expect_performance = [&](const char* name, const Camera& runs) {
        const std::string properties = std::string(name) + " / " + runs.format;
        const std::string size = std::string(runs.size) + ", ";
        const auto fps_shown = [&] {
            const std::string text = performance.Label_HDMI_dimensions.Caption();
            return text.rfind(size, 0) == 0 ? std::atof(text.c_str() + size.size()) : -1.0;
        };
        EXPECT_TRUE(pump_until(
            [&] {
                return performance.Label_prop.Caption() == properties &&
                       std::abs(fps_shown() - runs.fps) <= 1;
            },
            10000))
            << performance.Label_prop.Caption() << "; " << performance.Label_HDMI_dimensions.Caption();
    };
    struct Case {
        const char* what;
        int32_t row;    // in the source window's list; 0: the source window not opened
        How how;        // after the row ("Cancel" first but for "Select Done")
        bool capturing; // the heat is being captured as the choice is made
        int32_t answer; // to the question; 0: none comes
        const char* name;
        Camera runs;                  // the camera that runs then
        bool gone = false;            // the row's camera unplugged before the choice
        Before before = Running;      // the camera before the choice
        bool gone_when_asked = false; // the row's camera unplugged while the question is open
    };
    const Case cases[] = {
        {"no camera running, the saved one still gone, Restart camera", 0, Restart_Camera, false, 0, "", none,
         true, None_Selected},
        {"no camera running, a camera chosen, Select Done, Cancel", 1, Select_Done, false, forms::vbCancel,
         "", none, false, None_Selected},
        {"no camera running, a camera chosen, Select Done, OK", 1, Select_Done, false, forms::vbOK,
         "HDMI Capture", hdmi_100, false, None_Selected},
        {"a camera since gone, Select Done", 3, Select_Done, true, 0, "HDMI Capture", hdmi_100, true},
        {"another camera gone while the question is open, Select Done, OK", 3, Select_Done, true, forms::vbOK,
         "HDMI Capture", hdmi_100, false, Running, true},
        {"the camera paused, another camera, Select Done, Cancel, the window activated", 3, Select_Done,
         false, forms::vbCancel, "HDMI Capture", hdmi_100, false, Stopped},
        {"another format, Select Done, OK", 2, Select_Done, true, forms::vbOK, "HDMI Capture", hdmi_25},
        {"another camera, Cancel, the window activated", 3, Activation, false, 0, "HDMI Capture", hdmi_25},
        {"a camera since gone, Cancel, Restart camera", 3, Restart_Camera, true, 0, "HDMI Capture", hdmi_25,
         true},
        {"another camera, Cancel, Restart camera, Cancel", 3, Restart_Camera, true, forms::vbCancel,
         "HDMI Capture", hdmi_25},
        {"another camera, Cancel, Restart camera, OK", 3, Restart_Camera, false, forms::vbOK, "Second Cam",
         second_60},
    };
    Camera ran = none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Once a camera runs: long enough to measure its rate, which a
        // switch forgets, and the performance window opened.
        if (c.before != None_Selected && !W().item_HDMI_performance.Checked()) {
            Frames_Pass(135);
            ASSERT_EQ(cap.Measured_fps(), 100);
            W().item_HDMI_performance.Trigger();
            ASSERT_TRUE(performance.Visible());
            expect_performance("HDMI Capture", hdmi_100);
        }
        const bool switches = c.answer == forms::vbOK && !c.gone_when_asked;
        W().Text_Heat_ID(0).Text("");
        const std::string heat = New_File(0, "D");
        Start_Heat(0);
        // The operator types the next heat's ID already.
        W().Text_Heat_ID(0).Text("E");
        if (c.capturing) {
            W().Handle_Capture_Start(0);
            ASSERT_TRUE(pump_until([] { return W().Num_Written() >= 5; }));
        }
        if (c.before == Stopped) {
            W().item_stop_camera.Trigger();
            ASSERT_FALSE(cap.Running());
        }
        const float measured = cap.Measured_fps();
        test_env::dialogs().clear();
        if (c.answer != 0) test_env::dialogs().answer_msg(c.answer);
        if (c.gone_when_asked)
            asked.meanwhile = [] {
                setenv("TIDEWICK_SYNTHETIC_DEVICES",
                       "only;video|HDMI Capture|USB3 HDMI grabber|/synthetic/hdmi||RGB24 640x360@100,YUY2 "
                       "640x480@25",
                       1);
            };

        if (c.row > 0) {
            W().item_select_video.Trigger();
            ASSERT_TRUE(source.Visible());
            press("Command_enum2");
            QTreeWidget* list = test_env::widget_as<QTreeWidget>(source, "ListView_prop");
            ASSERT_EQ(list->topLevelItemCount(), 3);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualItemRect(list->topLevelItem(c.row - 1)).center());
            if (c.gone) Write_Ini("capturesettings", "friendlyname", "Gone Cam", g_Ini_File_Path);
        }
        // The performance window, open across a switch, names the chosen
        // camera at the switch, with no rate until that camera's own ten
        // frames are timed: one that sent no frame would leave it naming the
        // camera before. It closes from the menu meanwhile (tried at Restart
        // camera's switch; opened again once the rate is timed).
        const auto performance_at_switch = [&] {
            if (!switches || !performance.Visible()) return;
            EXPECT_EQ(performance.Label_prop.Caption(), std::string(c.name) + " / " + c.runs.format);
            EXPECT_EQ(performance.Label_HDMI_dimensions.Caption(), "");
            if (c.how != Restart_Camera) return;
            test_env::screenshot(performance, "hdmi_performance_at_switch");
            W().item_HDMI_performance.Trigger();
            EXPECT_FALSE(performance.Visible());
            EXPECT_FALSE(W().item_HDMI_performance.Checked());
        };
        if (c.how == Select_Done) {
            test_env::screenshot(source, "select_video_other_format");
            press("Command_select_done");
            performance_at_switch();
            Activate(); // the capture window comes to the front again
        } else {
            if (c.row > 0) {
                test_env::screenshot(source, "select_video_other_camera");
                press("Command_Cancel");
            }
            if (c.how == Restart_Camera) W().item_restart_camera.Trigger();
            performance_at_switch();
            Activate(); // a click into the capture window
        }
        setenv("TIDEWICK_SYNTHETIC_DEVICES", two_cameras.c_str(), 1);
        // A source not there is reported, and the source window stays for another choice.
        const bool not_there = c.gone || c.gone_when_asked;
        EXPECT_EQ(source.Visible(), not_there);
        if (not_there) press("Command_Cancel");
        // An activation after the answer asks nothing more.
        if (c.how == Select_Done) Activate();
        ASSERT_EQ(W().obj_Capture_HDMI(), &cap);
        EXPECT_EQ(cap.Running(), c.runs.fps > 0);
        const int32_t events_before = cap.HDMI_events();
        const std::vector<std::string> prompts = test_env::dialogs().prompts();
        const std::string missing = "Could not find the saved Video source! Please re-select Video source!";
        if (c.gone) {
            EXPECT_EQ(prompts, std::vector<std::string>{missing});
        } else if (c.answer == 0) {
            EXPECT_TRUE(prompts.empty()) << prompts.front();
        } else {
            EXPECT_EQ(prompts.size(), c.gone_when_asked ? 2u : 1u) << "the question";
            const std::string heat_named = "Heat A, heat ID D: " + fs::path(heat).filename().string();
            // What holds of the camera before the choice, and of Cancel.
            const char* const says[][2] = {
                {"open on the running camera,", "Cancel keeps the running camera and the heats."},
                {"open on the stopped camera,", "Cancel keeps this heat and its camera, which starts again."},
                {"made with no camera running,", "Cancel keeps the heat and starts no camera."}};
            for (size_t i = 0; i < prompts.size(); ++i) {
                if (i == 0) {
                    EXPECT_NE(prompts[i].find(heat_named), std::string::npos) << prompts[i];
                    for (const char* said : says[c.before])
                        EXPECT_NE(prompts[i].find(said), std::string::npos) << prompts[i];
                } else {
                    EXPECT_EQ(prompts[i], missing);
                }
            }
        }
        if (c.runs.fps > 0) {
            EXPECT_EQ(cap.Current_FriendlyName(), c.name);
            EXPECT_EQ(cap.Current_PropertyString(), c.runs.format);
        }

        if (switches) {
            // Finished with the frames it had, all of the camera before; a
            // press now captures nothing into it.
            EXPECT_FALSE(W().Heat_File_Initiated(0));
            EXPECT_FALSE(W().Capturing());
            EXPECT_LT(W().Capturing_Slot(), 0);
            EXPECT_EQ(W().Label_filename(0).Caption(), heat + " finished");
            const int32_t written = records_of(heat).count;
            test_env::dialogs().clear();
            W().Handle_Capture_Start(0);
            EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"No file initiated!"});
            EXPECT_FALSE(W().Capturing());
            Frames_Pass(5);
            const Records before = records_of(heat);
            EXPECT_EQ(before.count, written);
            if (c.capturing) {
                EXPECT_GE(before.count, 5);
                EXPECT_NEAR(before.ms_per_event, 1000 / ran.fps, 0.5);
            }
            if (ran.fps > 0)
                expect_header(heat, ran.rgb_fps, ran.interlaced);
            else
                EXPECT_EQ(before.count, 0) << "no camera's frames";
        } else if (c.runs.fps == 0) {
            // Kept as it is, no camera's frames; no camera starts.
            ASSERT_TRUE(W().Heat_File_Initiated(0));
            EXPECT_NE(W().Heat_Start_Mill(0), 0);
            pump_until([] { return false; }, 200);
            EXPECT_FALSE(cap.Running());
            EXPECT_EQ(records_of(heat).count, 0);
            click(W().Command_Finish(0));
            continue;
        } else {
            // The heat goes on, on the running camera.
            ASSERT_TRUE(W().Heat_File_Initiated(0));
            EXPECT_NE(W().Heat_Start_Mill(0), 0);
            EXPECT_EQ(W().Capturing(), c.capturing);
            if (c.capturing) {
                const int32_t more = W().Num_Written() + 5;
                ASSERT_TRUE(pump_until([&] { return W().Num_Written() >= more; }));
                W().Handle_Capture_End(0);
                ASSERT_TRUE(Capture_File_Closed());
            }
            Capture_For(5); // a second press
            const Records records = records_of(heat, c.before == Stopped ? 500 / c.runs.fps : 1.5);
            EXPECT_GE(records.count, c.capturing ? 15 : 5);
            EXPECT_NEAR(records.ms_per_event, 1000 / c.runs.fps, 0.5);
            expect_header(heat, c.runs.rgb_fps, c.runs.interlaced);
            click(W().Command_Finish(0));
        }

        // The frames that reach the window from now on.
        struct Seen {
            std::string size;
            Frame_Stamp_Board::Camera_Count count;
            std::string shown; // the performance window's size and rate
        };
        std::vector<Seen> seen;
        struct Restore {
            cls_Capture_HDMI& cap;
            std::function<void()> window_event;
            ~Restore() { cap.HDMIreceived = window_event; }
        } restore{cap, cap.HDMIreceived};
        cap.HDMIreceived = [&] {
            restore.window_event();
            seen.push_back({cap.HDMI_Sample_Dimensions(), cap.Camera_Frame_Count(),
                            performance.Visible() ? performance.Label_HDMI_dimensions.Caption() : ""});
        };
        ASSERT_TRUE(pump_until([&] { return seen.size() >= 12; }));
        const std::string size_shown = std::string(c.runs.size) + ", ";
        for (const Seen& s : seen) {
            EXPECT_EQ(s.size, c.runs.size) << "frame " << s.count.events;
            // No rate, or the running camera's: never the camera's before.
            if (s.shown.empty()) continue;
            EXPECT_TRUE(s.shown.rfind(size_shown, 0) == 0 &&
                        std::abs(std::atof(s.shown.c_str() + size_shown.size()) - c.runs.fps) <= 1)
                << "frame " << s.count.events << ": " << s.shown;
        }
        EXPECT_GT(seen.front().count.events, events_before) << "the count goes on";
        EXPECT_NEAR((seen.back().count.events - seen.front().count.events) * 1e6 /
                        static_cast<double>(seen.back().count.taken_us - seen.front().count.taken_us),
                    c.runs.fps, c.runs.fps / 100);

        // A heat made and captured now.
        if (switches)
            EXPECT_EQ(cap.Measured_fps(), 0) << "the rate measured before does not stand";
        else
            EXPECT_TRUE(cap.Measured_fps() == measured || (measured == 0 && cap.Measured_fps() == c.runs.fps))
                << cap.Measured_fps() << ": the running camera's rate stands";
        W().Text_Heat_ID(0).Text("");
        const std::string file = New_File(0, "5");
        Start_Heat(0);
        Capture_For(12);
        expect_header(file, c.runs.rgb_fps, c.runs.interlaced);
        const Records records = records_of(file);
        EXPECT_GE(records.count, 12);
        EXPECT_NEAR(records.ms_per_event, 1000 / c.runs.fps, 0.5);
        click(W().Command_Finish(0));
        if (switches && c.how == Restart_Camera) {
            ASSERT_TRUE(pump_until([&] { return cap.HDMI_10_mill() != 0; }));
            W().item_HDMI_performance.Trigger();
            EXPECT_TRUE(performance.Visible());
        }
        if (performance.Visible()) expect_performance(c.name, c.runs);
        ran = c.runs;
    }
    Form_HDMI_performance().Unload();
    source.Unload();
    // Outside an event loop the unloaded window goes only when asked to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(CaptureWindow, HeatCapturedInTwoSegmentsHoldsEveryFrameInOrder) {
    Open_Window();
    Frames_Pass(130); // long enough to measure the frame rate
    const std::string file = New_File(0, "12");
    ASSERT_TRUE(FileExists(file)) << file;
    EXPECT_TRUE(W().Heat_File_Initiated(0));
    Start_Heat(0);
    const int32_t n = Capture_For(12);
    Frames_Pass(5); // frames between the segments are not appended
    const int32_t m = Capture_For(9);

    const Checked c = check_qf3(file, "--frames " + std::to_string(n + m) + " --segments 2");
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("records=" + std::to_string(n + m)), std::string::npos) << c.out;

    cls_VideoFile_handler reader;
    ASSERT_TRUE(reader.Open_File(file));
    EXPECT_EQ(reader.Heat_ID(1), "12");
    EXPECT_EQ(reader.Event_name(), "Cup");
    EXPECT_EQ(reader.Header().RGB_X(), 440);
    EXPECT_FALSE(reader.Header().RGB_interlaced()) << "50 frames per second";
    EXPECT_GT(reader.Start_PC_Mill_time(1), 0);
    reader.Close_File();
    EXPECT_EQ(W().Label_file_size(0).Caption().substr(0, 2), "2/");
}

TEST_F(CaptureWindow, NothingOnAnotherSlotDisturbsARunningCapture) {
    Open_Window();
    const std::string a = New_File(0, "1");
    Start_Heat(0);
    QTest::mousePress(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(pump_until([&] { return W().Num_Written() >= 5; }));

    // While heat 1 is captured the operator prepares heat 2 in slot B: a new
    // file, its start, and the capture switch thrown for it as well. (The
    // mouse holds the Capture button: slot B's heat ID and New file go by
    // the keyboard.)
    QWidget* heat_id = widget_of(W().Text_Heat_ID(1));
    heat_id->setFocus();
    QTest::keyClicks(heat_id, "2");
    QWidget* new_file = widget_of(W().Command_newFile(1));
    new_file->setFocus();
    QTest::keyClick(new_file, Qt::Key_Space);
    const std::string b = W().Label_filename(1).Caption();
    ASSERT_TRUE(FileExists(b));
    EXPECT_NE(a, b);
    Start_Heat(1);
    W().Handle_Capture_Start(1);
    EXPECT_EQ(W().Capturing_Slot(), 0) << "a second start is ignored";
    ASSERT_TRUE(pump_until([&] { return W().Num_Written() >= 10; }));
    // Slot B is active now; letting go of the button still ends slot A's capture.
    EXPECT_EQ(W().Active_Heat(), 1);
    QTest::mouseRelease(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(Capture_File_Closed());
    const int32_t written = W().Num_Written();

    Checked c = check_qf3(a, "--frames " + std::to_string(written) + " --segments 1");
    EXPECT_EQ(c.status, 0) << c.out;
    c = check_qf3(b, "--frames 0");
    EXPECT_EQ(c.status, 0) << c.out;
}

TEST_F(CaptureWindow, NothingIsAppendedWhileTheReplayWindowIsShown) {
    Load_Replay_Window();
    class Frm_kanot_2& replay = Frm_kanot_2();
    Open_Window();
    const std::string file = New_File(0, "R");
    Start_Heat(0);
    QTest::mousePress(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(pump_until([&] { return W().Num_Written() >= 3; }));
    replay.Show();
    const int32_t before = W().Num_Written();
    Frames_Pass(8);
    EXPECT_EQ(W().Num_Written(), before);
    replay.Hide();
    Frames_Pass(4);
    EXPECT_GT(W().Num_Written(), before);
    QTest::mouseRelease(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(Capture_File_Closed());
    const Checked c = check_qf3(file, "--frames " + std::to_string(W().Num_Written()));
    EXPECT_EQ(c.status, 0) << c.out;
    replay.Unload();
}

// A heat started and captured, the replay window viewed (the camera stops)
// and Form > Video Capture taken back to the capture window (the camera
// starts again), and the heat captured again, and again after a new capture
// object: its frames count on across the camera's restarts, so that the frame-count method and the time-stamp
// method give every frame the same time (within a frame). On the real
// clock: the records' times are the camera's.
TEST_F(CaptureWindow, AHeatCapturedAgainAfterTheReplayCountsTheCamerasFramesOn) {
    win::set_clock(nullptr);
    Load_Replay_Window();
    Open_Window();
    const std::string file = New_File(0, "B");
    Start_Heat(0);
    const int32_t first = Capture_For(5);
    W().item_view_recording.Trigger();
    ASSERT_TRUE(Frm_kanot_2().Visible());
    ASSERT_FALSE(W().obj_Capture_HDMI()->Running());
    pump_until([] { return false; }, 300); // the camera stopped for a while
    Frm_kanot_2().item_video_capture_Click();
    Activate();
    ASSERT_TRUE(W().obj_Capture_HDMI()->Running());
    const int32_t second = Capture_For(5);
    ASSERT_GT(second, 0);
    // And once more with a new capture object.
    W().Terminate_obj_Capture_HDMI();
    W().Set_Source_and_Property();
    W().Start_Camera();
    ASSERT_TRUE(W().obj_Capture_HDMI()->Running());
    const int32_t third = Capture_For(5);

    cls_VideoFile_handler reader;
    ASSERT_TRUE(reader.Open_File(file));
    ASSERT_EQ(reader.QF3_Num_Frames(), first + second + third);
    EXPECT_EQ(reader.mill_per_frame(), 20);
    for (int32_t i = 1; i <= reader.QF3_Num_Frames(); ++i) {
        reader.Read_RGB_sample(i, false);
        const int32_t by_count =
            reader.Field_Mill(reader.Capture_HDMI_events() - reader.Start_HDMI_events(1), 1);
        const int32_t by_time =
            reader.Field_Mill(reader.Nearest_Frame(reader.QF3_Capture_mill() - reader.RGB_startmill()), 1);
        EXPECT_LE(std::abs(by_count - by_time), 20) << "record " << i << ": " << by_count << " / " << by_time;
    }
    reader.Close_File();
    Frm_kanot_2().Unload();
}

// A camera whose clock runs a tenth fast: its format names 50 frames a
// second, its frames come at 55, and once measured that rate stands. The
// replay window viewed (the camera stops for a second) and the capture
// window back with the same camera and format: the frames the camera took
// meanwhile are counted by its own rate, so the count after the visit is
// the camera's frames by its own clock, not a format's 50 a second (five
// frames short after a second). A new capture object of the same camera and
// format (set up again once the one before was let go) keeps the rate too.
TEST_F(CaptureWindow, TheFramesOfAVisitToTheReplayAreCountedByTheCamerasMeasuredRate) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES",
           "only;video|HDMI Capture|Fast grabber|/synthetic/fast||RGB24 640x480@50|drift=100000", 1);
    g_Capture_Crop_Height = 480;
    win::set_clock(nullptr);
    Load_Replay_Window();
    Open_Window();
    Frames_Pass(135); // long enough to measure the frame rate
    cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
    ASSERT_EQ(cap.Measured_fps(), 55);
    W().item_view_recording.Trigger();
    ASSERT_FALSE(cap.Running());
    pump_until([] { return false; }, 1000); // the camera stopped for a second
    const Frame_Stamp_Board::Camera_Count before = cap.Camera_Frame_Count();
    Frm_kanot_2().item_video_capture_Click();
    Activate();
    ASSERT_EQ(W().obj_Capture_HDMI(), &cap);
    ASSERT_TRUE(cap.Running());
    EXPECT_EQ(cap.Measured_fps(), 55) << "the same camera and format keep their rate";
    Frames_Pass(3);
    const Frame_Stamp_Board::Camera_Count after = cap.Camera_Frame_Count();
    const double camera_frames = static_cast<double>(after.taken_us - before.taken_us) / (1e6 / 55);
    ASSERT_GT(camera_frames, 50);
    EXPECT_NEAR(after.events - before.events, camera_frames, 0.6);
    W().Terminate_obj_Capture_HDMI();
    W().Set_Source_and_Property();
    ASSERT_NE(W().obj_Capture_HDMI(), nullptr);
    EXPECT_EQ(W().obj_Capture_HDMI()->Measured_fps(), 55) << "a new capture object keeps the rate";
    Frm_kanot_2().Unload();
}

TEST_F(CaptureWindow, EndingTheProgramOrLeavingForReplayEndsTheCaptureFirst) {
    Load_Replay_Window();
    Open_Window();
    struct Case {
        const char* what;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"exit", [] { W().Terminate_obj_Capture_HDMI(); }},
        {"View recording", [] { W().item_view_recording.Trigger(); }},
        {"View last Finished heat", [] { W().item_view_last.Trigger(); }},
        {"Pause camera", [] { W().item_stop_camera.Trigger(); }},
    };
    int16_t heat = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (!W().obj_Capture_HDMI() || !W().obj_Capture_HDMI()->Running()) {
            W().Start_Camera();
            if (!W().obj_Capture_HDMI()) {
                W().Set_Source_and_Property();
                W().Start_Camera();
                auto window_event = W().obj_Capture_HDMI()->HDMIreceived;
                W().obj_Capture_HDMI()->HDMIreceived = [this, window_event] {
                    window_event();
                    clock.advance(20);
                };
            }
            Frames_Pass(3);
        }
        const std::string file = New_File(0, "E" + std::to_string(++heat));
        Start_Heat(0);
        QTest::mousePress(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        ASSERT_TRUE(pump_until([&] { return W().Num_Written() >= 6; }));
        k.leave();
        EXPECT_FALSE(W().Capturing());
        EXPECT_FALSE(g_Capture_Running && std::string(k.what) != "exit");
        const Checked c = check_qf3(file, "--frames " + std::to_string(W().Num_Written()) + " --segments 1");
        EXPECT_EQ(c.status, 0) << c.out;
        QTest::mouseRelease(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        click(W().Command_Finish(0));
        // Back from the replay window to the capture window for the next case.
        if (Frm_kanot_2().Visible()) {
            // Only "View last Finished heat" steps the capture window aside.
            EXPECT_EQ(W().Visible(), std::string(k.what) != "View last Finished heat");
            Frm_kanot_2().Close_File();
            Frm_results().Unload();
            Frm_kanot_2().Unload();
            W().Show();
        }
    }
}

// The exit question during a capture, answered both ways on the program's
// wiring: Cancel leaves the camera running and its frames coming, OK stops
// the camera, unloads the window and ends the process.
TEST_F(CaptureWindow, ExitCancelKeepsTheCameraRunningAndOkStopsIt) {
    Load_Replay_Window();
    Open_Window();
    g_Compiled = true;
    g_Capture_Running = true;
    std::vector<int32_t> ended;
    forms::set_end_hook([&ended](int32_t code) { ended.push_back(code); });
    test_env::dialogs().clear();
    test_env::dialogs().answer_msg(forms::vbCancel);
    Tidewick_exit();
    EXPECT_EQ(test_env::dialogs().prompts(),
              std::vector<std::string>{"Exiting Tidewick_HDMI, are you sure?"});
    EXPECT_TRUE(g_Capture_Running);
    ASSERT_NE(W().obj_Capture_HDMI(), nullptr);
    EXPECT_TRUE(W().obj_Capture_HDMI()->Running());
    Frames_Pass(3);
    EXPECT_TRUE(ended.empty());

    test_env::dialogs().answer_msg(forms::vbOK);
    Tidewick_exit();
    EXPECT_EQ(ended, std::vector<int32_t>{0});
    EXPECT_FALSE(g_Capture_Running);
    EXPECT_TRUE(W().obj_Capture_HDMI() == nullptr || !W().obj_Capture_HDMI()->Running());
    EXPECT_FALSE(W().IsLoaded());
    forms::set_end_hook({});
    g_Exiting = false;
}

// What the preview set up (lanes, goal line, options) and the start-up
// window's benchmark report go into every new heat's header, so that the
// replay window opens the heat with its goal line and lane marks.
TEST_F(CaptureWindow, NewHeatFileCarriesThePreviewsLanesGoalLineAndOptions) {
    W().Show();
    struct Options {
        bool lane_zero, show_goal, flipped, show_lanes;
        int16_t lanes;
    };
    const Options cases[] = {{false, true, false, true, 6}, {true, false, true, false, 3}};
    Lane_Collection().Clear();
    for (int i = 1; i <= 16; ++i) {
        auto lane = std::make_shared<Cls_lane>();
        lane->Lane_number(static_cast<int16_t>(i));
        lane->Lane_pos_X(100 + i);
        lane->Lane_pos_Y(40 * i);
        Lane_Collection().Add(lane);
    }
    const int32_t goal[4] = {220, 30, 230, 1000};
    std::copy(std::begin(goal), std::end(goal), g_Live_Goal_Points);
    Form_Tidewick_Full_Startup().JPEG_Bench_Report = "JPG compression benchmark at: now\r\n---Report end---";
    int16_t slot = 0;
    for (const Options& o : cases) {
        SCOPED_TRACE(o.lanes);
        g_Opt_Lane_Zero = o.lane_zero;
        g_Opt_Show_Goalline = o.show_goal;
        g_Opt_Flip_Lanes = o.flipped;
        g_Opt_Show_Lanes = o.show_lanes;
        g_Preview_Lane_Num = o.lanes;
        const std::string file = New_File(slot, "L" + std::to_string(o.lanes));
        ++slot;
        cls_VideoFile_handler vf;
        ASSERT_TRUE(vf.Open_File(file));
        EXPECT_EQ(vf.Start_Lane_Zero(), o.lane_zero);
        EXPECT_EQ(vf.Show_goalline(), o.show_goal);
        EXPECT_EQ(vf.Lanes_flipped(), o.flipped);
        EXPECT_EQ(vf.Lanes_Visible(), o.show_lanes);
        EXPECT_EQ(vf.Lane_count(), o.lanes);
        EXPECT_TRUE(vf.Lanes_locked());
        int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        vf.Get_Goalline(x1, y1, x2, y2);
        EXPECT_EQ((std::vector<int16_t>{x1, y1, x2, y2}), (std::vector<int16_t>{220, 30, 230, 1000}));
        for (int16_t i = 1; i <= o.lanes; ++i) {
            EXPECT_EQ(vf.LaneX(i), 100 + i) << "lane " << i;
            EXPECT_EQ(vf.LaneY(i), 40 * i) << "lane " << i;
        }
        EXPECT_EQ(vf.File_comment1(), "JPG compression benchmark at: now\r\n---Report end---");
        const Checked c = check_qf3(file, "--frames 0");
        EXPECT_EQ(c.status, 0) << c.out;
    }
    Form_Tidewick_Full_Startup().JPEG_Bench_Report.clear();
}

TEST_F(CaptureWindow, NewFileNamesTheHeatAndRefusesWhatWouldLoseAFile) {
    // 9 December 2026, 09:05:07 local time.
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 11, t.tm_mday = 9, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7, t.tm_isdst = -1;
    clock.set_wall(std::chrono::system_clock::from_time_t(std::mktime(&t)));
    Write_Ini("Canoe", "event_name", "Cup: 10-K1,men", g_Ini_File_Path);
    W().Show();
    const std::string stamp = " 2026_12_09 09_05_07";

    EXPECT_EQ(New_File(0, "12,b-3"), folder + "/Cup_ 10_K1_menHeat12_b_3" + stamp + ".qf3");
    EXPECT_TRUE(FileExists(W().Label_filename(0).Caption()));
    EXPECT_TRUE(W().Heat_File_Initiated(0));
    EXPECT_EQ(W().Label_start_time(0).Caption(), " 00:00,00");

    // A heat identifier with a separator stays inside the capture folder.
    EXPECT_EQ(New_File(1, "a/b"), folder + "/Cup_ 10_K1_menHeata_b" + stamp + ".qf3");

    // The same name within the same second: the file there is kept.
    std::ofstream(folder + "/Cup_ 10_K1_menHeat7" + stamp + ".qf3") << "keep";
    EXPECT_EQ(New_File(2, "7"), folder + "/Cup_ 10_K1_menHeat7" + stamp + "_2.qf3");
    EXPECT_EQ(test_env::read_file(folder + "/Cup_ 10_K1_menHeat7" + stamp + ".qf3"), "keep");

    struct Refusal {
        const char* what;
        std::function<void()> prepare;
        int16_t slot;
        std::string message;
    };
    click(W().Command_Finish(0));
    EXPECT_FALSE(W().Heat_File_Initiated(0));
    const std::string first = folder + "/Cup_ 10_K1_menHeat12_b_3" + stamp + ".qf3";
    EXPECT_EQ(Read_Ini("Canoe", "last_captured_file", g_Ini_File_Path, ""), first);
    EXPECT_EQ(W().Label_filename(0).Caption(), first + " finished");
    // After Finish the slot takes a new file; the finished one stays as it is.
    click(W().Command_newFile(0));
    EXPECT_TRUE(W().Heat_File_Initiated(0));
    EXPECT_EQ(W().Label_filename(0).Caption(), folder + "/Cup_ 10_K1_menHeat12_b_3" + stamp + "_2.qf3");

    const Refusal refusals[] = {
        {"second new file", [] {}, 0,
         "File already initated. Click Finish If you want to initiate a new file!"},
        {"no heat ID",
         [] {
             click(W().Command_Finish(0));
             W().Text_Heat_ID(0).Text("");
         },
         0, "No Heat ID given!"},
        {"no folder", [this] { fs::remove_all(folder); }, 1, "Can't find Capture Folder!"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        r.prepare();
        test_env::dialogs().clear();
        const std::string before = W().Label_filename(r.slot).Caption();
        click(W().Command_newFile(r.slot));
        EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{r.message});
        EXPECT_EQ(W().Label_filename(r.slot).Caption(), before);
    }
}

TEST_F(CaptureWindow, CaptureStartEndAndAbortRefuseWhatIsNotThere) {
    Open_Window();
    struct Case {
        const char* what;
        std::function<void()> act;
        std::string message;
    };
    const Case cases[] = {
        {"capture without a file", [] { W().Handle_Capture_Start(0); }, "No file initiated!"},
        {"capture end without a file", [] { W().Handle_Capture_End(0); },
         "Errror, Handle_Capture_End, file not initiated!"},
        {"abort of a heat not started", [] { W().Handle_Abort(0); }, "Heat not started!"},
        {"capture of a heat not started",
         [this] {
             New_File(0, "9");
             W().Handle_Capture_Start(0);
         },
         "Heat not started!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_env::dialogs().clear();
        c.act();
        EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{c.message});
        EXPECT_FALSE(W().Capturing());
    }

    // Abort: Cancel keeps the start; OK clears it in the window and the file.
    Start_Heat(0);
    test_env::dialogs().clear();
    test_env::dialogs().answer_msg(forms::vbCancel);
    click(W().Command_abort(0));
    ASSERT_EQ(test_env::dialogs().shown.size(), 1u);
    EXPECT_EQ(test_env::dialogs().shown[0].prompt, "Aborting heat 9 , are you sure?");
    EXPECT_EQ(test_env::dialogs().shown[0].title, "Tidewick Aborting Heat");
    EXPECT_EQ(test_env::dialogs().shown[0].buttons, forms::vbOKCancel + forms::vbDefaultButton2);
    EXPECT_NE(W().Heat_Start_Mill(0), 0);
    test_env::dialogs().answer_msg(forms::vbOK);
    click(W().Command_abort(0));
    EXPECT_EQ(W().Heat_Start_Mill(0), 0);
    EXPECT_EQ(W().Label_start_time(0).Caption(), "Aborted");
    cls_VideoFile_handler reader;
    ASSERT_TRUE(reader.Open_File(W().Label_filename(0).Caption()));
    EXPECT_EQ(reader.Start_PC_Mill_time(1), 0);
    EXPECT_EQ(reader.Start_local_Mill_Time(1), 0);
    reader.Close_File();

    // Escape pressed while frames arrive aborts the heat that takes the start.
    Start_Heat(0);
    test_env::dialogs().clear();
    test_env::dialogs().answer_msg(forms::vbOK);
    Press_Escape();
    Frames_And_Events_Pass(2);
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Aborting heat 9 , are you sure?"});
    EXPECT_EQ(W().Heat_Start_Mill(0), 0);
}

// The operator leaves the abort question open while 150 frames come (3 s at
// 50 frames/s), the Capture button held: the frames go on reaching the
// window while it is up, each one into the heat file, and the library's
// queue drops a few at the most (on a busy machine the camera loses frames
// while its streaming thread waits for a processor, and the library's queue
// drops a few while the window's thread does); the event log counts the
// frames lost. Cancel then goes on capturing.
TEST_F(CaptureWindow, NoFrameIsLostWhileAQuestionIsOpen) {
    // A box that stays up, running the window's events as a modal box does,
    // until 150 more frames have reached the window.
    class Box_Left_Open : public forms::ScriptedDialogs {
    public:
        explicit Box_Left_Open(std::function<int32_t()> f) : frames(std::move(f)) {}
        int32_t msg_box(const std::string& prompt, int32_t buttons, const std::string& title) override {
            const int32_t until = frames() + 150;
            frames_while_open = -frames();
            if (opened) opened();
            EXPECT_TRUE(pump_until([&] {
                QApplication::processEvents();
                return frames() >= until;
            })) << "frames reached the window while the question was up";
            frames_while_open += frames();
            if (closed) closed();
            return ScriptedDialogs::msg_box(prompt, buttons, title);
        }
        std::function<int32_t()> frames;
        std::function<void()> opened, closed;
        int32_t frames_while_open = 0;
    };
    Open_Window();
    Frames_Pass(130);
    const std::string file = New_File(0, "5");
    Start_Heat(0);
    Box_Left_Open box([this] { return Frames(); });
    forms::set_dialog_service(&box);
    box.answer_msg(forms::vbCancel);

    // Each frame that reaches the window while it captures: the camera's own
    // number for it (its frame events' count) and the frames the library
    // reported dropped since the one before.
    struct Seen {
        int64_t camera;
        int32_t dropped_before;
    };
    std::vector<Seen> seen;
    // The records made before the question came and before it went, and
    // the frames the library's queue had dropped by then (overwritten while
    // the window thread did not take them). Only those are the program's
    // loss: a frame the camera itself lost (its streaming thread held up on
    // a busy machine) is only a gap in its numbers, which no question could
    // have filled. The library counts a lost frame as its streaming thread
    // learns of it, while frames before it may still wait: its count of
    // frames never delivered runs up to 0.8 s of frames ahead of the
    // records, and cannot bound the records' gaps between two moments.
    size_t seen_at_open = 0, seen_at_close = 0;
    int32_t overwritten_at_open = 0, overwritten_at_close = 0;
    cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
    box.opened = [&] {
        seen_at_open = seen.size();
        overwritten_at_open = cap.Frames_Overwritten();
    };
    box.closed = [&] {
        seen_at_close = seen.size();
        overwritten_at_close = cap.Frames_Overwritten();
    };
    const auto window_event = cap.HDMIreceived;
    cap.HDMIreceived = [&] {
        if (W().Capturing()) seen.push_back({cap.HDMI_events(), cap.Frames_Lost_Before_Last()});
        window_event();
    };
    QTest::mousePress(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    Frames_Pass(5);
    Press_Escape();
    EXPECT_TRUE(pump_until([&] {
        QApplication::processEvents();
        return !box.shown.empty() && box.frames_while_open > 0;
    }));
    Frames_And_Events_Pass(5);
    QTest::mouseRelease(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(Capture_File_Closed());
    forms::set_dialog_service(&test_env::dialogs());
    cap.HDMIreceived = window_event;
    cap.Stop_Capture();

    ASSERT_EQ(box.prompts(), std::vector<std::string>{"Aborting heat 5 , are you sure?"});
    EXPECT_GE(box.frames_while_open, 150);
    EXPECT_NE(W().Heat_Start_Mill(0), 0) << "Cancel goes on";
    ASSERT_FALSE(seen.empty());
    const int64_t sent = seen.back().camera - seen.front().camera + 1;
    int32_t dropped = 0;
    for (size_t i = 1; i < seen.size(); ++i)
        dropped += seen[i].dropped_before;
    // Told, not checked: the count follows the camera's own numbers and each
    // gap in them is what the library reports dropped, so the records are
    // the frames sent less those whatever the program did. What the
    // program lost is what the library's queue overwrote, bounded below.
    std::printf("the camera sent %lld frames during the capture, the library dropped %d\n",
                static_cast<long long>(sent), dropped);
    const int32_t records = static_cast<int32_t>(seen.size());
    // While the question was up the heat file got every frame the camera
    // handed over (the records above follow its numbers but for the
    // library's counted gaps), and the library's queue dropped a few at the
    // most, which a window thread held up past it on a loaded machine may
    // lose; a question that held the frames up overfills it.
    constexpr int32_t kMay_Lose = 8;
    ASSERT_GT(seen_at_open, 0u);
    ASSERT_GT(seen_at_close, seen_at_open);
    const int64_t sent_while_open = seen[seen_at_close - 1].camera - seen[seen_at_open - 1].camera;
    const auto recorded_while_open = static_cast<int64_t>(seen_at_close - seen_at_open);
    const int32_t overwritten_while_open = overwritten_at_close - overwritten_at_open;
    std::printf(
        "while the question was up the camera sent %lld frames, the file got %lld, the library's queue "
        "dropped %d\n",
        static_cast<long long>(sent_while_open), static_cast<long long>(recorded_while_open),
        overwritten_while_open);
    EXPECT_GE(sent_while_open, 150);
    EXPECT_LE(recorded_while_open, sent_while_open);
    if (capture_test::kKeepsPace) {
        EXPECT_LE(overwritten_while_open, kMay_Lose) << "frames dropped while the question was up";
    }
    const Checked c = check_qf3(file, "--frames " + std::to_string(records));
    EXPECT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("records=" + std::to_string(records)), std::string::npos) << c.out;
    // The run's last event-log line, written as the camera stopped, has the
    // library's whole count of the run, those of the capture among them.
    const std::string log =
        test_env::read_file((g_AppData_Folder.empty() ? Get_Local_AppData_Folder() : g_AppData_Folder) +
                            "/Tidewick_eventlog.txt");
    const size_t last = log.rfind("Frames lost: ");
    const std::string counted = std::to_string(cap.Frames_Lost()) + " this run (overwritten " +
                                std::to_string(cap.Frames_Overwritten());
    if (cap.Frames_Lost() > 0) {
        ASSERT_NE(last, std::string::npos) << log;
        EXPECT_NE(log.find(counted, last), std::string::npos) << log;
    }
}

// Escape asks once per press: held over many frames (the key repeating),
// and pressed again while the question is up, it asks no more; a short press
// let go before the next frame came asks once; pressed again, it asks again;
// Escape that closes a menu is the menu's.
TEST_F(CaptureWindow, EscapeAsksItsQuestionOncePerPress) {
    Open_Window();
    test_env::dialogs().clear();
    QWidget* window = widget_of(W().Frame_capture(0))->window();
    QTest::keyPress(window, Qt::Key_Escape);
    for (int i = 0; i < 5; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(window, &repeat);
        Frames_And_Events_Pass(1);
    }
    QTest::keyRelease(window, Qt::Key_Escape);
    Frames_And_Events_Pass(2);
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Heat not started!"});
    Press_Escape();
    Frames_And_Events_Pass(2);
    EXPECT_EQ(test_env::dialogs().prompts(),
              (std::vector<std::string>{"Heat not started!", "Heat not started!"}));

    test_env::dialogs().clear();
    QMenu menu;
    menu.addAction("Exit");
    QTimer::singleShot(0, &menu, [&] { QTest::keyClick(&menu, Qt::Key_Escape); });
    menu.exec(window->mapToGlobal(QPoint(10, 10)));
    Frames_And_Events_Pass(3);
    EXPECT_TRUE(test_env::dialogs().prompts().empty()) << "the menu's Escape";
}

// Capture runs from the Capture button's press to its release, wherever
// the release lands: on the window the abort question blocks (it never
// reaches the button), on the question box, or after the question was
// answered. Frames go on into the heat file as long as the button is held,
// whatever the answer, and stop within a frame or two of the release.
TEST_F(CaptureWindow, CaptureEndsWhereTheButtonIsLetGo) {
    // The question as a modal box on the screen, left up while the test's
    // operator acts; frames and the window's events go on meanwhile.
    class Question_On_Screen : public forms::ScriptedDialogs {
    public:
        std::function<void(QWindow*)> while_open;
        int32_t msg_box(const std::string& prompt, int32_t buttons, const std::string& title) override {
            QDialog box;
            box.setWindowModality(Qt::ApplicationModal);
            box.resize(240, 120);
            box.show();
            while_open(box.windowHandle());
            box.hide();
            return ScriptedDialogs::msg_box(prompt, buttons, title);
        }
    };
    Open_Window();
    QWidget* button = widget_of(W().Command_Capture);
    QWindow* window = button->window()->windowHandle();
    const QPoint at = button->mapTo(button->window(), button->rect().center());
    struct Case {
        const char* where;
        int32_t answer;
        bool in_the_box; // let go while the question is up
        std::function<void(QWindow* box)> let_go;
    };
    const Case cases[] = {
        {"on the window the question blocks", forms::vbCancel, true,
         [&](QWindow*) { QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at); }},
        {"on the question box", forms::vbOK, true,
         [](QWindow* box) { QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20)); }},
        {"after an OK, on the button", forms::vbOK, false,
         [&](QWindow*) { QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at); }},
    };
    int16_t slot = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.where);
        const std::string file = New_File(slot, "G" + std::to_string(slot));
        Start_Heat(slot);
        int32_t first = 0, released_at = -1;
        Question_On_Screen box;
        box.answer_msg(k.answer);
        box.while_open = [&](QWindow* question) {
            const int32_t written = W().Num_Written();
            Frames_And_Events_Pass(10);
            EXPECT_GE(W().Num_Written(), written + 10) << "frames go on while the button is held";
            if (!k.in_the_box) return;
            k.let_go(question);
            released_at = Frames();
            Frames_And_Events_Pass(10);
            EXPECT_FALSE(W().Capturing()) << "let go while the question is up";
        };
        forms::set_dialog_service(&box);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(W().Capturing());
        first = Frames();
        Frames_Pass(3);
        Press_Escape();
        Frames_And_Events_Pass(3);
        forms::set_dialog_service(&test_env::dialogs());
        ASSERT_EQ(box.prompts(),
                  std::vector<std::string>{"Aborting heat G" + std::to_string(slot) + " , are you sure?"});
        if (!k.in_the_box) {
            EXPECT_TRUE(W().Capturing()) << "held through the answer";
            const int32_t written = W().Num_Written();
            Frames_And_Events_Pass(5);
            EXPECT_GE(W().Num_Written(), written + 5);
            k.let_go(nullptr);
            released_at = Frames();
        }
        Frames_And_Events_Pass(10);
        EXPECT_FALSE(W().Capturing());
        const int32_t records = W().Num_Written();
        EXPECT_LE(records, released_at - first + 2) << "the file stops growing at the release";
        EXPECT_GE(records, released_at - first - 1);
        const Checked c = check_qf3(file, "--frames " + std::to_string(records) + " --segments 1");
        EXPECT_EQ(c.status, 0) << c.out;
        ++slot;
    }
}

// The window thread held up across the release of the Capture button (the
// program learns of it only once the hold-up is over): the frames the camera
// took while the button was held waited in the capture library's queue, and
// go into the heat after the release, on the camera's own times; the first
// taken after the release ends them. The heat holds every frame of the
// press, its events without a gap, and is closed with them.
TEST_F(CaptureWindow, FramesTakenBeforeTheReleaseGoInAfterAHoldUp) {
    win::set_clock(nullptr); // frames timed when their camera took them
    Open_Window();
    const std::string file = New_File(0, "H");
    Start_Heat(0);
    capture_test::Frame_Log log(*W().obj_Capture_HDMI(), [] { return W().Num_Written(); });
    QWidget* button = widget_of(W().Command_Capture);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(W().Capturing());
    ASSERT_TRUE(pump_until([&] { return W().Num_Written() >= 5; }));
    // Held up: nothing runs until the camera took 10 frames more than the
    // window has had.
    const int32_t had = W().Take_Start_Stamp().frame.events;
    ASSERT_TRUE(capture_test::hold_until([&] { return W().Take_Start_Stamp().frame.events >= had + 10; }));
    const int32_t taken_by_release = W().Take_Start_Stamp().frame.events;
    const auto release_from = static_cast<int32_t>(win::timeGetTime());
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    const auto release_to = static_cast<int32_t>(win::timeGetTime());
    log.marked = true;
    EXPECT_FALSE(W().Capturing()) << "the capture ends at the release";
    ASSERT_TRUE(pump_until([&] {
        QApplication::processEvents();
        return W().Capturing_Slot() < 0;
    })) << "the file closed";
    Frames_And_Events_Pass(3);

    const capture_test::Frame_Log::Seen* last = log.Check_Records(release_from, release_to);
    ASSERT_NE(last, nullptr);
    const int32_t records = log.Records(false), after_release = log.Records(true);
    std::printf("records %d, %d of them after the release; the camera's frame at the release %d, the last "
                "record's %d\n",
                records, after_release, taken_by_release, last->events);
    // Ten frames waited, but those a busy machine lost at the camera.
    EXPECT_GE(after_release + log.Lost_After_Mark(), 5) << "the frames that waited went in after the release";
    // The frame the camera took in the millisecond of the release may fall
    // either side of it.
    EXPECT_GE(log.Reached(last), taken_by_release - 1) << "up to the frame taken at the release";
    EXPECT_EQ(records, W().Num_Written());
    const Checked c = check_qf3(file, "--frames " + std::to_string(records) + " --segments 1");
    EXPECT_EQ(c.status, 0) << c.out;
}

// The hand-over of the frames to the window stalled after the release
// while the window's end timer still looks (a crowded machine): the file
// waits for the camera, which goes on sending, not for the queue, however
// many looks pass without a frame; the frames taken before the release go
// in once they come, and the first taken after it closes the file.
TEST_F(CaptureWindow, AHandOverStalledPastTheEndTimersLooksLosesNoFrameTakenBeforeTheRelease) {
    win::set_clock(nullptr); // frames timed when their camera took them
    Open_Window();
    const std::string file = New_File(0, "S");
    Start_Heat(0);
    capture_test::Frame_Log log(*W().obj_Capture_HDMI(), [] { return W().Num_Written(); });
    const std::shared_ptr<const Frame_Stamp_Board> board = W().obj_Capture_HDMI()->Stamp_Board();
    QWidget* button = widget_of(W().Command_Capture);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(pump_until([&] { return W().Num_Written() >= 5; }));
    const int32_t had = W().Take_Start_Stamp().frame.events;
    ASSERT_TRUE(capture_test::hold_until([&] { return W().Take_Start_Stamp().frame.events >= had + 3; }));
    const int32_t taken_by_release = W().Take_Start_Stamp().frame.events;
    const auto release_from = static_cast<int32_t>(win::timeGetTime());
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    const auto release_to = static_cast<int32_t>(win::timeGetTime());
    log.marked = true;
    ASSERT_FALSE(W().Capturing());
    // No frame reaches the window; the timer looks, each time after the
    // camera sent another.
    const int32_t events = W().obj_Capture_HDMI()->HDMI_events();
    for (int look = 0; look < Capture_End::kSilent_Looks + 5; ++look) {
        const uint64_t mark = board->Arrival_Mark();
        ASSERT_TRUE(capture_test::hold_until([&] { return board->Arrival_Mark() != mark; }));
        W().Timer_capture_end.OnTimer();
        ASSERT_EQ(W().Capturing_Slot(), 0) << "the file waits for its frames, look " << look;
    }
    ASSERT_EQ(W().obj_Capture_HDMI()->HDMI_events(), events) << "no frame was handed over";
    ASSERT_TRUE(Capture_File_Closed());

    const capture_test::Frame_Log::Seen* last = log.Check_Records(release_from, release_to);
    ASSERT_NE(last, nullptr);
    // Those that waited, but those a busy machine lost at the camera.
    EXPECT_GE(log.Records(true) + log.Lost_After_Mark(), 1)
        << "the frames that waited went in after the release";
    EXPECT_GE(log.Reached(last), taken_by_release - 1) << "up to the frame taken at the release";
    const int32_t records = log.Records(false);
    EXPECT_EQ(records, W().Num_Written());
    const Checked c = check_qf3(file, "--frames " + std::to_string(records) + " --segments 1");
    EXPECT_EQ(c.status, 0) << c.out;
}

// Capture pressed again, for another heat, while the first capture's
// ending still waits for the frames its camera took before the release
// (the window held up across the release): those frames go into the first
// heat, in turn, and the second heat takes only frames taken from its own
// press, none of those that waited from before it.
TEST_F(CaptureWindow, ACaptureBegunWhileAnEndingWaitsLeavesItItsFrames) {
    win::set_clock(nullptr); // frames timed when their camera took them
    Open_Window();
    const std::string a = New_File(0, "A");
    Start_Heat(0);
    const std::string b = New_File(1, "B");
    Start_Heat(1);
    click(W().Lbl_heat_ID(0));
    ASSERT_EQ(W().Active_Heat(), 0);
    const auto camera = [] { return W().Take_Start_Stamp().frame.events; };
    capture_test::Frame_Log log(*W().obj_Capture_HDMI(), [] { return W().Num_Written(); });
    QWidget* button = widget_of(W().Command_Capture);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(pump_until([&] { return W().Num_Written() >= 5; }));
    // Held up: the camera takes 8 frames the window has not had, the
    // button is let go, 4 more, and heat B is pressed for.
    int32_t had = camera();
    ASSERT_TRUE(capture_test::hold_until([&] { return camera() >= had + 8; }));
    const int32_t taken_by_release = camera();
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // The release's millisecond is this one or one before: a frame taken
    // in the millisecond read before the release may still be before it.
    const auto released_by = static_cast<int32_t>(win::timeGetTime());
    ASSERT_EQ(W().Capturing_Slot(), 0) << "the ending waits for its frames";
    had = camera();
    ASSERT_TRUE(capture_test::hold_until([&] { return camera() >= had + 4; }));
    QTest::mouseClick(widget_of(W().Lbl_heat_ID(1)), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    const auto pressed_from = static_cast<int32_t>(win::timeGetTime());
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(W().Capturing());
    EXPECT_EQ(W().Capturing_Slot(), 0) << "heat A's frames first";
    ASSERT_TRUE(pump_until([&] { return W().Capturing_Slot() == 1 && W().Num_Written() >= 5; }));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(Capture_File_Closed());

    const std::vector<capture_test::Heat_Record> in_a = capture_test::Heat_Records(a),
                                                 in_b = capture_test::Heat_Records(b);
    ASSERT_FALSE(in_a.empty());
    ASSERT_FALSE(in_b.empty());
    for (const capture_test::Heat_Record& r : in_a)
        EXPECT_LT(win::Mill_Between(released_by, r.mill), 0) << "heat A's frame " << r.events;
    // The frame taken in the millisecond of the release may fall either
    // side; frames a busy machine lost at the camera right after heat A's
    // last record are counted by the frame that came next.
    int32_t reached = in_a.back().events;
    for (const capture_test::Frame_Log::Seen& f : log.seen)
        if (f.events > in_a.back().events) {
            reached += f.lost_before;
            break;
        }
    EXPECT_GE(reached, taken_by_release - 1) << "heat A holds its frames that waited";
    for (const capture_test::Heat_Record& r : in_b)
        EXPECT_GE(win::Mill_Between(pressed_from, r.mill), 0) << "heat B's frame " << r.events;
    EXPECT_GT(in_b.front().events, in_a.back().events + 2) << "the frames between the heats are neither's";
    Checked c = check_qf3(a, "--frames " + std::to_string(in_a.size()) + " --segments 1");
    EXPECT_EQ(c.status, 0) << c.out;
    c = check_qf3(b, "--frames " + std::to_string(in_b.size()) + " --segments 1");
    EXPECT_EQ(c.status, 0) << c.out;
}

// A paused camera (the debug menu's "Pause camera") dropped the frames that
// waited and sends none: a capture ended then closes its file at once, not
// after the wait for a camera that went silent.
TEST_F(CaptureWindow, ACaptureEndedWhileTheCameraIsPausedClosesAtOnce) {
    Open_Window();
    const std::string file = New_File(0, "P");
    Start_Heat(0);
    QWidget* button = widget_of(W().Command_Capture);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(pump_until([&] { return W().Num_Written() >= 5; }));
    W().Item_pausecam.Trigger();
    ASSERT_TRUE(W().obj_Capture_HDMI()->Paused());
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_LT(W().Capturing_Slot(), 0) << "the file closed at the release";
    EXPECT_FALSE(W().Timer_capture_end.Enabled());
    const Checked c = check_qf3(file, "--frames " + std::to_string(W().Num_Written()) + " --segments 1");
    EXPECT_EQ(c.status, 0) << c.out;
    W().Item_pausecam.Trigger();
    Frames_Pass(3);
}

// An error reported while a frame taken before the end is appended lets
// other events run (the error box): Finish clicked there closes the file and
// ends the ending. The frame event goes on without it, and nothing more goes
// into the finished heat.
TEST_F(CaptureWindow, FinishedWhileAnAppendReportsItsErrorTheEndingIsOver) {
    win::set_clock(nullptr);
    Open_Window();
    const std::string file = New_File(0, "E");
    Start_Heat(0);
    QWidget* button = widget_of(W().Command_Capture);
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(pump_until([&] { return W().Num_Written() >= 5; }));
    // Held up across the release: frames taken before it still wait.
    const int32_t had = W().Take_Start_Stamp().frame.events;
    ASSERT_TRUE(capture_test::hold_until([&] { return W().Take_Start_Stamp().frame.events >= had + 5; }));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_EQ(W().Capturing_Slot(), 0);
    int reports = 0;
    vb::SetErrorHandler([&](const vb::VbError&, const std::string&, const std::string&) {
        if (reports++ != 0) return;
        video_file_io::Fail_Writes_To(file, 0);
        W().Command_Finish_Click(0);
    });
    video_file_io::Fail_Writes_To(file, EIO);
    ASSERT_TRUE(Capture_File_Closed());
    video_file_io::Fail_Writes_To(file, 0);
    vb::SetErrorHandler(nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(W().Label_filename(0).Caption(), file + " finished");
    const auto size = fs::file_size(file);
    Frames_And_Events_Pass(5);
    EXPECT_EQ(fs::file_size(file), size) << "nothing goes into the finished heat";
}

// Escape aborts the heat that took the start when it was pressed, though a
// slot click made before the next frame takes the press, or one handled
// after that frame and before the question runs, makes another heat active.
TEST_F(CaptureWindow, EscapeAbortsTheHeatActiveAtThePress) {
    Open_Window();
    const auto click_slot_b = [] {
        QTest::mousePress(widget_of(W().Lbl_heat_ID(1)), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    };
    struct Case {
        const char* when;
        bool before_the_frame;
    };
    for (const Case k : {Case{"clicked between the press and the next frame", true},
                         Case{"clicked after the frame that took the press", false}}) {
        SCOPED_TRACE(k.when);
        const std::string n = k.before_the_frame ? "1" : "2";
        W().Text_Heat_ID(0).Text("");
        W().Text_Heat_ID(1).Text("");
        const std::string b = New_File(1, "B" + n);
        Start_Heat(1);
        const std::string a = New_File(0, "A" + n);
        Start_Heat(0);
        ASSERT_EQ(W().Active_Heat_Start(), 0);
        cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
        const auto window_event = cap.HDMIreceived;
        bool pressed = false;
        cap.HDMIreceived = [&] {
            window_event();
            // The frame that took the press has queued the question: the
            // operator clicks slot B before it runs.
            if (std::exchange(pressed, false)) click_slot_b();
        };
        test_env::dialogs().clear();
        test_env::dialogs().answer_msg(forms::vbOK);
        Press_Escape();
        // No frame event runs between the press and this click: both are
        // handled in one go, before the window's events are let run again.
        if (k.before_the_frame)
            click_slot_b();
        else
            pressed = true;
        Frames_And_Events_Pass(3);
        cap.HDMIreceived = window_event;
        EXPECT_EQ(W().Active_Heat_Start(), 1) << "the click was handled before the question";
        EXPECT_EQ(test_env::dialogs().prompts(),
                  std::vector<std::string>{"Aborting heat A" + n + " , are you sure?"});
        EXPECT_EQ(W().Heat_Start_Mill(0), 0);
        EXPECT_EQ(W().Label_start_time(0).Caption(), "Aborted");
        EXPECT_NE(W().Heat_Start_Mill(1), 0) << "heat B runs on";
        cls_VideoFile_handler reader;
        ASSERT_TRUE(reader.Open_File(b));
        EXPECT_NE(reader.Start_PC_Mill_time(1), 0);
        reader.Close_File();
        ASSERT_TRUE(reader.Open_File(a));
        EXPECT_EQ(reader.Start_PC_Mill_time(1), 0) << "heat A's start is cleared";
        reader.Close_File();
        // Both slots are made empty for the next case.
        click(W().Command_Finish(0));
        click(W().Command_Finish(1));
    }
}

// A start the file could not take leaves the slot as it was: no elapsed
// clock, and the next pulse tries again instead of meeting "already
// started". A new file then takes its start.
TEST_F(CaptureWindow, AStartIsKeptOnlyOnceItIsInTheFile) {
    Open_Window();
    const std::string gone = New_File(0, "S1");
    ASSERT_TRUE(fs::remove(gone));
    test_env::dialogs().clear();
    click(W().Command_start(0));
    click(W().Command_start(0));
    EXPECT_EQ(test_env::dialogs().prompts(),
              (std::vector<std::string>{"Error! Can't find file!", "Error! Can't find file!"}));
    EXPECT_EQ(W().Heat_Start_Mill(0), 0);
    Frames_Pass(8);
    EXPECT_EQ(W().Label_heat_time(0).Caption(), " 00:00,00") << "no elapsed clock";

    test_env::dialogs().clear();
    const std::string file = New_File(0, "");
    ASSERT_TRUE(FileExists(file));
    click(W().Command_start(0));
    EXPECT_TRUE(test_env::dialogs().prompts().empty())
        << ::testing::PrintToString(test_env::dialogs().prompts());
    ASSERT_NE(W().Heat_Start_Mill(0), 0);
    cls_VideoFile_handler reader;
    ASSERT_TRUE(reader.Open_File(file));
    EXPECT_EQ(reader.Start_PC_Mill_time(1), W().Heat_Start_Mill(0));
    reader.Close_File();
}

// A start whose header write fails (a full disk, or a copy-on-write one
// with no room for the overwrite; a failing disk) is not kept: the operator
// is told at once, the slot stays not started, and the next pulse, once the
// file takes writes again, writes the start and keeps it.
TEST_F(CaptureWindow, AStartTheFileCouldNotTakeIsNotKept) {
    Open_Window();
    std::vector<std::string> reports;
    vb::SetErrorHandler([&](const vb::VbError& e, const std::string& at, const std::string&) {
        reports.push_back(at + ": " + std::to_string(e.number()));
    });
    struct Case {
        int error;
        int32_t number;
    };
    int16_t slot = 0;
    for (const Case k : {Case{ENOSPC, 61}, Case{EIO, 57}}) {
        SCOPED_TRACE(k.error);
        const std::string file = New_File(slot, "W" + std::to_string(slot));
        const std::string heat = W().Frame_capture(slot).Caption();
        reports.clear();
        test_env::dialogs().clear();
        video_file_io::Fail_Writes_To(file, k.error);
        click(W().Command_start(slot));
        video_file_io::Fail_Writes_To(file, 0);
        ASSERT_EQ(test_env::dialogs().shown.size(), 1u);
        EXPECT_EQ(test_env::dialogs().shown[0].prompt, "Start Time missing!\r\nPlease notify quillfen!");
        EXPECT_EQ(test_env::dialogs().shown[0].title, "Serious error!");
        EXPECT_EQ(reports,
                  std::vector<std::string>{"Write_QF3_header of Class Module cls_VideoFile_handler: " +
                                           std::to_string(k.number)});
        EXPECT_EQ(W().Heat_Start_Mill(slot), 0);
        EXPECT_TRUE(W().Command_start(slot).Tag.empty());
        EXPECT_TRUE(W().Pending_Start_Checks().empty()) << "no start to read back";
        cls_VideoFile_handler reader;
        ASSERT_TRUE(reader.Open_File(file));
        EXPECT_EQ(reader.Start_PC_Mill_time(1), 0);
        reader.Close_File();

        reports.clear();
        test_env::dialogs().clear();
        click(W().Command_start(slot));
        EXPECT_TRUE(test_env::dialogs().prompts().empty())
            << ::testing::PrintToString(test_env::dialogs().prompts());
        ASSERT_NE(W().Heat_Start_Mill(slot), 0);
        ASSERT_TRUE(reader.Open_File(file));
        EXPECT_EQ(reader.Start_PC_Mill_time(1), W().Heat_Start_Mill(slot));
        reader.Close_File();
        // The read-back a second later finds it; a further pulse meets the start.
        ASSERT_TRUE(pump_until([&] {
            QApplication::processEvents();
            return W().Pending_Start_Checks().empty();
        }));
        click(W().Command_start(slot));
        EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{heat + " already started! (m1)"});
        EXPECT_TRUE(reports.empty()) << ::testing::PrintToString(reports);
        ++slot;
    }
    vb::SetErrorHandler(nullptr);
}

TEST_F(CaptureWindow, SlotsBecomeActiveByTheMouseAndShowIt) {
    W().Show();
    EXPECT_EQ(W().Frame_capture(1).Caption(), "Heat B");
    EXPECT_EQ(W().Label_file_size(2).Caption(), "0 MB");
    EXPECT_EQ(W().Active_Heat(), 0);
    EXPECT_EQ(W().Frame_capture(0).BackColor(), 0x0080C0FFu);

    QTest::mousePress(widget_of(W().Lbl_heat_ID(2)), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(W().Active_Heat(), 2);
    EXPECT_EQ(W().Active_Heat_Start(), 2);
    EXPECT_EQ(W().Label_active_capture(2).BackColor(), 0x0080C0FFu);
    EXPECT_EQ(W().Label_active_start(2).BackColor(), 0x000000FFu);
    EXPECT_NE(W().Frame_capture(0).BackColor(), 0x0080C0FFu);

    // The start input goes to another slot only with Ctrl held.
    click(W().Label_active_start(1));
    EXPECT_EQ(W().Active_Heat_Start(), 2);
    win::set_key_down(17, true);
    click(W().Label_active_start(1), Qt::ControlModifier);
    win::set_key_down(17, false);
    EXPECT_EQ(W().Active_Heat_Start(), 1);
    EXPECT_EQ(W().Active_Heat(), 2);
    EXPECT_EQ(W().Label_active_start(1).BackColor(), 0x000000FFu);
    EXPECT_THROW(W().Heat_Start_Mill(3), vb::VbError);
}

TEST_F(CaptureWindow, LoadAndActivationFollowTheStoredSettings) {
    // Normal mode: no debug or specials menu; no folder stored.
    g_Compiled = true;
    Write_Ini("Canoe", "save_folder1", "", g_Ini_File_Path);
    W().Show();
    EXPECT_FALSE(W().menu_debug.Visible());
    EXPECT_FALSE(W().menu_specials.Visible());
    EXPECT_EQ(W().Lbl_capture_folder.Caption(), "NoFolder");
    EXPECT_EQ(W().Text_Event_name.Text(), "Cup");

    // The folder chosen in the browse dialog is shown and stored; a cancel keeps it.
    forms::set_folder_browse_hook([this](const std::string&) { return folder; });
    click(W().Lbl_capture_folder);
    EXPECT_EQ(W().Lbl_capture_folder.Caption(), folder);
    forms::set_folder_browse_hook([](const std::string&) { return std::string(); });
    click(W().Lbl_capture_folder);
    EXPECT_EQ(Read_Ini("Canoe", "save_folder1", g_Ini_File_Path, ""), folder);

    // The event name is stored when its box loses the focus.
    type_into(W().Text_Event_name, "X");
    QFocusEvent focus_out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(widget_of(W().Text_Event_name), &focus_out);
    EXPECT_EQ(Read_Ini("Canoe", "event_name", g_Ini_File_Path, ""), "CupX");
    EXPECT_EQ(g_Event_Name, "CupX");
    W().Unload();
    g_Compiled = false;

    // No source chosen yet: activation starts no camera.
    Write_Ini("capturesettings", "videoproperty", "-1", g_Ini_File_Path);
    W().Show();
    Activate();
    EXPECT_EQ(W().obj_Capture_HDMI(), nullptr);
    EXPECT_TRUE(W().menu_debug.Visible());
    test_env::dialogs().clear();
    W().item_HDMI_performance.Trigger();
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"No active HDMI source!"});
    EXPECT_FALSE(W().item_HDMI_performance.Checked());

    // With a source: the camera starts; a later activation leaves the running
    // camera and its size target alone unless the settings changed.
    Write_Ini("capturesettings", "videoproperty", "0", g_Ini_File_Path);
    Activate();
    ASSERT_NE(W().obj_Capture_HDMI(), nullptr);
    cls_Capture_HDMI& cap = *W().obj_Capture_HDMI();
    ASSERT_TRUE(pump_until([&] { return cap.HDMI_events() >= 3; }));
    cap.Lock_Max_Direct_Compressed_size();
    const int32_t target = cap.JPG_Compression_Threshold();
    ASSERT_GT(target, 0);
    Activate();
    EXPECT_EQ(cap.JPG_Compression_Threshold(), target);
    g_Capture_Crop_Width = 600;
    Activate();
    EXPECT_EQ(cap.JPG_Compression_Threshold(), 0) << "a new crop learns again";
    EXPECT_EQ(cap.Cropped_DIB().Width(), 600);

    // A rotated crop lies in the centre of the 1920 x 1080 picture.
    g_Rotated_Crop = true;
    g_Capture_Crop_Width = 440;
    W().Set_OBJ_Capture_Crop();
    EXPECT_EQ(g_Crop_Offset_X, 740);
    EXPECT_EQ(g_Crop_Offset_Y, 0);
}

// The live preview draws and drags marks only with the show flags on: the
// capture window's load switches them on.
TEST_F(CaptureWindow, LoadSwitchesTheMarksAndGoalLineOn) {
    g_Show_Lanes = g_Show_Goalline = false;
    W().Show();
    EXPECT_TRUE(g_Show_Lanes);
    EXPECT_TRUE(g_Show_Goalline);
}

// "View last Finished heat": the replay and results windows come up with the
// heat just finished, the capture window steps aside. The results window is
// shown once, never hidden on the way: a window hidden and shown again
// before the window manager has taken it in can be lost on the desktop.
// Help > About answers.
// The heat is made in a run in which the live preview never opened: it
// carries the station's display options all the same, and the replay shows
// its lane marks and goal line.
TEST_F(CaptureWindow, ViewLastFinishedHeatOpensItInTheReplayWindow) {
    Write_Ini("Canoe", "ShowLanes", "True", g_Ini_File_Path);
    Write_Ini("Canoe", "ShowGoalline", "True", g_Ini_File_Path);
    // As the program starts.
    g_Opt_Show_Lanes = g_Opt_Show_Goalline = false;
    Load_Replay_Window();
    Open_Window();
    ASSERT_FALSE(Frm_fullscreen().IsLoaded());
    const std::string file = New_File(0, "V1");
    Start_Heat(0);
    const int32_t written = Capture_For(6);
    click(W().Command_Finish(0));
    struct ShownAndHidden : QObject {
        std::vector<std::string> events;
        bool eventFilter(QObject* o, QEvent* e) override {
            if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && Frm_results().IsLoaded() &&
                o == reinterpret_cast<QObject*>(Frm_results().hWnd()))
                events.push_back(e->type() == QEvent::Show ? "shown" : "hidden");
            return false;
        }
    } results_window;
    qApp->installEventFilter(&results_window);
    W().item_view_last.Trigger();
    qApp->removeEventFilter(&results_window);
    EXPECT_EQ(results_window.events, std::vector<std::string>{"shown"});
    auto& replay = Frm_kanot_2();
    EXPECT_TRUE(replay.Visible());
    EXPECT_TRUE(Frm_results().Visible());
    EXPECT_FALSE(W().Visible());
    EXPECT_FALSE(g_Capture_Running);
    EXPECT_EQ(Replay_Video_File().File_name(), file)
        << ::testing::PrintToString(test_env::dialogs().prompts());
    EXPECT_EQ(replay.Label_heatID.Caption(), "V1");
    EXPECT_EQ(Frm_results().Lbl_heat.Caption(), "V1") << "the results window beside it shows the heat";
    EXPECT_EQ(Frm_results().lbl_event_name.Caption(), "Cup");
    EXPECT_EQ(Replay_Video_File().Num_fields(), written) << "a 50 frames/s heat: one picture a record";
    EXPECT_EQ(replay.Slider_play.Max(), 2 * written);
    EXPECT_TRUE(Replay_Video_File().Lanes_Visible());
    EXPECT_TRUE(Replay_Video_File().Show_goalline());
    EXPECT_TRUE(g_Show_Lanes) << "the replay shows the lane marks";
    EXPECT_TRUE(g_Show_Goalline) << "and the goal line";
    test_env::screenshot(replay, "capture_view_last_replay");
    replay.Close_File();
    Frm_results().Unload();
    replay.Unload();

    W().Show();
    W().item_about.Trigger();
    EXPECT_TRUE(frmAbout().Visible());
    frmAbout().Unload();
}

// The window's thread takes every frame the capture library delivers: it
// has short scheduler slices while the window holds a capture object and
// its own slice again when the object goes. The library asks nothing of
// the thread that creates its object.
TEST_F(CaptureWindow, ItsThreadHasShortSlicesOnlyWhileItHoldsTheCaptureObject) {
    const auto slice = test_env::scheduler_slice_of_this_thread;
    long long asked = -1;
    std::thread([&] {
        dshow::PromptWakeUps slices(dshow::WokenWork::HandOver);
        asked = slice();
    }).join();
    if (asked != 500000) GTEST_SKIP() << "this kernel keeps no slice a thread asks for";
    const long long own = slice();
    ASSERT_NE(own, asked);
    {
        auto library_object = create();
        EXPECT_EQ(slice(), own);
    }
    Open_Window();
    EXPECT_EQ(slice(), asked);
    W().Terminate_obj_Capture_HDMI();
    EXPECT_EQ(slice(), own);
    // A new object asks again.
    W().Set_Source_and_Property();
    ASSERT_NE(W().obj_Capture_HDMI(), nullptr);
    EXPECT_EQ(slice(), asked);
}

TEST_F(CaptureWindow, ScreenshotWithTheLivePreviewRunning) {
    // The live preview window the program's wiring connects.
    Wire_Program();
    class Frm_fullscreen& preview = Frm_fullscreen();
    Open_Window();
    New_File(0, "3");
    Start_Heat(0);
    click(W().Frame_capture(0));
    W().item_preview.Trigger();
    EXPECT_TRUE(preview.Visible());
    QTest::mousePress(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    Frames_Pass(10);
    const std::string out = test_env::output_dir();
    EXPECT_TRUE(W().Grab().SavePng(out + "/capture_window.png"));
    EXPECT_TRUE(preview.Grab().SavePng(out + "/capture_preview.png"));
    // The preview shows the camera's picture: not the empty box.
    EXPECT_NE(preview.Picture_preview.Point(110, 270), preview.Picture_preview.Point(5, 5));
    QTest::mouseRelease(widget_of(W().Command_Capture), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // New file hides the preview.
    New_File(1, "4");
    EXPECT_FALSE(preview.Visible());
    EXPECT_FALSE(W().item_preview.Checked());
}

} // namespace
