// The rules of a source timed on arrival over generated arrivals: where each
// record is stamped (Arrival_Cadence, Frame_Stamp_Board::On_Cadence, the
// capture object's rising stamps) and the rate its probes settle on
// (Arrival_Rate::Measure and Settled_Rate), fed as the capture object feeds
// them: the format's period until the rate is measured (at the run's event
// 131), then the stored rate's period and its reach, as each later stretch
// of the run's frames settles it. Cameras of 25, 30, 50
// and 59.94 frames/s formats, on their format (within 100 ppm) or 0.5, 2, 5
// and 10 % slower or faster; 0, 1, 3 and 8 ms of jitter, drawn at random
// for each frame (uniform, as the synthetic camera's; none of half a period
// or more); a streaming thread that comes at once, holds single frames, is
// kept from its processor in clumps of 10 to 60 ms for 60 or 85 % of the
// time (from the start, or only for its first 2.5 s), or runs 5 to 80 ms
// behind (for its first 5 s, or throughout). The thread hands on one frame
// at a time; a frame its driver could hold no longer (four periods) is
// lost, as the synthetic camera's is. Each case has a seed of its own.
//
//   scan_arrivals [--cases FILE] [--seeds N] [--seconds S] [--threads T]
//                 [--case "PATTERN|FPS|OFF|JITTER|SEED"]
//
// Prints per pattern the cases, the records more than 3 ms (past the
// camera's jitter) and 10 ms off their frame's place by count, neighbours
// stamped in one hundredth, the furthest record, and the stored rate's
// error; and of each case's furthest record, in how many cases it lies
// before its frame, and in how many no frame up to it came at once (every
// one held up or behind: how late they all came is in no arrival, and a
// stamp nearer its place would be as far off for a camera that took its
// frames that much later). --cases writes one line a case (the same scan
// built against another tree's rules is compared with it line by line).
// Runs of 75 s by default; --seconds 600 for ten minutes. --case runs the
// one case named as a --cases line begins, less its drift (for example
// "idle|30/1|-10%|8|0"), and prints each of its frames: how late it came,
// its moment and its record against its place by count (ms), the period
// the cadence ran at and the period and reach it was fed (us).
#include "Arrival_Cadence.h"
#include "Arrival_Rate.h"
#include "Frame_Stamp_Board.h"
#include "WinClock.h"
#include "cls_VideoFile_handler.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- The rules as this tree has them (a scan of another tree adapts these
// alone) ----------------------------------------------------------------------

// The cadence a frame joins, and the record the board then stamps by.
struct Cadence_Rule {
    Arrival_Cadence cadence;
    Frame_Stamp_Board::Cadence Add(int32_t events, int64_t arrived_us, double period_us, double reach_us) {
        cadence.Add(events, arrived_us, period_us, reach_us);
        return {events, cadence.Newest_Moment(), cadence.Period_us()};
    }
};
// The rate the capture object stores from its probes (Take_Camera_Rate, at
// the run's event 131) and from each later stretch of its frames
// (Arrival_Rate::Settle), and the share of it its reach is (as
// Camera_Period_Reach_us takes it).
struct Rate_Rule {
    Arrival_Rate probes;
    bool taken = false; // the run's probes were measured
    double rate = 0, reach = 0;
    // The frame `frames` after the probe at event 31 came `arrived_us`
    // after it; true where the rate stored changed.
    bool Add(int32_t frames, int64_t arrived_us, double named) {
        probes.Add(frames, arrived_us);
        if (!taken ? frames < 100 : !probes.Spanned(frames)) return false;
        taken = true;
        const Arrival_Rate::Settled settled = probes.Settle(named, 0.0005);
        if (!(settled.rate > 0)) return false;
        rate = settled.rate;
        reach = settled.reach;
        return true;
    }
    double Reach_Share() const { return std::max(0.0005, reach); }
};
// A record's capture time: its stamp on the cadence, after the record
// before it (Came_Mill).
int32_t Rising(int32_t stamped, int32_t previous, bool first) {
    return first || win::Mill_Between(previous, stamped) > 0 ? stamped : previous + 1;
}

// ---- The arrivals -------------------------------------------------------------

