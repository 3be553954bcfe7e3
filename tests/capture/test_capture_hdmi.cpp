// The capture object over the capture library with synthetic sources: the
// saved-source choice, the frame road (time stamps, centre crop, JPEG under a
// size target, rotated copy) and run, pause and stop.
#include "Bench_Load.h"
#include "CaptureTestSupport.h"
#include "CxSampleGrabberCB.h"
#include "Form.h"
#include "Form_Tidewick_HDMI_debug.h"
#include "Lost_Frame_Log.h"
#include "Make_Heat.h"
#include "MediaType.h"
#include "Module_capture.h"
#include "Module_ini_file.h"
#include "Module_qfn_Globals.h"
#include "Module_trace.h"
#include "PictureBox.h"
#include "VbTrap.h"
#include "WinClock.h"
#include "cls_Capture_HDMI.h"
#include "cls_VideoFile_handler.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <tuple>

#include <sched.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <set>

namespace {

using capture_test::hold_until;
using capture_test::pump_until;

namespace {

// Holds the window thread, inside a frame's handling, until the camera has
// taken `frames` frames after the one handled (as the start contact would
// count them: arrived, or due on the camera's grid), however slowly a
// loaded machine hands them on.
bool Hold_While_The_Camera_Takes(const cls_Capture_HDMI& cap, int32_t frames) {
    const int32_t until = cap.HDMI_events() + frames;
    return hold_until([&] { return cap.Stamp_Board()->Read().events >= until; });
}

} // namespace

// A picture of w x h in the library's layout (bottom-up BGR, rows padded to
// four bytes) whose pixels tell where they stand: blue = x low byte, green =
// y low byte, red = high bits of both.
std::vector<uint8_t> Coded_Frame(int32_t w, int32_t h) {
    const int64_t stride = dshow::Rgb24Stride(w);
    std::vector<uint8_t> f(static_cast<size_t>(stride * h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = f.data() + (h - 1 - y) * stride + x * 3;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t((x >> 8) | ((y >> 8) << 4));
        }
    return f;
}
// Pixel (x, y) of a bitmap, y counted from the top of the picture.
const uint8_t* Pixel(const cDIBSection& dib, int32_t x, int32_t y) {
    return dib.DIBSectionBitsPtr() + int64_t(dib.Height() - 1 - y) * dib.BytesPerScanLine() + x * 3;
}
bool Is_Source_Pixel(const uint8_t* p, int32_t x, int32_t y) {
    return p[0] == uint8_t(x) && p[1] == uint8_t(y) && p[2] == uint8_t((x >> 8) | ((y >> 8) << 4));
}

// Milliseconds from `earlier` to `later` on the wrapping timer.
int32_t since_mill(uint32_t later, int32_t earlier) {
    return static_cast<int32_t>(later - uint32_t(earlier));
}

// While it lives, the calling thread and every thread it starts (the
// graph's streaming threads, busy threads) share two processors: a machine
// short of them. Off, it changes nothing.
class Two_Processors {
public:
    explicit Two_Processors(bool on) {
        if (!on || sched_getaffinity(0, sizeof m_before, &m_before) != 0) return;
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &two);
                ++n;
            }
        m_set = sched_setaffinity(0, sizeof two, &two) == 0;
    }
    ~Two_Processors() {
        if (m_set) sched_setaffinity(0, sizeof m_before, &m_before);
    }
    Two_Processors(const Two_Processors&) = delete;
    Two_Processors& operator=(const Two_Processors&) = delete;

private:
    cpu_set_t m_before{};
    bool m_set = false;
};

class CaptureHDMI : public capture_test::CaptureTest {
protected:
    void SetUp() override {
        CaptureTest::SetUp();
        g_Ini_File_Path =
            test_env::make_dir(std::string("ini-") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "/Tidewick_HDMI.ini";
        g_Rotated_Crop = false;
        g_Current_Friendly_Name.clear();
        g_Current_Property_String.clear();
        test_env::dialogs().clear();
        m_log_from = Event_Log().size();
    }
    void TearDown() override {
        g_Rotated_Crop = false;
        CaptureTest::TearDown();
    }
    static std::string Event_Log() {
        return test_env::read_file(
            (g_AppData_Folder.empty() ? Get_Local_AppData_Folder() : g_AppData_Folder) +
            "/Tidewick_eventlog.txt");
    }
    // What this test wrote to the event log (the program's log is shared by
    // every test that runs in it).
    std::string Event_Log_Since_SetUp() const {
        return Event_Log().substr(std::min(m_log_from, Event_Log().size()));
    }
    size_t m_log_from = 0;
    void Save_Source(const std::string& name, const std::string& format) {
        Write_Ini("capturesettings", "friendlyname", name, g_Ini_File_Path);
        Write_Ini("capturesettings", "videoproperty", format, g_Ini_File_Path);
    }
};

constexpr const char* kNotFound = "Could not find the saved Video source! Please re-select Video source!";

TEST_F(CaptureHDMI, SavedSourceIsLookedForAmongTheFirstTenVideoSources) {
    const std::string eleven = [] {
        std::string d = "only;";
        for (int i = 1; i <= 11; ++i)
            d += "video|Cam " + std::to_string(i) + "|c|/synthetic/" + std::to_string(i) + "||RGB24 " +
                 std::to_string(100 + i) + "x80@25;";
        return d;
    }();
    const struct {
        const char* what;
        std::string devices, name, format;
        bool found;
        std::string property;
    } cases[] = {
        {"grabber, second format", capture_test::kDevices, "HDMI Capture", "1", true, "1280*720/60"},
        {"grabber, first format", capture_test::kDevices, "HDMI Capture", "0", true, "1920*1080/50"},
        {"second camera", capture_test::kDevices, "Second Cam", "0", true, "320*240/25"},
        {"names match case-sensitively", capture_test::kDevices, "hdmi capture", "0", false, ""},
        {"nothing saved", capture_test::kDevices, "", "", false, ""},
        {"no video device", "only;audio|Line In|Test tone|/synthetic/tone||PCM 44100 2 16", "HDMI Capture",
         "0", false, ""},
        {"tenth of eleven", eleven, "Cam 10", "0", true, "110*80/25"},
        {"eleventh is not tried", eleven, "Cam 11", "0", false, ""},
        {"same name twice: the lower number",
         "only;video|Twin|a|/synthetic/a||RGB24 640x480@25;video|Twin|b|/synthetic/b||RGB24 800x600@30",
         "Twin", "0", true, "640*480/25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("TIDEWICK_SYNTHETIC_DEVICES", c.devices.c_str(), 1);
        Save_Source(c.name, c.format);
        test_env::dialogs().clear();
        g_Current_Property_String.clear();
        cls_Capture_HDMI cap;
        EXPECT_EQ(cap.Set_Source_from_Saved(), c.found);
        EXPECT_EQ(cap.SourcePropFound(), c.found);
        if (c.found) {
            EXPECT_TRUE(test_env::dialogs().shown.empty());
            EXPECT_EQ(cap.Current_FriendlyName(), c.name);
            EXPECT_EQ(cap.Current_PropertyString(), c.property);
        } else {
            ASSERT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{kNotFound});
            EXPECT_EQ(test_env::dialogs().shown[0].buttons, forms::vbOKOnly);
        }
    }
    EXPECT_EQ(m_saved_Video_prop_num, "0");
}

TEST_F(CaptureHDMI, CropCopiesTheCentreOfTheBottomUpFrame) {
    cls_Capture_HDMI cap;
    const struct {
        int32_t src_w, src_h, crop_w, crop_h, x_off, y_off;
    } cases[] = {
        {1920, 1080, 440, 1080, 740, 0},
        {1920, 1080, 600, 400, 660, 340},
        {1920, 1080, 1, 1, 960, 540}, // halves to even: 959.5 -> 960, 539.5 -> 540
        {101, 51, 10, 10, 46, 20},    // odd source: 45.5 -> 46, 20.5 -> 20
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.crop_w) + "x" + std::to_string(c.crop_h));
        const auto frame = Coded_Frame(c.src_w, c.src_h);
        cap.set_HDMI_Crop(int16_t(c.crop_w), int16_t(c.crop_h));
        cap.Crop_RGB_picture(frame.data(), int32_t(frame.size()), c.src_w, c.src_h, c.crop_w, c.crop_h);
        const cDIBSection& dib = cap.Cropped_DIB();
        ASSERT_EQ(dib.Width(), c.crop_w);
        for (int32_t y : {0, c.crop_h / 2, c.crop_h - 1})
            for (int32_t x : {0, c.crop_w / 2, c.crop_w - 1})
                EXPECT_TRUE(Is_Source_Pixel(Pixel(dib, x, y), x + c.x_off, y + c.y_off)) << x << "," << y;
        EXPECT_GT(cap.Last_JPG_Compressed_Size(), 0);
    }
}

TEST_F(CaptureHDMI, CropNeverReadsOutsideTheFrameOrTheLentBuffer) {
    cls_Capture_HDMI cap;
    bool stopped = false;
    cap.Stop_Captures_And_Flush = [&] { stopped = true; };
    // A camera frame smaller than the crop: the frame sits in the centre, black around it.
    const auto small = Coded_Frame(320, 240);
    cap.set_HDMI_Crop(440, 1080);
    cap.Crop_RGB_picture(small.data(), int32_t(small.size()), 320, 240, 440, 1080);
    const cDIBSection& dib = cap.Cropped_DIB();
    // x offset 160 - 220 = -60, y offset 120 - 540 = -420.
    EXPECT_TRUE(Is_Source_Pixel(Pixel(dib, 60, 420), 0, 0));
    EXPECT_TRUE(Is_Source_Pixel(Pixel(dib, 379, 659), 319, 239));
    for (auto [x, y] : {std::pair{59, 500}, {380, 500}, {200, 419}, {200, 660}, {0, 0}, {439, 1079}})
        EXPECT_EQ(Pixel(dib, x, y)[0] | Pixel(dib, x, y)[1] | Pixel(dib, x, y)[2], 0) << x << "," << y;
    EXPECT_FALSE(stopped);

    // A buffer shorter than its header says: the rows it lacks are left out
    // and the captures are stopped. The copy of the rows held is unchanged.
    const auto full = Coded_Frame(1920, 1080);
    cap.Crop_RGB_picture(full.data(), int32_t(full.size() / 2), 1920, 1080, 440, 1080);
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(Is_Source_Pixel(Pixel(dib, 0, 1079), 740, 1079)); // bottom rows come first in memory
}

