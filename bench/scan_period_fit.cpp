// Generated heats through the replay's period fit, to compare two builds of
// the reader: each heat's shape and how far its furthest place by the frame
// count lies from its frame's own time, one line a heat. The heats are the
// same on every run of the same seed, so two builds' lines pair up:
//
//     scan_period_fit [--heats N] [--seed S] [--dir D] [--only FAMILY] > fit.tsv
//
// or one heat of a shape given as a line's shape column gives it:
//
//     scan_period_fit --shape "59.94 fps -63 ppm phase 0.4 jitter 0 runs 1+202 38481+1 116523+1 record 203 1
//     ms"
//
// Each record is stamped as a camera stamps it (its frame's moment
// truncated to the millisecond, a driver's jitter either way) or as a
// source timed on arrival has it (a few ms either way, or late), drawn at
// random per heat and per record. Families: a first capture and a far
// capture of 2 to 21 records, or two lone far records, two of them off the
// same way or opposite ways, one off or none ("far capture same" ... "two
// lone none"); three far captures; a far pair with a lone record; a stray
// in the first capture beside far records; a heat as a race has it (a
// start, one to four finishes 1 to 30 minutes on, every frame); far shapes
// whose frame count passes 2^31 or 2^32; and the shapes the replay's table
// of drifting cameras holds, stamped by make_heat (a stray in a long
// capture, a short later capture with its last record late, a lone far
// record, a heat captured minutes after its start, a source timed on
// arrival, a real camera's far pair a few ms off).
#include "Make_Heat.h"
#include "QF3_format.h"
#include "WinClock.h"
#include "cls_VideoFile_handler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// How a heat's records are stamped.
enum class Stamps {
    make_heat, // make_heat's own: the recipe's phase and its per-frame jitter
    camera,    // the moment truncated, a driver's jitter drawn per record either way
    arrival,   // a source timed on arrival: up to `jitter` ms either way
    late,      // on arrival, each record late by a half-normal draw of `jitter` ms
};
constexpr const char* kStamps[] = {"make_heat", "camera", "arrival", "late"};

struct Heat_Shape {
    std::string family;
    make_heat::Heat_Recipe recipe;
    std::vector<std::pair<int32_t, int32_t>> runs; // first frame, frames
    std::map<int32_t, int32_t> off;                // record (from 1): stamped this many ms late
    Stamps stamps = Stamps::make_heat;
    uint64_t draws = 0; // the seed of the per-record draws
};

class Shapes {
public:
    explicit Shapes(uint64_t seed) : m_Random(seed) {}