struct Pattern {
    const char* name;
    enum Kind { kIdle, kClumps, kBehind } kind = kIdle;
    double blocked = 0; // kClumps: the share of time the thread is kept from its processor
    double until_s = 0; // so kept (kClumps), or behind (kBehind), until then; 0: throughout
    int hold_every = 0; // one frame in this many held
    double hold_ms = 0; // by this long
};
const Pattern kPatterns[] = {
    {"idle"},
    {"single 200 ms / 150", Pattern::kIdle, 0, 0, 150, 200},
    {"clumps 60 %", Pattern::kClumps, 0.6},
    {"clumps 85 % + 200 ms", Pattern::kClumps, 0.85, 0, 150, 200},
    {"busy start 2.5 s", Pattern::kClumps, 0.85, 2.5},
    {"behind 5 s, then idle", Pattern::kBehind, 0, 5},
    {"behind for seconds", Pattern::kBehind},
};

struct Arrival {
    int32_t frame;  // the camera's count, from 0
    double place;   // its place by count, us after the first frame's
    double arrived; // when it reached the library, us
    bool at_once;   // with the way's ordinary delay alone: neither held nor behind
};

// A camera whose frames come `period` us apart, each straying up to
// `jitter_ms` either way, `seconds` of it, through the streaming thread of
// `pattern`.
std::vector<Arrival> Generate(double period, double jitter_ms, const Pattern& pattern, double seconds,
                              uint64_t seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> gauss(0, 1);
    const int frames = static_cast<int>(seconds * 1e6 / period);
    const double end_us = pattern.until_s > 0 ? pattern.until_s * 1e6 : frames * period + 1e6;
    std::vector<std::pair<double, double>> blocks;
    if (pattern.kind == Pattern::kClumps) {
        double t = unit(random) * 50e3;
        while (t < end_us) {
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
    out.reserve(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        const double taken = k * period + (unit(random) * 2 - 1) * jitter_ms * 1e3;
        double ready = std::max(taken, free_at);
        while (block < blocks.size() && blocks[block].second <= ready)
            ++block;
        if (block < blocks.size() && blocks[block].first <= ready) ready = blocks[block].second;
        if (pattern.kind == Pattern::kBehind && k * period < end_us) {
            behind = std::clamp(behind + gauss(random) * 3e3, 5e3, 80e3);
            ready = std::max(ready, taken + behind);
        }
        const bool held = pattern.hold_every > 0 && (k + 1) % pattern.hold_every == 0;
        if (ready - taken > 4 * period && !held) continue; // lost: its driver's buffers were full
        double arrived = ready + kOrdinary_us + std::exponential_distribution<double>(1 / 100.0)(random);
        if (held) arrived += pattern.hold_ms * 1e3;
        free_at = arrived + 100;
        out.push_back({k, k * period, arrived, ready == taken && !held});
    }
    return out;
}

int32_t Mill_At(int64_t us) {
    return static_cast<int32_t>(win::timeGetTimeAt(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::microseconds(us)))));
}

struct Result {
    double rate = 0, rate_ppm = 0; // the stored rate (the format's where none was measured)
    int32_t worst = 0;             // the furthest a record lies from its place, ms (from the 8th)
    int32_t worst_early = 0;       // of the records before the rate was measured
    int32_t worst_late = 0;        // of the records after the first minute
    int32_t worst_at = 0;          // the event of the furthest
    int32_t worst_signed = 0;      // how far after its place it lies (<0: before)
    int at_once_before = 0;        // frames up to it that came at once
    int off_3 = 0;                 // records further than 3 ms (or the camera's jitter and 1 ms) off
    int off_10 = 0;                // further than 10 ms
    int same = 0;                  // neighbours in one hundredth
    int records = 0;
};

