// Heat files on the writing side, in the capture window's order: creation,
// heat start, capture runs appended and closed, and what the writer refuses.
#include "Cls_XML_header.h"
#include "Heat_Fixture.h"
#include "Make_Heat.h"
#include "QF3_format.h"
#include "VbError.h"
#include "cDIBSection.h"
#include "cls_VideoFile_handler.h"
#include "mIntelJPEGLibrary.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace {

using heat_fixture::Check_QF3;
using heat_fixture::Small_Recipe;

// Each test gets a fresh handler and a fresh file; the fixture holds only the mode object and the
// reset that SetUp does.
struct VideoFileQf3Write : ::testing::Test {
    heat_fixture::Development_Mode dev;
    void SetUp() override {
        test_env::dialogs().clear();
        // Two of the tests expect this global flag to be true afterwards, so every test must start
        // with it false.
        g_Captures_Stopped = false;
    }
    // Each test writes to its own directory, so a file left over from one test cannot make another
    // test's creation fail. For example, "twice" gives write_twice/twice.qf3.
    std::string Path(const std::string& name) {
        return test_env::make_dir("write_" + name) + "/" + name + ".qf3";
    }
};

// A second Heat_Start on the same handler adds a second segment to the same file. Frame numbers
// carry on from 51, so the two runs read back as frames 1 to 70.
TEST_F(VideoFileQf3Write, CaptureOrderRunTwiceGivesOneFileOfBothRuns) {
    const make_heat::Heat_Recipe recipe = Small_Recipe(Path("twice"));
    cls_VideoFile_handler vf;
    ASSERT_TRUE(make_heat::New_Heat_File(vf, recipe));
    make_heat::Heat_Start(vf, recipe);
    EXPECT_EQ(make_heat::Capture_Run(vf, recipe, 1, 50), 50);
    make_heat::Heat_Start(vf, recipe);
    EXPECT_EQ(make_heat::Capture_Run(vf, recipe, 51, 20), 20);

    const std::string dump = test_env::make_dir("write_twice_jpegs");
    std::string out;
    // Check_QF3 returns 0 when the file matches the frame count, segment count and slot given.
    // With --dump it also writes each picture out as sample%04d.jpg for the ffmpeg checks below.
    ASSERT_EQ(Check_QF3(recipe.path, "--frames 70 --segments 2 --slot 6000 --dump " + dump, &out), 0) << out;
    // The file is a 32016-byte head plus one record of 6056 bytes (the 6000-byte slot plus 56
    // bytes) per frame: 32016 + 70 × 6056 = 455936.
    EXPECT_NE(out.find("size=" + std::to_string(32016 + 70 * 6056)), std::string::npos) << out;
    // ffmpeg reads every picture the file holds.
    std::string err;
    ASSERT_EQ(test_env::run("ffmpeg -v error -i '" + dump + "/sample%04d.jpg' -f null - 2>&1", &err), 0)
        << err;
    // At -v error ffmpeg prints only failures, so empty output means every dumped picture decoded.
    EXPECT_TRUE(err.empty()) << err;
    std::string frames;
    test_env::run(
        "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
            dump + "/sample%04d.jpg'",
        &frames);
    // ffprobe prints the count followed by a newline, so only the first two characters are
    // compared.
    EXPECT_EQ(frames.substr(0, 2), "70");

    cls_VideoFile_handler rd;
    ASSERT_TRUE(rd.Open_File(recipe.path));
    EXPECT_EQ(rd.Num_Frames(), 70);
    EXPECT_EQ(rd.Segments_Num(), 2);
    EXPECT_EQ(rd.Header().RGB_Sample_Size(), 6056);
    EXPECT_EQ(rd.Measured_fps(), 25);
    EXPECT_EQ(rd.Start_PC_Mill_time(1), recipe.start_pc_mill);
    EXPECT_EQ(rd.Event_name(), recipe.event_name);
    EXPECT_EQ(rd.Lane_count(), 9);
    // Every sample is read in order, with the second argument true on each tenth one. Each
    // record's capture time and event count must follow its frame number across both segments.
    for (int32_t n = 1; n <= 70; ++n) {
        rd.Read_RGB_sample(n, n % 10 == 0);
        ASSERT_EQ(rd.Current_Sample(), n);
        EXPECT_EQ(rd.QF3_Capture_mill(), make_heat::Capture_Mill_Of(recipe, n));
        EXPECT_EQ(rd.Capture_HDMI_events(), n);
    }
    // No stored picture may exceed the 6000-byte slot it was written into.
    EXPECT_LE(rd.Largest_JPG(), 6000);
    EXPECT_GT(rd.Smallest_JPG(), 0);
    EXPECT_LE(rd.Smallest_JPG(), rd.Largest_JPG());
}

