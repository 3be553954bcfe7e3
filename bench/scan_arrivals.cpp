// The rules of a source timed on arrival over generated arrivals: where each
// record is stamped (Arrival_Cadence, Frame_Stamp_Board::On_Cadence, the
// capture object's rising stamps) and the rate its probes settle on
// (Arrival_Rate::Measure and Settled_Rate), for cameras of 24 to 60 frames/s
// and the 1000/1001 family, a few hundred ppm of drift, 0 to 3 ms of jitter
// (uniform as the synthetic camera's, or normal), and a streaming thread
// that comes at once, holds single frames, is kept from its processor in
// clumps of 10 to 60 ms for 30 to 85 % of the time (from the start, with a
// 200 ms hold, or only for the first seconds), or runs 5 to 80 ms behind for
// seconds on end. The thread hands on one frame at a time; a frame its
// driver could hold no longer (four periods) is lost, as the synthetic
// camera's is. The cadence takes the format's period until the rate is
// measured (at the run's event 131), then the camera's own.
//
//   scan_arrivals [--cases FILE] [--seeds N] [--formats-off]
//
// Prints per pattern the records more than 3 ms (past the camera's jitter)
// and 10 ms off their frame's place by count, neighbours stamped in one
// hundredth, and the stored rate's error; --cases writes one line a case
// (a scan of another tree's rules is compared with it line by line).
// --formats-off adds cameras 0.2 % to 10 % off their format's rate.
#include "Arrival_Cadence.h"
#include "Arrival_Rate.h"
#include "Frame_Stamp_Board.h"
#include "WinClock.h"
#include "cls_VideoFile_handler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The rules as this tree has them. (A scan of another tree adapts these
// two alone.)
struct Cadence_Rule {
    Arrival_Cadence cadence;
    int64_t Add(int32_t events, int64_t arrived_us, double period_us, double reach_us) {
        cadence.Add(events, arrived_us, period_us, reach_us);
        return cadence.Newest_Moment();
    }
};
double Stored_Rate(const Arrival_Rate::Period& period, double named) {
    return Arrival_Rate::Settled_Rate(period, named, 0.0005);
}

struct Pattern {
    const char* name;
    enum Kind { kIdle, kClumps, kBusyStart, kBehind } kind = kIdle;
    double blocked = 0; // the share of time the thread is kept from its processor
    double until_s = 0; // kBusyStart: so kept until then
    int hold_every = 0; // one frame in this many held
    double hold_ms = 0; // by this long
    int hold_at = -1;   // one frame held
};
const Pattern kPatterns[] = {
    {"idle"},
    {"single 20 ms / 25", Pattern::kIdle, 0, 0, 25, 20},
    {"single 200 ms / 150", Pattern::kIdle, 0, 0, 150, 200},
    {"clumps 30 %", Pattern::kClumps, 0.3},
    {"clumps 60 %", Pattern::kClumps, 0.6},
    {"clumps 85 %", Pattern::kClumps, 0.85},
    {"clumps 85 % + 200 ms", Pattern::kClumps, 0.85, 0, 0, 200, 120},
    {"busy start 2.5 s", Pattern::kBusyStart, 0.85, 2.5},
    {"busy start 1.6 s", Pattern::kBusyStart, 0.85, 1.6},
    {"behind for seconds", Pattern::kBehind},
};

struct Arrival {
    int32_t frame;  // the camera's count, from 0
    double place;   // its place by count, us after the first frame's
    double arrived; // when it reached the library, us
};

