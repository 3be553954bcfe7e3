// The display members on DV material: the information text of DV, AVI and
// DV-based heat files, the DV comment, the frame rate of an AVI header, the
// DV test frame of the frame-path benchmark and the file read timer.
#include "Cls_XML_header.h"
#include "Form.h"
#include "Gdi.h"
#include "Heat_Fixture.h"
#include "Module_dependant.h"
#include "PictureBox.h"
#include "VbConvert.h"
#include "VbError.h"
#include "WinClock.h"
#include "WinSystem.h"
#include "cDIBSection.h"
#include "cls_VideoFile_handler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using VF = cls_VideoFile_handler;
// Bytes in one PAL DV frame, the only system this file's DV is made in. Every frame offset below
// is a multiple of it.
constexpr size_t kDV_Frame = 144000;

// PAL DV from ffmpeg: top half white with a red block at the left, bottom half black.
std::string Make_DV(const std::string& name, int frames) {
    const std::string path = test_env::make_dir("display_dv_" + name) + "/" + name + ".dv";
    // The filter graph paints the same picture in every frame. -target pal-dv makes ffmpeg write
    // raw DV frames. stderr is joined to the captured output so a failure shows ffmpeg's message.
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i "
                            "'color=c=black:s=720x576:r=25,drawbox=x=0:y=0:w=iw:h=ih/2:color=white:t=fill,"
                            "drawbox=x=0:y=0:w=iw/4:h=ih/2:color=red:t=fill' -frames:v " +
                            std::to_string(frames) + " -target pal-dv '" + path + "' 2>&1";
    std::string out;
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a void function. A failed run
    // still returns the path, and the later Open_File fails on it.
    EXPECT_EQ(test_env::run(cmd, &out), 0) << out;
    return path;
}

std::string Make_AVI(const std::string& name) {
    const std::string path = test_env::make_dir("display_avi_" + name) + "/" + name + ".avi";
    std::string out;
    // Five uncompressed bgr24 frames of 64 by 48 in an AVI that carries no XML chunk of the
    // program's own.
    EXPECT_EQ(test_env::run("ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=25 -frames:v 5 -c:v rawvideo "
                            "-pix_fmt bgr24 '" +
                                path + "' 2>&1",
                            &out),
              0)
        << out;
    return path;
}

// A DV-based heat file written by the program, each frame carrying the
// capture's extra data block ("SSCD") at `block_at` when that is not 0.
std::string Write_QF2_With_Block(const std::string& name, std::string dv, int frames, size_t block_at,
                                 int16_t streams = 1) {
    // A block_at of 0 leaves the frames as ffmpeg wrote them. Otherwise the loop visits each whole
    // source frame, f * kDV_Frame < dv.size(), and puts the block at the same offset in each.
    if (block_at > 0)
        for (size_t f = 0; f * kDV_Frame < dv.size(); ++f) {
            // The 192 bytes are zeroed before the tag goes in, so every field of the block reads
            // as zero. The comment field, for one, then starts with a zero and reads as empty.
            std::memset(dv.data() + f * kDV_Frame + block_at, 0, 192);
            std::memcpy(dv.data() + f * kDV_Frame + block_at, "SSCD", 4);
        }
    const std::string path = test_env::make_dir("display_qf2_" + name) + "/" + name + ".qf2";
    // The writer's calls go in this order: name, create, initiate, set the stream count, write the
    // header, append the frames, close.
    VF w;
    w.File_name(path);
    w.Create_File();
    w.Initiate_QFN_File();
    w.Header().Streams_no(streams);
    w.Write_XML_Header();
    // The source frames are taken round and round. With a 2-frame dv and 3 frames of 2 streams,
    // the 6 appends take source frames 0, 1, 0, 1, 0, 1, so stream 1 always gets source frame 0.
    for (int i = 0; i < frames * streams; ++i)
        w.Append_DV_frame(reinterpret_cast<const uint8_t*>(dv.data()) +
                          static_cast<size_t>(i) % (dv.size() / kDV_Frame) * kDV_Frame);
    w.Close_File();
    return path;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // Each line is cut at its "\r\n" and the break is dropped. A last piece with no break is not
    // taken, and the check below then fails.
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every line ends with a line break";
    return lines;
}