// Each record stamped as the capture object stamps it, fed as the capture
// object feeds the rules; its offset from its place by count (with the
// frames' ordinary 0.3 ms).
Result Run(const std::vector<Arrival>& arrivals, double format_rate, double period, double jitter_ms,
           uint64_t draw, bool trace) {
    // Some 11 days on the monotonic clock, at the case's own phase within
    // the millisecond: a scan gives the same figures at each run.
    const int64_t base = 1000000000000 + static_cast<int64_t>(draw % 1000);
    Frame_Stamp_Board board;
    Cadence_Rule rule;
    Rate_Rule rates;
    Result r;
    r.rate = format_rate;
    double fed_period = cls_VideoFile_handler::Frame_Period_Of_Rate(format_rate) * 1000, fed_reach = 0;
    bool measured = false;
    int32_t events_31 = 0;
    int64_t arrived_31 = 0;
    int32_t previous = 0, first = 0;
    int at_once = 0;
    for (size_t i = 0; i < arrivals.size(); ++i) {
        const Arrival& a = arrivals[i];
        at_once += a.at_once;
        const int32_t events = a.frame + 1;
        const int64_t arrived = base + std::llround(a.arrived);
        board.Arrivals_Cadence(rule.Add(events, arrived, fed_period, fed_reach));
        const int32_t mill =
            Rising(board.On_Cadence({Mill_At(arrived), events}).capture_mill, previous, i == 0);
        // The rate's probes: the run's events 31 to 131, however many were
        // lost around them, then each later stretch's; the rate stands from
        // the next frame on.
        if (events >= 31) {
            if (events_31 == 0) events_31 = events, arrived_31 = arrived;
            if (rates.Add(events - events_31, arrived - arrived_31, format_rate)) {
                r.rate = rates.rate;
                fed_period =
                    cls_VideoFile_handler::Frame_Period_Of_Rate(static_cast<float>(rates.rate)) * 1000;
                fed_reach = fed_period * rates.Reach_Share();
            }
            measured = rates.taken;
        }
        const bool counted = i + 1 >= static_cast<size_t>(Arrival_Cadence::kFewest);
        if (counted && i + 1 > static_cast<size_t>(Arrival_Cadence::kFewest) &&
            win::Mill_Between(first, mill) / 10 == win::Mill_Between(first, previous) / 10)
            ++r.same;
        if (trace) {
            const int64_t place = base + std::llround(a.place + 300);
            const int64_t moment = rule.cadence.Newest_Moment();
            std::printf("%6d came %+8.2f moment %+8.2f record %+4d period %8.1f fed %8.1f reach %7.1f\n",
                        events, (arrived - place) / 1000.0, moment != 0 ? (moment - place) / 1000.0 : 0.0,
                        win::Mill_Between(Mill_At(place), mill), rule.cadence.Period_us(), fed_period,
                        fed_reach);
        }
        previous = mill;
        if (!counted) continue;
        if (i + 1 == static_cast<size_t>(Arrival_Cadence::kFewest)) first = mill;
        const int32_t after = win::Mill_Between(Mill_At(base + std::llround(a.place + 300)), mill);
        const int32_t off = std::abs(after);
        ++r.records;
        if (off > r.worst)
            r.worst = off, r.worst_at = events, r.worst_signed = after, r.at_once_before = at_once;
        if (!measured) r.worst_early = std::max(r.worst_early, off);
        if (a.place > 60e6) r.worst_late = std::max(r.worst_late, off);
        r.off_3 += off > std::max(3.0, jitter_ms + 1);
        r.off_10 += off > 10;
    }
    const double stored = cls_VideoFile_handler::Frame_Period_Of_Rate(r.rate) * 1000;
    r.rate_ppm = std::abs(stored - period) / period * 1e6;
    return r;
}

struct Case {
    const Pattern* pattern;
    int fps_num, fps_den;
    double off_pct; // the camera's rate off its format's (+: faster)
    double jitter_ms;
    int seed;
    uint64_t draw; // the case's own seed
    double drift;  // ppm, of a camera on its format
    Result result;
};

// The case as --case names it: a --cases line's first fields, less the drift.
std::string Case_Key(const Case& c) {
    char key[160];
    std::snprintf(key, sizeof key, "%s|%d/%d|%+g%%|%g|%d", c.pattern->name, c.fps_num, c.fps_den, c.off_pct,
                  c.jitter_ms, c.seed);
    return key;
}

} // namespace