TEST_F(CaptureHDMI, CompressionLearnsTheLargestSizeThenHoldsFramesUnderTheTarget) {
    cls_Capture_HDMI cap;
    cap.set_HDMI_Crop(440, 1080);
    EXPECT_EQ(cap.JPG_Buffer_Size(), 1425600);
    EXPECT_EQ(cap.JPG_Compression_Threshold(), 0);
    EXPECT_EQ(cap.Max_Seen_Compressed_Size(), 0);
    EXPECT_EQ(cap.Min_Seen_Compressed_Size(), 999999);
    EXPECT_EQ(cap.Last_used_JPG_quality(), 0);

    // Learning: noise in one half only, then a flat picture.
    auto& dib = const_cast<cDIBSection&>(cap.Cropped_DIB());
    dib.RandomiseBits(false);
    std::memset(dib.DIBSectionBitsPtr(), 90, size_t(dib.BytesPerScanLine()) * 540);
    cap.Compress_RGB();
    const int32_t half_noise = cap.Last_JPG_Compressed_Size();
    dib.Fill_with_RGB(0x405060);
    cap.Compress_RGB();
    const int32_t flat = cap.Last_JPG_Compressed_Size();
    EXPECT_LT(flat, half_noise);
    EXPECT_EQ(cap.Max_Seen_Compressed_Size(), half_noise);
    EXPECT_EQ(cap.Min_Seen_Compressed_Size(), flat);
    EXPECT_EQ(cap.Direct_Compressed_Num(), 2);
    EXPECT_EQ(cap.Last_used_JPG_quality(), 0);

    cap.Lock_Max_Direct_Compressed_size();
    EXPECT_EQ(cap.JPG_Compression_Threshold(), int32_t(std::lround(half_noise * 1.2)));

    // Limiting: noise everywhere exceeds the target at 80 and is encoded
    // again at lower qualities until it fits.
    dib.RandomiseBits(false);
    cap.Compress_RGB();
    const std::set<int> tried{64, 51, 41, 33, 26, 21, 17, 14, 11, 9, 7, 6, 5, 4, 3, 2};
    EXPECT_TRUE(tried.count(cap.Last_used_JPG_quality())) << cap.Last_used_JPG_quality();
    EXPECT_LE(cap.Last_JPG_Compressed_Size(), cap.JPG_Compression_Threshold());
    EXPECT_GT(cap.Last_JPG_Compressed_Size(), 0);
    const int passes = int(std::distance(tried.find(cap.Last_used_JPG_quality()), tried.end()));
    EXPECT_EQ(cap.Reduced_Quality_Num(), passes);
    EXPECT_EQ(cap.Max_Seen_Compressed_Size(), half_noise); // not learnt while limiting
    EXPECT_EQ(cap.Direct_Compressed_Num(), 3);

    // A flat frame fits at once: every frame starts again at 80.
    dib.Fill_with_RGB(0x405060);
    cap.Compress_RGB();
    EXPECT_EQ(cap.Last_used_JPG_quality(), 80);
    EXPECT_EQ(cap.Reduced_Quality_Num(), passes);

    // A new crop returns to learning.
    cap.set_HDMI_Crop(440, 1080);
    EXPECT_EQ(cap.JPG_Compression_Threshold(), 0);
    EXPECT_EQ(cap.Direct_Compressed_Num(), 0);
}

TEST_F(CaptureHDMI, SizeCapHoldsEveryPictureWithinTheSlotOfTheFileBeingWritten) {
    cls_Capture_HDMI cap;
    cap.set_HDMI_Crop(440, 1080);
    auto& dib = const_cast<cDIBSection&>(cap.Cropped_DIB());
    dib.RandomiseBits(false);
    cap.Compress_RGB();
    cap.Lock_Max_Direct_Compressed_size();
    const int32_t target = cap.JPG_Compression_Threshold();
    // A slot smaller than the target (the file's start locked an earlier,
    // smaller target): the slot wins.
    const int32_t slot = target / 2;
    cap.JPG_Size_Cap(slot);
    dib.RandomiseBits(false);
    cap.Compress_RGB();
    EXPECT_GT(cap.Last_JPG_Compressed_Size(), 0);
    EXPECT_LE(cap.Last_JPG_Compressed_Size(), slot);
    EXPECT_LT(cap.Last_used_JPG_quality(), 80);
    // A larger slot leaves the target in charge; no cap, the target alone.
    for (int32_t cap_size : {target * 2, 0}) {
        cap.JPG_Size_Cap(cap_size);
        cap.Compress_RGB();
        EXPECT_LE(cap.Last_JPG_Compressed_Size(), target);
        EXPECT_GT(cap.Last_JPG_Compressed_Size(), slot) << "not pressed below the target";
    }
}

TEST_F(CaptureHDMI, FrameThatFitsAtNoQualityIsDroppedNotHandedOutOverItsTarget) {
    cls_Capture_HDMI cap;
    cap.set_HDMI_Crop(440, 1080);
    auto& dib = const_cast<cDIBSection&>(cap.Cropped_DIB());
    dib.Fill_with_RGB(0);
    cap.Compress_RGB();
    cap.Lock_Max_Direct_Compressed_size();
    dib.RandomiseBits(false); // noise never gets as small as 1.2 times a black frame
    cap.Compress_RGB();
    EXPECT_EQ(cap.Last_JPG_Compressed_Size(), 0);
    EXPECT_EQ(cap.Last_used_JPG_quality(), 2);
    EXPECT_EQ(cap.Reduced_Quality_Num(), 16); // 64 down to 2
    EXPECT_EQ(cap.Dropped_Frames_Num(), 1);
    EXPECT_EQ(cap.Direct_Compressed_Num(), 1);
}

TEST_F(CaptureHDMI, LockingWithoutAnyFrameStopsTheCaptures) {
    cls_Capture_HDMI cap;
    cap.set_HDMI_Crop(440, 1080);
    int stops = 0;
    cap.Stop_Captures_And_Flush = [&] { ++stops; };
    cap.Lock_Max_Direct_Compressed_size();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(cap.JPG_Compression_Threshold(), 0);
}

TEST_F(CaptureHDMI, LiveFramesAreStampedCroppedCompressedAndRotated) {
    Save_Source("HDMI Capture", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    cap.Capture_Rotate_RGB(true);
    g_Rotated_Crop = true;
    cap.set_HDMI_Crop(440, 1080);
    cap.Do_CROP(true);

    struct Seen {
        int32_t events, lost_before, mill, local, delta, size;
        std::string jpeg;
    };
    std::vector<Seen> seen;
    cap.HDMIreceived = [&] {
        // The JPEG is lent for the event only: copied here.
        seen.push_back({cap.HDMI_events(), cap.Frames_Lost_Before_Last(), cap.last_Capture_mill(),
                        cap.last_Capture_local(), cap.last_Capture_delta(), cap.Last_JPG_Compressed_Size(),
                        std::string(reinterpret_cast<const char*>(cap.Last_JPG_addr()),
                                    size_t(cap.Last_JPG_Compressed_Size()))});
    };
    const uint32_t before = win::timeGetTime();
    cap.Capture_Run();
    EXPECT_TRUE(cap.Running());
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 5; }));
    cap.Stop_Capture();
    EXPECT_FALSE(cap.Running());
    EXPECT_TRUE(test_env::dialogs().shown.empty());

    EXPECT_EQ(cap.HDMI_Sample_Dimensions(), "1920*1080");
    // The camera's frames in turn, but those a busy machine lost on the way
    // (counted before the frame that came next).
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].events, i == 0 ? 1 : seen[i - 1].events + 1 + seen[i].lost_before);
        EXPECT_GE(uint32_t(seen[i].mill), before);
        EXPECT_GE(seen[i].local, 0);
        EXPECT_LT(seen[i].local, 86400000);
        if (i > 0) {
            EXPECT_GE(seen[i].mill, seen[i - 1].mill);
            EXPECT_EQ(seen[i].delta, seen[i].mill - seen[i - 1].mill);
        }
        EXPECT_GT(seen[i].size, 0);
    }

    // The crop shows the colour bars of the test pattern's upper part where
    // the centre 440 columns (740..1179) cross them: cyan, green, magenta.
    // Upside down it would show the lower part's other colours.
    const cDIBSection& crop = cap.Cropped_DIB();
    auto near = [](const uint8_t* p, int b, int g, int r) {
        return std::abs(p[0] - b) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - r) < 8;
    };
    EXPECT_TRUE(near(Pixel(crop, 40, 20), 255, 255, 0)) << "cyan";
    EXPECT_TRUE(near(Pixel(crop, 200, 20), 0, 255, 0)) << "green";
    EXPECT_TRUE(near(Pixel(crop, 400, 20), 255, 0, 255)) << "magenta";
    EXPECT_FALSE(near(Pixel(crop, 40, 1060), 255, 255, 0));

    // The rotated copy: its memory line c, pixel x holds the crop's memory
    // line (height - 1 - x), pixel c.
    const cDIBSection& rot = cap.Rotated_DIB();
    ASSERT_EQ(rot.Width(), 1080);
    ASSERT_EQ(rot.Height(), 440);
    for (auto [c, x] : {std::pair{0, 0}, {100, 20}, {439, 1079}, {300, 900}}) {
        const uint8_t* d = rot.DIBSectionBitsPtr() + int64_t(c) * rot.BytesPerScanLine() + x * 3;
        const uint8_t* s = crop.DIBSectionBitsPtr() + int64_t(1079 - x) * crop.BytesPerScanLine() + c * 3;
        EXPECT_EQ(std::memcmp(d, s, 3), 0) << c << "," << x;
    }

    // The last JPEG, as an outside decoder sees it: the unrotated crop.
    const std::string path = test_env::output_dir() + "/capture_hdmi_last.jpg";
    test_env::write_file(path, seen.back().jpeg);
    std::string out;
    ASSERT_EQ(test_env::run("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                                path + "'",
                            &out),
              0);
    EXPECT_EQ(out.substr(0, out.find_last_not_of("\n") + 1), "mjpeg,440,1080");
}