// The camera's rate is kept to the hundredth, as a whole number when it is
// one, and marked as the camera's; a run too short to measure it (0) leaves
// the rate the heat holds. A heat an earlier writer began (its 25 unmarked)
// takes the rate unmarked, and stays on the grid its results were taken on.
TEST_F(VideoFileQf3Write, TheRateIsKeptToTheHundredthAndAnUnmeasuredRunKeepsIt) {
    cls_VideoFile_handler vf;
    vf.Header().rgb(true);
    vf.Header().Create_Header();
    const struct {
        double fps;
        const char* stored;
    } steps[] = {{0, "0"},         {60, "60"},       {0, "60"},
                 {-1, "60"},       {59.94, "59.94"}, {60000.0 / 1001, "59.94"},
                 {29.97, "29.97"}, {50.0004, "50"},  {25, "25"}};
    for (const auto& s : steps) {
        vf.Measured_fps(s.fps);
        EXPECT_EQ(vf.Header().RGB_fps(), s.stored) << s.fps;
        EXPECT_EQ(vf.Header().RGB_camera_fps(), s.stored) << s.fps;
    }
    EXPECT_NE(vf.Header().XML_string().find("<RGB_fps camera=\"25\">25</RGB_fps>"), std::string::npos);

    // The header is created again and given the rate as a plain "25" with no camera mark. This is
    // how a heat begun by an earlier writer looks, and it is the case the second loop checks.
    vf.Header().Create_Header();
    vf.Header().RGB_fps("25");
    for (const auto& s : {std::pair{50.0, "50"}, {0.0, "50"}, {59.94, "59.94"}}) {
        vf.Measured_fps(s.first);
        EXPECT_EQ(vf.Header().RGB_fps(), s.second) << s.first;
        EXPECT_EQ(vf.Header().RGB_camera_fps(), "") << s.first;
    }
}

// The file already holds a three-frame heat. Creation must fail, stop the captures and prompt
// once, and the existing bytes must come out unchanged.
TEST_F(VideoFileQf3Write, CreationNeverReusesAnExistingFile) {
    const make_heat::Heat_Recipe recipe = Small_Recipe(Path("exists"));
    std::string error;
    ASSERT_TRUE(make_heat::Make_Heat(recipe, 3, &error)) << error;
    const std::string before = test_env::read_file(recipe.path);
    cls_VideoFile_handler vf;
    EXPECT_FALSE(make_heat::New_Heat_File(vf, recipe));
    EXPECT_FALSE(vf.File_open());
    EXPECT_TRUE(g_Captures_Stopped);
    ASSERT_EQ(test_env::dialogs().prompts().size(), 1u);
    // rfind at position 0 only checks that the prompt begins with this text; whatever follows it
    // is not compared.
    EXPECT_EQ(test_env::dialogs().prompts()[0].rfind("File error! Check capture folder! \r\n58 ", 0), 0u);
    EXPECT_EQ(test_env::read_file(recipe.path), before);
}