    double Uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(m_Random);
    }
    int32_t Whole(int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(m_Random);
    }
    double Log_Uniform(double low, double high) { return std::exp(Uniform(std::log(low), std::log(high))); }
    int32_t Sign() { return Whole(0, 1) == 0 ? -1 : 1; }
    double Fps(bool all = true) {
        static constexpr double kRates[] = {25, 50, 59.94, 29.97};
        return kRates[Whole(0, all ? 3 : 2)];
    }
    // A crystal's drift, now and then a camera on the computer's own time.
    double Ppm() { return Whole(0, 9) == 0 ? 0 : Sign() * Log_Uniform(20, 1000); }
    // Milliseconds off: a few, or up to 300, either way.
    int32_t Off_Ms() {
        const double off = Whole(0, 1) == 0 ? Uniform(0, 10) : Log_Uniform(10, 300);
        return Sign() * static_cast<int32_t>(std::lround(off));
    }
    // 1 to 300 ms, this way.
    int32_t Held(int32_t sign) { return sign * static_cast<int32_t>(std::lround(Log_Uniform(1, 300))); }

    // A first capture, then far records: a capture of 2 to 21 records or two
    // lone records, 5 to 60 minutes on, off as `pattern` says ("same",
    // "opposite", "one", "none").
    Heat_Shape Far_Records(bool lone, const std::string& pattern) {
        Heat_Shape shape;
        shape.family = std::string(lone ? "two lone " : "far capture ") + pattern;
        Drawn_Camera(shape, Fps(), Ppm());
        const int32_t first = First_Capture(shape);
        std::vector<int32_t> far;
        if (lone) {
            Two_Lone(shape);
            far = {first + 1, first + 2};
        } else {
            const int32_t records = Whole(2, 21);
            shape.runs.push_back({Frame_At(shape, Uniform(5, 60)), records});
            for (int32_t i = 1; i <= records; ++i)
                far.push_back(first + i);
        }
        Put_Off(shape, far, pattern);
        return shape;
    }

    // Three far captures, each with none, one or two of its records off.
    Heat_Shape Three_Far() {
        Heat_Shape shape;
        shape.family = "three far captures";
        Drawn_Camera(shape, Fps(), Ppm());
        int32_t record = First_Capture(shape);
        std::vector<double> at = {Uniform(5, 60), Uniform(5, 60), Uniform(5, 60)};
        std::sort(at.begin(), at.end());
        for (double minutes : at) {
            const int32_t records = Whole(2, 21);
            const int32_t from = std::max(Frame_At(shape, minutes), Next_Frame(shape) + 2);
            shape.runs.push_back({from, records});
            std::vector<int32_t> far;
            for (int32_t i = 1; i <= records; ++i)
                far.push_back(record + i);
            static const char* const kPatterns[] = {"none", "none", "one", "same", "opposite"};
            Put_Off(shape, far, kPatterns[Whole(0, 4)]);
            record += records;
        }
        return shape;
    }

    // A far capture of two records and a lone record, either first.
    Heat_Shape Pair_And_Lone() {
        Heat_Shape shape;
        shape.family = "far pair + lone";
        Drawn_Camera(shape, Fps(), Ppm());
        const int32_t first = First_Capture(shape);
        const double a = Uniform(5, 60), b = Uniform(5, 60);
        const bool pair_first = a < b;
        const int32_t one = Frame_At(shape, std::min(a, b));
        const int32_t two = std::max(Frame_At(shape, std::max(a, b)), one + 4);
        shape.runs.push_back({one, pair_first ? 2 : 1});
        shape.runs.push_back({two, pair_first ? 1 : 2});
        const std::vector<int32_t> pair = pair_first ? std::vector<int32_t>{first + 1, first + 2}
                                                     : std::vector<int32_t>{first + 2, first + 3};
        const int32_t lone = pair_first ? first + 3 : first + 1;
        static const char* const kPatterns[] = {"none", "one", "same", "same", "opposite"};
        Put_Off(shape, pair, kPatterns[Whole(0, 4)]);
        if (Whole(0, 2) == 0) shape.off[lone] = Held(Sign());
        return shape;
    }

    // A stray in the first capture beside a far capture or two lone records.
    Heat_Shape Stray_In_First() {
        static const char* const kPatterns[] = {"none", "one", "same", "opposite"};
        Heat_Shape shape = Far_Records(Whole(0, 1) == 0, kPatterns[Whole(0, 3)]);
        shape.family = "stray in first";
        const int32_t first = shape.runs.front().second;
        shape.off[Whole(0, 1) == 0 ? first : Whole(2, first)] = Sign() * Whole(20, 500);
        return shape;
    }

    // A race: the start, then one to four finishes 1 to 30 minutes on, each
    // captured whole, now and then a record or two held up.
    Heat_Shape Race() {
        Heat_Shape shape;
        shape.family = "race";
        Drawn_Camera(shape, Fps(), Sign() * Log_Uniform(20, 100));
        std::vector<double> at;
        for (int32_t i = Whole(1, 4); i > 0; --i)
            at.push_back(Uniform(1, 30));
        std::sort(at.begin(), at.end());
        int32_t records = 0;
        for (double minutes : at) {
            const int32_t frames = static_cast<int32_t>(Uniform(5, 40) * shape.recipe.fps);
            shape.runs.push_back({std::max(Frame_At(shape, minutes), Next_Frame(shape) + 2), frames});
            records += frames;
        }
        for (int32_t i = Whole(0, 2) == 0 ? Whole(1, 2) : 0; i > 0; --i)
            shape.off[Whole(1, records)] = Held(1);
        return shape;
    }

    // A far shape whose frame count passes its sign (2^31) or wraps (2^32)
    // during the heat, its timer now and then its sign too.
    Heat_Shape Wrapped() {
        static const char* const kPatterns[] = {"none", "one", "same", "opposite"};
        Heat_Shape shape = Far_Records(Whole(0, 1) == 0, kPatterns[Whole(0, 3)]);
        const int32_t last = shape.runs.back().first + shape.runs.back().second;
        const bool sign = Whole(0, 1) == 0;
        shape.family = sign ? "wrap 2^31" : "wrap 2^32";
        const int32_t before = Whole(1, last);
        shape.recipe.start_events = sign ? INT32_MAX - before + 1 : -before;
        if (Whole(0, 1) == 0)
            shape.recipe.start_pc_mill =
                INT32_MAX -
                static_cast<int32_t>(Uniform(0, 1) * last * make_heat::Frame_Period_Of(shape.recipe));
        return shape;
    }

    // With `real`, a far capture of two records by a real camera (20 to 100
    // ppm), one of them a few ms off; stamped by make_heat.
    Heat_Shape Far(bool lone, bool real = false) {
        Heat_Shape shape;
        shape.family = lone ? "make_heat two lone" : real ? "far pair" : "make_heat far capture";
        // Stamped by the camera, with or without a driver's jitter, or now
        // and then timed on arrival.
        const int32_t stamps = Whole(0, 7);
        Camera(shape, Fps(false), real ? Sign() * Uniform(20, 100) : Ppm(),
               stamps < 4   ? 0
               : stamps < 7 ? 0.5
                            : 4);
        const int32_t first = static_cast<int32_t>(std::lround(Log_Uniform(100, 3000)));
        shape.runs = {{1, first}};
        int32_t far = 0;
        if (lone) {
            Two_Lone(shape);
            far = 2;
        } else {
            far = real ? 2 : Whole(2, 20);
            shape.runs.push_back({Frame_At(shape, Uniform(5, 60)), far});
        }
        const int32_t record = first + Whole(1, far);
        const int32_t ms = real ? Sign() * Whole(0, 10) : Off_Ms();
        if (ms != 0) shape.off[record] = ms;
        return shape;
    }

    Heat_Shape Earlier_Rows() {
        Heat_Shape shape;
        const int32_t kind = Whole(0, 5);
        const double fps = Fps(false);
        switch (kind) {
        case 0: // a long heat of three runs, no record off
            shape.family = "long heat";
            Camera(shape, fps, Ppm(), 0);
            shape.runs = {{1, 40}, {1150, 200}, {12000, 100}};
            break;
        case 1: { // one stray record in a capture of hundreds
            shape.family = "stray in capture";
            Camera(shape, fps, Ppm(), Uniform(0, 1) < 0.5 ? 0 : 0.5);
            const int32_t records = Whole(300, 3000);
            shape.runs = {{1, records}};
            shape.off[Whole(0, 1) == 0 ? records : Whole(2, records)] = Sign() * Whole(20, 500);
            break;
        }
        case 2: { // a short later capture some 3000 frames on, its last late
            shape.family = "short later capture";
            Camera(shape, fps, Ppm(), 0);
            const int32_t records = Whole(300, 700), later = Whole(3, 8);
            shape.runs = {{1, records}, {records + 3000, later}};
            shape.off[records + later] = Whole(20, 50);
            break;
        }
        case 3: { // a lone record ten to twenty minutes on, late
            shape.family = "lone far record";
            Camera(shape, fps, Ppm(), 0);
            const int32_t records = Whole(300, 1000);
            shape.runs = {{1, records}, {static_cast<int32_t>(std::lround(Uniform(10, 20) * 60 * fps)), 1}};
            const int32_t ms = Whole(0, 100);
            if (ms != 0) shape.off[records + 1] = ms;
            break;
        }
        case 4: { // a heat captured two minutes after its start, a few records
            shape.family = "captured later";
            Camera(shape, fps, Ppm(), Uniform(0, 1) < 0.5 ? 0 : 0.5);
            const int32_t records = Whole(3, 5);
            shape.runs = {{static_cast<int32_t>(std::lround(120 * fps)), records}};
            shape.off[Whole(1, records)] = Sign() * 20;
            break;
        }
        default: // timed on arrival: each record up to 4 ms either way
            shape.family = "timed on arrival";
            Camera(shape, fps, Ppm(), 4);
            shape.runs = {{1, 2300}};
            break;
        }
        return shape;
    }

