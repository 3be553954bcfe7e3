#pragma once
// Heat files made the way the capture window makes them, from synthetic
// frames: for tests, benchmarks and the README. Every step goes through the
// program's own video file object, in the capture window's order.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class cls_VideoFile_handler;
class cDIBSection;

namespace make_heat {

struct Heat_Recipe {
    std::string path;
    int32_t width = 440;
    int32_t height = 1080;
    int32_t slot_size = 0; // 0: the largest picture of a test run + 5500, rounded down to 1000s
    int16_t quality = 80;
    int32_t start_pc_mill = 100000; // capture clock at the heat start
    int32_t start_events = 0;       // the camera's frame count at the heat start; frame n is n on
    int32_t start_local_mill = 36000000;
    bool grey = false;
    // The camera: 25 frames/s interlaced unless told. A rate above 45 frames
    // a second is a progressive camera's, as the station marks its heats;
    // progressive alone is a 50 frames/s camera's.
    bool progressive = false;
    double fps = 0; // 0: 25, or 50 when progressive
    // Records exactly on their frame's time unless a test asks for them off
    // it: up to this many ms early or late, the same for every fifth record.
    int32_t jitter = 0;
    // The camera's clock this many ppm apart from the computer's that
    // stamps its records: + runs fast, its frames coming more often (at
    // +400 a 50 frames/s camera's are 19.992 ms apart).
    double drift_ppm = 0;
    // Records stamped as the capture stamps them when set (0 to 1): each
    // frame's moment truncated to the whole millisecond, the heat start's
    // moment this fraction of a millisecond past its stamp. Unset (below 0),
    // each record is stamped to the nearest millisecond of its time from the
    // heat start's stamp.
    double start_phase = -1;
    // With the stamps above: the driver's jitter, each frame's moment taken
    // up to this many ms either way of the camera's own (the same for the
    // same frame of every heat).
    double driver_jitter = 0;
    // When set, the heat as the station's writer wrote it before it kept its
    // cameras' rates: 25 in the new header, replaced at the capture's end by
    // this text (a whole number as measured then, "000" for none), and no
    // mark of a camera's rate. Such a heat is timed on 20 ms, or 40
    // interlaced, whatever the text says.
    std::string earlier_rate;
    std::string event_name = "Synthetic regatta";
    // Paints frame n in place of the synthetic picture, when set.
    std::function<void(cDIBSection& dib, int32_t n)> fill;
};

// A picture for frame n (from 1): a sky-to-water gradient, lane lines and a
// boat whose bow moves 3 pixels a frame, so consecutive frames differ.
void Fill_Synthetic_Frame(cDIBSection& dib, int32_t n, bool grey);

// Step 1: the new heat file with its header block and header fields; the
// file is closed afterwards. False (the object's message shown) when the
// file cannot be created, an existing name included.
bool New_Heat_File(cls_VideoFile_handler& vf, const Heat_Recipe& recipe);
// Step 2: the heat start: start times and slot size into the header.
void Heat_Start(cls_VideoFile_handler& vf, const Heat_Recipe& recipe);
// Steps 3 to 5: one capture run of `frames` frames, numbered on from
// `first_frame`, appended and closed; returns the frames appended.
int32_t Capture_Run(cls_VideoFile_handler& vf, const Heat_Recipe& recipe, int32_t first_frame,
                    int32_t frames);

// The slot size the recipe asks for, or the one its pictures need.
int32_t Slot_Size_For(const Heat_Recipe& recipe);

// Moves the capture time of the recipe's heat's record `record` (from 1)
// `late` ms on, as a delivery held up or a damaged record has it. False
// where the heat holds no such record.
bool Stamp_Late(const Heat_Recipe& recipe, int32_t record, int32_t late);

// Stamps every record of the recipe's heat, captured as `runs` (first
// frame, frames), as the capture stamps them (see start_phase), each frame's
// moment taken with a stray drawn at random per record, in their order,
// from `draws`: up to driver_jitter ms either way (a driver's jitter, or a
// source timed on arrival with no delay), or with `late` only late, by a
// half-normal draw of driver_jitter ms (a source timed on arrival). False
// where the heat holds fewer records.
bool Stamp_Drawn(const Heat_Recipe& recipe, const std::vector<std::pair<int32_t, int32_t>>& runs,
                 uint64_t draws, bool late);

// The heat's lanes, numbered 1 to kLanes as the station numbers them, and
// where each one's mark stands: spread across the picture at half its height.
constexpr int16_t kLanes = 9;
struct Mark {
    int32_t x, y;
};
Mark Lane_Mark_Of(const Heat_Recipe& recipe, int16_t lane);

// The camera's rate and whether its heat is interlaced.
double Fps_Of(const Heat_Recipe& recipe);
bool Interlaced_Of(const Heat_Recipe& recipe);
// Its frame period in ms, and that period in whole ms.
double Frame_Period_Of(const Heat_Recipe& recipe);
int32_t Frame_Mill_Of(const Heat_Recipe& recipe);
// The camera's frame period on the computer's clock, its drift included.
double Camera_Period_Of(const Heat_Recipe& recipe);
// Capture time of frame n: n camera periods after the heat start, to the
// nearest ms or as the capture stamps it, moved by the recipe's jitters.
int32_t Capture_Mill_Of(const Heat_Recipe& recipe, int32_t n);

// The command line of the make_heat tool: options in any place, the file,
// the frame count and optionally width and height in this order. False and
// a text saying what is wrong for a call that is not one.
bool Parse_Arguments(const std::vector<std::string>& args, Heat_Recipe& recipe, int32_t& frames,
                     std::string& error);
extern const char* const kUsage;

// All steps with one run: false and a text when something failed.
bool Make_Heat(const Heat_Recipe& recipe, int32_t frames, std::string* error);

} // namespace make_heat