TEST_F(VideoFileQf3Write, LaterRunsKeepTheSlotSizeOfTheFile) {
    make_heat::Heat_Recipe recipe = Small_Recipe(Path("slot"), 6000);
    cls_VideoFile_handler vf;
    ASSERT_TRUE(make_heat::New_Heat_File(vf, recipe));
    make_heat::Heat_Start(vf, recipe);
    make_heat::Capture_Run(vf, recipe, 1, 3);
    // Only the file's own slot counts once it exists. The check below still expects 6000 after
    // this request for 9000.
    recipe.slot_size = 9000; // a later heat start asks for another slot
    make_heat::Heat_Start(vf, recipe);
    make_heat::Capture_Run(vf, recipe, 4, 2);
    cls_VideoFile_handler other; // as a new capture window would
    // This handler never called New_Heat_File or Heat_Start, yet its run still appends to the file
    // as a third segment, in the file's slot size.
    make_heat::Capture_Run(other, recipe, 6, 1);
    std::string out;
    EXPECT_EQ(Check_QF3(recipe.path, "--frames 6 --segments 3 --slot 6000", &out), 0) << out;
}

TEST_F(VideoFileQf3Write, OneFrameOpeningsCountAndStayReadable) {
    const make_heat::Heat_Recipe recipe = Small_Recipe(Path("single"));
    cls_VideoFile_handler vf;
    ASSERT_TRUE(make_heat::New_Heat_File(vf, recipe));
    make_heat::Heat_Start(vf, recipe);
    make_heat::Capture_Run(vf, recipe, 1, 1);
    cls_VideoFile_handler rd;
    ASSERT_TRUE(rd.Open_File(recipe.path));
    EXPECT_EQ(rd.Num_Frames(), 1);
    EXPECT_EQ(rd.Header().RGB_Sample_Size(), 0); // one record: nothing measured yet
    // The reader opens the file again after each run, because a handler opened earlier would not
    // see the records appended since.
    make_heat::Capture_Run(vf, recipe, 2, 1);    // and another single-frame run
    ASSERT_TRUE(rd.Open_File(recipe.path));
    EXPECT_EQ(rd.Num_Frames(), 2);
    rd.Read_RGB_sample(1, true);
    rd.Read_RGB_sample(2, true);
    EXPECT_EQ(rd.QF3_Capture_mill(), make_heat::Capture_Mill_Of(recipe, 2));
    make_heat::Capture_Run(vf, recipe, 3, 2);
    ASSERT_TRUE(rd.Open_File(recipe.path));
    // Once a run writes two records, the sample size is stored as slot plus overhead, the same
    // 6056 as in the two-run test.
    EXPECT_EQ(rd.Header().RGB_Sample_Size(), 6000 + 56);
}

TEST_F(VideoFileQf3Write, PicturesLongerThanTheSlotAreLeftOut) {
    const make_heat::Heat_Recipe recipe = Small_Recipe(Path("too_long"), 6000);
    cls_VideoFile_handler vf;
    ASSERT_TRUE(make_heat::New_Heat_File(vf, recipe));
    make_heat::Heat_Start(vf, recipe);
    vf.Open_RGB_File();
    vf.Position_at_End();
    // 8000 bytes with only the FF D8 start marker in front; the writer is expected to refuse on
    // length before it reads the picture.
    std::vector<uint8_t> jpeg(8000, 0xAB);
    jpeg[0] = 0xFF;
    jpeg[1] = 0xD8;
    // A length of 6001 is one byte over the slot, and the length of -1 on the next line is
    // negative. Both are dropped, so the file stays at its 32016-byte head and holds no frames.
    vf.Append_Compressed_RGB_Frame(1, 100040, 40, 80, 6001, jpeg.data(), 1);
    vf.Append_Compressed_RGB_Frame(1, 100080, 40, 80, -1, jpeg.data(), 2);
    vf.Close_File();
    EXPECT_EQ(std::filesystem::file_size(recipe.path), 32016u);
    cls_VideoFile_handler rd;
    ASSERT_TRUE(rd.Open_File(recipe.path));
    EXPECT_EQ(rd.Num_Frames(), 0);
}

TEST_F(VideoFileQf3Write, AppendingWithNoOpenFileMarksTheCapturesStoppedAndReports) {
    // Normal_Mode collects the reports, and the test expects exactly one, naming the method that
    // refused.
    heat_fixture::Normal_Mode normal;
    cls_VideoFile_handler vf;
    vf.File_name(Path("closed"));
    std::vector<uint8_t> jpeg(100, 0);
    vf.Append_Compressed_RGB_Frame(1, 2, 3, 80, 100, jpeg.data(), 1);
    EXPECT_TRUE(g_Captures_Stopped);
    ASSERT_EQ(normal.reports.size(), 1u);
    EXPECT_EQ(normal.reports[0].location,
              "Append_Compressed_RGB_Frame of Class Module cls_VideoFile_handler");
}

