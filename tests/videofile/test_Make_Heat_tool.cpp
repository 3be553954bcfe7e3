// The make_heat tool as the README calls it: options in any place, any
// camera's rate, records exactly on the frame grid unless jitter or a
// camera's clock apart from the computer's is asked for; a call that is not
// one prints the usage, exits 2 and writes nothing.
#include "Cls_XML_header.h"
#include "Heat_Fixture.h"
#include "Make_Heat.h"
#include "TestEnv.h"
#include "cls_VideoFile_handler.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Tool_Run {
    int code;
    std::string out; // stdout and stderr
};

// Runs the tool in `dir` with `arguments` as a shell would pass them.
Tool_Run make_heat_in(const std::string& dir, const std::string& arguments) {
    const char* bin = std::getenv("TIDEWICK_BIN_DIR");
    Tool_Run r{};
    r.code = test_env::run("cd '" + dir + "' && '" + std::string(bin ? bin : ".") + "/make_heat' " +
                               arguments + " 2>&1",
                           &r.out);
    return r;
}

int files_in(const std::string& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir))
        ++n;
    return n;
}

TEST(MakeHeatTool, OptionsInAnyPlaceAndAnyCamerasRate) {
    const struct {
        const char* arguments;
        const char* interlaced;
        double period;
        int32_t jitter;
        const char* rate; // RGB_fps and its mark of the camera's rate, as Python reads them
    } cases[] = {
        {"--progressive heat.qf3 5", "False", 20, 0, "rate=50 camera=50"},
        {"heat.qf3 5 --fps 59.94 64 48", "False", 1001.0 / 60, 0, "rate=59.94 camera=59.94"},
        {"--grey heat.qf3 --fps 60000/1001 5", "False", 1001.0 / 60, 0, "rate=59.94 camera=59.94"},
        {"heat.qf3 5 64 --fps 60 48", "False", 1000.0 / 60, 0, "rate=60 camera=60"},
        {"heat.qf3 5 --fps 29.97", "True", 1001.0 / 30, 0, "rate=29.97 camera=29.97"},
        {"heat.qf3 5", "True", 40, 0, "rate=25 camera=25"},
        {"heat.qf3 --jitter 2 5 --progressive", "False", 20, 2, "rate=50 camera=50"},
        {"heat.qf3 5 --fps 1", "True", 1000, 0, "rate=1 camera=1"},
        {"heat.qf3 5 --fps 1000", "False", 1, 0, "rate=1000 camera=1000"},
        // A camera's clock apart from the computer's: its rate as its format names it.
        {"heat.qf3 5 --fps 1 --drift -1000", "True", 1000 / 0.999, 0, "rate=1 camera=1"},
        {"--drift +250.5 --fps 1 heat.qf3 5", "True", 1000 / 1.0002505, 0, "rate=1 camera=1"},
        {"--earlier-writer 48 --progressive heat.qf3 5", "False", 20, 0, "rate=48 camera=None"},
        {"heat.qf3 5 --earlier-writer 000", "True", 40, 0, "rate=000 camera=None"},
        {"heat.qf3 0 --earlier-writer 26", "True", 40, 0, "rate=25 camera=None"}, // no capture ended
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string dir = test_env::make_dir("make_heat_tool_" + std::to_string(++n));
        const Tool_Run r = make_heat_in(dir, c.arguments);
        ASSERT_EQ(r.code, 0) << r.out;
        ASSERT_EQ(files_in(dir), 1);
        std::string out;
        const int32_t frames = std::string(c.arguments).find(" 0 ") != std::string::npos ? 0 : 5;
        ASSERT_EQ(heat_fixture::Check_QF3(dir + "/heat.qf3",
                                          "--frames " + std::to_string(frames) + " --times 1", &out),
                  0)
            << out;
        EXPECT_NE(out.find(std::string("interlaced=") + c.interlaced), std::string::npos) << out;
        EXPECT_NE(out.find(std::string(c.rate) + "\n"), std::string::npos) << out;
        for (int32_t k = 1; k <= frames; ++k) {
            // The tool's heat starts at 100000 ms on the capture clock.
            const int32_t off = c.jitter > 0 ? k % (2 * c.jitter + 1) - c.jitter : 0;
            const int32_t mill = 100000 + static_cast<int32_t>(std::nearbyint(k * c.period)) + off;
            EXPECT_NE(out.find("time " + std::to_string(k) + " mill=" + std::to_string(mill) + " "),
                      std::string::npos)
                << k << "\n"
                << out;
        }
    }
}