// A camera of fps_num/fps_den frames/s whose clock runs `drift` ppm fast,
// `seconds` of it, through the streaming thread of `pattern`.
std::vector<Arrival> Generate(int fps_num, int fps_den, double drift, double jitter_ms, bool normal,
                              const Pattern& pattern, double seconds, uint64_t seed, double* period) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> gauss(0, 1);
    const double nominal = 1e6 * fps_den / fps_num;
    *period = nominal / (1 + drift * 1e-6);
    const int frames = static_cast<int>(seconds * 1e6 / *period);
    std::vector<std::pair<double, double>> blocks;
    if (pattern.kind == Pattern::kClumps || pattern.kind == Pattern::kBusyStart) {
        double t = unit(random) * 50e3;
        const double end =
            pattern.kind == Pattern::kBusyStart ? pattern.until_s * 1e6 : frames * *period + 1e6;
        while (t < end) {
            const double length = 10e3 + unit(random) * 50e3;
            blocks.emplace_back(t, t + length);
            const double free_mean = length * (1 - pattern.blocked) / pattern.blocked;
            t += length + std::exponential_distribution<double>(1 / free_mean)(random);
        }
    }
    constexpr double kOrdinary_us = 300;
    double free_at = 0, behind = 30e3;
    size_t block = 0;
    std::vector<Arrival> out;
    for (int k = 0; k < frames; ++k) {
        const double j = normal ? std::clamp(gauss(random), -3.0, 3.0) : unit(random) * 2 - 1;
        const double taken = k * *period + j * jitter_ms * 1e3;
        double ready = std::max(taken, free_at);
        while (block < blocks.size() && blocks[block].second <= ready)
            ++block;
        if (block < blocks.size() && blocks[block].first <= ready) ready = blocks[block].second;
        if (pattern.kind == Pattern::kBehind) {
            behind = std::clamp(behind + gauss(random) * 3e3, 5e3, 80e3);
            ready = std::max(ready, taken + behind);
        }
        const bool held =
            (pattern.hold_every > 0 && (k + 1) % pattern.hold_every == 0) || k == pattern.hold_at;
        if (ready - taken > 4 * *period && !held) continue; // lost: its driver's buffers were full
        double arrived = ready + kOrdinary_us + std::exponential_distribution<double>(1 / 100.0)(random);
        if (held) arrived += pattern.hold_ms * 1e3;
        free_at = arrived + 100;
        out.push_back({k, k * *period, arrived});
    }
    return out;
}

int32_t Mill_At(int64_t us) {
    return static_cast<int32_t>(win::timeGetTimeAt(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::microseconds(us)))));
}

struct Records {
    int32_t worst_ms = 0; // the furthest a record lies from its place (past the 8th frame)
    int off_3 = 0;        // records further than 3 ms (or the camera's jitter and 1 ms) off
    int off_10 = 0;       // further than 10 ms
    int same_hundredth = 0;
    std::vector<int32_t> off_ms; // each record's, from the 8th frame
    std::vector<int> same_at;    // the second of each two in one hundredth, counted as off_ms
};

// Each record stamped as the capture object stamps it, its offset from its
// place by count (with the frames' ordinary 0.3 ms).
Records Stamp(const std::vector<Arrival>& arrivals, double format_period, double period, double jitter_ms) {
    const int64_t base = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    Frame_Stamp_Board board;
    Cadence_Rule rule;
    Records r;
    int32_t previous = 0, first = 0;
    constexpr int kMeasured_At = 124; // the run's event 131, past its first seven frames
    for (size_t i = 0; i < arrivals.size(); ++i) {
        const Arrival& a = arrivals[i];
        const int32_t events = a.frame + 1;
        const bool own = a.frame >= kMeasured_At;
        const double p = own ? period : format_period;
        const int64_t arrived = base + std::llround(a.arrived);
        const int64_t moment = rule.Add(events, arrived, p, own ? p * 0.0005 : 0);
        board.Arrivals_Cadence({events, moment, p});
        int32_t mill = board.On_Cadence({Mill_At(arrived), events}).capture_mill;
        // Capture times rise through a heat file.
        if (i > 0 && win::Mill_Between(previous, mill) <= 0) mill = previous + 1;
        if (i + 1 > static_cast<size_t>(Arrival_Cadence::kFewest) &&
            win::Mill_Between(first, mill) / 10 == win::Mill_Between(first, previous) / 10) {
            ++r.same_hundredth;
            r.same_at.push_back(static_cast<int>(r.off_ms.size()));
        }
        previous = mill;
        if (i + 1 < Arrival_Cadence::kFewest) continue;
        if (i + 1 == Arrival_Cadence::kFewest) first = mill;
        const int32_t off = win::Mill_Between(Mill_At(base + std::llround(a.place + 300)), mill);
        r.off_ms.push_back(off);
        r.worst_ms = std::max(r.worst_ms, std::abs(off));
        r.off_3 += std::abs(off) > std::max(3.0, jitter_ms + 1);
        r.off_10 += std::abs(off) > 10;
    }
    return r;
}

// The rate a run's probes (its events 31 to 131) settle on.
double Rate(const std::vector<Arrival>& arrivals, double named) {
    Arrival_Rate rate;
    const Arrival* probe = nullptr;
    for (const Arrival& a : arrivals) {
        if (a.frame + 1 < 31) continue;
        if (!probe) probe = &a;
        if (a.frame - probe->frame > 100) break;
        rate.Add(a.frame - probe->frame, std::llround(a.arrived - probe->arrived));
    }
    const double stored = Stored_Rate(rate.Measure(), named);
    return stored > 0 ? stored : named;
}