// Frames handed over as pixels: the writer compresses them itself.
struct Captured {
    // Each entry in frames points into the pixels of the bitmap at the same index in pictures. A
    // Captured must therefore outlive any use of its frames, or those pointers dangle.
    std::vector<std::unique_ptr<cDIBSection>> pictures;
    std::vector<Captured_Frame> frames;
    void Add(int32_t w, int32_t h, bool noise, int32_t n) {
        auto dib = std::make_unique<cDIBSection>();
        dib->Create(w, h);
        if (noise) {
            // Seeding with the frame number makes each noise picture the same on every run. Random
            // bytes compress badly, which is what makes the noise picture too big.
            std::mt19937 rng(static_cast<uint32_t>(n));
            for (int32_t i = 0; i < dib->SizeImage(); ++i)
                dib->DIBSectionBitsPtr()[i] = static_cast<uint8_t>(rng());
        } else {
            make_heat::Fill_Synthetic_Frame(*dib, n, false);
        }
        // Frame n gets capture time 100000 + 40n, so frame 2 gets 100080, the value the quality
        // test reads back.
        frames.push_back(
            {36000000 + 40 * n, 100000 + 40 * n, 40, dib->DIBSectionBitsPtr(), dib->SizeImage()});
        pictures.push_back(std::move(dib));
    }
};

int32_t Jpeg_Size(cDIBSection& dib, int32_t quality) {
    std::vector<uint8_t> jpeg(1000000);
    // size goes in as the buffer's capacity and comes back as the picture's length.
    int32_t size = static_cast<int32_t>(jpeg.size());
    Save_JPG_To_Buffer(dib, jpeg.data(), size, quality);
    return size;
}

TEST_F(VideoFileQf3Write, QualityLoopEndsAndNeverWritesALongerPicture) {
    Captured cap;
    cap.Add(320, 240, true, 1);  // noise
    cap.Add(320, 240, false, 2); // the synthetic picture
    // A slot the picture fits only at a lowered quality, and the noise never.
    const int32_t slot = (Jpeg_Size(*cap.pictures[1], 3) + Jpeg_Size(*cap.pictures[0], 3)) / 2;
    ASSERT_GT(Jpeg_Size(*cap.pictures[0], 3), slot);
    ASSERT_GT(Jpeg_Size(*cap.pictures[1], 80), slot);
    make_heat::Heat_Recipe recipe = Small_Recipe(Path("quality"), slot);
    recipe.width = 320;
    recipe.height = 240;
    cls_VideoFile_handler vf;
    ASSERT_TRUE(make_heat::New_Heat_File(vf, recipe));
    make_heat::Heat_Start(vf, recipe);
    vf.Captured_Frames(&cap.frames);
    vf.Append_RGB_Frame(1);
    vf.Append_RGB_Frame(2);
    vf.Close_File();
    cls_VideoFile_handler rd;
    ASSERT_TRUE(rd.Open_File(recipe.path));
    // Only the synthetic picture (frame 2) may be stored; the noise picture, which never fits,
    // must be dropped rather than written too long.
    ASSERT_EQ(rd.Num_Frames(), 1);
    rd.Read_RGB_sample(1, true);
    EXPECT_EQ(rd.QF3_Capture_mill(), 100080);
    EXPECT_LE(rd.QF3_JPEG_Size(), slot);
    // These are the qualities the lowering loop may stop at, falling from 68 to 3, each value
    // about 0.85 of the one before.
    const std::vector<int16_t> steps = {68, 58, 49, 42, 36, 31, 26, 22, 19, 16, 14, 12, 10, 8, 7, 6, 5, 4, 3};
    EXPECT_NE(std::find(steps.begin(), steps.end(), rd.QF3_Compression_Quality()), steps.end())
        << rd.QF3_Compression_Quality();
}

