/*
 * Builds a synthetic heat file in the QF3 video format from a Heat_Recipe, usually one that
 * Parse_Arguments fills from command-line options. Make_Heat shows the order the stages need.
 * New_Heat_File creates the file and its header. Heat_Start records the start times and the
 * picture slot size. Capture_Run then appends JPEG frames of drawn pictures, with capture times
 * taken from the rate, drift, jitter and phase. Stamp_Late and Stamp_Drawn later rewrite capture
 * times in place. They find each record by recomputing Slot_Size_For, so they must be given the
 * same recipe that made the file.
 */
#include "Make_Heat.h"

#include "Cls_XML_header.h"
#include "Module_qfn_Globals.h"
#include "QF3_format.h"
#include "VbConvert.h"
#include "VbError.h"
#include "WinClock.h"
#include "cDIBSection.h"
#include "cls_VideoFile_handler.h"
#include "mIntelJPEGLibrary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace make_heat {

// Draws frame n as bottom-up 3-byte pixels stored blue, green, red. It has a vertical colour
// gradient, white lane lines and a red boat 41 pixels wide whose right edge moves 3 pixels a frame
// and wraps at the width.
void Fill_Synthetic_Frame(cDIBSection& dib, int32_t n, bool grey) {
    const int32_t w = dib.Width(), h = dib.Height(), stride = dib.BytesPerScanLine();
    uint8_t* bits = dib.DIBSectionBitsPtr();
    // A DIB that was never created has no bits, and then nothing is drawn.
    if (!bits) return;
    // For example, w=640 and n=250 give bow = 750 % 640 = 110, so the boat covers x 70 to 110;
    // max(1, w) keeps the modulo off zero.
    const int32_t bow = (n * 3) % std::max(1, w);
    for (int32_t row = 0; row < h; ++row) {
        const int32_t y = h - 1 - row; // row 0 in memory is the bottom of the picture
        uint8_t* p = bits + static_cast<int64_t>(row) * stride;
        // With h=480, lines fall on y = 0, 60, 120 … 420; pictures under 8 rows get none.
        const bool lane_line = h >= 8 && y % std::max(1, h / 8) == 0;
        for (int32_t x = 0; x < w; ++x) {
            uint8_t b = static_cast<uint8_t>(120 + 100 * y / std::max(1, h));
            uint8_t g = static_cast<uint8_t>(60 + 80 * y / std::max(1, h));
            uint8_t r = static_cast<uint8_t>(30 + (x * 40) / std::max(1, w));
            if (lane_line) b = g = r = 230;
            // With h=480 the boat spans 160 < y < 190; max(4, h/16) keeps it at least a few rows
            // tall on small pictures.
            const bool boat = x >= bow - 40 && x <= bow && y > h / 3 && y < h / 3 + std::max(4, h / 16);
            if (boat) {
                r = 220;
                g = 40;
                b = 30;
            }
            // The weights add up to 100, so the grey value stays within 0 to 255.
            if (grey) r = g = b = static_cast<uint8_t>((r * 30 + g * 59 + b * 11) / 100);
            p[3 * x] = b;
            p[3 * x + 1] = g;
            p[3 * x + 2] = r;
        }
    }
}

// An explicit --fps wins; otherwise 50 for a progressive camera and 25 for an interlaced one.
double Fps_Of(const Heat_Recipe& recipe) {
    if (recipe.fps > 0) return recipe.fps;
    return recipe.progressive ? 50 : 25;
}

// A rate above 45 makes the heat progressive even without --progressive, as the usage text says.
bool Interlaced_Of(const Heat_Recipe& recipe) {
    return !recipe.progressive && !(Fps_Of(recipe) > 45);
}

double Frame_Period_Of(const Heat_Recipe& recipe) {
    return cls_VideoFile_handler::Frame_Period_Of_Rate(Fps_Of(recipe));
}

int32_t Frame_Mill_Of(const Heat_Recipe& recipe) {
    return static_cast<int32_t>(std::nearbyint(Frame_Period_Of(recipe)));
}

// Integer division spreads the marks evenly: lane 1 sits at x=40 and lane kLanes at width-40, all
// at half height.
Mark Lane_Mark_Of(const Heat_Recipe& recipe, int16_t lane) {
    return {40 + (lane - 1) * (recipe.width - 80) / (kLanes - 1), recipe.height / 2};
}