int main(int argc, char** argv) {
    const char* cases_file = nullptr;
    int seeds = 2;
    double seconds = 75;
    int threads = 4;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cases") == 0 && i + 1 < argc)
            cases_file = argv[++i];
        else if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc)
            seeds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc)
            only = argv[++i];
    }
    std::vector<Case> cases;
    for (const Pattern& pattern : kPatterns)
        for (const auto& [num, den] : {std::pair{25, 1}, {30, 1}, {50, 1}, {60000, 1001}})
            for (double off : {0.0, -0.5, 0.5, -2.0, 2.0, -5.0, 5.0, -10.0, 10.0})
                for (double jitter : {0.0, 1.0, 3.0, 8.0})
                    for (int seed = 0; seed < seeds; ++seed) {
                        Case c{&pattern, num, den, off, jitter, seed, 0, 0, {}};
                        c.draw = std::hash<std::string>()(
                            std::string(pattern.name) + "|" + std::to_string(num) + "|" +
                            std::to_string(off) + "|" + std::to_string(jitter) + "|" + std::to_string(seed));
                        if (off == 0) {
                            std::mt19937_64 random(c.draw + 1);
                            c.drift = std::uniform_real_distribution<double>(-100, 100)(random);
                        }
                        const double period = 1e6 * den / num / (1 + off / 100 + c.drift * 1e-6);
                        // The synthetic camera refuses jitter of half a period.
                        if (2 * jitter * 1000 >= period) continue;
                        if (only && Case_Key(c) != only) continue;
                        cases.push_back(c);
                    }
    if (only && cases.empty()) {
        std::fprintf(stderr, "scan_arrivals: no case \"%s\" (a seed past --seeds?)\n", only);
        return 2;
    }
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (size_t k; (k = next++) < cases.size();) {
                Case& c = cases[k];
                const double period = 1e6 * c.fps_den / c.fps_num / (1 + c.off_pct / 100 + c.drift * 1e-6);
                const auto arrivals = Generate(period, c.jitter_ms, *c.pattern, seconds, c.draw);
                const double fps = static_cast<double>(c.fps_num) / c.fps_den;
                const double format_rate = c.fps_den == 1 ? fps : std::nearbyint(fps * 100) / 100;
                c.result = Run(arrivals, format_rate, period, c.jitter_ms, c.draw, only != nullptr);
            }
        });
    for (std::thread& t : pool)
        t.join();

    FILE* out = cases_file ? std::fopen(cases_file, "w") : nullptr;
    struct Sum {
        int cases = 0, off_3 = 0, off_10 = 0, same = 0, records = 0, early = 0, unseen = 0;
        int32_t worst = 0;
        double rate_ppm = 0, worst_rate_ppm = 0;
    };
    std::map<std::string, Sum> sums;
    for (const Case& c : cases) {
        const Result& r = c.result;
        Sum& sum = sums[c.pattern->name];
        ++sum.cases;
        sum.off_3 += r.off_3;
        sum.off_10 += r.off_10;
        sum.same += r.same;
        sum.records += r.records;
        sum.early += r.worst_signed < 0;
        sum.unseen += r.worst > 0 && r.at_once_before == 0;
        sum.worst = std::max(sum.worst, r.worst);
        sum.rate_ppm += r.rate_ppm;
        sum.worst_rate_ppm = std::max(sum.worst_rate_ppm, r.rate_ppm);
        if (out)
            std::fprintf(out, "%s|%d/%d|%+g%%|%+.0f|%g|%d|%g|%.2f|%.0f|%d|%d|%d|%d|%d|%d|%d|%d|%d|%d\n",
                         c.pattern->name, c.fps_num, c.fps_den, c.off_pct, c.drift, c.jitter_ms, c.seed,
                         seconds, r.rate, r.rate_ppm, r.worst, r.worst_early, r.worst_late, r.worst_at,
                         r.off_3, r.off_10, r.same, r.records, r.worst_signed, r.at_once_before);
    }
    if (out) std::fclose(out);
    std::printf("%-22s %6s %9s %8s %8s %7s %6s %10s %10s %6s %6s\n", "pattern", "cases", "records", ">3ms",
                ">10ms", "worst", "same", "rate ppm", "worst ppm", "early", "unseen");
    for (const Pattern& pattern : kPatterns) {
        const Sum& s = sums[pattern.name];
        std::printf("%-22s %6d %9d %8d %8d %7d %6d %10.0f %10.0f %6d %6d\n", pattern.name, s.cases, s.records,
                    s.off_3, s.off_10, s.worst, s.same, s.cases ? s.rate_ppm / s.cases : 0, s.worst_rate_ppm,
                    s.early, s.unseen);
    }
    return 0;
}