TEST_F(VideoFileQf3Write, SlotSizeFromThreeTestCompressions) {
    const make_heat::Heat_Recipe recipe = Small_Recipe(Path("calc"));
    cls_VideoFile_handler vf;
    ASSERT_TRUE(make_heat::New_Heat_File(vf, recipe));
    Captured cap;
    for (int32_t n = 1; n <= 6; ++n)
        cap.Add(64, 48, false, n);
    vf.Compressed(false);
    vf.Calculate_Compressed_Size(cap.frames);
    // With compression off, the slot size comes out as 0.
    EXPECT_EQ(vf.Rounded_Compressed_Size(), 0);
    vf.Compressed(true);
    vf.Codec_Text("Other");
    vf.Calculate_Compressed_Size(cap.frames);
    // For a codec other than Intel the size is the fixed 5000, without any test compression.
    EXPECT_EQ(vf.Rounded_Compressed_Size(), 5000);
    vf.Codec_Text("Intel");
    vf.Calculate_Compressed_Size(cap.frames);
    int32_t largest = 0;
    // With six frames the Intel path compresses items 5, 3 and 2 at quality 80. The test repeats
    // those three compressions to find the largest picture.
    for (int32_t item : {5, 3, 2}) { // Count - 1, Count / 2, 2
        std::vector<uint8_t> jpeg(100000);
        int32_t size = 100000;
        Save_JPG_To_Buffer(*cap.pictures[static_cast<size_t>(item - 1)], jpeg.data(), size, 80);
        largest = std::max(largest, size);
    }
    // The largest size plus 5500 is rounded down to whole thousands. For example, a largest
    // picture of 1234 gives 6734, which becomes 6000.
    EXPECT_EQ(vf.Rounded_Compressed_Size(), (largest + 5500) / 1000 * 1000);
    vf.Close_File();
    cls_VideoFile_handler rd;
    ASSERT_TRUE(rd.Open_File(recipe.path));
    EXPECT_EQ(rd.Header().RGB_Image_Size(), (largest + 5500) / 1000 * 1000);
}

// The crop bitmap is filled from the captured frame: a frame shorter than
// the crop is refused, never read past.
TEST_F(VideoFileQf3Write, CapturedFrameShorterThanTheCropIsRefused) {
    const make_heat::Heat_Recipe recipe = Small_Recipe(Path("short_frame"));
    cls_VideoFile_handler vf;
    ASSERT_TRUE(make_heat::New_Heat_File(vf, recipe));
    Captured cap;
    for (int32_t n = 1; n <= 3; ++n)
        cap.Add(64, 48, false, n);
    // With three frames, Count - 1 and 2 are both item 2, so this frame, one byte short, is among
    // those compressed.
    cap.frames[1].Video_Bytes -= 1; // the frame the three test compressions take
    EXPECT_THROW(vf.Calculate_Compressed_Size(cap.frames), vb::VbError);
    vf.Close_File();
}

// 32767 is the largest 16-bit signed value; the count here must go past it without wrapping.
TEST_F(VideoFileQf3Write, FrameCountPast32767IsKeptWhole) {
    const make_heat::Heat_Recipe recipe = Small_Recipe(Path("long_heat"));
    std::string error;
    ASSERT_TRUE(make_heat::Make_Heat(recipe, 2, &error)) << error;
    {
        cls_VideoFile_handler vf;
        ASSERT_TRUE(vf.Open_File(recipe.path));
        vf.Header().Frames_no(32766);
        vf.Write_XML_Header();
    }
    cls_VideoFile_handler vf;
    // 32766 + 3 = 32769 is written to the header as it is, but reading takes the five records that
    // are actually present.
    make_heat::Capture_Run(vf, recipe, 3, 3);
    cls_VideoFile_handler rd;
    ASSERT_TRUE(rd.Open_File(recipe.path));
    // The header keeps the whole count; a reader takes no more frames than records.
    EXPECT_NE(rd.Get_DOM_string().find("<num_frames>32769</num_frames>"), std::string::npos);
    EXPECT_EQ(rd.Num_Frames(), 5);
}

} // namespace