// A start contact comes on another thread while the window thread is held
// up, once two frames have come meanwhile: they wait in the library's short
// queue, and the stamp is the newest of them, the one that came last before
// the contact, with the capture time and event number its record gets when
// it is taken: within one frame period of the contact, not the frame in work
// when the hold began. The hold is counted in frames, not milliseconds: a
// camera that fell behind on a busy machine catches up in a burst, and a
// timed hold could then see more frames than the queue holds. A busy
// machine may lose frames at the camera (a gap in the frame events): the
// hold begins at the first frame from event 3 on, and records are found by
// their events.
TEST_F(CaptureHDMI, AStartStampIsTheNewestFrameThatArrivedWhileTheWindowThreadWasHeld) {
    Save_Source("Second Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    const std::shared_ptr<const Frame_Stamp_Board> board = cap.Stamp_Board();
    constexpr int32_t kCameDuringHold = 2;
    std::atomic<bool> held{false}, stamped{false}, gave_up{false};
    Frame_Stamp_Board::Frame taken;
    uint32_t contact_mill = 0;
    Frame_Stamp_Board::Frame in_work; // written before `held`
    std::thread box([&] {
        while (!held.load())
            std::this_thread::yield();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (board->Read().events < in_work.events + kCameDuringHold) {
            if (std::chrono::steady_clock::now() > deadline) {
                gave_up = true;
                break;
            }
            std::this_thread::yield();
        }
        contact_mill = win::timeGetTime();
        taken = board->Read();
        stamped = true;
    });
    std::vector<Frame_Stamp_Board::Frame> seen;
    cap.HDMIreceived = [&] {
        seen.push_back({cap.last_Capture_mill(), cap.HDMI_events()});
        if (in_work.events != 0 || cap.HDMI_events() < 3) return;
        in_work = seen.back();
        held = true;
        while (!stamped.load())
            std::this_thread::yield();
    };
    cap.Capture_Run();
    const bool done =
        pump_until([&] { return stamped.load() && !seen.empty() && seen.back().events > taken.events; });
    cap.Stop_Capture();
    held = true;
    box.join();
    const auto events_seen = [&] {
        std::string s;
        for (size_t i = 0; i < seen.size() && i < 12; ++i)
            s += " " + std::to_string(seen[i].events);
        return s;
    };
    ASSERT_TRUE(done) << seen.size() << " frames taken, the stamp's events " << taken.events
                      << ", in work at the hold " << in_work.events << ", events seen" << events_seen();
    ASSERT_FALSE(gave_up) << "no " << kCameDuringHold << " frames came within 20 s of the hold";
    EXPECT_GT(taken.events, in_work.events) << "frames came during the hold";
    EXPECT_EQ(cap.Frames_Overwritten(), 0) << "the frames of the hold fit the queue";
    // The record of the stamped frame: the same event number and capture
    // time (a millisecond apart at most, where the timer had not moved); the
    // frame after it came after the contact. A frame is stamped as it reaches
    // the library, a moment before it is in the queue: on a busy machine one
    // stamped just before the contact may not be there yet (5 ms allowed).
    const auto stamped_record =
        std::find_if(seen.begin(), seen.end(),
                     [&](const Frame_Stamp_Board::Frame& f) { return f.events >= taken.events; });
    ASSERT_NE(stamped_record, seen.end());
    const Frame_Stamp_Board::Frame& record = *stamped_record;
    const Frame_Stamp_Board::Frame& next = *std::next(stamped_record);
    EXPECT_EQ(record.events, taken.events);
    EXPECT_NEAR(record.capture_mill, taken.capture_mill, 1);
    const auto since = [](uint32_t later, int32_t earlier) {
        return static_cast<int32_t>(later - uint32_t(earlier));
    };
    constexpr int32_t kOnItsWay = 5;
    EXPECT_GE(since(contact_mill, taken.capture_mill), 0);
    EXPECT_GE(since(uint32_t(next.capture_mill), int32_t(contact_mill)), -kOnItsWay)
        << "the next frame came after the contact";
    EXPECT_LE(since(contact_mill, taken.capture_mill), next.capture_mill - record.capture_mill + kOnItsWay)
        << "within one frame period of the contact";
}

// A start contact as the camera starts again, before the window thread has
// taken a frame of the new run: the newest arrival's events are the count
// the last run left and the camera's frames since, reckoned from its clock,
// and the record the frame gets later says the same.
TEST_F(CaptureHDMI, AContactBeforeANewRunsFirstFrameIsTakenCountsOnByTheCamerasClock) {
    Save_Source("Second Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    std::vector<Frame_Stamp_Board::Frame> seen;
    cap.HDMIreceived = [&] { seen.push_back({cap.last_Capture_mill(), cap.HDMI_events()}); };
    cap.Capture_Run();
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 3; }));
    cap.Stop_Capture();
    capture_test::pump_for(200); // what was on its way; then the camera stands
    const Frame_Stamp_Board::Frame last{cap.last_Capture_mill(), cap.HDMI_events()};
    const std::shared_ptr<const Frame_Stamp_Board> board = cap.Stamp_Board();
    EXPECT_EQ(board->Read().events, last.events);
    cap.Capture_Run();
    // The queue is not pumped: the new run's frames wait in the library.
    Frame_Stamp_Board::Frame contact;
    ASSERT_TRUE(hold_until([&] {
        contact = board->Read();
        return contact.capture_mill != last.capture_mill;
    }));
    // The frames the clock gives, from stamps in whole milliseconds: each is
    // up to one short of the camera's time, so a count whose fraction lies
    // within that of a half may round either way.
    const int32_t apart = contact.capture_mill - last.capture_mill;
    EXPECT_GE(contact.events - last.events, static_cast<int32_t>(std::nearbyint((apart - 1) / 40.0)));
    EXPECT_LE(contact.events - last.events, static_cast<int32_t>(std::nearbyint((apart + 1) / 40.0)));
    ASSERT_TRUE(pump_until([&] { return !seen.empty() && seen.back().events >= contact.events; }));
    cap.Stop_Capture();
    const auto record = std::find_if(seen.begin(), seen.end(), [&](const Frame_Stamp_Board::Frame& f) {
        return f.events == contact.events;
    });
    ASSERT_NE(record, seen.end()) << "the frame the contact named has its record";
    EXPECT_NEAR(record->capture_mill, contact.capture_mill, 1);
}

// A camera whose clock runs 2 % fast of the computer's (a flag of the
// synthetic source), restarted: once the window thread has counted the new
// run's first frames it is held for three seconds, and a contact then names
// the newest frame with the count its record gets. A count reckoned by the
// format's period from the last frame before would have slipped three frames
// behind the camera's numbers by then. Labelled slow.
TEST_F(CaptureHDMI, AContactAfterARestartCountsAsTheRecordsOfACameraWhoseClockRunsApart) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES",
           "only;video|Drift Cam|Fast clock|/synthetic/drift||RGB24 320x240@50|drift=20000", 1);
    Save_Source("Drift Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    const std::shared_ptr<const Frame_Stamp_Board> board = cap.Stamp_Board();
    std::vector<Frame_Stamp_Board::Frame> seen;
    size_t second_run = 0; // where the new run's records begin, 0 before it
    Frame_Stamp_Board::Frame contact;
    bool held = false;
    cap.HDMIreceived = [&] {
        seen.push_back({cap.last_Capture_mill(), cap.HDMI_events()});
        if (second_run == 0 || held || seen.size() < second_run + 3) return;
        held = true;
        const int32_t from = cap.last_Capture_mill();
        EXPECT_TRUE(hold_until([&] {
            contact = board->Read();
            return contact.capture_mill - from >= 3000;
        }));
    };
    cap.Capture_Run();
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 51; }));
    cap.Stop_Capture();
    capture_test::pump_for(200); // what was on its way; then the camera stands
    // The camera's own frame times: 19.6 ms apart.
    const double period_ms =
        double(seen[50].capture_mill - seen[0].capture_mill) / (seen[50].events - seen[0].events);
    ASSERT_LT(period_ms, 19.8) << "the camera's clock runs fast";
    second_run = seen.size();
    cap.Capture_Run();
    ASSERT_TRUE(pump_until([&] { return held && seen.back().events >= contact.events; }));
    cap.Stop_Capture();
    const auto record =
        std::find_if(seen.begin() + std::ptrdiff_t(second_run), seen.end(),
                     [&](const Frame_Stamp_Board::Frame& f) { return f.events == contact.events; });
    ASSERT_NE(record, seen.end()) << "the frame the contact named has its record";
    EXPECT_NEAR(record->capture_mill, contact.capture_mill, 1);
}

// The window thread held up until the camera has taken ten frames more than
// the library's queue holds: those beyond it are overwritten before they
// are taken; each is counted, told to the frame after them and written to
// the event log, and leaves a gap in the events: the frames after it keep
// their numbers among the camera's frames, so the time the frame count
// gives each (the first frame's time plus its events times the period) is
// still its own. A start contact at the end of the hold names the frame it
// stamps.
TEST_F(CaptureHDMI, FramesOverwrittenWhileTheWindowThreadWasHeldAreCounted) {
    Save_Source("Second Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    const std::shared_ptr<const Frame_Stamp_Board> board = cap.Stamp_Board();
    struct Seen {
        Frame_Stamp_Board::Frame frame;
        int32_t lost_before;
    };
    std::vector<Seen> seen;
    Frame_Stamp_Board::Frame at_end;
    uint32_t at_end_read = 0;
    constexpr auto kHeld = static_cast<int32_t>(CxSampleGrabberCB::QueueDepth(320 * 240 * 3)) + 10;
    cap.HDMIreceived = [&] {
        seen.push_back({{cap.last_Capture_mill(), cap.HDMI_events()}, cap.Frames_Lost_Before_Last()});
        if (seen.size() != 3) return;
        // The small camera keeps its pace on a machine busy with other
        // tests, where a 1080p one encoding its own pictures fell to a few
        // frames a second.
        EXPECT_TRUE(Hold_While_The_Camera_Takes(cap, kHeld));
        at_end = board->Read();
        at_end_read = win::timeGetTime();
    };
    cap.Capture_Run();
    // Until the frame stamped at the end of the hold is taken: the queue's
    // frames come first.
    ASSERT_TRUE(pump_until([&] { return at_end_read && seen.back().frame.events >= at_end.events; }));
    cap.Stop_Capture();
    ASSERT_GE(seen.size(), 12u);
    constexpr int32_t kPeriod = 40;

    // Every record on the camera's grid, its events counting the camera's
    // frames: those lost leave their numbers out.
    for (size_t i = 1; i < seen.size(); ++i) {
        const Seen& s = seen[i];
        const int32_t frames = s.frame.events - seen[0].frame.events;
        EXPECT_NEAR(s.frame.capture_mill, seen[0].frame.capture_mill + frames * kPeriod, 1) << "record " << i;
        EXPECT_EQ(s.frame.events - seen[i - 1].frame.events - 1, s.lost_before)
            << "record " << i << ": the frames lost before it are the gap in the events";
    }
    EXPECT_EQ(seen[0].frame.events, 1);

    // The stamp at the end of the hold: the newest frame the camera took,
    // numbered as the camera counts, at the time that number gives it; its
    // record has the same number and time.
    EXPECT_GE(since_mill(at_end_read, at_end.capture_mill), 0);
    EXPECT_NEAR(at_end.capture_mill, seen[0].frame.capture_mill + (at_end.events - 1) * kPeriod, 1);
    const auto record = std::find_if(seen.begin(), seen.end(),
                                     [&](const Seen& s) { return s.frame.events == at_end.events; });
    ASSERT_NE(record, seen.end()) << "the stamped frame was taken";
    EXPECT_NEAR(record->frame.capture_mill, at_end.capture_mill, 1);
    EXPECT_LE(seen[3].frame.events, at_end.events) << "the first frame taken after the hold came during it";
    if (capture_test::kRealTimeHolds) {
        // A busy machine may hold a few of the camera's frames up on their
        // way, never their numbers.
        EXPECT_GE(at_end.events, 3 + kHeld);
        EXPECT_GE(seen[3].lost_before, 1);
    }

    int32_t total = 0;
    for (const Seen& s : seen)
        total += s.lost_before;
    EXPECT_EQ(cap.Frames_Lost(), total);
    EXPECT_EQ(cap.Frames_Overwritten() + cap.Frames_Never_Delivered(), total);
    const std::string log = Event_Log_Since_SetUp();
    if (total > 0) {
        EXPECT_NE(log.find("Frames lost: "), std::string::npos) << log;
        EXPECT_NE(log.find(std::to_string(total) + " this run (overwritten " +
                           std::to_string(cap.Frames_Overwritten())),
                  std::string::npos)
            << "the last line has the run's whole count\n"
            << log;
    }
    EXPECT_EQ(log.find("Frame times: "), std::string::npos) << "the camera gives its frames' times";

    // A new run counts on: until the window thread takes a frame of it,
    // the board's number is the last run's count and the frames the camera
    // took since (a few more, on a busy machine), never a count from 1.
    const int32_t last = cap.HDMI_events();
    const auto stopped = std::chrono::steady_clock::now();
    cap.Capture_Run();
    EXPECT_EQ(cap.Frames_Lost(), 0);
    const int32_t since = static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped)
            .count() /
        kPeriod);
    EXPECT_GE(board->Read().events, last);
    EXPECT_LE(board->Read().events, last + since + 8);
    cap.Stop_Capture();
}