struct VideoFileDisplayDV : ::testing::Test {
    heat_fixture::Development_Mode dev;
    // Prompts left over from an earlier test would otherwise count in this test's checks of
    // test_env::dialogs().
    void SetUp() override { test_env::dialogs().clear(); }
};

TEST_F(VideoFileDisplayDV, InformationTextOfDvFiles) {
    const std::string path = Make_DV("props", 3);
    VF vf;
    ASSERT_TRUE(vf.Open_File(path));
    // Three PAL frames make 3 * 144000 = 432000 bytes, shown as 0.4 mByte. At 25 frames a second
    // they last 0.12 s, shown as 0.1 sec.
    EXPECT_EQ(
        Lines(vf.Property_String()),
        (std::vector<std::string>{"File name : " + path, "File size= 0.4 mByte", "Num frames = 3",
                                  "Dimensions w*h = 720 * 576", "NTSC: False", "Clip length = 0.1 sec"}));
}

TEST_F(VideoFileDisplayDV, InformationTextOfAviFilesWithoutXmlChunk) {
    const std::string path = Make_AVI("props");
    VF vf;
    ASSERT_TRUE(vf.Open_AVI_File(path));
    // For an AVI, the third line is the frame count and the last one says the file has no XML
    // chunk. No line names a selection.
    const std::vector<std::string> lines = Lines(vf.Property_String());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "File name : " + path);
    EXPECT_EQ(lines[2], "Num frames = 5");
    EXPECT_EQ(lines.back(), "Has XML chunk = False");
    for (const std::string& l : lines)
        EXPECT_EQ(l.find("Selection start/end"), std::string::npos);
}

TEST_F(VideoFileDisplayDV, InformationTextOfQf2FilesByStreamCount) {
    const std::string dv = test_env::read_file(Make_DV("qf2", 2));
    {
        VF vf;
        // block_at 0: these frames carry no extra data block.
        ASSERT_TRUE(vf.Open_File(Write_QF2_With_Block("one", dv, 3, 0)));
        const std::vector<std::string> lines = Lines(vf.Property_String());
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[2], "Num frames = 3");
        EXPECT_EQ(lines[3], "Num streams = 1");
        const auto fps = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("Fps = ", 0) == 0; });
        ASSERT_NE(fps, lines.end());
        // PAL DV runs at 25 frames and 50 fields a second, so 25 shows that the count is of
        // frames.
        EXPECT_EQ(*fps, "Fps = 25") << "frames a second, not fields";
        EXPECT_EQ(lines.back().rfind("Special application =  ", 0), 0u) << lines.back();
    }
    VF vf;
    ASSERT_TRUE(vf.Open_File(Write_QF2_With_Block("two", dv, 3, 0, 2)));
    const std::vector<std::string> lines = Lines(vf.Property_String());
    ASSERT_GE(lines.size(), 4u);
    // With two streams the count shows frames times streams. The last line is then stream 2's
    // offset, as Offset_fields(2) gives it.
    EXPECT_EQ(lines[2], "Num frames = 3*2");
    EXPECT_EQ(lines.back(), "Stream 2 offset =  " + vb::CStr(vf.Header().Offset_fields(2)));
    EXPECT_TRUE(vf.Has_DV_Header());
}

// A stand-in for the replay window's large picture.
class Frm_display_dv_test : public forms::Form {
public:
    Frm_display_dv_test() : Form("Frm_display_dv_test") {}
    forms::PictureBox Picture1{this, "Picture1"};

protected:
    // The form is made large enough to hold the picture box sized below.
    void Design() override { Move(0, 0, 12000, 12000); }
};