private:
    void Camera(Heat_Shape& shape, double fps, double ppm, double driver_jitter) {
        shape.recipe.fps = fps;
        shape.recipe.drift_ppm = ppm;
        shape.recipe.start_phase = Uniform(0, 1);
        shape.recipe.driver_jitter = driver_jitter;
        shape.recipe.width = 16;
        shape.recipe.height = 16;
        shape.recipe.slot_size = 1000;
    }
    // A camera whose records' stamps are drawn per record: five in eight
    // stamped by the camera (a driver's jitter of up to half a ms), the rest
    // on arrival (1 to 8 ms either way, or late).
    void Drawn_Camera(Heat_Shape& shape, double fps, double ppm) {
        const int32_t kind = Whole(0, 7);
        shape.stamps = kind < 5 ? Stamps::camera : kind < 7 ? Stamps::arrival : Stamps::late;
        Camera(shape, fps, ppm, kind < 5 ? (Whole(0, 1) == 0 ? 0 : Uniform(0, 0.5)) : Log_Uniform(1, 8));
        shape.draws = m_Random();
    }
    // A first capture of 100 to 3000 records from the start; its records.
    int32_t First_Capture(Heat_Shape& shape) {
        const int32_t first = static_cast<int32_t>(std::lround(Log_Uniform(100, 3000)));
        shape.runs = {{1, first}};
        return first;
    }
    static int32_t Frame_At(const Heat_Shape& shape, double minutes) {
        return static_cast<int32_t>(std::lround(minutes * 60 * shape.recipe.fps));
    }
    // Two lone records 5 to 60 minutes on.
    void Two_Lone(Heat_Shape& shape) {
        const double a = Uniform(5, 60), b = Uniform(5, 60);
        const int32_t early = Frame_At(shape, std::min(a, b)),
                      late = std::max(Frame_At(shape, std::max(a, b)), early + 2);
        shape.runs.push_back({early, 1});
        shape.runs.push_back({late, 1});
    }
    static int32_t Next_Frame(const Heat_Shape& shape) {
        return shape.runs.empty() ? 1 : shape.runs.back().first + shape.runs.back().second;
    }
    // Two of `far` off the same way (now and then all of them, held up
    // together), two opposite ways, one or none.
    void Put_Off(Heat_Shape& shape, std::vector<int32_t> far, const std::string& pattern) {
        std::shuffle(far.begin(), far.end(), m_Random);
        if (pattern == "none") return;
        const int32_t sign = Sign();
        if (pattern == "one") {
            shape.off[far[0]] = Held(sign);
            return;
        }
        const size_t count = pattern == "same" && far.size() > 2 && Whole(0, 2) == 0 ? far.size() : 2;
        // Held up together by much the same, or each by its own.
        const bool together = Whole(0, 1) == 0;
        const int32_t base = Held(sign);
        for (size_t i = 0; i < count && i < far.size(); ++i) {
            const int32_t way = pattern == "opposite" && i % 2 == 1 ? -sign : sign;
            shape.off[far[i]] = together && pattern == "same"
                                    ? static_cast<int32_t>(std::lround(base * Uniform(0.8, 1.25)))
                                    : Held(way);
            if (shape.off[far[i]] == 0) shape.off[far[i]] = way;
        }
    }

    std::mt19937_64 m_Random;
};