// The event log's lost-frame lines over a run: the first loss at once, the
// next ones at the first frame event a second after the line before, each
// line naming the gaps it sums where they happened, not the frame event of
// the latest loss nor the one at which it is written.
TEST(LostFrameLog, EachLineNamesTheGapsItSumsWhereTheyHappened) {
    Lost_Frame_Log log;
    struct Step {
        int32_t lost, event; // lost just before frame event `event` (0 none)
        uint32_t now;
        const char* line; // due then; null for none
    } steps[] = {
        {4, 100, 5000, "4 before frame event 100"}, // the run's first, at once
        {2, 120, 5300, nullptr},                    // within the second
        {0, 149, 5999, nullptr},
        {0, 150, 6000, "2 before frame event 120"}, // a second on, whether or not frames go missing then
        {1, 200, 6100, nullptr},
        {3, 210, 6200, nullptr},
        {0, 300, 9000, "4 before frame events 200 (1) and 210 (3)"},
        {1, 301, 9001, nullptr},
        {1, 302, 9002, nullptr},
        {2, 310, 9003, nullptr},
        {1, 320, 9004, nullptr},
        {5, 330, 9005, nullptr},
        {1, 340, 9006, nullptr},
        {0, 400, 10001,
         "11 before frame events 301 (1), 302 (1), 310 (2), 320 (1) and 2 more up to frame "
         "event 340"},
        {0, 401, 11500, nullptr}, // nothing lost meanwhile
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.event);
        log.Gap(s.lost, s.event);
        ASSERT_EQ(log.Due(s.now), s.line != nullptr);
        if (s.line) {
            EXPECT_EQ(log.Take(s.now), s.line);
        }
    }
    EXPECT_EQ(log.Unwritten(), 0);
    // What the run's end finds unwritten, and a new run's first loss at once.
    log.Gap(7, 500);
    EXPECT_FALSE(log.Due(10500));
    EXPECT_EQ(log.Take(10500), "7 before frame event 500");
    log.Begin_Run();
    log.Gap(1, 3);
    EXPECT_TRUE(log.Due(10501));
    // A damaged frame number leaves a gap of up to 2^31 - 1: two of them
    // still sum.
    log.Take(10501);
    log.Gap(INT32_MAX, 20);
    log.Gap(INT32_MAX, 30);
    EXPECT_EQ(log.Take(11501), "4294967294 before frame events 20 (2147483647) and 30 (2147483647)");
}

// The measured rate is the camera's, on its frames' own times: the window
// thread held up just before the second probe (frame events 31 and 131)
// until the camera has taken nine frames more, so that the probe's frame is
// taken late, changes neither it nor the time of frame events 21 to 31.
// A camera whose frames carry no time of their own, each timed as it
// arrives with 3 ms of jitter either way, its streaming thread holding up
// one frame in so many by 200 or 300 ms (the frames right behind it then
// come late too, in a burst): the rate is its own still, the format's where
// it runs at that, with the window thread held across the probes or not.
// Labelled slow.
TEST_F(CaptureHDMI, MeasuredFpsIsTheCamerasRateHoweverLateItsFramesAreTaken) {
    // The capture object looks for its source among the first ten; a row
    // that names a device of its own has it alone.
    const std::string devices =
        "only;video|Grid 50|g|/synthetic/g50||RGB24 320x240@50;video|Grid 60|g|/synthetic/g60||RGB24 "
        "320x240@60;video|Grid 59.94|g|/synthetic/g5994||RGB24 320x240@60000/1001;"
        "video|Fast 200|f|/synthetic/f200||RGB24 320x240@200|drift=100000;"
        "video|Untimed 50|u|/synthetic/u50||RGB24 320x240@50|untimed jitter=3 late=200/33;"
        "video|Untimed 50 late at 128|u|/synthetic/u50e||RGB24 320x240@50|untimed jitter=3 late=200/128;"
        "video|Untimed 25|u|/synthetic/u25||RGB24 320x240@25|untimed jitter=3 late=300/34;"
        "video|Untimed fast 50|u|/synthetic/u55||RGB24 320x240@50|untimed jitter=3 drift=100000 late=200/33;"
        "video|Untimed 59.94 as 60|u|/synthetic/u5994||RGB24 320x240@60|untimed jitter=1 drift=-999;"
        "video|Untimed 49.9 as 50|u|/synthetic/u499||RGB24 320x240@50|untimed jitter=3 drift=-2000";
    constexpr auto kQueue = static_cast<int32_t>(CxSampleGrabberCB::QueueDepth(320 * 240 * 3));
    // A 59.94 frames/s camera measures to the hundredth: as 60 its heat
    // would be timed on another camera's grid. The window thread held at
    // the run's first frame until the library's queue holds only frames
    // past event 131 (a busy PC at start-up): the rate is still the
    // camera's own, 220 frames/s of a camera whose format names 200,
    // measured over its frames after the loss. A camera timed on arrival
    // whose format names 50 and whose frames come at 55 is measured 55; one
    // whose frames come at 59.94 behind a format of 60 (1 ms of jitter), or
    // at 49.9 behind 50 (3 ms), is measured so, or to the hundredth its
    // probes measured where that lies further than 0.05 % from it (a
    // crowded machine's), never a tenth off; the 49.9 one by its run's
    // event 331 at the latest, where a crowded machine's probes scattered
    // it further; one started with busy threads
    // beside it on its two processors (its frames late in clumps over the
    // probes) keeps its format's 50. One at 199.6 behind a format of 200
    // with 1 ms of jitter, whose probes (half a second of it) tell it too
    // coarsely to rule out the tenth below (it settles on 199.5 there), is
    // measured 199.6 by a later stretch of the run (two seconds of it, at
    // the run's event 331), or keeps its format's where a crowded machine's
    // stretches up to its event 1531 tell it no finer. One whose streaming
    // thread a starved machine holds 300 ms at every frame (one frame in 18
    // reaches the library, at the machine's pace) is measured at no other
    // rate than its format's: its few probes tell no period, and a line
    // through their arrivals would be the machine's.
    constexpr int32_t kPast_The_Probes = -1;
    const struct {
        const char* name;
        float fps;
        // 0: not checked (frames timed as they arrive, at events 21 and 31
        // as late as a busy machine held them)
        int32_t ten_frames;
        int32_t hold_at; // kPast_The_Probes: the first frame, until the queue holds only frames past 131
        int32_t hold_for;
        int busy = 0; // threads beside the capture on its two processors
        // Or its format's, where the probes scatter too far to tell the two
        // apart (a crowded machine).
        bool or_format = false;
        float within = 0; // or a rate this share of it off, as the probes measured it
        // Else so by this event at the latest: measured on over later
        // stretches of the run.
        int32_t later = 0;
        const char* device = nullptr; // its own
    } cases[] = {
        {"Grid 50", 50.0f, 200, 128, 9},
        {"Grid 60", 60.0f, 167, 128, 9},
        {"Grid 59.94", 59.94f, 167, 128, 9},
        {"Fast 200", 220.0f, 45, kPast_The_Probes, 0},
        {"Untimed 50", 50.0f, 0, 0, 0},
        {"Untimed 50 late at 128", 50.0f, 0, 128, 9},
        {"Untimed 25", 25.0f, 0, 0, 0},
        {"Untimed fast 50", 55.0f, 0, 0, 0},
        {"Untimed 59.94 as 60", 59.94f, 0, 0, 0, 0, true, 0.001f},
        {"Untimed 49.9 as 50", 49.9f, 0, 0, 0, 0, true, 0.001f, 331},
        {"Untimed 50", 50.0f, 0, 0, 0, 6},
        {"Untimed 59.94 starved", 59.94f, 0, 0, 0, 0, true, 0, 0,
         "video|Untimed 59.94 starved|u|/synthetic/u5994s||RGB24 320x240@60000/1001|untimed jitter=3 "
         "late=300/1"},
        {"Untimed 199.6 as 200", 199.6f, 0, 0, 0, 0, true, 0.0002f, 1531,
         "video|Untimed 199.6 as 200|u|/synthetic/u1996||RGB24 320x240@200|untimed jitter=1 drift=-2000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.busy ? ", " + std::to_string(c.busy) + " busy threads" : ""));
        setenv("TIDEWICK_SYNTHETIC_DEVICES",
               c.device ? ("only;" + std::string(c.device)).c_str() : devices.c_str(), 1);
        Save_Source(c.name, "0");
        const Two_Processors two(c.busy > 0);
        const Bench_Load load(c.busy);
        cls_Capture_HDMI cap;
        ASSERT_TRUE(cap.Set_Source_from_Saved());
        bool held = false;
        // The frames handled after the hold, by the library's numbers (the
        // first run of a new capture object counts its frames so).
        std::vector<int32_t> after_hold;
        cap.HDMIreceived = [&] {
            if (held) after_hold.push_back(cap.HDMI_events());
            if (held || c.hold_at == 0 || cap.HDMI_events() < c.hold_at) return;
            held = true;
            if (c.hold_at != kPast_The_Probes) {
                EXPECT_TRUE(Hold_While_The_Camera_Takes(cap, c.hold_for));
                return;
            }
            // Held until the library has had a queue's worth of frames
            // numbered past 131 and some more reach it, by its own numbers:
            // on a busy machine the camera itself loses frames meanwhile,
            // which never fill the queue.
            std::set<uint32_t> past;
            EXPECT_TRUE(hold_until([&] {
                const auto newest = static_cast<uint32_t>(cap.Stamp_Board()->Arrival_Mark());
                if (newest > 131) past.insert(newest);
                return static_cast<int32_t>(past.size()) >= kQueue + 10;
            }));
        };
        cap.Capture_Run();
        // Or, where the format's may stand, until past the run's event 400
        // with none measured.
        ASSERT_TRUE(
            pump_until([&] { return cap.Measured_fps() != 0 || (c.or_format && cap.HDMI_events() > 400); }));
        if (c.later > 0)
            pump_until([&] {
                return cap.HDMI_events() >= c.later ||
                       std::abs(cap.Measured_fps() - c.fps) <= c.within * c.fps;
            });
        cap.Stop_Capture();
        // All three probes fell on frames past 131; the one frame after the
        // held one may be one the library had taken from its queue already.
        if (c.hold_at == kPast_The_Probes) {
            ASSERT_GE(after_hold.size(), 2u);
            EXPECT_GT(after_hold[1], 131) << "the frames around every probe were lost";
        }
        if (c.or_format && (cap.Measured_fps() == 0 || cap.Measured_fps() == cap.Format_fps())) continue;
        if (c.within > 0)
            EXPECT_NEAR(cap.Measured_fps(), c.fps, c.within * c.fps);
        else
            EXPECT_FLOAT_EQ(cap.Measured_fps(), c.fps);
        if (c.ten_frames != 0) {
            EXPECT_NEAR(cap.HDMI_10_mill(), c.ten_frames, 1);
        }
    }
}

// The frames around the rate probes lost (the window thread held up at
// frame event 19 until the library's queue gave up its oldest frames to the
// camera's newest; a crowded machine loses some at the camera so): the ten
// frames' time, which the performance window shows as the camera's rate,
// is still ten of the camera's periods, not the time between the frames the
// probes fell on. Labelled slow.
TEST_F(CaptureHDMI, TenFramesTimeIsTheCamerasWhereFramesAroundTheProbesWereLost) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES", "only;video|Grid 200|g|/synthetic/g200||RGB24 320x240@200", 1);
    Save_Source("Grid 200", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    bool held = false;
    cap.HDMIreceived = [&] {
        if (held || cap.HDMI_events() < 19) return;
        held = true;
        // 20 more than the queue holds of this picture.
        EXPECT_TRUE(Hold_While_The_Camera_Takes(cap, 70));
    };
    cap.Capture_Run();
    ASSERT_TRUE(pump_until([&] { return cap.HDMI_10_mill() != 0; }));
    cap.Stop_Capture();
    EXPECT_GE(cap.Frames_Lost(), 10) << "frames around the probes were lost";
    EXPECT_EQ(cap.HDMI_10_mill(), 50);
}

// Cameras of 50 and 59.94 frames/s whose drivers stamp their frames up to
// half a millisecond off the grid: the rate a heat keeps is the format's
// own, never the measurement's 49.99 or 50.01, and a five-minute heat of
// such a camera, its rate stored as the capture window stores it, steps
// frame by frame with both timing methods on the same frame (no "Timing
// mis-match!") and no two neighbouring frames at the same hundredth.
TEST_F(CaptureHDMI, AJitteringCameraKeepsItsFormatsRateThroughAFiveMinuteHeat) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES",
           "only;video|Jitter 50|j|/synthetic/j50||RGB24 320x240@50|jitter=0.5;"
           "video|Jitter 59.94|j|/synthetic/j5994||RGB24 320x240@60000/1001|jitter=0.5",
           1);
    const std::string dir = test_env::make_dir("jitter-heats");
    for (const auto& [name, fps] : {std::tuple{"Jitter 50", 50.0}, std::tuple{"Jitter 59.94", 59.94}}) {
        SCOPED_TRACE(name);
        Save_Source(name, "0");
        float stored = 0;
        {
            cls_Capture_HDMI cap;
            ASSERT_TRUE(cap.Set_Source_from_Saved());
            cap.Capture_Run();
            ASSERT_TRUE(pump_until([&] { return cap.HDMI_events() >= 131; }));
            cap.Stop_Capture();
            EXPECT_FLOAT_EQ(cap.Format_fps(), static_cast<float>(fps));
            EXPECT_FLOAT_EQ(cap.Measured_fps(), static_cast<float>(fps));
            stored = cap.Measured_fps();
        }
        EXPECT_EQ(Event_Log_Since_SetUp().find("Frame rate: "), std::string::npos)
            << "the format's rate stands";

        // Five minutes of the camera's frames, each recorded within a
        // millisecond of its place on the camera's grid.
        make_heat::Heat_Recipe recipe;
        recipe.path = dir + "/" + name + ".qf3";
        std::filesystem::remove(recipe.path);
        recipe.width = recipe.height = 16;
        recipe.slot_size = 1000;
        recipe.fps = fps;
        recipe.jitter = 1;
        const auto frames = static_cast<int32_t>(5 * 60 * fps);
        std::string error;
        ASSERT_TRUE(make_heat::Make_Heat(recipe, frames, &error)) << error;
        {
            cls_VideoFile_handler vf;
            vf.File_name(recipe.path);
            vf.Open_RGB_File();
            vf.Measured_fps(stored);
            vf.Write_QF3_header();
            vf.Close_File();
        }
        cls_VideoFile_handler vf;
        ASSERT_TRUE(vf.Open_File(recipe.path));
        ASSERT_EQ(vf.QF3_Num_Frames(), frames);
        // Timed by the rate the capture stored: 6000 frames of 20 ms or of
        // 1001/60 ms.
        EXPECT_EQ(vf.Field_Mill(6000, 1), fps == 50 ? 120000 : 100100);
        int32_t mismatches = 0, same_hundredth = 0, previous = -1;
        std::string where;
        for (int32_t i = 1; i <= frames; ++i) {
            vf.Read_RGB_sample(i, false);
            const int32_t by_count = vf.Field_Mill(vf.Capture_HDMI_events() - vf.Start_HDMI_events(1), 1);
            const int32_t by_time =
                vf.Field_Mill(vf.Nearest_Frame(vf.QF3_Capture_mill() - vf.RGB_startmill()), 1);
            if (by_count != by_time && ++mismatches < 5)
                where +=
                    " " + std::to_string(i) + ":" + std::to_string(by_count) + "/" + std::to_string(by_time);
            if (by_time / 10 == previous / 10 && ++same_hundredth < 5) where += " same " + std::to_string(i);
            previous = by_time;
        }
        EXPECT_EQ(mismatches, 0) << where;
        EXPECT_EQ(same_hundredth, 0) << where;
        vf.Close_File();
    }
}