TEST_F(VideoFileDisplayDV, OverlayTrailOfDvFramesIsTheDecodedPicture) {
    VF vf;
    ASSERT_TRUE(vf.Open_File(Make_DV("overlay", 3)));
    forms::PictureBox& box = forms::Instance<Frm_display_dv_test>().Picture1;
    // The box is given 180 by 144 pixels, each times 15. The pixel scale mode then makes the
    // GetPixel coordinates below pixels.
    box.Move(0, 0, 180 * 15, 144 * 15);
    box.ScaleMode(forms::vbPixels);
    const auto rgb = [&](int32_t x, int32_t y) {
        // A COLORREF holds red in its low byte, then green, then blue.
        const uint32_t c = gdi::GetPixel(box.hDC(), x, y);
        return std::array<int, 3>{static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                                  static_cast<int>((c >> 16) & 0xFF)};
    };
    // Each overlay mode is drawn for every frame. The frame number goes by reference, since
    // Draw_Frame may change it.
    for (int16_t mode : {2, 4}) {
        vf.Overlay(mode);
        for (int32_t n : {1, 2, 3}) {
            int32_t frame = n;
            vf.Draw_Frame(frame, &box, false, 1, nullptr, false);
            // In the 180-pixel box the red block covers x 0 to 44 and the white half y 0 to 71. So
            // (10,10) is red, (170,10) white and (90,130) black.
            EXPECT_GT(rgb(10, 10)[0], 200) << "red top left, mode " << mode << " frame " << n;
            EXPECT_LT(rgb(10, 10)[1], 60);
            EXPECT_GT(rgb(170, 10)[1], 200) << "white top right";
            EXPECT_LT(rgb(90, 130)[0], 40) << "black bottom";
        }
    }
    // Overlay bitmaps made at the frame's own size (a frame stored before
    // any is drawn) take the decoded picture whole, the right way up.
    VF whole;
    ASSERT_TRUE(whole.Open_File(Make_DV("overlay_whole", 3)));
    whole.Overlay(1);
    int32_t first = 1;
    // The frame is stored before any draw, so the overlay bitmaps are made at the frame's own
    // size. Reset_Overlay then paints them into the box.
    whole.Store_frame(first, "target");
    whole.Reset_Overlay(box);
    EXPECT_GT(rgb(10, 10)[0], 200) << "red top left";
    EXPECT_LT(rgb(10, 10)[1], 60);
    EXPECT_GT(rgb(170, 10)[1], 200) << "white top right";
    EXPECT_LT(rgb(90, 130)[0], 40) << "black bottom";
}

TEST_F(VideoFileDisplayDV, CommentOfTheDvExtraDataBlock) {
    const std::string dv = test_env::read_file(Make_DV("comment", 2));
    // Offset of the block within each frame, well inside the 144000 bytes.
    const size_t block_at = 1000;
    const std::string path = Write_QF2_With_Block("comment", dv, 2, block_at);
    const std::string hundred = std::string(50, 'a') + std::string(50, 'b');
    {
        VF vf;
        ASSERT_TRUE(vf.Open_File(path));
        vf.Read_Frame(2);
        // The comment of frame 2 is read from its block, which Write_QF2_With_Block zeroed.
        EXPECT_EQ(vf.Read_Comment(), "") << "an empty field starts with a zero";
        vf.Write_comment(hundred);
        // Of the 100 characters written, only the first 80 are kept and read back.
        EXPECT_EQ(vf.Read_Comment(), hundred.substr(0, 80));
    }
    // In the file: frame 2's block, nothing before or after the field.
    const std::string before = dv;
    const std::string after = test_env::read_file(path);
    // Write_QF2_With_Block appended 2 frames, so frame 2 is the file's last 144000 bytes.
    const size_t frame2 = after.size() - kDV_Frame; // the last frame of the file
    // In the file the comment lies 82 bytes into the block and takes 80 bytes. The rest of the 192
    // zeroed bytes, from 162 on, stays zero.
    EXPECT_EQ(after.substr(frame2 + block_at + 82, 80), hundred.substr(0, 80));
    EXPECT_EQ(after.substr(frame2 + block_at + 162, 30), std::string(30, '\0'));
    // Frame 2 was copied from the source's second frame. The bytes before the block must still
    // match it.
    EXPECT_EQ(after.substr(frame2, block_at), before.substr(kDV_Frame, block_at)) << "the picture data stays";
    VF again;
    ASSERT_TRUE(again.Open_File(path));
    again.Read_Frame(2);
    EXPECT_EQ(again.Read_Comment(), hundred.substr(0, 80));
    // Frame 1's block was never written, so its comment stays empty.
    again.Read_Frame(1);
    EXPECT_EQ(again.Read_Comment(), "");

    // A frame without the block is never written over.
    const std::string plain = Write_QF2_With_Block("plain", dv, 2, 0);
    const std::string plain_before = test_env::read_file(plain);
    VF vf;
    ASSERT_TRUE(vf.Open_File(plain));
    vf.Read_Frame(1);
    // The plain file's frames have no block, so writing a comment throws. The check after the
    // close shows that not a byte changed.
    EXPECT_THROW(vf.Write_comment("lost"), vb::VbError);
    vf.Close_File();
    EXPECT_EQ(test_env::read_file(plain), plain_before);
}

