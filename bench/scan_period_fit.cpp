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
// Families: a first capture and a far capture of 2 to 20 records, or two
// lone far records, one of them off ("far capture", "two lone"), or a real
// camera's far capture of two records, one a few ms off ("far pair"); and the
// shapes the replay's table of drifting cameras holds (a stray in a long
// capture, a short later capture with its last record late, a lone far
// record, a heat captured minutes after its start, a source timed on
// arrival).
#include "Make_Heat.h"
#include "cls_VideoFile_handler.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Heat_Shape {
    std::string family;
    make_heat::Heat_Recipe recipe;
    std::vector<std::pair<int32_t, int32_t>> runs; // first frame, frames
    int32_t off_record = 0;                        // this record (from 1)...
    int32_t off_ms = 0;                            // ...stamped this many ms late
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
    double Fps() {
        static constexpr double kRates[] = {25, 50, 59.94};
        return kRates[Whole(0, 2)];
    }
    // A crystal's drift, now and then a camera on the computer's own time.
    double Ppm() { return Whole(0, 9) == 0 ? 0 : Sign() * Log_Uniform(20, 1000); }
    // Milliseconds off: a few, or up to 300, either way.
    int32_t Off_Ms() {
        const double off = Whole(0, 1) == 0 ? Uniform(0, 10) : Log_Uniform(10, 300);
        return Sign() * static_cast<int32_t>(std::lround(off));
    }

    // With `real`, a far capture of two records by a real camera (20 to 100
    // ppm), one of them a few ms off.
    Heat_Shape Far(bool lone, bool real = false) {
        Heat_Shape shape;
        shape.family = lone ? "two lone" : real ? "far pair" : "far capture";
        // Stamped by the camera, with or without a driver's jitter, or now
        // and then timed on arrival.
        const int32_t stamps = Whole(0, 7);
        Camera(shape, Fps(), real ? Sign() * Uniform(20, 100) : Ppm(), stamps < 4 ? 0 : stamps < 7 ? 0.5 : 4);
        const int32_t first = static_cast<int32_t>(std::lround(Log_Uniform(100, 3000)));
        shape.runs = {{1, first}};
        const double fps = shape.recipe.fps;
        const auto frame_at = [&](double minutes) {
            return static_cast<int32_t>(std::lround(minutes * 60 * fps));
        };
        int32_t far = 0;
        if (lone) {
            const double a = Uniform(5, 60), b = Uniform(5, 60);
            const int32_t early = frame_at(std::min(a, b)),
                          late = std::max(frame_at(std::max(a, b)), early + 2);
            shape.runs.push_back({early, 1});
            shape.runs.push_back({late, 1});
            far = 2;
        } else {
            far = real ? 2 : Whole(2, 20);
            shape.runs.push_back({frame_at(Uniform(5, 60)), far});
        }
        shape.off_record = first + Whole(1, far);
        shape.off_ms = real ? Sign() * Whole(0, 10) : Off_Ms();
        return shape;
    }

    Heat_Shape Earlier_Rows() {
        Heat_Shape shape;
        const int32_t kind = Whole(0, 5);
        const double fps = Fps();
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
            shape.off_record = Whole(0, 1) == 0 ? records : Whole(2, records);
            shape.off_ms = Sign() * Whole(20, 500);
            break;
        }
        case 2: { // a short later capture some 3000 frames on, its last late
            shape.family = "short later capture";
            Camera(shape, fps, Ppm(), 0);
            const int32_t records = Whole(300, 700), later = Whole(3, 8);
            shape.runs = {{1, records}, {records + 3000, later}};
            shape.off_record = records + later;
            shape.off_ms = Whole(20, 50);
            break;
        }
        case 3: { // a lone record ten to twenty minutes on, late
            shape.family = "lone far record";
            Camera(shape, fps, Ppm(), 0);
            const int32_t records = Whole(300, 1000);
            shape.runs = {{1, records}, {static_cast<int32_t>(std::lround(Uniform(10, 20) * 60 * fps)), 1}};
            shape.off_record = records + 1;
            shape.off_ms = Whole(0, 100);
            break;
        }
        case 4: { // a heat captured two minutes after its start, a few records
            shape.family = "captured later";
            Camera(shape, fps, Ppm(), Uniform(0, 1) < 0.5 ? 0 : 0.5);
            const int32_t records = Whole(3, 5);
            shape.runs = {{static_cast<int32_t>(std::lround(120 * fps)), records}};
            shape.off_record = Whole(1, records);
            shape.off_ms = Sign() * 20;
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
    if (!(in >> word) || word != "runs") return false;
    r.width = r.height = 16;
    r.slot_size = 1000;
    shape.family = "given";
    while (in >> word) {
        if (word == "record") return static_cast<bool>(in >> shape.off_record >> shape.off_ms >> word);
        const size_t plus = word.find('+');
        if (plus == std::string::npos) return false;
        shape.runs.push_back({std::stoi(word.substr(0, plus)), std::stoi(word.substr(plus + 1))});
    }
    return !shape.runs.empty();
}

std::string Describe(const Heat_Shape& shape) {
    char text[160];
    std::snprintf(text, sizeof text, "%g fps %+.0f ppm phase %.3f jitter %g runs", shape.recipe.fps,
                  shape.recipe.drift_ppm, shape.recipe.start_phase, shape.recipe.driver_jitter);
    std::string out = text;
    for (const auto& [first, frames] : shape.runs)
        out += " " + std::to_string(first) + "+" + std::to_string(frames);
    if (shape.off_ms != 0)
        out += " record " + std::to_string(shape.off_record) + " " + std::to_string(shape.off_ms) + " ms";
    return out;
}

} // namespace

namespace {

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
    if (shape.off_ms != 0 && !make_heat::Stamp_Late(shape.recipe, shape.off_record, shape.off_ms))
        return false;
    cls_VideoFile_handler reader;
    if (!reader.Open_File(shape.recipe.path)) return false;
    const double period = reader.Frame_Period();
    const double camera = make_heat::Camera_Period_Of(shape.recipe);
    // Places by the frame count are frame times the period: the furthest
    // record that is not off lies furthest from its own time.
    int32_t record = 0, furthest = 0;
    for (const auto& [first, frames] : shape.runs)
        for (int32_t frame = first; frame < first + frames; ++frame)
            if (++record != shape.off_record || shape.off_ms == 0) furthest = frame;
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
    for (int32_t n = 0; n < heats; ++n) {
        // Half the heats of the far shapes, half of the table's.
        const int32_t pick = n % 8;
        shape = pick < 2    ? shapes.Far(false)
                : pick == 2 ? shapes.Far(false, true)
                : pick == 3 ? shapes.Far(true)
                            : shapes.Earlier_Rows();
        if (!only.empty() && shape.family != only) continue;
        if (!Scan(shape, n, dir)) return 1;
    }
    std::filesystem::remove(dir + "/heat.qf3");
    return 0;
}