// A camera whose frames carry no time of their own: each is timed as it
// reaches the library, its events still count the frames (those a busy
// machine lost at the camera are gaps the library counts), and the event
// log says so once, however many runs and frames follow.
TEST_F(CaptureHDMI, FramesOfASourceThatGivesNoTimeAreTimedAsTheyArriveAndTheLogSaysSoOnce) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES", "only;video|Untimed|u|/synthetic/u||RGB24 320x240@25|untimed", 1);
    Save_Source("Untimed", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    std::vector<Frame_Stamp_Board::Frame> seen;
    std::vector<uint32_t> delivered;
    std::vector<int32_t> lost_before;
    cap.HDMIreceived = [&] {
        seen.push_back({cap.last_Capture_mill(), cap.HDMI_events()});
        delivered.push_back(win::timeGetTime());
        lost_before.push_back(cap.Frames_Lost_Before_Last());
    };
    int32_t last_run = 0; // the last event of the run before
    for (int run = 0; run < 2; ++run) {
        seen.clear();
        delivered.clear();
        lost_before.clear();
        cap.Capture_Run();
        ASSERT_TRUE(pump_until([&] { return seen.size() >= 4; }));
        cap.Stop_Capture();
        // The count goes on across the runs.
        EXPECT_GT(seen[0].events, last_run);
        last_run = seen.back().events;
        for (size_t i = 0; i < seen.size(); ++i) {
            if (i > 0) {
                EXPECT_EQ(seen[i].events, seen[i - 1].events + 1 + lost_before[i]);
            }
            EXPECT_LE(since_mill(delivered[i], seen[i].capture_mill), 1000) << "timed as it came";
            EXPECT_GE(since_mill(delivered[i], seen[i].capture_mill), 0);
        }
    }
    const std::string log = Event_Log_Since_SetUp();
    const std::string line =
        "Frame times: the video source gives no capture time of its own; each frame is timed as it arrives";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "once\n" << log;
}