TEST_F(VideoFileDisplayDV, ReusedObjectKeepsNothingOfTheFileBefore) {
    const std::string dv = test_env::read_file(Make_DV("reuse", 2));
    const size_t block_at = 1000;
    const std::string first = Write_QF2_With_Block("reuse_block", dv, 2, block_at);
    {
        // The capture's time in frame 1's block.
        std::fstream f(first, std::ios::in | std::ios::out | std::ios::binary);
        const int32_t capture = 123456;
        // 100005 is the heat file's header length, as
        // Qf2WrittenByTheProgramMatchesTheLayoutAndReadsBack reads it, so frame 1 starts there.
        // The capture time lies 24 bytes into the block.
        f.seekp(static_cast<std::streamoff>(100005 + block_at + 24));
        f.write(reinterpret_cast<const char*>(&capture), 4);
    }
    const std::string second = Write_QF2_With_Block("reuse_plain", dv, 2, 0);
    const std::string second_bytes = test_env::read_file(second);
    VF vf;
    ASSERT_TRUE(vf.Open_File(first));
    vf.Read_Frame(1);
    vf.Write_comment("first file");
    // Reading frame 1 found the block at its offset and took the capture time from it.
    ASSERT_EQ(vf.Capture_mill_time(), 123456);
    ASSERT_EQ(vf.DV_Extra_Offset(), static_cast<int32_t>(block_at));

    // Closing forgets the block and its times.
    vf.Close_File();
    EXPECT_EQ(vf.Read_Comment(), "");
    EXPECT_EQ(vf.Capture_mill_time(), 0);
    // The first byte of the kept block copy is zero after the close.
    EXPECT_EQ(vf.DV_Extra_Block()[0], 0);

    // The next file, opened on the same object, shows none of it.
    ASSERT_TRUE(vf.Open_File(first));
    vf.Read_Frame(1);
    ASSERT_TRUE(vf.Open_File(second));
    EXPECT_EQ(vf.Capture_mill_time(), 0);
    EXPECT_EQ(vf.Read_Comment(), "");
    vf.Read_Frame(1);
    EXPECT_EQ(vf.Capture_mill_time(), 0);
    EXPECT_EQ(vf.DV_Extra_Offset(), 0);
    // The second file has no block, so the comment write throws.
    EXPECT_THROW(vf.Write_comment("lost"), vb::VbError);
    // A rewrite of a frame with no block found writes nothing.
    vf.Rewrite_DV_Extra_data();
    vf.Read_Frame(2);
    vf.Rewrite_DV_Extra_data();
    vf.Close_File();
    EXPECT_EQ(test_env::read_file(second), second_bytes) << "the second file's frames stay as they were";
}