struct Camera {
    int fps_num, fps_den;
    double drift; // ppm
};

} // namespace

int main(int argc, char** argv) {
    const char* cases_file = nullptr;
    int seeds = 3;
    bool formats_off = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cases") == 0 && i + 1 < argc)
            cases_file = argv[++i];
        else if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc)
            seeds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--formats-off") == 0)
            formats_off = true;
    }
    std::vector<Camera> cameras;
    for (const auto& [num, den] :
         {std::pair{24, 1}, {25, 1}, {30, 1}, {50, 1}, {60, 1}, {24000, 1001}, {30000, 1001}, {60000, 1001}})
        for (double drift : {0.0, 100.0, -300.0})
            cameras.push_back({num, den, drift});
    if (formats_off)
        for (const Camera& c :
             {Camera{60, 1, -999}, Camera{50, 1, -2000}, Camera{25, 1, -2000}, Camera{50, 1, 20000},
              Camera{30, 1, -20000}, Camera{50, 1, 100000}, Camera{24, 1, -100000}})
            cameras.push_back(c);
    const std::pair<double, bool> jitters[] = {{0, false}, {0.5, false}, {1, false}, {3, false}, {1, true}};
    FILE* out = cases_file ? std::fopen(cases_file, "w") : nullptr;
    struct Sum {
        int cases = 0, off_3 = 0, off_10 = 0, same = 0, records = 0;
        int32_t worst = 0;
        double rate_ppm = 0, worst_rate_ppm = 0;
    };
    std::map<std::string, Sum> sums;
    for (const Pattern& pattern : kPatterns)
        for (const Camera& c : cameras)
            for (const auto& [jitter, normal] : jitters)
                for (int seed = 0; seed < seeds; ++seed) {
                    double period = 0;
                    const uint64_t s = 7919u * seed + c.fps_num + static_cast<uint64_t>(c.drift + 1e6) +
                                       static_cast<uint64_t>(jitter * 10) + (normal ? 1000 : 0);
                    // Past the rate's probes, 5 s at the least.
                    const double seconds = std::max(5.0, 180.0 * c.fps_den / c.fps_num);
                    const auto arrivals =
                        Generate(c.fps_num, c.fps_den, c.drift, jitter, normal, pattern, seconds, s, &period);
                    const double format_period = 1e6 * c.fps_den / c.fps_num;
                    const Records r = Stamp(arrivals, format_period, period, jitter);
                    const double fps = static_cast<double>(c.fps_num) / c.fps_den;
                    const double named = c.fps_den == 1 ? fps : std::nearbyint(fps * 100) / 100;
                    const double rate = Rate(arrivals, named);
                    const double rate_ppm =
                        std::abs(cls_VideoFile_handler::Frame_Period_Of_Rate(rate) * 1000 - period) / period *
                        1e6;
                    Sum& sum = sums[pattern.name];
                    ++sum.cases;
                    sum.off_3 += r.off_3;
                    sum.off_10 += r.off_10;
                    sum.same += r.same_hundredth;
                    sum.records += static_cast<int>(r.off_ms.size());
                    sum.worst = std::max(sum.worst, r.worst_ms);
                    sum.rate_ppm += rate_ppm;
                    sum.worst_rate_ppm = std::max(sum.worst_rate_ppm, rate_ppm);
                    if (out) {
                        std::fprintf(out, "%s|%d/%d|%g|%g%s|%d|%.2f|%.0f|%d|%d|%d|%d|", pattern.name,
                                     c.fps_num, c.fps_den, c.drift, jitter, normal ? "n" : "u", seed, rate,
                                     rate_ppm, r.worst_ms, r.off_3, r.off_10, r.same_hundredth);
                        for (int32_t off : r.off_ms)
                            std::fprintf(out, "%d,", off);
                        std::fprintf(out, "|");
                        for (int at : r.same_at)
                            std::fprintf(out, "%d,", at);
                        std::fprintf(out, "\n");
                    }
                }
    if (out) std::fclose(out);
    std::printf("%-22s %6s %8s %8s %8s %7s %6s %10s %10s\n", "pattern", "cases", "records", ">3ms", ">10ms",
                "worst", "same", "rate ppm", "worst ppm");
    for (const Pattern& pattern : kPatterns) {
        const Sum& s = sums[pattern.name];
        std::printf("%-22s %6d %8d %8d %8d %7d %6d %10.0f %10.0f\n", pattern.name, s.cases, s.records,
                    s.off_3, s.off_10, s.worst, s.same, s.cases ? s.rate_ppm / s.cases : 0, s.worst_rate_ppm);
    }
    return 0;
}
