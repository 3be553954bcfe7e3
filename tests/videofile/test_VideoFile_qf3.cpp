// Heat files on the reading side: the bytes against the layout (checked by an
// outside script), samples and their times read back, damaged files refused
// with their reason, and the facts of the open file.
#include "Cls_XML_header.h"
#include "DIB_Canvas.h"
#include "Gdi.h"
#include "Heat_Fixture.h"
#include "Make_Heat.h"
#include "Module_dependant.h"
#include "Module_trace.h"
#include "QF3_format.h"
#include "VbError.h"
#include "cDIBSection.h"
#include "cls_VideoFile_handler.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <array>

namespace {

using heat_fixture::Check_QF3;
using heat_fixture::Small_Recipe;

// Tests the reading side of heat (.qf3) files through cls_VideoFile_handler. Make writes a small
// synthetic heat with make_heat, and Poke overwrites raw bytes to damage a file. Psnr compares a
// decoded frame with the synthetic picture of the same sample. Each test opens a file, reads
// samples, times or header facts, and checks the results, the Python checker's output, the
// event-log lines appended during the test, or the dialog prompts recorded by test_env. Under the
// fixture's Development_Mode, damage surfaces as vb::VbError exceptions; under
// heat_fixture::Normal_Mode, it surfaces as reports and open failures.
std::string Make(const std::string& name, int32_t frames, int32_t slot = 6000, int32_t w = 64,
                 int32_t h = 48) {
    // Each name gets its own directory, so cases never share or overwrite a file.
    const std::string path = test_env::make_dir("qf3_" + name) + "/" + name + ".qf3";
    make_heat::Heat_Recipe recipe = Small_Recipe(path, slot);
    recipe.width = w;
    recipe.height = h;
    std::string error;
    // EXPECT rather than ASSERT, so the path is still returned and the calling test fails on its
    // own later checks.
    EXPECT_TRUE(make_heat::Make_Heat(recipe, frames, &error)) << error;
    return path;
}

void Poke(const std::string& path, int64_t offset, const void* bytes, size_t n) {
    // Opening with in|out keeps the existing bytes; out alone would truncate the file before the
    // write. A failed open or seek is not reported, and the write then does nothing.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(offset);
    f.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
}

// Peak signal-to-noise ratio of two bitmaps of one size, in dB.
double Psnr(const cDIBSection& a, const cDIBSection& b) {
    // Squared differences are summed over every byte of each row, Width()*3 bytes for a 24-bit
    // bitmap, and the row stride comes from each bitmap's own BytesPerScanLine. Only a's size
    // drives the loops, so b must be at least as large.
    double sum = 0;
    int64_t n = 0;
    for (int32_t row = 0; row < a.Height(); ++row) {
        const uint8_t* pa = a.DIBSectionBitsPtr() + static_cast<int64_t>(row) * a.BytesPerScanLine();
        const uint8_t* pb = b.DIBSectionBitsPtr() + static_cast<int64_t>(row) * b.BytesPerScanLine();
        for (int32_t i = 0; i < a.Width() * 3; ++i, ++n)
            sum += (pa[i] - pb[i]) * double(pa[i] - pb[i]);
    }
    // Identical bitmaps give a zero mean error, so 99 is returned as a fixed "equal" value, which
    // the cut-picture test compares against. Otherwise, for example, a mean squared error of
    // 65.025 gives 10*log10(1000) = 30 dB.
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

// The Development_Mode member lives for the whole test; under it, the damage tests expect failures
// as vb::VbError. SetUp empties the recorded dialog prompts so each test sees only its own.
struct VideoFileQf3Read : ::testing::Test {
    heat_fixture::Development_Mode dev;
    void SetUp() override { test_env::dialogs().clear(); }
};

TEST_F(VideoFileQf3Read, GoldenBytesOfEmptyAndThreeFrameFiles) {
    std::string out;
    const std::string empty = Make("empty", 0);
    ASSERT_EQ(Check_QF3(empty, "--frames 0", &out), 0) << out;
    // An empty heat is just the header block: 32016 bytes.
    EXPECT_NE(out.find("size=32016"), std::string::npos) << out;

    const std::string three = Make("three", 3, 6000);
    ASSERT_EQ(Check_QF3(three, "--frames 3 --slot 6000 --segments 1", &out), 0) << out;
    // Each record is the 6000-byte slot plus a 56-byte head, so three frames give 32016 + 3*6056 =
    // 50184 bytes. Sample 3 starts at 32016 + 2*6056 = 44128.
    EXPECT_NE(out.find("size=50184"), std::string::npos) << out;
    EXPECT_NE(out.find("sample3=44128"), std::string::npos) << out;
    EXPECT_NE(out.find("sample_size=6056"), std::string::npos) << out;
}

TEST_F(VideoFileQf3Read, SamplesReadBackWithTheirTimesAndPictures) {
    const std::string path = Make("five", 5);
    const make_heat::Heat_Recipe recipe = Small_Recipe(path);
    cls_VideoFile_handler vf;
    ASSERT_TRUE(vf.Open_File(path));
    EXPECT_EQ(vf.Num_Frames(), 5);
    EXPECT_EQ(vf.Width(), 64);
    EXPECT_EQ(vf.Height(), 48);
    // The default recipe is interlaced, so 5 frames hold 10 fields. At 40 ms a frame, the clip is
    // 5*40 = 200 ms.
    EXPECT_EQ(vf.Num_fields(), 10);
    EXPECT_EQ(vf.mill_per_frame(), 40);
    EXPECT_EQ(vf.Clip_length(), 200);
    EXPECT_EQ(vf.Current_Sample(), 5); // the pre-reads leave the last sample current
    cDIBSection expected;
    expected.Create(64, 48);
    for (int32_t n = 1; n <= 5; ++n) {
        vf.Read_RGB_sample(n, true);
        // The reader's capture time must match the time make_heat gave sample n.
        EXPECT_EQ(vf.QF3_Capture_mill(), make_heat::Capture_Mill_Of(recipe, n));
        EXPECT_EQ(vf.QF3_Capture_local(),
                  recipe.start_local_mill + make_heat::Capture_Mill_Of(recipe, n) - recipe.start_pc_mill);
        EXPECT_EQ(vf.Capture_HDMI_events(), n);
        EXPECT_EQ(vf.QF3_Compression_Quality(), 80);
        EXPECT_EQ(vf.Rounded_Capture_Time(), Round_To_Multiple(vf.QF3_Capture_mill(), 40) - 10);
        make_heat::Fill_Synthetic_Frame(expected, n, false);
        // The sample's pixels are the decoded frame's own buffer, not a copy.
        ASSERT_EQ(vf.Sample_Pixels(), vf.Decoded_Frame().DIBSectionBitsPtr());
        EXPECT_GT(Psnr(vf.Decoded_Frame(), expected), 22) << n; // quality 80, sharp lane lines
    }
    // Beyond the end: nothing changes, nothing is reported.
    vf.Read_RGB_sample(6, true);
    EXPECT_EQ(vf.Current_Sample(), 5);
    EXPECT_TRUE(test_env::dialogs().prompts().empty());
}

// Each heat counts in its camera's own period, 1000 / its stored rate, as
// the tool writes it: records exactly on the camera's frame grid (the checker
// reads them from the bytes), an interlaced heat's second field half a
// period after the first, a progressive heat's two fields the same moment.
TEST_F(VideoFileQf3Read, AHeatCountsInItsCamerasOwnFramePeriod) {
    // fields is 10 for an interlaced heat and 5 for a progressive one. mill_per_frame is the
    // period in whole ms (1000/60 = 16.67 gives 17, 1001/30 = 33.37 gives 33). fps 0 keeps the
    // recipe's own rate, and stored is the text the header must carry.
    const struct {
        const char* name;
        bool progressive;
        double fps;
        const char* stored;
        int32_t fields, mill_per_frame;
        double period, second_field;
    } cases[] = {
        {"i25", false, 0, "25", 10, 40, 40, 20},
        {"p50", true, 0, "50", 5, 20, 20, 0},
        {"p60", false, 60, "60", 5, 17, 1000.0 / 60, 0},
        {"p5994", false, 59.94, "59.94", 5, 17, 1001.0 / 60, 0},
        {"p60000_1001", false, 60000.0 / 1001, "59.94", 5, 17, 1001.0 / 60, 0},
        {"i2997", false, 29.97, "29.97", 10, 33, 1001.0 / 30, 1001.0 / 60},
        {"p25", true, 25, "25", 5, 40, 40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test_env::make_dir(std::string("qf3_rate_") + c.name) + "/heat.qf3";
        make_heat::Heat_Recipe recipe = Small_Recipe(path);
        recipe.progressive = c.progressive;
        recipe.fps = c.fps;
        std::string error;
        ASSERT_TRUE(make_heat::Make_Heat(recipe, 5, &error)) << error;
        std::string out;
        ASSERT_EQ(Check_QF3(path, "--frames 5 --times 1", &out), 0) << out;
        // The field count in the table decides which interlaced flag the checker must print.
        EXPECT_NE(out.find(c.fields == 10 ? "interlaced=True" : "interlaced=False"), std::string::npos)
            << out;
        for (int32_t n = 1; n <= 5; ++n) {
            // A record time is the start plus n periods, rounded once. For example, at 59.94, n=5
            // gives 5*16.6833 = 83.42, so 83 ms after start.
            const int32_t mill = recipe.start_pc_mill + static_cast<int32_t>(std::nearbyint(n * c.period));
            EXPECT_NE(out.find("time " + std::to_string(n) + " mill=" + std::to_string(mill) + " "),
                      std::string::npos)
                << n << "\n"
                << out;
        }

        cls_VideoFile_handler vf;
        ASSERT_TRUE(vf.Open_File(path));
        EXPECT_EQ(vf.Header().RGB_fps(), c.stored);
        EXPECT_EQ(vf.Header().RGB_camera_fps(), c.stored) << "kept as the camera's";
        EXPECT_EQ(vf.Num_fields(), c.fields);
        EXPECT_EQ(vf.mill_per_frame(), c.mill_per_frame);
        // Five frames of the camera's own period, not of its whole ms.
        EXPECT_EQ(vf.Clip_length(), static_cast<int32_t>(std::nearbyint(5 * c.period)));
        EXPECT_NEAR(vf.Frame_Period(), c.period, 1e-9);
        EXPECT_NEAR(vf.Second_Field_Offset(), c.second_field, 1e-9);
        // k = 36000 checks that long heats do not drift. At 59.94, 36000*1001/60 is exactly 600600
        // ms.
        for (int64_t k : {0, 1, 3, 36000}) {
            EXPECT_EQ(vf.Field_Mill(k, 1), static_cast<int32_t>(std::nearbyint(k * c.period)));
            EXPECT_EQ(vf.Field_Mill(k, 2),
                      static_cast<int32_t>(std::nearbyint(k * c.period + c.second_field)));
            // A time 0.4 of a period past frame k's start must still map back to frame k.
            EXPECT_EQ(vf.Nearest_Frame(k * c.period + c.period * 0.4), k);
        }
    }
}

// The time a field is given is its exact time rounded once to the nearest
// hundredth, halves to even, not its whole millisecond rounded again: at
// 59.94 frames/s frame 74 lies at 1234.57 ms (1235 ms, which would show
// 1,24) and frame 300 exactly on a half hundredth (5005 ms). 25 and 50
// frames/s heats' times are whole hundredths already.
TEST_F(VideoFileQf3Read, AFieldsTimeIsItsExactTimeRoundedOnceToTheHundredth) {
    // Each triple is frame, field, expected time in ms. For example, 59.94 frame 101 is at 1685.02
    // ms, or 168.50 hundredths, which rounds to 169 and gives 1690. Frame 900 is at 15015 ms, or
    // 1501.5 hundredths, which rounds to even 1502 and gives 15020.
    const struct {
        const char* name;
        bool progressive;
        double fps;
        std::vector<std::array<int32_t, 3>> frame_field_time;
    } cases[] = {
        {"p5994",
         false,
         59.94,
         {{74, 1, 1230},
          {74, 2, 1230},
          {101, 1, 1690},
          {300, 1, 5000},
          {900, 1, 15020},
          {1, 1, 20},
          {36000, 1, 600600},
          {-74, 1, -1230}}},
        {"i2997", false, 29.97, {{37, 1, 1230}, {37, 2, 1250}, {150, 1, 5000}, {150, 2, 5020}}},
        {"p60", false, 60, {{233, 1, 3880}, {241, 1, 4020}, {3, 2, 50}}},
        {"i25", false, 0, {{31, 1, 1240}, {31, 2, 1260}, {-1, 2, -20}}},
        {"p50", true, 0, {{62, 1, 1240}, {62, 2, 1240}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = test_env::make_dir(std::string("qf3_hundredth_") + c.name) + "/heat.qf3";
        make_heat::Heat_Recipe recipe = Small_Recipe(path);
        recipe.progressive = c.progressive;
        recipe.fps = c.fps;
        std::string error;
        // Two frames are enough, because Field_Time works from the period and is asked about
        // frames far outside the file, including negative ones.
        ASSERT_TRUE(make_heat::Make_Heat(recipe, 2, &error)) << error;
        cls_VideoFile_handler vf;
        ASSERT_TRUE(vf.Open_File(path));
        for (const auto& [frame, field, time] : c.frame_field_time)
            EXPECT_EQ(vf.Field_Time(frame, static_cast<int16_t>(field)), time) << frame << "/" << field;
    }
}

// A header that keeps a rate no camera has (0, negative, below 1 or above
// 1000 frames a second, no number), or keeps none, has the 20 and 40 ms
// every heat was timed by before, and the event log says so once per
// opening.
TEST_F(VideoFileQf3Read, AHeatWithoutAUsableRateKeepsTwentyAndFortyAndSaysSo) {
    const std::string log_path = Get_Local_AppData_Folder() + "/Tidewick_eventlog.txt";
    int32_t n = 0;
    // There are 2 modes times 9 rates, so 18 files, each in its own numbered directory.
    for (const bool progressive : {false, true})
        for (const char* rate : {"absent", "", "000", "0", "-50", "0.99", "1000.5", "1001", "fast"}) {
            SCOPED_TRACE(std::string(rate) + (progressive ? " progressive" : " interlaced"));
            const std::string path = test_env::make_dir("qf3_norate_" + std::to_string(++n)) + "/heat.qf3";
            make_heat::Heat_Recipe recipe = Small_Recipe(path);
            recipe.progressive = progressive;
            // A rate that differs from the 20/40 ms fallback, so the fallback can be told apart
            // from the recipe's rate.
            recipe.fps = progressive ? 60 : 29.97; // what the header then no longer says
            std::string error;
            ASSERT_TRUE(make_heat::Make_Heat(recipe, 3, &error)) << error;
            const bool absent = std::string(rate) == "absent";
            {
                cls_VideoFile_handler vf;
                ASSERT_TRUE(vf.Open_File(path));
                if (absent) {
                    std::string text = vf.Header().XML_string();
                    const size_t from = text.find("<RGB_fps "), to = text.find("</RGB_fps>");
                    ASSERT_NE(to, std::string::npos);
                    // The erase runs from "<RGB_fps " through the end of "</RGB_fps>", whose 10
                    // characters are added to `to`, so the whole element goes.
                    text.erase(from, to + 10 - from);
                    vf.Header().XML_string(text);
                } else {
                    vf.Header().RGB_camera_fps(rate);
                }
                vf.Write_QF3_header();
                vf.Close_File();
            }
            // The log's length before the open lets the check look only at the lines this open
            // appended.
            const std::string before = test_env::read_file(log_path);
            cls_VideoFile_handler vf;
            ASSERT_TRUE(vf.Open_File(path));
            EXPECT_EQ(vf.Frame_Period(), progressive ? 20 : 40);
            EXPECT_EQ(vf.Second_Field_Offset(), progressive ? 0 : 20);
            EXPECT_EQ(vf.mill_per_frame(), progressive ? 20 : 40);
            const std::string log = test_env::read_file(log_path).substr(before.size());
            // A missing element and an empty rate share one wording. Any other unusable text is
            // quoted back in the message.
            const std::string said =
                absent || !*rate ? " keeps no rate as its camera's (RGB_fps \"\" unmarked)"
                                 : std::string(" gives no usable frame rate (RGB_fps \"") + rate + "\")";
            EXPECT_NE(log.find("Heat file " + path + said + ": its frames are timed " +
                               (progressive ? "20 ms apart" : "40 ms apart, fields 20 ms")),
                      std::string::npos)
                << log;
            // A second search, starting one character past the first hit, must find nothing: the
            // message is written once per open.
            EXPECT_EQ(log.find("its frames are timed", log.find("its frames are timed") + 1),
                      std::string::npos)
                << log;
        }
}

// A rate as the station writes a 1000/1001 camera's (59.94, 29.97, 23.98,
// also as a float carries it) is that family's period; a rate measured
// beside a whole one is the camera's as measured, also where it looks like
// a family rate no camera runs (49.95 of a slow 50 frames/s camera).
TEST(VideoFileRate, OnlyTheFamilysOwnRatesTakeItsPeriod) {
    // Family rates (59.94, 29.97, 23.98, 119.88, exact 60000/1001, and 59.94 as a float) map to
    // 1001/N. Near misses such as 49.95 or 59.945 keep 1000/fps.
    const struct {
        double fps, period;
    } cases[] = {
        {59.94, 1001.0 / 60},
        {29.97, 1001.0 / 30},
        {23.98, 1001.0 / 24},
        {119.88, 1001.0 / 120},
        {60000.0 / 1001, 1001.0 / 60},
        {static_cast<float>(59.94), 1001.0 / 60},
        {49.95, 1000 / 49.95},
        {24.98, 1000 / 24.98},
        {99.9, 1000 / 99.9},
        {59.945, 1000 / 59.945},
        {50, 20},
        {60, 1000.0 / 60},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(cls_VideoFile_handler::Frame_Period_Of_Rate(c.fps), c.period, 1e-12) << c.fps;
}

// A damaged or hand-edited header that keeps a rate of a frame in days: no
// camera's, so the heat has the older grid, and every time made from the
// period (frame times, the whole ms of a frame, the clip's length) is the
// grid's, however many frames the heat holds.
TEST_F(VideoFileQf3Read, ARateNoCameraHasGivesTheOlderGridAndSafeTimes) {
    // The usable range is 1 to 1000 frames a second, inclusive: 1 gives 1000 ms and 1000 gives 1
    // ms, while just outside either end gives 0.
    EXPECT_EQ(cls_VideoFile_handler::Frame_Period_Of_Rate(1), 1000);
    EXPECT_EQ(cls_VideoFile_handler::Frame_Period_Of_Rate(1000), 1);
    EXPECT_EQ(cls_VideoFile_handler::Frame_Period_Of_Rate(0.999), 0);
    EXPECT_EQ(cls_VideoFile_handler::Frame_Period_Of_Rate(1000.001), 0);
    const std::string log_path = Get_Local_AppData_Folder() + "/Tidewick_eventlog.txt";
    const struct {
        const char* rate;
        int32_t frames;
    } cases[] = {{"0.0000001", 0}, {"0.0000005", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = test_env::make_dir(std::string("qf3_slow_") + c.rate) + "/heat.qf3";
        make_heat::Heat_Recipe recipe = Small_Recipe(path);
        recipe.progressive = true;
        std::string error;
        ASSERT_TRUE(make_heat::Make_Heat(recipe, c.frames, &error)) << error;
        {
            cls_VideoFile_handler vf;
            ASSERT_TRUE(vf.Open_File(path));
            vf.Header().RGB_camera_fps(c.rate);
            vf.Write_QF3_header();
        }
        const std::string before = test_env::read_file(log_path);
        cls_VideoFile_handler vf;
        ASSERT_TRUE(vf.Open_File(path));
        EXPECT_EQ(vf.Num_Frames(), c.frames);
        // Progressive, so the fallback grid is 20 ms. Clip length and Field_Mill scale with it: 2
        // frames give 40 ms.
        EXPECT_EQ(vf.Frame_Period(), 20);
        EXPECT_EQ(vf.mill_per_frame(), 20);
        EXPECT_EQ(vf.Clip_length(), 20 * c.frames);
        EXPECT_EQ(vf.Field_Mill(c.frames, 1), 20 * c.frames);
        // On the 20 ms grid, 40 ms is exactly frame 2.
        EXPECT_EQ(vf.Nearest_Frame(40), 2);
        EXPECT_EQ(vf.Impact_Time(), 0);
        const std::string log = test_env::read_file(log_path).substr(before.size());
        EXPECT_NE(log.find("Heat file " + path + " gives no usable frame rate (RGB_fps \"" + c.rate +
                           "\"): its frames are timed 20 ms apart"),
                  std::string::npos)
            << log;
    }
}

TEST_F(VideoFileQf3Read, ReadingTheCurrentSampleAgainDecodesItWhenAsked) {
    const std::string path = Make("again", 3);
    cls_VideoFile_handler vf;
    ASSERT_TRUE(vf.Open_File(path));
    // Opening pre-reads the last sample, so sample 3 is already current (see the comment below).
    ASSERT_EQ(vf.Current_Sample(), 3);
    EXPECT_EQ(vf.Sample_Pixels(), nullptr); // read at open without decoding
    // A second read of the current sample with decoding asked for must still decode, not be
    // skipped as already current.
    vf.Read_RGB_sample(3, true);
    ASSERT_NE(vf.Sample_Pixels(), nullptr);
    cDIBSection expected;
    expected.Create(64, 48);
    make_heat::Fill_Synthetic_Frame(expected, 3, false);
    EXPECT_GT(Psnr(vf.Decoded_Frame(), expected), 22);

    // Sample 0 reads sample 1 and says so in the event log.
    vf.Read_RGB_sample(0, false);
    EXPECT_EQ(vf.Current_Sample(), 1);
    const std::string log = test_env::read_file(Get_Local_AppData_Folder() + "/Tidewick_eventlog.txt");
    EXPECT_NE(log.find("!!! FNum 0->1 File: " + path), std::string::npos);
}

TEST_F(VideoFileQf3Read, CutPictureOfASampleIsToldAndTheLastFrameStays) {
    const std::string path = Make("cut", 3);
    // One record is the 6000-byte slot plus its 56-byte head.
    constexpr int64_t kRecord = 6000 + 56;
    // 32016 + 6056 + 30 = 38102, the 4-byte picture length within sample 2's record.
    const int64_t length_at = 32016 + kRecord + 30; // JPEG length of sample 2
    int32_t length = 0;
    {
        std::ifstream f(path, std::ios::binary);
        f.seekg(length_at);
        f.read(reinterpret_cast<char*>(&length), 4);
    }
    ASSERT_GT(length, 100);
    // Halving the stored length makes the decoder get only part of the picture.
    heat_fixture::Poke32(path, length_at, length / 2);
    cls_VideoFile_handler vf;
    ASSERT_TRUE(vf.Open_File(path));
    vf.Read_RGB_sample(1, true);
    cDIBSection first;
    first.Create(64, 48);
    // Frame 1 is copied so the picture still shown after the failed read can be compared with it
    // exactly.
    std::memcpy(first.DIBSectionBitsPtr(), vf.Decoded_Frame().DIBSectionBitsPtr(),
                static_cast<size_t>(first.SizeImage()));
    test_env::dialogs().clear();
    vf.Read_RGB_sample(2, true);
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Cannot read Image Data from file."});
    // 99 is Psnr's value for identical bitmaps, so the failed read left frame 1's pixels
    // untouched.
    EXPECT_EQ(Psnr(vf.Decoded_Frame(), first), 99) << "the frame shown before stays, not half grey";
    vf.Read_RGB_sample(3, true);
    cDIBSection third;
    third.Create(64, 48);
    make_heat::Fill_Synthetic_Frame(third, 3, false);
    EXPECT_GT(Psnr(vf.Decoded_Frame(), third), 22) << "the next whole sample decodes";
}

// The header block with its frame count replaced, the XML length kept true.
void Set_Header_Frames(const std::string& path, int32_t from, int32_t to) {
    // As this helper treats the layout, bytes 8..11 hold the XML text's length and the text starts
    // at 12, in a field of 32000 bytes.
    std::string bytes = test_env::read_file(path);
    int32_t xml_length = 0;
    std::memcpy(&xml_length, bytes.data() + 8, 4);
    std::string xml = bytes.substr(12, static_cast<size_t>(xml_length));
    const std::string old_text = "<num_frames>" + std::to_string(from) + "</num_frames>";
    const size_t at = xml.find(old_text);
    // An ASSERT inside a void helper only returns from the helper; the calling test goes on with
    // an unchanged file.
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, old_text.size(), "<num_frames>" + std::to_string(to) + "</num_frames>");
    ASSERT_LE(xml.size(), 32000u);
    // The new text is padded with zeros across the whole field, so no tail of a longer old text is
    // left behind.
    std::string field(32000, '\0');
    field.replace(0, xml.size(), xml);
    const int32_t new_length = static_cast<int32_t>(xml.size());
    Poke(path, 8, &new_length, 4);
    Poke(path, 12, field.data(), field.size());
}

TEST_F(VideoFileQf3Read, HeaderFrameCountIsBoundToTheWholeRecordsHeld) {
    struct Case {
        int32_t header, opened;
        int64_t cut; // bytes cut off the end
        bool logged;
    };
    // The file always has 5 records. A header of 999999 opens with 5 and logs; a header of 3 opens
    // with 3 and stays quiet. Cutting 100 bytes leaves 4 whole records, so a header of 5 opens
    // with 4 and logs.
    const Case cases[] = {{999999, 5, 0, true}, {5, 5, 0, false}, {3, 3, 0, false}, {5, 4, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.header) + " cut " + std::to_string(c.cut));
        const std::string path = Make("bound" + std::to_string(c.header) + "_" + std::to_string(c.cut), 5);
        Set_Header_Frames(path, 5, c.header);
        if (c.cut) std::filesystem::resize_file(path, std::filesystem::file_size(path) - c.cut);
        const std::string log_path = Get_Local_AppData_Folder() + "/Tidewick_eventlog.txt";
        const size_t log_before = test_env::read_file(log_path).size();
        cls_VideoFile_handler vf;
        ASSERT_TRUE(vf.Open_File(path));
        EXPECT_EQ(vf.Num_Frames(), c.opened);
        // These heats are interlaced, so there are two fields a frame.
        EXPECT_EQ(vf.Num_fields(), 2 * c.opened);
        const std::string logged = test_env::read_file(log_path).substr(log_before);
        EXPECT_EQ(logged.find("header says " + std::to_string(c.header) + " frames, the file holds " +
                              std::to_string(c.opened) + " whole records") != std::string::npos,
                  c.logged)
            << logged;
    }
}

TEST_F(VideoFileQf3Read, DecodedBitmapFollowsEveryChangeOfFrameSize) {
    const std::string a = Make("size_a", 2, 6000, 64, 48);
    const std::string b = Make("size_b", 2, 9000, 64, 96);
    cls_VideoFile_handler vf;
    // DIB_sizes reports the two bitmaps' sizes, and both stay 0x0 until a picture is read.
    EXPECT_EQ(vf.DIB_sizes(), "0,0 0,0") << "no frame is made before a file says its size";
    EXPECT_EQ(vf.Display_HDC(), nullptr);
    ASSERT_TRUE(vf.Open_File(a));
    // Opening creates the display surface at the file's width but does not size the bitmaps.
    EXPECT_EQ(vf.DIB_sizes(), "0,0 0,0") << "nor by an open that reads no picture";
    ASSERT_NE(vf.Display_HDC(), nullptr);
    EXPECT_EQ(gdi::SurfaceWidth(vf.Display_HDC()), 64);
    DIB_Canvas picture(64, 96);
    int32_t field = 1;
    // Drawing a field reads a picture, so both bitmaps take the file's 64x48.
    vf.Draw_RGB_Field(field, picture);
    EXPECT_EQ(vf.DIB_sizes(), "64,48 64,48");
    // The same size again: the bitmaps of the last file serve, none is made
    // (a new one would come cleared).
    vf.DV_Field_Picture(1).DIBSectionBitsPtr()[0] = 77;
    gdi::SetPixel(vf.Display_HDC(), 1, 1, gdi::RGB(10, 20, 30));
    vf.Close_File();
    EXPECT_EQ(vf.Display_HDC(), nullptr) << "no display without a file";
    ASSERT_TRUE(vf.Open_File(a));
    EXPECT_EQ(vf.DV_Field_Picture(1).DIBSectionBitsPtr()[0], 77);
    EXPECT_EQ(gdi::GetPixel(vf.Display_HDC(), 1, 1), gdi::RGB(10, 20, 30));
    // The height changes from 48 to 96, so the bitmaps and the display surface must be made again
    // at 64x96.
    ASSERT_TRUE(vf.Open_File(b)); // same width, other height
    vf.Draw_RGB_Field(field, picture);
    EXPECT_EQ(vf.Decoded_Frame().Height(), 96);
    EXPECT_EQ(vf.DIB_sizes(), "64,96 64,96");
    EXPECT_EQ(gdi::SurfaceHeight(vf.Display_HDC()), 96);
}

// A damaged file gives its reason; nothing is read past a buffer (the suite
// also runs under AddressSanitizer).
struct Damage {
    const char* name;
    int64_t offset; // where the bad value goes; -1: truncate to `value` bytes
    int32_t value;
    int32_t sample; // 0: the open fails; n: reading sample n fails
    const char* reason;
};

// Records start right after the header block, and each later one is 6056 bytes further on.
constexpr int64_t kRec1 = qf3::kBlock_Size;
constexpr int64_t kRec2 = qf3::kBlock_Size + 6056;
constexpr int64_t kRec3 = qf3::kBlock_Size + 2 * 6056;

// Damages at +44 (the slot size) or +30 (the picture length) of a record's head. A sample value of
// 0 means the open itself must fail, because the open checks sample 1's record. Damage to sample 2
// shows only when sample 2 is read. Cutting the file to kRec3+3000 leaves record 3 incomplete.
const Damage kDamages[] = {
    {"block cut short", -1, 20000, 0, "cut short"},
    {"XML length negative", 8, -5, 0, "text length -5"},
    {"XML length too large", 8, 40000, 0, "text length 40000"},
    {"XML length zero", 8, 0, 0, "text length 0"},
    {"XML text damaged", 12, 0x3c3c3c3c, 0, "damaged header"},
    {"slot of sample 1 negative", kRec1 + 44, -6000, 0, "damaged slot size -6000"},
    {"slot of sample 1 huge", kRec1 + 44, 0x7fffffff, 0, "damaged slot size"},
    {"slot of sample 1 zero", kRec1 + 44, 0, 0, "damaged slot size 0"},
    {"slot of sample 2 other", kRec2 + 44, 5000, 2, "the file's records 6056"},
    {"slot of sample 2 negative", kRec2 + 44, -1, 2, "damaged slot size -1"},
    {"JPEG length too large", kRec2 + 30, 6001, 2, "damaged picture length 6001"},
    {"JPEG length negative", kRec2 + 30, -20, 2, "damaged picture length -20"},
    {"JPEG length zero", kRec2 + 30, 0, 2, "damaged picture length 0"},
    {"last record cut short", -1, static_cast<int32_t>(kRec3 + 3000), 3, "cut short"},
};

TEST_F(VideoFileQf3Read, DamagedFilesGiveTheirReason) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.name);
        // The same name is reused, so each case rewrites the file from scratch before applying its
        // one damage.
        const std::string path = Make("damaged", 3);
        if (d.offset < 0)
            std::filesystem::resize_file(path, static_cast<uintmax_t>(d.value));
        else
            heat_fixture::Poke32(path, d.offset, d.value);
        cls_VideoFile_handler vf;
        try {
            // An ASSERT failure inside the try ends the test body; only VbError is caught.
            ASSERT_TRUE(vf.Open_File(path));
            ASSERT_NE(d.sample, 0) << "opened";
            // Reading sample 1 first means the damaged sample is reached by moving from another
            // sample.
            vf.Read_RGB_sample(1, false);
            vf.Read_RGB_sample(d.sample, true);
            // Reaching here means no damage was detected, so the case fails.
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& e) {
            EXPECT_NE(e.description().find(d.reason), std::string::npos) << e.description();
        }
    }
}

TEST_F(VideoFileQf3Read, DamagedFilesInTheNormalModeAreToldAndNotOpened) {
    heat_fixture::Normal_Mode normal;
    const std::string path = Make("damaged_normal", 3);
    // An XML length of 40000 does not fit the 32000-byte field, so in normal mode the open returns
    // false, records one report, and leaves no file open.
    heat_fixture::Poke32(path, 8, 40000);
    cls_VideoFile_handler vf;
    EXPECT_FALSE(vf.Open_File(path));
    EXPECT_FALSE(vf.File_open());
    ASSERT_EQ(normal.reports.size(), 1u);
    EXPECT_EQ(normal.reports[0].location, "Open_file of Class Module Class_RGB_file_handler");
    EXPECT_NE(normal.reports[0].description.find("text length 40000"), std::string::npos);

    // A damaged picture inside a readable file: the decoder says it cannot read it.
    const std::string junk = Make("junk_picture", 3);
    const std::string noise(100, '\x42');
    // 100 bytes of one value are written from offset 52 of sample 2's record, so the slot and
    // length fields still pass and only the decoder can fail.
    Poke(junk, kRec2 + 52, noise.data(), noise.size());
    normal.reports.clear();
    test_env::dialogs().clear();
    ASSERT_TRUE(vf.Open_File(junk));
    vf.Read_RGB_sample(2, true);
    ASSERT_EQ(test_env::dialogs().prompts().size(), 1u);
    EXPECT_EQ(test_env::dialogs().prompts()[0], "Failed to read JPG");
    // A truncated last record: the heat opens with its whole records, and a
    // read of the cut one reports.
    const std::string cut = Make("cut_normal", 3);
    // kRec3+100 bytes keeps two whole records and 100 bytes of the third.
    std::filesystem::resize_file(cut, static_cast<uintmax_t>(kRec3 + 100));
    normal.reports.clear();
    ASSERT_TRUE(vf.Open_File(cut));
    // A cut last record is not an error at open: the frame count just drops to 2.
    EXPECT_TRUE(normal.reports.empty());
    EXPECT_EQ(vf.Num_Frames(), 2);
    vf.Read_RGB_sample(3, true);
    ASSERT_EQ(normal.reports.size(), 1u);
    EXPECT_EQ(normal.reports[0].location, "Read_RGB_sample of Class Module Class_RGB_file_handler");
    // After the failed read, an earlier whole sample still reads and becomes current.
    vf.Read_RGB_sample(2, true);
    EXPECT_EQ(vf.Current_Sample(), 2);
}

TEST_F(VideoFileQf3Read, OpenRefusesWhatIsNoHeatFile) {
    heat_fixture::Normal_Mode normal;
    const std::string dir = test_env::make_dir("qf3_open");
    cls_VideoFile_handler vf;
    // A missing file is refused without any prompt.
    EXPECT_FALSE(vf.Open_File(dir + "/missing.qf3"));
    EXPECT_TRUE(test_env::dialogs().prompts().empty());
    test_env::write_file(dir + "/short.qf3", std::string(99, 'x'));
    // 99 bytes is too short to be a heat; this gives the "Invalid file length" prompt.
    EXPECT_FALSE(vf.Open_File(dir + "/short.qf3"));
    test_env::write_file(dir + "/other.txt", std::string(200, 'x'));
    // An unknown suffix gives the "can't open this file type" prompt.
    EXPECT_FALSE(vf.Open_File(dir + "/other.txt"));
    const std::string good = Make("upper", 2);
    const std::string upper = dir + "/upper.QF3";
    std::filesystem::copy_file(good, upper);
    EXPECT_FALSE(vf.Open_File(upper)); // passes the suffix check, matches no kind
    EXPECT_FALSE(vf.File_open());
    const std::vector<std::string> expected = {"Corrupt file, (Invalid file length)",
                                               "cls_AVI_handler can't open this file type! " + dir +
                                                   "/other.txt"};
    // The uppercase copy adds no prompt, so exactly these two are recorded.
    EXPECT_EQ(test_env::dialogs().prompts(), expected);
}

TEST_F(VideoFileQf3Read, HeaderTooLongForItsFieldIsRefusedAndTheBlockKept) {
    const std::string path = Make("long", 2);
    cls_VideoFile_handler vf;
    ASSERT_TRUE(vf.Open_File(path));
    // A stored result is written first, so the later check can show that the failed write did not
    // lose it.
    vf.Heat_result(1, 3, 61230);
    vf.Write_XML_Header();
    const std::string before = test_env::read_file(path);
    // 33000 characters cannot fit the 32000-byte text field.
    vf.Heat_comment(1, std::string(33000, 'a'));
    try {
        vf.Write_XML_Header();
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        // The write is refused with error 59 and a message that the header was left unchanged.
        EXPECT_EQ(e.number(), 59);
        EXPECT_NE(e.description().find("left as it was"), std::string::npos);
    }
    {
        heat_fixture::Normal_Mode normal;
        // In normal mode the same refusal becomes one report named for Write_QF3_header instead of
        // an exception.
        vf.Write_XML_Header();
        ASSERT_EQ(normal.reports.size(), 1u);
        EXPECT_EQ(normal.reports[0].location, "Write_QF3_header of Class Module cls_VideoFile_handler");
    }
    vf.Close_File();
    // The file is byte-for-byte what it was before either failed write.
    EXPECT_EQ(test_env::read_file(path), before);
    cls_VideoFile_handler again;
    ASSERT_TRUE(again.Open_File(path));
    EXPECT_EQ(again.Heat_result(1, 3), 61230);
}

TEST_F(VideoFileQf3Read, PropertiesOfFilesWithAndWithoutFrames) {
    const std::string empty = Make("props_empty", 0);
    cls_VideoFile_handler vf;
    ASSERT_TRUE(vf.Open_File(empty));
    const std::string none = vf.QF3_Properties();
    EXPECT_NE(none.find("Frames : 0\r\n"), std::string::npos) << none;
    // With no frames, the average size is 0 kB rather than a division by zero.
    EXPECT_NE(none.find("Average frame size : 0 kB"), std::string::npos) << none;

    const std::string three = Make("props_three", 3);
    ASSERT_TRUE(vf.Open_File(three));
    const std::string p = vf.QF3_Properties();
    // 50184 bytes is well under a megabyte, so the size shows as 0 MB.
    EXPECT_EQ(p.substr(0, 20), "File size: 0 MB\r\nAve");
    EXPECT_NE(p.find("Average frame size : 16.3359375 kB\r\n"), std::string::npos)
        << p; // Int(50184 / 3) / 1024
    EXPECT_NE(p.find("Frames : 3\r\nSegments : 1\r\nRotated : False\r\nDimensions : 64*48\r\n"),
              std::string::npos)
        << p;
    EXPECT_NE(p.find("Fourcc : IJL\r\nCodec : Intel\r\nBase Quality : 80\r\n"), std::string::npos) << p;
    EXPECT_NE(p.find("Interlaced : True\r\n"), std::string::npos) << p;
}

TEST_F(VideoFileQf3Read, PrereadCountsPercentRightPastTwentyMegabytes) {
    const std::string path = Make("preread", 2);
    // Growing the file to 25 MiB gives 25 progress steps, one per MiB.
    std::filesystem::resize_file(path, 25u * 1048576u);
    cls_VideoFile_handler vf;
    ASSERT_TRUE(vf.Open_File(path));
    std::vector<int16_t> pct;
    vf.Prereadpct = [&](int16_t p) { pct.push_back(p); };
    vf.Preread_File();
    ASSERT_EQ(pct.size(), 25u);
    // The steps go 1/25 = 4%, and the 21st step (index 20) is 21/25 = 84%. That step lies past 20
    // MiB, where the percentage must still be right.
    EXPECT_EQ(pct.front(), 4);
    EXPECT_EQ(pct[20], 84);
    EXPECT_EQ(pct.back(), 100);
}

TEST_F(VideoFileQf3Read, WholeFileReadIntoMemoryWhenAsked) {
    const std::string path = Make("memory", 2);
    cls_VideoFile_handler vf;
    std::vector<std::string> events;
    vf.StartPreread = [&] { events.push_back("start"); };
    vf.EndPreread = [&] { events.push_back("end"); };
    // Asked for before the open, so opening reads the whole file and fires StartPreread and then
    // EndPreread, once each.
    vf.Read_to_Memory(true);
    ASSERT_TRUE(vf.Open_File(path));
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
}

TEST_F(VideoFileQf3Read, HeatsPastTwoGigabytesAndPast32767FramesReadToTheirEnd) {
    const std::string path = Make("big", 3);
    const int32_t last = 400000; // at 6056 bytes a record, sample 400000 lies past 2 GiB
    const int64_t offset = qf3::Sample_Offset(last, 6056);
    // The record's offset must exceed 2^31, so any 32-bit offset arithmetic would fail here.
    ASSERT_GT(offset, int64_t{1} << 31);
    std::string record = test_env::read_file(path).substr(static_cast<size_t>(kRec3), 6056);
    const int32_t mill = 987654;
    // Bytes 8..11 of the record hold its capture time; a distinct value proves the far record is
    // the one read.
    std::memcpy(&record[8], &mill, 4);
    // Extending the file to the offset and writing one record there makes it the file's last whole
    // record.
    std::filesystem::resize_file(path, static_cast<uintmax_t>(offset)); // sparse: no disk used
    Poke(path, offset, record.data(), record.size());
    {
        cls_VideoFile_handler vf;
        ASSERT_TRUE(vf.Open_File(path));
        std::string xml = vf.XML_Header_string();
        const size_t at = xml.find("<num_frames>3</num_frames>");
        ASSERT_NE(at, std::string::npos);
        // 26 is the length of "<num_frames>3</num_frames>".
        xml.replace(at, 26, "<num_frames>400000</num_frames>");
        vf.XML_Header_string(xml);
        vf.Write_XML_Header();
        vf.Close_File();
    }
    cls_VideoFile_handler vf;
    ASSERT_TRUE(vf.Open_File(path));
    EXPECT_EQ(vf.Num_Frames(), last);
    EXPECT_EQ(vf.QF3_Num_Frames(), last);
    // The sample address is one more than the 0-based byte offset.
    EXPECT_EQ(vf.RGB_video_adress(last), offset + 1);
    EXPECT_EQ(vf.Current_Sample(), last);
    EXPECT_EQ(vf.QF3_Capture_mill(), mill);
    vf.Read_RGB_sample(last, true);
    EXPECT_NE(vf.Sample_Pixels(), nullptr);
    // 2 * 400000 = 800000 fields, beyond any 16-bit count.
    EXPECT_EQ(vf.QF3_Num_fields(), 2 * last); // field counts are 32-bit
}

TEST_F(VideoFileQf3Read, RenameNeverReplacesAndSaysWhenTheMoveFails) {
    heat_fixture::Normal_Mode normal;
    const std::string path = Make("rename", 2);
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    test_env::write_file(dir + "taken.qf3", "keep me");
    cls_VideoFile_handler vf;
    ASSERT_TRUE(vf.Open_File(path));
    g_Captures_Stopped = false;
    // An existing target is never replaced. The rename returns false, sets g_Captures_Stopped and
    // prompts, and the target keeps its bytes.
    EXPECT_FALSE(vf.rename_file("taken.qf3"));
    EXPECT_TRUE(g_Captures_Stopped);
    EXPECT_EQ(test_env::dialogs().prompts().back(), "New file already exists!");
    EXPECT_EQ(test_env::read_file(dir + "taken.qf3"), "keep me");
    g_Captures_Stopped = false;

    // A move into a missing folder fails, but the file stays open under its old name.
    EXPECT_FALSE(vf.rename_file("no_such_folder/x.qf3"));
    EXPECT_TRUE(vf.File_open());
    EXPECT_EQ(vf.File_name(), path);

    // A successful rename moves the file, keeps it open under the new name, and keeps its frames.
    EXPECT_TRUE(vf.rename_file("renamed.qf3"));
    EXPECT_EQ(vf.File_name(), dir + "renamed.qf3");
    EXPECT_TRUE(vf.File_open());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(vf.Num_Frames(), 2);
}

TEST_F(VideoFileQf3Read, SampleSizeCheckFindsAMismatch) {
    const std::string path = Make("analyze", 3);
    cls_VideoFile_handler vf;
    // A fresh file's header sample size matches its records, so there is no prompt.
    vf.Analyze_Sample_Length(path);
    EXPECT_TRUE(test_env::dialogs().prompts().empty());
    {
        cls_VideoFile_handler w;
        ASSERT_TRUE(w.Open_File(path));
        // The header's sample size is changed to 7000, while the records stay 6056.
        w.RGB_Sample_Size(7000);
        w.Write_XML_Header();
    }
    vf.Analyze_Sample_Length(path);
    ASSERT_EQ(test_env::dialogs().prompts().size(), 1u);
    EXPECT_EQ(test_env::dialogs().prompts()[0], "sample size missmatch!");
    // The reader goes by the records, not by the damaged header figure.
    cls_VideoFile_handler r;
    // Reading still works, because it follows the records and not the header's 7000.
    ASSERT_TRUE(r.Open_File(path));
    r.Read_RGB_sample(2, true);
    EXPECT_EQ(r.Current_Sample(), 2);
}

} // namespace