TEST_F(VideoFileDisplayDV, ForcedFrameRateRewritesTheAviMainHeader) {
    const std::string path = Make_AVI("rate");
    VF vf;
    ASSERT_TRUE(vf.Open_AVI_File(path));
    const std::string before = test_env::read_file(path);
    // No header read yet: nothing is written.
    EXPECT_THROW(vf.Force_Framerate(30), vb::VbError);
    EXPECT_EQ(test_env::read_file(path), before);
    vf.Read_Headers();
    try {
        // A rate of 0 would divide by zero. It is refused with that error number, and the file
        // stays unchanged.
        vf.Force_Framerate(0);
        ADD_FAILURE() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.number(), vb::errDivisionByZero);
    }
    EXPECT_EQ(test_env::read_file(path), before);
    vf.Force_Framerate(30);
    vf.Close_File();
    const std::string after = test_env::read_file(path);
    int32_t micro = 0;
    // Byte 32 of an AVI file written as usual holds the main header's microseconds per frame. For
    // 30 frames/s, 1000000 / 30 gives 33333. Only those 4 bytes may change.
    std::memcpy(&micro, after.data() + 32, 4);
    EXPECT_EQ(micro, 33333);
    EXPECT_EQ(after.substr(0, 32), before.substr(0, 32));
    EXPECT_EQ(after.substr(36), before.substr(36));
    // An outside reader still takes the file.
    std::string out;
    EXPECT_EQ(
        test_env::run("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 '" +
                          path + "' 2>&1",
                      &out),
        0);
    // ffprobe still decodes all 5 frames after the rewrite.
    EXPECT_EQ(out.substr(0, 1), "5") << out;
}

TEST_F(VideoFileDisplayDV, BenchmarkDecodesTheProgramsDvTestFrame) {
    // The frame is the program's own: nothing lies beside the program for it.
    VF prepared;
    // Bench_Prepare sets up bitmaps at PAL DV size, 720 by 576.
    prepared.Bench_Prepare();
    EXPECT_EQ(prepared.DIB_sizes().substr(0, 7), "720,576");
    VF vf;
    vf.Benchmark_Decomp_Once();
    const cDIBSection& frame = vf.Decoded_Frame();
    ASSERT_EQ(frame.Width(), 720);
    const auto at = [&](int32_t x, int32_t y) {
        // The decoded bitmap is stored bottom-up, so row 575 - y is picture row y. Its pixels are
        // blue, green, red, so p[2] is red.
        const uint8_t* p =
            frame.DIBSectionBitsPtr() + static_cast<int64_t>(575 - y) * frame.BytesPerScanLine() + 3 * x;
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    EXPECT_GT(at(40, 100)[0], 200);
    EXPECT_LT(at(40, 100)[1], 60) << "red block top left";
    EXPECT_GT(at(600, 100)[1], 200) << "white top right";
    EXPECT_LT(at(360, 500)[0], 40) << "black bottom";
    // Later calls draw again.
    std::memset(const_cast<uint8_t*>(frame.DIBSectionBitsPtr()), 0, static_cast<size_t>(frame.SizeImage()));
    vf.Benchmark_Decomp_Once();
    EXPECT_GT(at(40, 100)[0], 200);
    // The other steps run on the same bitmaps.
    vf.Benchmark_Deint_Once();
    vf.Benchmark_Rotate_Once();
}

TEST_F(VideoFileDisplayDV, FileReadTimerShowsTheTimeOfOneRead) {
    class Ticking : public win::FakeClock {
    public:
        // Each time read returns the current fake time and then moves the clock on 100 ms. The
        // shown time thus depends only on how often the clock is read, not on the disk.
        uint32_t time_get_time() override {
            const uint32_t now = FakeClock::time_get_time();
            advance(100);
            return now;
        }
    } clock;
    win::set_clock(&clock);
    VF vf;
    ASSERT_TRUE(vf.Open_File(Make_DV("getfile", 25)));
    vf.benchmark_getfile();
    // The test clock is taken out again before the checks, so later code reads no object that goes
    // out of scope here.
    win::set_clock(nullptr);
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Get time = 5"});
}

} // namespace