// On a desktop whose locale writes a decimal comma (Qt gives it to the
// process) a 59.94 heat is still named, written and read as 59.94 frames/s,
// timed 16.68 ms a frame, not as one of 59.
TEST(MakeHeatTool, AHeatMadeAndReadUnderADecimalCommaKeepsItsRate) {
    const test_env::Comma_Locale comma;
    if (comma.name().empty()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    heat_fixture::Development_Mode dev;
    const std::string path = test_env::make_dir("make_heat_comma") + "/heat.qf3";
    make_heat::Heat_Recipe recipe;
    int32_t frames = 0;
    std::string error;
    ASSERT_TRUE(make_heat::Parse_Arguments({"--fps", "59.94", path, "5", "64", "48"}, recipe, frames, error))
        << error;
    ASSERT_TRUE(make_heat::Make_Heat(recipe, frames, &error)) << error;
    std::string out;
    ASSERT_EQ(heat_fixture::Check_QF3(path, "--frames 5 --times 1", &out), 0) << out;
    for (int32_t k = 1; k <= 5; ++k) {
        const int32_t mill = 100000 + static_cast<int32_t>(std::nearbyint(k * 1001.0 / 60));
        EXPECT_NE(out.find("time " + std::to_string(k) + " mill=" + std::to_string(mill) + " "),
                  std::string::npos)
            << k << "\n"
            << out;
    }
    cls_VideoFile_handler vf;
    ASSERT_TRUE(vf.Open_File(path));
    EXPECT_EQ(vf.Header().RGB_fps(), "59.94");
    EXPECT_NEAR(vf.Frame_Period(), 1001.0 / 60, 1e-9);
    EXPECT_EQ(vf.Field_Mill(600, 1), 10010);
}

TEST(MakeHeatTool, AWrongCallPrintsTheUsageExitsTwoAndWritesNothing) {
    const char* const calls[] = {
        "",
        "heat.qf3",
        "heat.qf3 many",
        "heat.qf3 -5",
        "heat.qf3 5 64",
        "heat.qf3 5 64 48 7",
        "heat.qf3 5 wide 48",
        "--bogus heat.qf3 5",
        "-p heat.qf3 5",
        "heat.qf3 5 --fps",
        "heat.qf3 5 --fps 0",
        "heat.qf3 5 --fps -25",
        "heat.qf3 5 --fps 1001",
        "heat.qf3 5 --fps 0.99",
        "heat.qf3 5 --fps 1000.01",
        "x.qf3 21475 8 8 --fps 0.01 --slot 700",
        "heat.qf3 5 --earlier-writer",
        "heat.qf3 5 --earlier-writer 48.5",
        "heat.qf3 5 --earlier-writer -1",
        "heat.qf3 5 --earlier-writer 1001",
        "heat.qf3 5 --fps 60/0",
        "heat.qf3 5 --fps fast",
        "heat.qf3 5 --fps 50x",
        "heat.qf3 5 --quality 0",
        "heat.qf3 5 --slot",
        "heat.qf3 5 --jitter -1",
        "heat.qf3 5 --drift",
        "heat.qf3 5 --drift 1000.5",
        "heat.qf3 5 --drift -1001",
        "heat.qf3 5 --drift +-4",
        "heat.qf3 5 --drift fast",
    };
    const std::string dir = test_env::make_dir("make_heat_tool_wrong");
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        const Tool_Run r = make_heat_in(dir, call);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_NE(r.out.find("usage: make_heat [options] <file.qf3> <frames> [width height]"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(files_in(dir), 0);
    }
}

} // namespace