// A shape as Describe writes it; false where the text is none.
bool Parse_Shape(const std::string& text, Heat_Shape& shape) {
    std::istringstream in(text);
    std::string word;
    auto& r = shape.recipe;
    if (!(in >> r.fps >> word) || word != "fps" || !(in >> r.drift_ppm >> word) || word != "ppm")
        return false;
    if (!(in >> word >> r.start_phase) || word != "phase" || !(in >> word >> r.driver_jitter) ||
        word != "jitter")
        return false;
    r.width = r.height = 16;
    r.slot_size = 1000;
    shape.family = "given";
    while (in >> word && word != "runs") {
        if (word == "stamps") {
            std::string kind;
            if (!(in >> kind >> word >> shape.draws) || word != "draws") return false;
            const auto at = std::find(std::begin(kStamps), std::end(kStamps), kind);
            if (at == std::end(kStamps)) return false;
            shape.stamps = static_cast<Stamps>(at - std::begin(kStamps));
        } else if (word == "events") {
            if (!(in >> r.start_events)) return false;
        } else if (word == "timer") {
            if (!(in >> r.start_pc_mill)) return false;
        } else {
            return false;
        }
    }
    if (word != "runs") return false;
    while (in >> word) {
        if (word == "record") {
            int32_t record = 0, ms = 0;
            if (!(in >> record >> ms >> word)) return false;
            shape.off[record] = ms;
            continue;
        }
        const size_t plus = word.find('+');
        if (plus == std::string::npos) return false;
        shape.runs.push_back({std::stoi(word.substr(0, plus)), std::stoi(word.substr(plus + 1))});
    }
    return !shape.runs.empty();
}