// The records of 50 and 60 frames/s cameras lie on their frame grid: each
// record's time is where its events put it on the grid the records lie on
// (the median's), within the millisecond the timer counts in, with the
// window thread held up for several frames at a time, and with busy
// threads beside the capture on the two processors the whole program then
// shares (the streaming thread itself held up). So do those of a camera
// whose frames carry no time of their own, each timed as it arrives, whose
// streaming thread holds up one frame in 25 by 200 ms: that frame, and the
// few that then come right behind it, lie on the cadence of the others,
// within the few ms a busy machine moves the frames' ordinary delay, from
// the eighth frame on (fewer tell no cadence). So do those of such a
// camera at 59.94 frames/s whose frames stray by up to 3 ms and one in 150
// is held 200 ms, with six busy threads beside the capture on its two
// processors (most frames late in clumps) from the moment its run has told
// its cadence (a run that starts with every frame late cannot tell it: its
// first frames keep their arrival); and of such a camera of 1280x720 with
// the six busy threads started before the capture: each record from the
// first that came on time on (found on the grid the records that came at
// once lie on), on the grid of those records (before it, a run whose frames
// all came late together keeps their arrivals' cadence). So do those of
// such a camera that sends JPEG at 30 frames/s, its frames decoded on their
// way in (a decoder's made-up times are not the camera's: after a frame
// lost, every record lay two periods early). No two neighbours of any
// camera show in one hundredth. Under ThreadSanitizer the busy
// untimed rows' frames come as late as its slowdown makes them, not as a
// busy machine's: they are left out there.
// It measures real time: labelled slow.
TEST_F(CaptureHDMI, RecordsLieOnTheCamerasFrameGrid) {
    setenv(
        "TIDEWICK_SYNTHETIC_DEVICES",
        "only;video|Grid 50|g|/synthetic/g50||RGB24 320x240@50;video|Grid 60|g|/synthetic/g60||RGB24 "
        "320x240@60;video|Untimed 50|u|/synthetic/u50||RGB24 320x240@50|untimed late=200/25;"
        "video|Untimed 59.94|u|/synthetic/u5994||NV12 640x360@60000/1001|untimed jitter=3 late=200/150;"
        "video|Untimed HD 59.94|u|/synthetic/u5994hd||NV12 1280x720@60000/1001|untimed jitter=3 late=200/150;"
        "video|Untimed MJPG 30|u|/synthetic/umj30||MJPG 640x360@30|untimed jitter=3 late=200/150",
        1);
    const struct {
        const char* name;
        double period;
        bool hold;
        int busy; // threads beside the capture on its two processors
        bool untimed = false;
        int32_t frames = 60;          // of the camera's, lost ones too
        bool busy_from_start = false; // else, for an untimed camera, once its run has told its cadence
    } cases[] = {
        {"Grid 50", 20.0, true, 0},
        {"Grid 60", 1000.0 / 60, true, 0},
        {"Grid 50", 20.0, false, 3},
        {"Grid 60", 1000.0 / 60, true, 3},
        {"Untimed 50", 20.0, false, 0, true},
        {"Untimed 59.94", 1001.0 / 60, false, 6, true, 200},
        {"Untimed HD 59.94", 1001.0 / 60, false, 6, true, 200, true},
        {"Untimed MJPG 30", 1000.0 / 30, false, 6, true, 200},
    };
    for (const auto& c : cases) {
        if (c.untimed && c.busy && !capture_test::kRealTimeHolds) continue;
        SCOPED_TRACE(std::string(c.name) + (c.hold ? ", window thread held" : "") +
                     (c.busy ? ", " + std::to_string(c.busy) + " busy threads" : "") +
                     (c.busy_from_start ? " from the start" : ""));
        Save_Source(c.name, "0");
        const Two_Processors two(c.busy > 0);
        // The busy threads share the two processors the window thread was
        // given: those made on it later inherit them too.
        std::optional<Bench_Load> load;
        if (!c.untimed || c.busy_from_start) load.emplace(c.busy);
        cls_Capture_HDMI cap;
        ASSERT_TRUE(cap.Set_Source_from_Saved());
        std::vector<Frame_Stamp_Board::Frame> seen;
        cap.HDMIreceived = [&] {
            seen.push_back({cap.last_Capture_mill(), cap.HDMI_events()});
            if (c.untimed && c.busy && !load && seen.size() == size_t(Arrival_Cadence::kKept))
                load.emplace(c.busy);
            if (c.hold && seen.size() % 10 == 0) {
                EXPECT_TRUE(Hold_While_The_Camera_Takes(cap, 5));
            }
        };
        cap.Capture_Run();
        // The camera's frames, lost ones too: a crowded machine may hand on
        // few of them.
        ASSERT_TRUE(
            pump_until([&] { return seen.size() > 1 && seen.back().events - seen[0].events >= c.frames; }));
        cap.Stop_Capture();
        const auto after_first = [&](const Frame_Stamp_Board::Frame& f) {
            return f.capture_mill - seen[0].capture_mill - (f.events - seen[0].events) * c.period;
        };
        // A run starved from its start: within its camera's 3 ms of jitter
        // and a few ms (held up, a record lay 13 to 95 ms off).
        const double within = c.busy_from_start ? 6 : c.untimed ? c.period / 4 : 1;
        std::vector<double> offsets;
        for (const auto& f : seen)
            offsets.push_back(after_first(f));
        std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
        double origin = seen[0].capture_mill + offsets[offsets.size() / 2];
        int32_t off = 0, same_hundredth = 0;
        std::string where;
        size_t from = c.untimed ? Arrival_Cadence::kFewest - 1 : 0;
        // A run whose first frames all came late together tells their
        // cadence only once a frame comes on time: they keep the cadence of
        // their arrivals until then.
        const auto on_grid = [&](size_t i) {
            return std::abs(seen[i].capture_mill - origin - (seen[i].events - seen[0].events) * c.period) <=
                   within;
        };
        if (c.busy_from_start && seen.size() > size_t(Arrival_Cadence::kFewest)) {
            // Most of such a run's frames may come late together, for a
            // second or more, before any comes on time: the first that came
            // on time is found on the grid the records that came at once lie
            // on (the lowest, from the eighth, and those within the jitter
            // of it: their middle one), not on the middle of them all, which
            // those that came late together would make, and the records
            // from it on lie on their own middle one.
            std::vector<double> from_eighth;
            for (size_t i = from; i < seen.size(); ++i)
                from_eighth.push_back(after_first(seen[i]));
            std::sort(from_eighth.begin(), from_eighth.end());
            const auto at_once =
                std::upper_bound(from_eighth.begin(), from_eighth.end(), from_eighth[0] + within);
            origin = seen[0].capture_mill + from_eighth[(at_once - from_eighth.begin() - 1) / 2];
            while (from < seen.size() && !on_grid(from))
                ++from;
            std::vector<double> on_time;
            for (size_t i = from; i < seen.size(); ++i)
                on_time.push_back(after_first(seen[i]));
            if (!on_time.empty()) {
                std::nth_element(on_time.begin(), on_time.begin() + on_time.size() / 2, on_time.end());
                origin = seen[0].capture_mill + on_time[on_time.size() / 2];
            }
        }
        for (size_t i = 0; i < seen.size(); ++i) {
            if (i > 0) {
                EXPECT_GT(seen[i].events, seen[i - 1].events);
            }
            if (i < from) continue;
            const double grid = origin + (seen[i].events - seen[0].events) * c.period;
            if (!on_grid(i)) {
                ++off;
                where +=
                    " " + std::to_string(seen[i].events) + ":" + std::to_string(seen[i].capture_mill - grid);
            }
            // Timed from a start at the first record: two neighbours never
            // show in one hundredth.
            const auto hundredth = [&](size_t k) {
                return (seen[k].capture_mill - seen[from].capture_mill) / 10;
            };
            if (i > from && hundredth(i) == hundredth(i - 1)) {
                ++same_hundredth;
                where += " same " + std::to_string(seen[i].events);
            }
        }
        EXPECT_EQ(off, 0) << "records off the grid (event:ms):" << where << "; " << cap.Frames_Lost()
                          << " frames lost at the camera";
        EXPECT_EQ(same_hundredth, 0) << where;
    }
}