// Positive drift shortens the period: at +400 ppm a period P becomes P/1.0004.
double Camera_Period_Of(const Heat_Recipe& recipe) {
    return Frame_Period_Of(recipe) / (1 + recipe.drift_ppm * 1e-6);
}

// The jitter offset cycles with n: jitter 2 gives n%5-2, so n = 0..4 are off by -2, -1, 0, 1, 2
// ms. A negative start_phase stamps the rounded elapsed time; otherwise the floor of phase plus
// time plus a driver-jitter share is used.
int32_t Capture_Mill_Of(const Heat_Recipe& recipe, int32_t n) {
    const int32_t off = recipe.jitter > 0 ? n % (2 * recipe.jitter + 1) - recipe.jitter : 0;
    const double since = n * Camera_Period_Of(recipe);
    double stamped = std::nearbyint(since);
    if (recipe.start_phase >= 0) {
        // Knuth's multiplicative hash of the frame's number: a fraction in
        // [-1, 1) that looks random and is the same in every heat.
        const uint32_t hash = static_cast<uint32_t>(n) * 2654435761u;
        // (hash ^ hash>>16) lies in [0, 2^32), so dividing by 2^31 gives [0, 2) and the
        // subtraction moves that to [-1, 1).
        const double fraction = static_cast<double>(hash ^ (hash >> 16)) / 2147483648.0 - 1;
        stamped = std::floor(recipe.start_phase + since + fraction * recipe.driver_jitter);
    }
    // The timer wraps as it runs on.
    return win::Count_On(recipe.start_pc_mill, static_cast<int64_t>(stamped) + off);
}

const char* const kUsage =
    "usage: make_heat [options] <file.qf3> <frames> [width height]\n"
    "  --fps N          the camera's rate: 25, 50, 59.94, 60000/1001 (default 25 interlaced;\n"
    "                   above 45 the heat is progressive)\n"
    "  --progressive    a progressive camera's heat (50 frames/s unless --fps says)\n"
    "  --slot BYTES     the picture slot of each record\n"
    "  --quality Q      the JPEG quality, 1 to 100 (default 80)\n"
    "  --grey           grey pictures\n"
    "  --jitter MS      records up to MS ms off their frame's time (default 0)\n"
    "  --drift PPM      the camera's clock PPM apart from the computer's, -1000 to 1000\n"
    "                   (+ runs fast: at +400 a 50 frames/s camera's frames are 19.992 ms apart)\n"
    "  --earlier-writer N\n"
    "                   the heat as written before the camera's rate was kept: N (a whole\n"
    "                   number, 000 for none) its rate, unmarked; timed on 20 or 40 ms\n";