std::string Describe(const Heat_Shape& shape) {
    char text[200];
    std::snprintf(text, sizeof text, "%g fps %+.0f ppm phase %.3f jitter %.3g", shape.recipe.fps,
                  shape.recipe.drift_ppm, shape.recipe.start_phase, shape.recipe.driver_jitter);
    std::string out = text;
    if (shape.stamps != Stamps::make_heat)
        out += std::string(" stamps ") + kStamps[static_cast<int>(shape.stamps)] + " draws " +
               std::to_string(shape.draws);
    if (shape.recipe.start_events != 0) out += " events " + std::to_string(shape.recipe.start_events);
    if (shape.recipe.start_pc_mill != make_heat::Heat_Recipe{}.start_pc_mill)
        out += " timer " + std::to_string(shape.recipe.start_pc_mill);
    out += " runs";
    for (const auto& [first, frames] : shape.runs)
        out += " " + std::to_string(first) + "+" + std::to_string(frames);
    for (const auto& [record, ms] : shape.off)
        out += " record " + std::to_string(record) + " " + std::to_string(ms) + " ms";
    return out;
}

// Writes the heat, reads it through the reader and prints its line.
bool Scan(Heat_Shape& shape, int32_t n, const std::string& dir) {
    shape.recipe.path = dir + "/heat.qf3";
    std::filesystem::remove(shape.recipe.path);
    {
        cls_VideoFile_handler writer;
        if (!make_heat::New_Heat_File(writer, shape.recipe)) return false;
        make_heat::Heat_Start(writer, shape.recipe);
        for (const auto& [first, frames] : shape.runs)
            make_heat::Capture_Run(writer, shape.recipe, first, frames);
    }
    // Drawn per record where the shape says so, each off record then moved
    // on by its ms.
    if (shape.stamps != Stamps::make_heat &&
        !make_heat::Stamp_Drawn(shape.recipe, shape.runs, shape.draws, shape.stamps == Stamps::late))
        return false;
    for (const auto& [record, ms] : shape.off)
        if (!make_heat::Stamp_Late(shape.recipe, record, ms)) return false;
    cls_VideoFile_handler reader;
    if (!reader.Open_File(shape.recipe.path)) return false;
    const double period = reader.Frame_Period();
    const double camera = make_heat::Camera_Period_Of(shape.recipe);
    // Places by the frame count are frame times the period: the furthest
    // frame lies furthest from its own time, its record's stamp off or not.
    const int32_t furthest = shape.runs.back().first + shape.runs.back().second - 1;
    const double error = std::abs(period - camera) * furthest;
    std::printf("%d\t%s\t%.3f\t%.9f\t%.9f\t%s\n", n, shape.family.c_str(), error, period, camera,
                Describe(shape).c_str());
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int32_t heats = 2000;
    uint64_t seed = 1;
    std::string dir = (std::filesystem::temp_directory_path() / "scan_period_fit").string();
    std::string only, given;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--heats")
            heats = std::stoi(argv[i + 1]);
        else if (a == "--seed")
            seed = std::stoull(argv[i + 1]);
        else if (a == "--dir")
            dir = argv[i + 1];
        else if (a == "--only")
            only = argv[i + 1];
        else if (a == "--shape")
            given = argv[i + 1];
        else
            heats = -1;
    }
    Heat_Shape shape;
    if (heats < 0 || argc % 2 == 0 || (!given.empty() && !Parse_Shape(given, shape))) {
        std::fprintf(stderr, "usage: scan_period_fit [--heats N] [--seed S] [--dir D] [--only FAMILY]\n"
                             "       scan_period_fit --shape \"<a line's shape column>\" [--dir D]\n");
        return 2;
    }
    std::filesystem::create_directories(dir);
    std::printf("heat\tfamily\terror_ms\tperiod\tcamera_period\tshape\n");
    if (!given.empty()) return Scan(shape, 0, dir) ? 0 : 1;
    Shapes shapes(seed);
    static const char* const kPatterns[] = {"same", "opposite", "one", "none"};
    for (int32_t n = 0; n < heats; ++n) {
        // Each family in turn: the far records' eight, then the rest, then
        // the shapes stamped by make_heat.
        const int32_t pick = n % 16;
        shape = pick < 4     ? shapes.Far_Records(false, kPatterns[pick])
                : pick < 8   ? shapes.Far_Records(true, kPatterns[pick - 4])
                : pick == 8  ? shapes.Three_Far()
                : pick == 9  ? shapes.Pair_And_Lone()
                : pick == 10 ? shapes.Stray_In_First()
                : pick == 11 ? shapes.Race()
                : pick == 12 ? shapes.Wrapped()
                : pick == 13 ? shapes.Far(false, true)
                : pick == 14 ? (n / 16 % 2 == 0 ? shapes.Far(false) : shapes.Far(true))
                             : shapes.Earlier_Rows();
        if (!only.empty() && shape.family != only) continue;
        if (!Scan(shape, n, dir)) return 1;
    }
    std::filesystem::remove(dir + "/heat.qf3");
    return 0;
}