// The window thread held up for 100 ms at a time while a 25 Hz camera runs:
// the two or three frames that waited in the library's queue meanwhile are
// delivered together, yet each is stamped when it came, a frame time after
// the one before; its delta and local time say the same.
// It measures real time, so it is labelled slow, as the library's own test
// of the held-up window thread is.
TEST_F(CaptureHDMI, FramesThatWaitedForTheWindowThreadAreStampedWhenTheyCame) {
    constexpr int32_t kHolds = 6, kEvery = 5;
    constexpr size_t kFrames = kHolds * kEvery + 2; // and the frame after the last hold
    Save_Source("Second Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    const std::shared_ptr<const Frame_Stamp_Board> board = cap.Stamp_Board();
    struct Seen {
        int32_t mill, local, delta;
        Frame_Stamp_Board::Frame board;
        uint32_t delivered;
    };
    std::vector<Seen> seen;
    cap.HDMIreceived = [&] {
        seen.push_back({cap.last_Capture_mill(), cap.last_Capture_local(), cap.last_Capture_delta(),
                        board->Read(), win::timeGetTime()});
        if (cap.HDMI_events() % kEvery == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    cap.Capture_Run();
    ASSERT_TRUE(pump_until([&] { return seen.size() >= kFrames; }));
    cap.Stop_Capture();

    // Every hold spans at least two frames of the camera, so frames stamped
    // when delivered would come at one moment at every hold. Stamped when
    // they came, they keep the camera's 40 ms; a camera held up itself (as
    // when it starts, or on a machine short of processor time) sends a late
    // frame close before the next, which may happen, not at every hold.
    int32_t close = 0;
    std::string close_gaps;
    for (size_t i = 1; i < seen.size(); ++i) {
        const int32_t gap = seen[i].mill - seen[i - 1].mill;
        if (i >= kEvery && gap < 5) {
            ++close;
            close_gaps += " " + std::to_string(i + 1) + ":" + std::to_string(gap) + "ms";
        }
        EXPECT_EQ(seen[i].delta, gap) << "frame " << i + 1;
        const int32_t local_gap = (seen[i].local - seen[i - 1].local + 86400000) % 86400000;
        EXPECT_NEAR(local_gap, gap, 3) << "frame " << i + 1;
        // The board has the newest frame that came: this one or a later one
        // that waits behind it.
        EXPECT_GE(seen[i].board.capture_mill, seen[i].mill) << "frame " << i + 1;
        EXPECT_GE(seen[i].board.events, int32_t(i + 1));
    }
    // Stamped when delivered, every hold would show a close pair; a camera
    // held up at every hold (ThreadSanitizer's slowdown on a busy machine
    // does that) is the one other way to see that.
    if (capture_test::kRealTimeHolds) {
        EXPECT_LT(close, kHolds) << "frames stamped within 5 ms of the one before:" << close_gaps;
    }
    // The first frame after each hold came early in it and waited out most
    // of the rest.
    int32_t waited_long = 0;
    for (size_t i = kEvery; i < seen.size(); i += kEvery)
        waited_long += int32_t(seen[i].delivered) - seen[i].mill >= 30;
    if (capture_test::kRealTimeHolds) {
        EXPECT_GE(waited_long, 1);
    }
}

TEST_F(CaptureHDMI, DebugWindowShowsTheRunningFiguresOfA1080pCapture) {
    Save_Source("HDMI Capture", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    cap.set_HDMI_Crop(440, 1080);
    cap.Do_CROP(true);
    class Form_Tidewick_HDMI_debug& debug = Form_Tidewick_HDMI_debug();
    // Hidden, the window is not even loaded by the capture.
    int frames = 0;
    cap.HDMIreceived = [&] { ++frames; };
    cap.Capture_Run();
    ASSERT_TRUE(pump_until([&] { return frames >= 3; }));
    EXPECT_FALSE(debug.IsLoaded());
    debug.Show();
    const int shown_from = frames;
    ASSERT_TRUE(pump_until([&] { return frames >= shown_from + 40 && cap.HDMI_events() > 30; }));
    cap.Stop_Capture();
    EXPECT_EQ(cap.HDMI_Sample_Dimensions(), "1920*1080");
    EXPECT_EQ(debug.Label_max_dircomp_size.Caption(), std::to_string(cap.Max_Seen_Compressed_Size()));
    EXPECT_EQ(debug.Label_min_dircomp_size.Caption(), std::to_string(cap.Min_Seen_Compressed_Size()));
    EXPECT_EQ(debug.Label_num_direct_comp.Caption(), std::to_string(cap.Direct_Compressed_Num()));
    const int average = std::stoi(debug.Label_Average_JPG_size.Caption());
    EXPECT_GE(average, cap.Min_Seen_Compressed_Size());
    EXPECT_LE(average, cap.Max_Seen_Compressed_Size());
    EXPECT_GT(std::stoi(debug.Label_fps.Caption()), 0) << "frames a second since frame event 21";
    Capture_Form_Picture(debug).SavePng(test_env::output_dir() + "/Form_Tidewick_HDMI_debug_capture.png");
    debug.Unload();
}

TEST_F(CaptureHDMI, PauseStopsTheFramesButKeepsTheObjectRunning) {
    Save_Source("Second Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    int frames = 0;
    std::vector<Frame_Stamp_Board::Frame> seen;
    cap.HDMIreceived = [&] {
        ++frames;
        seen.push_back({cap.last_Capture_mill(), cap.HDMI_events()});
    };

    cap.Pause_Capture(); // stopped: nothing happens
    cap.UnPause_Capture();
    cap.Stop_Capture();
    EXPECT_FALSE(cap.Running());

    cap.Capture_Run();
    cap.Capture_Run(); // advised once: each frame still comes once
    ASSERT_TRUE(pump_until([&] { return frames >= 3; }));
    EXPECT_EQ(cap.HDMI_events(), frames);

    cap.Pause_Capture();
    EXPECT_TRUE(cap.Running());
    pump_until([] { return false; }, 300); // what was on its way
    const int paused_at = frames;
    EXPECT_FALSE(pump_until([&] { return frames != paused_at; }, 400));

    cap.UnPause_Capture();
    ASSERT_TRUE(pump_until([&] { return frames >= paused_at + 3; }));
    cap.Stop_Capture();
    pump_until([] { return false; }, 300);
    const int stopped_at = frames;
    EXPECT_FALSE(pump_until([&] { return frames != stopped_at; }, 400));

    cap.Capture_Run();
    ASSERT_TRUE(pump_until([&] { return frames >= stopped_at + 2; }));
    cap.UnAdvise();
    cap.UnAdvise();
    // The count goes on across the pause and the new run by the camera's
    // frames meanwhile: a heat that spans them counts the same frames its
    // records' times give (the 25 frames/s camera's 40 ms grid).
    for (size_t i = 1; i < seen.size(); ++i) {
        const int32_t by_time =
            static_cast<int32_t>(std::nearbyint((seen[i].capture_mill - seen[i - 1].capture_mill) / 40.0));
        EXPECT_NEAR(seen[i].events - seen[i - 1].events, by_time, 1) << "frame " << i;
        EXPECT_GT(seen[i].events, seen[i - 1].events) << "frame " << i;
    }
}

} // namespace

namespace {

// Frames handed to the sink directly, on a clock that moves only when told.
class CaptureHDMIClock : public CaptureHDMI {
protected:
    void SetUp() override {
        CaptureHDMI::SetUp();
        win::set_clock(&clock);
    }
    void TearDown() override {
        win::set_clock(nullptr);
        CaptureHDMI::TearDown();
    }
    win::FakeClock clock{1000};
};

// The frames that waited for a held-up window thread, on a clock that sees
// their real waits but moves less than they waited: they still follow each
// other in a heat file.
TEST_F(CaptureHDMIClock, FramesThatWaitedLongerThanTheClockMovedStillRise) {
    class Waiting_Clock final : public win::FakeClock {
    public:
        using FakeClock::FakeClock;
        uint32_t time_get_time_at(std::chrono::steady_clock::time_point t) override {
            const auto ago =
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t);
            return time_get_time() - uint32_t((ago.count() + 500) / 1000);
        }
    } waiting{1000};
    win::set_clock(&waiting);
    Save_Source("Second Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    std::vector<int32_t> mill;
    cap.HDMIreceived = [&] {
        mill.push_back(cap.last_Capture_mill());
        waiting.advance(1);
        if (cap.HDMI_events() == 3) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    cap.Capture_Run();
    ASSERT_TRUE(pump_until([&] { return mill.size() >= 7; }));
    cap.Stop_Capture();
    for (size_t i = 1; i < mill.size(); ++i)
        EXPECT_GT(mill[i], mill[i - 1]) << "frame " << i + 1;
}

TEST_F(CaptureHDMIClock, FrameRateProbesAndStallsFollowTheTimer) {
    Save_Source("Second Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    int raised = 0;
    cap.HDMIreceived = [&] { ++raised; };
    cap.Capture_Run(); // the library's own frames are never pumped here
    const auto frame = Coded_Frame(320, 240);
    std::vector<int32_t> mill{0};
    auto deliver = [&](uint32_t step) {
        clock.advance(step);
        cap.OnRGBEvent(nullptr, 0, frame.data(), int32_t(frame.size()), 1);
        mill.push_back(cap.last_Capture_mill());
    };

    // Not cropping yet: frames are still stamped, counted and announced.
    deliver(0);
    EXPECT_EQ(cap.last_Capture_mill(), 1000);
    EXPECT_EQ(cap.last_Capture_delta(), 1000); // the first delta is the whole timer value
    EXPECT_EQ(cap.HDMI_Sample_Dimensions(), "320*240");
    EXPECT_EQ(cap.Last_JPG_Compressed_Size(), 0);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(cap.Measured_fps(), 0);

    for (int i = 2; i <= 49; ++i)
        deliver(20);
    EXPECT_EQ(cap.last_Capture_delta(), 20);
    EXPECT_EQ(cap.Running_fps(), 0);
    deliver(0); // the 50th: the first measurement runs from the timer's start
    EXPECT_EQ(cap.Running_fps(), std::round(50000.0f / 1960));
    for (int i = 51; i <= 100; ++i)
        deliver(0); // 50 frames in no time: nothing measured
    EXPECT_EQ(cap.Running_fps(), std::round(50000.0f / 1960));
    deliver(20); // measured on the next one
    EXPECT_EQ(cap.Running_fps(), 50000 / 20);

    EXPECT_EQ(cap.HDMI_10_mill(), mill[31] - mill[21]);
    EXPECT_EQ(cap.HDMI_10_mill(), 200);
    for (int i = 102; i <= 131; ++i)
        deliver(25);
    EXPECT_EQ(cap.HDMI_events(), 131);
    EXPECT_EQ(cap.Measured_fps(), std::nearbyint(100.0f / ((mill[131] - mill[31]) / 1000.0f)));
    EXPECT_GT(cap.Measured_fps(), 0);
    // Not the format's 25: the measurement stands, and the event log says so.
    const std::string told =
        "Frame rate: the camera's frames come at " + vb::CStr(cap.Measured_fps()) +
        " frames/s where its video format names 25; heats are timed by the measured rate";
    EXPECT_NE(Event_Log_Since_SetUp().find(told), std::string::npos) << Event_Log_Since_SetUp();

    deliver(12000); // a stall
    EXPECT_EQ(cap.last_Capture_delta(), 0);
    EXPECT_EQ(raised, 132);

    // A new run takes its probes again; until then the last run's stand.
    cap.Stop_Capture();
    const float measured = cap.Measured_fps();
    const int32_t ten_mill = cap.HDMI_10_mill();
    cap.Capture_Run();
    mill.assign(1, 0);
    deliver(20);
    EXPECT_EQ(cap.HDMI_events(), 133) << "the count goes on after the stall's 132nd";
    EXPECT_EQ(cap.Measured_fps(), measured);
    // Each figure takes both its probes from one run: the first run's stand
    // until the second has taken its own, never a mix of the two.
    for (int i = 2; i <= 30; ++i)
        deliver(40);
    EXPECT_EQ(cap.HDMI_10_mill(), ten_mill);
    deliver(40); // event 31
    EXPECT_EQ(cap.HDMI_10_mill(), 400);
    for (int i = 32; i <= 130; ++i)
        deliver(40);
    EXPECT_EQ(cap.Measured_fps(), measured) << "event 31 of this run is taken, 131 not yet";
    deliver(40); // event 131
    EXPECT_EQ(cap.Measured_fps(), 25);
    const std::string log = Event_Log_Since_SetUp();
    EXPECT_EQ(log.find("Frame rate: ", log.find(told) + 1), std::string::npos) << "25 is the format's\n"
                                                                               << log;
    cap.Stop_Capture();
}

// The timer passes its sign every 24.8 days of uptime: frames 20 ms apart
// across it still lie 20 ms apart, and the rates measured over it are the
// camera's 50 frames a second. Two places of the sign: between the probes of
// events 21 and 31 (a frame's delta and the 50-frame rate cross it too), and
// between those of events 31 and 131.
TEST_F(CaptureHDMIClock, FrameTimesAndRatesHoldAcrossTheTimersSign) {
    constexpr uint32_t kSign = 0x80000000u;
    for (const uint32_t crossed_at : {26u, 81u}) {
        SCOPED_TRACE(crossed_at);
        win::FakeClock near_sign(kSign - 20 * (crossed_at - 1));
        win::set_clock(&near_sign);
        Save_Source("Second Cam", "0");
        cls_Capture_HDMI cap;
        ASSERT_TRUE(cap.Set_Source_from_Saved());
        cap.Capture_Run(); // the library's own frames are never pumped here
        const auto frame = Coded_Frame(320, 240);
        for (int32_t event = 1; event <= 131; ++event) {
            cap.OnRGBEvent(nullptr, 0, frame.data(), int32_t(frame.size()), 1);
            if (event > 1) {
                EXPECT_EQ(cap.last_Capture_delta(), 20) << "event " << event;
            }
            near_sign.advance(20);
        }
        EXPECT_EQ(uint32_t(cap.last_Capture_mill()) - kSign, 20 * (131 - crossed_at)) << "past the sign";
        EXPECT_EQ(cap.HDMI_10_mill(), 200);
        EXPECT_EQ(cap.Running_fps(), 50);
        EXPECT_EQ(cap.Measured_fps(), 50);
        cap.Stop_Capture();
        win::set_clock(&clock);
    }
}

TEST_F(CaptureHDMIClock, FailedFrameIsAnnouncedWithoutAPictureAndToldOnceARun) {
    std::vector<std::string> reports;
    const bool saved = g_Compiled;
    g_Compiled = true;
    vb::SetTrappingEnabled([] { return g_Compiled; });
    vb::SetErrorHandler([&](const vb::VbError&, const std::string& location, const std::string&) {
        reports.push_back(location);
    });
    Save_Source("Second Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    std::vector<std::pair<int32_t, int32_t>> announced; // time, JPEG length
    cap.HDMIreceived = [&] {
        announced.emplace_back(cap.last_Capture_mill(), cap.Last_JPG_Compressed_Size());
    };
    cap.set_HDMI_Crop(100, 60);
    cap.Do_CROP(true);
    const auto frame = Coded_Frame(320, 240);
    const auto deliver = [&] {
        clock.advance(40);
        cap.OnRGBEvent(nullptr, 0, frame.data(), int32_t(frame.size()), 1);
    };
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        announced.clear();
        cap.Capture_Run();
        cap.set_HDMI_Crop(100, 60);
        deliver();
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_GT(announced[0].second, 0);
        cap.Reset_Compression_Counters(); // takes the JPEG buffer away: every compression now fails
        for (int i = 0; i < 3; ++i)
            deliver();
        ASSERT_EQ(announced.size(), 4u) << "each frame is still announced";
        for (size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(announced[i].first, announced[i - 1].first + 40) << "with its own time";
            EXPECT_EQ(announced[i].second, 0) << "and no picture, not the last frame's";
        }
        EXPECT_EQ(reports.size(), static_cast<size_t>(run)) << "told once a run";
        cap.Stop_Capture();
    }
    EXPECT_EQ(reports.back(), "Crop_RGB_picture of Class Module cls_Capture_HDMI");
    g_Compiled = saved;
    vb::SetErrorHandler(nullptr);
}

TEST_F(CaptureHDMIClock, HandlerMayReleaseTheObjectDuringItsFrameEvent) {
    Save_Source("Second Cam", "0");
    com::ComPtr<cls_Capture_HDMI> cap = cls_Capture_HDMI::Create();
    ASSERT_TRUE(cap->Set_Source_from_Saved());
    cls_Capture_HDMI* object = cap.get();
    // Lives in the handler, which lives in the object: gone with it.
    const auto alive = std::make_shared<int>(0);
    long during = 0;
    object->HDMIreceived = [&cap, &during, object, alive] {
        object->Stop_Capture();
        object->UnAdvise();
        cap = nullptr; // the owner lets go inside the event
        during = alive.use_count();
        EXPECT_EQ(object->HDMI_events(), 1) << "still whole while its event runs";
    };
    object->Capture_Run();
    object->set_HDMI_Crop(100, 60);
    object->Do_CROP(true);
    const auto frame = Coded_Frame(320, 240);
    object->OnRGBEvent(nullptr, 0, frame.data(), int32_t(frame.size()), 1);
    EXPECT_EQ(during, 2) << "the object was alive through its own event";
    EXPECT_EQ(alive.use_count(), 1) << "and went, handler and all, when the event was over";
}

} // namespace

namespace {

TEST_F(CaptureHDMIClock, RotationChosenWithoutTheRotatedCopySizedStillFitsIt) {
    Save_Source("Second Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    cap.Capture_Run();
    cap.set_HDMI_Crop(100, 60); // Capture_Rotate_RGB not set: no rotated copy made
    EXPECT_EQ(cap.Rotated_DIB().Width(), 0);
    cap.Do_CROP(true);
    g_Rotated_Crop = true;
    const auto frame = Coded_Frame(320, 240);
    cap.OnRGBEvent(nullptr, 0, frame.data(), int32_t(frame.size()), 1);
    ASSERT_EQ(cap.Rotated_DIB().Width(), 60);
    ASSERT_EQ(cap.Rotated_DIB().Height(), 100);
    // Memory line c, pixel x of the copy is the crop's memory line 59 - x, pixel c.
    const cDIBSection& rot = cap.Rotated_DIB();
    const cDIBSection& crop = cap.Cropped_DIB();
    for (auto [c, x] : {std::pair{0, 0}, {99, 59}, {42, 17}})
        EXPECT_EQ(std::memcmp(rot.DIBSectionBitsPtr() + c * rot.BytesPerScanLine() + x * 3,
                              crop.DIBSectionBitsPtr() + (59 - x) * crop.BytesPerScanLine() + c * 3, 3),
                  0);
    // Picture terms: the crop's top-left pixel (source 110, 90) lands at the
    // copy's bottom left, its top right (source 209, 90) at the copy's top left.
    EXPECT_TRUE(Is_Source_Pixel(Pixel(rot, 0, 99), 110, 90));
    EXPECT_TRUE(Is_Source_Pixel(Pixel(rot, 0, 0), 209, 90));
    cap.Stop_Capture();
}

class Frm_capture_view : public forms::Form {
public:
    Frm_capture_view() : Form("Frm_capture_view") {}
    forms::PictureBox Pic_arm{this, "Pic_arm"};
    forms::PictureBox Pic_crop{this, "Pic_crop"};

protected:
    void Design() override {
        Move(0, 0, 9000, 17000);
        Pic_arm.Move(0, 0, 1500, 1500);      // 100 x 100 pixels
        Pic_crop.Move(1500, 0, 6600, 16200); // 440 x 1080 pixels: the crop's own size
        Pic_arm.ScaleMode(3);                // drawn in pixels, as the capture window's pictures
        Pic_crop.ScaleMode(3);
    }
};

TEST_F(CaptureHDMIClock, RunningArmAndCroppedFrameAreDrawnIntoPictures) {
    Save_Source("Second Cam", "0");
    cls_Capture_HDMI cap;
    ASSERT_TRUE(cap.Set_Source_from_Saved());
    Frm_capture_view& f = forms::Instance<Frm_capture_view>();
    f.Show();
    constexpr int32_t kRed = 0x0000FF;
    auto red = [&](double x, double y) { return f.Pic_arm.Point(x, y) == kRed; };

    cap.Capture_Run();
    cap.Draw_Running_Arm_2(f.Pic_arm, kRed); // phase 0: straight up
    EXPECT_TRUE(red(50, 20));
    EXPECT_FALSE(red(80, 50));
    const auto frame = Coded_Frame(320, 240);
    for (int i = 0; i < 25; ++i)
        cap.OnRGBEvent(nullptr, 0, frame.data(), int32_t(frame.size()), 1);
    cap.Draw_Running_Arm_2(f.Pic_arm, kRed); // a quarter turn: to the right
    EXPECT_FALSE(red(50, 20));
    EXPECT_TRUE(red(80, 50));
    cap.Stop_Capture();

    // The crop one to one, upright: the picture's top left is the crop's.
    cap.set_HDMI_Crop(440, 1080);
    cap.Crop_RGB_picture(Coded_Frame(1920, 1080).data(), int32_t(Coded_Frame(1920, 1080).size()), 1920, 1080,
                         440, 1080);
    cap.Draw_Cropped_DIB(f.Pic_crop);
    for (auto [x, y] : {std::pair{5, 5}, {439, 0}, {200, 1079}, {17, 700}}) {
        const uint8_t* p = Pixel(cap.Cropped_DIB(), x, y);
        EXPECT_EQ(f.Pic_crop.Point(x, y), int64_t(p[2]) | int64_t(p[1]) << 8 | int64_t(p[0]) << 16)
            << x << "," << y;
        EXPECT_TRUE(Is_Source_Pixel(p, x + 740, y));
    }
    f.Unload();
}

} // namespace

namespace {

TEST_F(CaptureHDMI, DestroyedWhileRunningTheObjectStopsAndLeavesTheLibrary) {
    Save_Source("Second Cam", "0");
    int frames = 0;
    {
        cls_Capture_HDMI cap;
        ASSERT_TRUE(cap.Set_Source_from_Saved());
        cap.HDMIreceived = [&] { ++frames; };
        cap.Capture_Run();
        ASSERT_TRUE(pump_until([&] { return frames >= 2; }));
    } // neither stopped nor unadvised by its owner
    const int at_end = frames;
    EXPECT_FALSE(pump_until([&] { return frames != at_end; }, 300));

    // Running without a chosen source: the library answers without a graph;
    // the object counts as running and the operator sees nothing.
    cls_Capture_HDMI bare;
    bare.Capture_Run();
    EXPECT_TRUE(bare.Running());
    EXPECT_TRUE(test_env::dialogs().shown.empty());
    bare.Stop_Capture();
}

// A contact names the newest frame the camera took at or before it, also
// where the streaming thread has not yet handed the library the frames
// taken since the newest one there: they follow on the camera's grid, up to
// a second of them (a camera silent for longer has stopped sending), and
// only while the camera's period is known.
TEST_F(CaptureHDMI, AContactNamesTheFramesStillOnTheirWayToTheLibrary) {
    using namespace std::chrono;
    const struct {
        const char* what;
        int64_t newest_age_us;
        uint32_t period_us;
        int32_t later;
    } cases[] = {
        {"newest just came", 300, 20000, 0},
        {"two more taken since", 45000, 20000, 2},
        {"at 60 frames/s", 40000, 16667, 2},
        {"period not known", 45000, 0, 0},
        {"silent for over a second", 1500000, 20000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frame_Stamp_Board board;
        board.Publish(5, 9);
        VideoCapNewestArrival record;
        const auto newest = steady_clock::now() - microseconds(c.newest_age_us);
        record.word.store(uint64_t(VideoCapNewestArrival::Clock_Microseconds(newest)) << 32 | 10);
        board.Watch(&record);
        board.Frame_Period_us(c.period_us);
        const Frame_Stamp_Board::Frame f = board.Read();
        EXPECT_EQ(f.events, 10 + c.later);
        EXPECT_NEAR(f.capture_mill, int32_t(win::timeGetTimeAt(newest + microseconds(c.later * c.period_us))),
                    1);
        board.Watch(nullptr);
    }
}

// The board lets go of the library's record only once no contact reads it:
// contacts read it in a loop while the board is told to watch nothing and
// the record is freed at once. ThreadSanitizer sees any read of the record
// not over before the board let go (a record of its own here, which the
// sanitizer watches whole: in the library's object it lies too deep for
// that, and only AddressSanitizer catching a read after the free would see it).
TEST_F(CaptureHDMI, TheStampBoardLetsGoOfARecordOnlyOnceNoContactReadsIt) {
    for (int round = 0; round < 20; ++round) {
        Frame_Stamp_Board board;
        board.Publish(1000, 1);
        auto* record = new VideoCapNewestArrival;
        record->word.store(
            uint64_t(VideoCapNewestArrival::Clock_Microseconds(std::chrono::steady_clock::now())) << 32 | 2);
        board.Watch(record);
        std::atomic<bool> go_on{true}, read_record{false};
        std::thread contacts([&] {
            while (go_on.load(std::memory_order_relaxed))
                if (board.Read().events == 2) read_record.store(true, std::memory_order_relaxed);
        });
        while (!read_record.load(std::memory_order_relaxed))
            std::this_thread::yield();
        board.Watch(nullptr);
        delete record;
        EXPECT_EQ(board.Read().events, 1) << "the frame taken last, once the record is gone";
        go_on = false;
        contacts.join();
    }
}

// Start contacts on the control box's thread read the stamp board while the
// capture object goes and lets the library's object go with it: no contact
// reads the library's newest-arrival record once it is freed (the
// sanitizer builds see any that does), and the board, kept by its readers,
// then tells the last frame the object took.
TEST_F(CaptureHDMI, ContactsAsTheCaptureObjectGoesReadNothingItFreed) {
    Save_Source("Second Cam", "0");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        com::ComPtr<cls_Capture_HDMI> cap = cls_Capture_HDMI::Create();
        ASSERT_TRUE(cap->Set_Source_from_Saved());
        const std::shared_ptr<const Frame_Stamp_Board> board = cap->Stamp_Board();
        int32_t taken = 0;
        const auto alive = std::make_shared<int>(0); // lives in the handler, which lives in the object
        cap->HDMIreceived = [&, alive] { taken = cap->HDMI_events(); };
        cap->Capture_Run();
        ASSERT_TRUE(pump_until([&] { return taken >= 2; }));
        std::atomic<bool> go_on{true};
        std::atomic<int> reads{0};
        std::thread contacts([&] {
            while (go_on.load()) {
                const Frame_Stamp_Board::Frame f = board->Read();
                if (f.events > 0) ++reads;
            }
        });
        while (reads.load() < 50)
            std::this_thread::yield();
        // As the capture window lets it go: stopped, unadvised, released
        // (and the library's object with it).
        cap->Stop_Capture();
        cap->UnAdvise();
        cap = nullptr;
        EXPECT_EQ(alive.use_count(), 1) << "the object went";
        const int at_release = reads.load();
        while (reads.load() < at_release + 50)
            std::this_thread::yield();
        go_on = false;
        contacts.join();
        const Frame_Stamp_Board::Frame last = board->Read();
        EXPECT_EQ(last.events, taken) << "the last frame taken";
    }
}

} // namespace