namespace {

// Further apart a camera's clock is no crystal's: its format's rate would
// not be its own.
constexpr double kFurthest_Drift_Ppm = 1000;

// A whole number and nothing else.
bool Whole(const std::string& text, int64_t low, int64_t high, int32_t& value) {
    // Twelve characters cannot overflow long long. stoll still takes a leading sign, which is why
    // --earlier-writer checks for one itself. Text left over after the number fails on used !=
    // size.
    if (text.empty() || text.size() > 12) return false;
    size_t used = 0;
    try {
        const long long v = std::stoll(text, &used);
        if (used != text.size() || v < low || v > high) return false;
        value = static_cast<int32_t>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Decimal(const std::string& text, double& value) {
    // Requiring a digit or point first refuses signs, "inf" and "nan"; --drift strips its own sign
    // before calling.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
    // With a point whatever the locale the caller runs in.
    const char* end = text.data() + text.size();
    const auto [used, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed and the result finite; an overflowing exponent such as
    // "1e999" fails through ec.
    return ec == std::errc{} && used == end && std::isfinite(value);
}

// N, N.NN or A/B, of a rate a camera can have.
bool Rate(const std::string& text, double& fps) {
    // "60000/1001" gives about 59.94. A zero or negative denominator is refused.
    // Frame_Period_Of_Rate deciding a positive period is the only range check on the rate.
    const size_t slash = text.find('/');
    double num = 0, den = 1;
    if (slash == std::string::npos
            ? !Decimal(text, num)
            : !Decimal(text.substr(0, slash), num) || !Decimal(text.substr(slash + 1), den))
        return false;
    if (!(den > 0)) return false;
    fps = num / den;
    return cls_VideoFile_handler::Frame_Period_Of_Rate(fps) > 0;
}

} // namespace

// Options may come before, between or after the positional arguments. A value option takes the
// next argument. The first problem stops parsing with a message in error. Recipe fields whose
// options are absent keep whatever the caller set. A lone "-" counts as positional.
bool Parse_Arguments(const std::vector<std::string>& args, Heat_Recipe& recipe, int32_t& frames,
                     std::string& error) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Advances i past the value so the loop does not read it again as an argument.
        const auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) {
                error = a + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--grey") {
            recipe.grey = true;
        } else if (a == "--progressive") {
            recipe.progressive = true;
        } else if (a == "--slot" || a == "--quality" || a == "--jitter") {
            const std::string* v = value("a whole number");
            if (!v) return false;
            int32_t n = 0;
            const bool ok = a == "--slot"      ? Whole(*v, 1, 100000000, n)
                            : a == "--quality" ? Whole(*v, 1, 100, n)
                                               : Whole(*v, 0, 1000, n);
            if (!ok) {
                error = a + " " + *v + " is not a usable number";
                return false;
            }
            if (a == "--slot")
                recipe.slot_size = n;
            else if (a == "--quality")
                recipe.quality = static_cast<int16_t>(n);
            else
                recipe.jitter = n;
        } else if (a == "--drift") {
            const std::string* v = value("a number of ppm");
            if (!v) return false;
            // The sign is handled here because Decimal refuses one, so both +1000 and -1000 pass
            // the magnitude check.
            const bool plus = !v->empty() && (*v)[0] == '+', minus = !v->empty() && (*v)[0] == '-';
            double ppm = 0;
            if (!Decimal(plus || minus ? v->substr(1) : *v, ppm) || ppm > kFurthest_Drift_Ppm) {
                error = "--drift " + *v + " is not a clock's drift (-1000 to 1000 ppm)";
                return false;
            }
            recipe.drift_ppm = minus ? -ppm : ppm;
        } else if (a == "--earlier-writer") {
            const std::string* v = value("a rate");
            if (!v) return false;
            // A whole number, as that writer wrote it, "000" included.
            int32_t n = 0;
            // The text is stored as given rather than as n, so "000" stays three digits in the
            // header.
            if (!Whole(*v, 0, 1000, n) || (*v)[0] == '+' || (*v)[0] == '-') {
                error = a + " " + *v + " is not a rate that writer stored (a whole number, 0 to 1000)";
                return false;
            }
            recipe.earlier_rate = *v;
        } else if (a == "--fps") {
            const std::string* v = value("a rate");
            if (!v) return false;
            if (!Rate(*v, recipe.fps)) {
                error = "--fps " + *v + " is no camera's rate (" +
                        vb::CStr(cls_VideoFile_handler::kSlowest_Camera_Fps) + " to " +
                        vb::CStr(cls_VideoFile_handler::kFastest_Camera_Fps) + " frames a second)";
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2 && positional.size() != 4) {
        error = "a file and a frame count are needed, then width and height or nothing";
        return false;
    }
    recipe.path = positional[0];
    // Zero frames is allowed; Make_Heat then writes the header and start times only.
    if (!Whole(positional[1], 0, 1000000, frames)) {
        error = "frames " + positional[1] + " is not a count";
        return false;
    }
    if (positional.size() == 4 &&
        (!Whole(positional[2], 1, 8192, recipe.width) || !Whole(positional[3], 1, 8192, recipe.height))) {
        error = "width and height " + positional[2] + " " + positional[3] + " are not a picture size";
        return false;
    }
    return true;
}

// Without a fixed slot, compresses frames 1 to 3 at the recipe's quality and sizes the slot from
// the largest. For example, 23400 bytes gives (23400+5500)/1000*1000 = 28000. size goes in as the
// buffer's capacity and is read back as the picture's length.
int32_t Slot_Size_For(const Heat_Recipe& recipe) {
    if (recipe.slot_size > 0) return recipe.slot_size;
    cDIBSection dib;
    dib.Create(recipe.width, recipe.height);
    std::vector<uint8_t> jpeg(static_cast<size_t>(recipe.width) * recipe.height * 3 + 65536);
    int32_t largest = 0;
    for (int32_t n : {1, 2, 3}) {
        if (recipe.fill)
            recipe.fill(dib, n);
        else
            Fill_Synthetic_Frame(dib, n, recipe.grey);
        int32_t size = static_cast<int32_t>(jpeg.size());
        Save_JPG_To_Buffer(dib, jpeg.data(), size, recipe.quality);
        largest = std::max(largest, size);
    }
    return (largest + 5500) / 1000 * 1000;
}

// The picture geometry, interlacing and quality are set before Create_QF3_header; the lanes, marks
// and goal line are set before Write_QF3_header. It returns false only when the created file is
// not open. An earlier-writer heat gets rate "25" and no measured rate.
bool New_Heat_File(cls_VideoFile_handler& vf, const Heat_Recipe& recipe) {
    // Heat files of this station carry the canoe section (event, heats, lanes).
    g_Tidewick = true;
    vf.File_name(recipe.path);
    vf.Create_File();
    if (!vf.File_open()) return false;
    vf.Cropped_X(recipe.width);
    vf.Cropped_Y(recipe.height);
    vf.RGB_interlaced(Interlaced_Of(recipe));
    vf.Base_Quality(recipe.quality);
    if (!recipe.earlier_rate.empty()) vf.New_fps("25");
    vf.Create_QF3_header();
    // The camera's rate from the start, as a heat measured already has it.
    if (recipe.earlier_rate.empty()) vf.Measured_fps(Fps_Of(recipe));
    // Marks and goal line shown, as a station with its display options at
    // their defaults writes them.
    vf.Lanes_Visible(true);
    vf.Show_goalline(true);
    vf.Event_name(recipe.event_name);
    vf.Lane_count(kLanes);
    vf.Heat_ID(1, "Heat 1");
    for (int16_t lane = 1; lane <= kLanes; ++lane)
        vf.File_Lane_Pos(lane, Lane_Mark_Of(recipe, lane).x, Lane_Mark_Of(recipe, lane).y);
    vf.Fix_Goal_Line(recipe.width / 2, 0, recipe.width / 2, recipe.height - 1);
    vf.Write_QF3_header();
    vf.Close_File();
    return true;
}

// Opens the file twice: first to store the start counters and slot size and rewrite the header,
// then to record the start times of segment 1.
void Heat_Start(cls_VideoFile_handler& vf, const Heat_Recipe& recipe) {
    vf.File_name(recipe.path);
    vf.Open_RGB_File();
    vf.Start_local_mill(1, recipe.start_local_mill);
    vf.Start_HDMI_events(1, recipe.start_events);
    vf.Start_PC_mill(1, recipe.start_pc_mill);
    vf.Set_JPG_Maxsize(Slot_Size_For(recipe));
    vf.RGB_Comp_Threshold("0");
    vf.RGB_Max_Seen_size("0");
    vf.Write_QF3_header();
    vf.Close_File();
    vf.Open_RGB_File();
    vf.Start_local_Mill_Time(1);
    vf.Start_PC_Mill_time(1);
    vf.Close_File();
}

// Appends frames first_frame to first_frame+frames-1 at the file's end. It returns how many fit
// the slot the header holds.
int32_t Capture_Run(cls_VideoFile_handler& vf, const Heat_Recipe& recipe, int32_t first_frame,
                    int32_t frames) {
    vf.File_name(recipe.path);
    vf.Open_RGB_File();
    vf.Position_at_End();
    cDIBSection dib;
    dib.Create(recipe.width, recipe.height);
    std::vector<uint8_t> jpeg(1000000);
    const int32_t slot = vf.Rounded_Compressed_Size();
    int32_t smallest = 0, largest = 0, appended = 0;
    for (int32_t n = first_frame; n < first_frame + frames; ++n) {
        if (recipe.fill)
            recipe.fill(dib, n);
        else
            Fill_Synthetic_Frame(dib, n, recipe.grey);
        int16_t q = recipe.quality;
        int32_t size = 0;
        // The capture object's own rule: lower the quality until the picture fits.
        for (;;) {
            size = static_cast<int32_t>(jpeg.size());
            Save_JPG_To_Buffer(dib, jpeg.data(), size, q);
            if (size <= slot || q <= 5) break;
            q = static_cast<int16_t>(q * 85 / 100);
        }
        const int32_t mill = Capture_Mill_Of(recipe, n);
        // The local time is the start's local time plus the milliseconds elapsed on the PC clock.
        // The interval is one frame period for the first record and the gap to the previous
        // capture otherwise. The event count runs on from start_events with wrapping.
        vf.Append_Compressed_RGB_Frame(
            recipe.start_local_mill + win::Mill_Between(recipe.start_pc_mill, mill), mill,
            n == first_frame ? Frame_Mill_Of(recipe)
                             : win::Mill_Between(Capture_Mill_Of(recipe, n - 1), mill),
            q, size, jpeg.data(), win::Count_On(recipe.start_events, n));
        // Only pictures that fit count toward the return value and the smallest and largest sizes.
        if (size <= slot) {
            ++appended;
            smallest = smallest == 0 ? size : std::min(smallest, size);
            largest = std::max(largest, size);
        }
    }
    vf.JPG_Sizes(smallest, largest);
    vf.Add_Segment_num();
    vf.Add_Reduced_Quality_num(0);
    // An earlier-writer heat keeps its rate as the raw text given, in place of a measured rate.
    if (recipe.earlier_rate.empty())
        vf.Measured_fps(Fps_Of(recipe));
    else
        vf.Header().RGB_fps(recipe.earlier_rate);
    vf.Close_File();
    return appended;
}

namespace {

// Reads the capture time of the recipe's heat's record `record` (from 1)
// and writes `stamp(it)` in its place. Read first: a write past the file's
// end would lengthen it. False where the heat holds no such record.
template <class Stamp>
bool Restamp(std::fstream& file, const Heat_Recipe& recipe, int32_t record, Stamp&& stamp) {
    // Records sit after one header block, each taking the slot plus a fixed overhead; record 3,
    // for example, skips two of them. The value is read and written in host byte order.
    const int64_t at = qf3::kBlock_Size +
                       (record - 1) * int64_t{Slot_Size_For(recipe) + qf3::kRecord_Overhead} +
                       static_cast<int64_t>(offsetof(qf3::Sample_Head, Capture_Mill));
    int32_t mill = 0;
    // A record below 1 is refused. A failed read, past the end or on a file that did not open,
    // returns false before anything is written.
    if (record < 1 || !file.seekg(at) || !file.read(reinterpret_cast<char*>(&mill), sizeof mill))
        return false;
    mill = stamp(mill);
    return static_cast<bool>(file.seekp(at).write(reinterpret_cast<const char*>(&mill), sizeof mill));
}

} // namespace

// Moves one record's capture time on by late milliseconds, wrapping as the timer does.
bool Stamp_Late(const Heat_Recipe& recipe, int32_t record, int32_t late) {
    std::fstream file(recipe.path, std::ios::in | std::ios::out | std::ios::binary);
    return Restamp(file, recipe, record, [&](int32_t mill) { return win::Count_On(mill, late); });
}

// Restamps records 1, 2, 3 … in order, one per frame of each run, counting on across runs. The
// draws seed makes the same draws repeat. A late draw uses |normal|, so it is never early. For
// example, phase 3, period 20, frame 5, draw -0.4 and jitter 2 give floor(103-0.8) = 102.
bool Stamp_Drawn(const Heat_Recipe& recipe, const std::vector<std::pair<int32_t, int32_t>>& runs,
                 uint64_t draws, bool late) {
    std::fstream file(recipe.path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return false;
    std::mt19937_64 random(draws);
    std::uniform_real_distribution<double> either(-1, 1);
    std::normal_distribution<double> normal(0, 1);
    const double period = Camera_Period_Of(recipe);
    int32_t record = 0;
    for (const auto& [first, frames] : runs) {
        for (int32_t frame = first; frame < first + frames; ++frame) {
            const double moment = recipe.start_phase + frame * period;
            const double drawn = (late ? std::abs(normal(random)) : either(random)) * recipe.driver_jitter;
            const int64_t stamp = static_cast<int64_t>(std::floor(moment + drawn));
            if (!Restamp(file, recipe, ++record,
                         [&](int32_t) { return win::Count_On(recipe.start_pc_mill, stamp); }))
                return false;
        }
    }
    return true;
}

// Frames are numbered from 1. Only a VbError becomes error text, as "number description"; any
// other exception passes to the caller.
bool Make_Heat(const Heat_Recipe& recipe, int32_t frames, std::string* error) {
    try {
        cls_VideoFile_handler vf;
        if (!New_Heat_File(vf, recipe)) {
            if (error) *error = "cannot create " + recipe.path;
            return false;
        }
        Heat_Start(vf, recipe);
        if (frames > 0) Capture_Run(vf, recipe, 1, frames);
        return true;
    } catch (const vb::VbError& e) {
        if (error) *error = std::to_string(e.number()) + " " + e.description();
        return false;
    }
}

} // namespace make_heat
