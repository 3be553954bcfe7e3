// The period of a source that gives no time of its own, from its rate
// probes' arrivals as a test drives them, and the rate such a source
// settles on.
#include "Arrival_Rate.h"
#include "Crowded_Arrivals.h"
#include "Starved_Arrivals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The probes' frames of a run (its events 31 to 131) as Arrival_Rate takes
// them.
Arrival_Rate Probes(const std::vector<Starved_Frame>& frames) {
    Arrival_Rate rate;
    const Starved_Frame* first = nullptr;
    for (const Starved_Frame& f : frames) {
        if (f.events < 31) continue;
        if (!first) first = &f;
        rate.Add(f.events - first->events, f.arrived_us - first->arrived_us);
    }
    return rate;
}

// The period is that of the frames that came earliest, within the error the
// measurement gives, however many came late: one held 200 ms, the first
// half of the probes late together in clumps (a machine busy as the camera
// starts), most of them so. The error is fine enough to tell the rates a
// camera may have apart where the frames came in time (60 from 59.94 with
// 1 ms of jitter, 50 from 49.9 with 3 ms); frames lost on the way count by
// their numbers; fewer than eight frames tell none.
TEST(ArrivalRate, ThePeriodIsTheSlopeOfTheFramesThatCameEarliest) {
    const auto on_time = [](int) { return 0.0; };
    constexpr double k50 = 20000, k5994 = 1001e3 / 60;
    struct Case {
        const char* what;
        double period_us;
        std::vector<Starved_Frame> frames;
        double finest_us; // the error it gives at most (0: it tells none)
    };
    std::vector<Starved_Frame> lost = Starved(k50, 140, 1, {}, -1, on_time);
    lost.erase(lost.begin() + 60, lost.begin() + 64);
    lost.erase(lost.begin() + 90);
    const Case cases[] = {
        {"3 ms of the camera's jitter", k50, Starved(k50, 140, 3, {}, -1, on_time), 10},
        {"a 59.94 camera, 1 ms of jitter", k5994, Starved(k5994, 140, 1, {}, -1, on_time), 4},
        {"one frame held 200 ms near the end", k50, Starved(k50, 140, 1, {}, 125, on_time), 4},
        {"the first half late together, in clumps", k50, Starved(k50, 140, 1, Clumps(600, 1600), -1, on_time),
         40},
        {"most frames late in clumps, a few on time", k5994,
         Starved(k5994, 140, 1, Clumps(0, 3000), -1, on_time), 40},
        {"frames lost on the way", k50, lost, 4},
        {"seven frames", k50, Starved(k50, 37, 1, {}, -1, on_time), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Arrival_Rate::Period p = Probes(c.frames).Measure();
        if (c.finest_us == 0) {
            EXPECT_EQ(p.us, 0);
            continue;
        }
        EXPECT_NEAR(p.us, c.period_us, Arrival_Rate::kErrors * p.error_us);
        EXPECT_GT(p.error_us, 0);
        EXPECT_LE(p.error_us, c.finest_us);
    }
}

// The rate a source timed on arrival settles on: the one that stands (its
// format's, or the one kept of the camera) where the measurement lies
// within its reach of it, else a whole rate where the frames' own scatter
// cannot tell it apart (a lean that late frames may give lets no other
// rate stand in), else the roundest the measurement tells that lies within
// 0.05 % of it: one of the 1000/1001 family as a heat keeps it, the rate
// to the tenth; else the rate to the hundredth. A busy machine's probes,
// told too coarsely to rule out a rate a tenth or a family step away, keep
// the rate they lie by.
TEST(ArrivalRate, ASourceSettlesOnTheRoundestRateItsMeasurementTells) {
    constexpr double kTolerance = 0.0005;
    const struct {
        const char* what;
        double period_us, error_us, standing, rate;
        double scatter_us = 0; // of the error, what the frames' own scatter gives (0: all of it)
    } cases[] = {
        {"its format's, 300 ppm fast", 20000 / 1.0003, 1, 50, 50},
        {"59.94 behind a format of 60, told apart, its hundredth 59.93", 16685, 2, 60, 59.94},
        {"59.94 behind a format of 60, too coarse to tell", 1001e3 / 60, 6, 60, 60},
        {"29.97 behind a format of 30", 1001e3 / 30, 2, 30, 29.97},
        {"23.98 behind a format of 25", 1001e3 / 24, 2, 25, 23.98},
        {"55 behind a format of 50", 1e6 / 55, 20, 50, 55},
        {"49.9, to the tenth the measurement tells", 1e6 / 49.9 + 6, 6, 50, 49.9},
        {"49.88, finely measured", 1e6 / 49.88, 0.5, 50, 49.88},
        {"52 where the probes scatter by 1.2 ms", 1e6 / 52, 200, 50, 50},
        {"a rate kept of this camera", 1e6 / 49.9, 1, 49.9, 49.9},
        {"29.88 behind a format of 30, too coarse to tell 29.97 from it", 1e6 / 29.88, 26, 30, 29.88},
        {"58.74 behind a format of 59.94, too coarse to tell 58.7 from it", 1e6 / 58.74, 7, 59.94, 58.74},
        {"24.876, too coarse to tell 24.9 from it", 1e6 / 24.876, 12, 25, 24.88},
        {"49.83 behind 50 on a crowded machine, too coarse to tell 49.8 from it", 1e6 / 49.83, 15, 50, 49.83},
        {"58.73 whose halves disagree: no whole rate its frames' scatter rules out", 1e6 / 58.73, 20, 59.94,
         58.73, 7.5},
        {"no measurement", 0, 0, 50, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(
            Arrival_Rate::Settled_Rate({c.period_us, c.error_us, c.scatter_us}, c.standing, kTolerance),
            c.rate);
    }
}

// A camera off its format's rate, whose frames came in time give or take
// its own jitter (uniform, as the synthetic camera's), settles on its own
// rate however its jitter parts the probes' halves, never its format's: 49.9
// behind 50 with 3 ms (to the tenth, or as its probes measured it where
// that lies further than 0.05 % from it), 59.94 behind 60 with 1 ms. So
// does one 10 % off its format whose probes all fell while the machine ran
// behind for its first 5 s (5 to 80 ms, more or less from frame to frame,
// as the arrivals scan has it), which tell it no better than the format's
// rate: the run's later stretches of frames, fed and settled as the capture
// object does (the next stretch's at the end of each), tell it to the
// hundredth within 30 s (the first idle stretch disagrees with the busy one
// before it, and tells it only as finely as they disagree; the next one
// tells it). A camera on its format, the machine behind throughout, keeps
// its format's rate; so does one whose probes came on time for a third of
// them and then late together (the line through them all takes the step
// for a slope, 5 % long), or on time for a fifth of them and then every
// frame held up 90 to 200 ms, most of them lost (3 % long).
TEST(ArrivalRate, AJitteryCameraOffItsFormatSettlesOnItsOwnRate) {
    const struct {
        double period_us, jitter_ms, standing, rate;
        double within;       // of the camera's rate
        double behind_s = 0; // the machine runs behind for so long from the run's start
        int frames = 101;    // the run's, from its first probe
        int late_from = 0;   // from this probe on, every frame 45 to 60 ms late (0: none)
        int held_from = 0;   // from this probe on, every frame 90 to 200 ms late, those past 4 periods lost
    } cameras[] = {{1e6 / 49.9, 3, 50, 49.9, 0.001},
                   {1001e3 / 60, 1, 60, 59.94, 0},
                   {1e6 / 55, 1, 50, 55, 0.0001, 5, 30 * 55},
                   {1001e3 / 66, 1, 59.94, 65.93, 0.0002, 5, 30 * 66},
                   // Behind throughout, by a wandering 5 to 80 ms: a
                   // stretch tilts with the wander, the run's earliest
                   // frames do not.
                   {1e6 / 33, 1, 30, 33, 0.0002, 1e9, 300 * 33},
                   // On its format, so behind for 75 s: a stretch that
                   // lies smoothly on the wander's tilt (50.13, 49.94)
                   // is told by the earliest frames' disagreement with it.
                   {1e6 / 50, 1, 50, 50, 0.0002, 1e9, 75 * 50},
                   // A crowded machine's: its first 35 probes on time, the
                   // rest late together (57.00 was stored).
                   {1001e3 / 60, 3, 59.94, 59.94, 0, 0, 101, 35},
                   // Another's: its first 20 probes on time, then every
                   // frame held up, most of them lost (29.00 was stored).
                   {1e6 / 30, 3, 30, 30, 0, 0, 130, 0, 20}};
    for (const auto& c : cameras)
        for (unsigned seed = 0; seed < 40; ++seed) {
            SCOPED_TRACE(testing::Message() << c.rate << " seed " << seed);
            std::mt19937_64 random(seed);
            std::uniform_real_distribution<double> jitter(-c.jitter_ms * 1000, c.jitter_ms * 1000);
            std::normal_distribution<double> step(0, 3000);
            std::uniform_real_distribution<double> late(0, 15000), held(90000, 200000);
            Arrival_Rate rate;
            double settled = 0, behind_us = 30000;
            bool probed = false; // the run's probes were measured
            for (int k = 0; k < c.frames; ++k) {
                const double taken = k * c.period_us + jitter(random);
                double arrived = taken;
                if (c.late_from > 0 && k >= c.late_from) arrived += 45000 + late(random);
                if (c.held_from > 0 && k >= c.held_from) {
                    arrived += held(random);
                    if (arrived - taken > 4 * c.period_us) continue;
                }
                if (taken < c.behind_s * 1e6) {
                    behind_us = std::clamp(behind_us + step(random), 5000.0, 80000.0);
                    // Held up longer than its driver's buffers last, it is lost.
                    if (behind_us > 4 * c.period_us) continue;
                    arrived += behind_us;
                }
                rate.Add(k, std::llround(arrived));
                if (!probed ? k >= 100 : rate.Spanned(k)) {
                    probed = true;
                    const Arrival_Rate::Settled s = rate.Settle(c.standing, 0.0005);
                    if (s.rate > 0) settled = s.rate;
                }
            }
            if (c.rate != c.standing) {
                EXPECT_NE(settled, c.standing);
            }
            EXPECT_LE(std::abs(settled - c.rate), c.within * c.rate) << settled;
        }
}

// Crowded runs of the real capture road whose frames after a stretch on
// time came late, or came only when a starved machine fetched them: their
// probes, and the later stretches of their run, fed and settled as the
// capture object does, keep the format's rate. The first was held up from
// its 65th frame on, often by more than its driver holds (frames lost in 13
// places): the line through the probes takes the step for a slope, and the
// frames before the first lost tell the period. The second came one frame
// in 18, each when the machine fetched it.
TEST(ArrivalRate, ACrowdedMachinesFramesKeepTheFormatsRate) {
    const struct {
        const char* name;
        std::vector<Starved_Frame> frames;
        double standing;
    } runs[] = {
        {"on time for 64 frames, then held up", Crowded_Road(kCrowded_Arrivals_Ten_Held, 1e6 / 30), 30},
        {"one frame in 18, at the machine's pace", Crowded_Road(kStarved_Arrivals_One_In_18, 1001e3 / 60),
         59.94},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        Arrival_Rate rate;
        const Starved_Frame* first = nullptr;
        bool probed = false;
        for (const Starved_Frame& f : run.frames) {
            if (f.events < 31) continue;
            if (!first) first = &f;
            const int32_t frames = f.events - first->events;
            rate.Add(frames, f.arrived_us - first->arrived_us);
            if (!probed ? frames < 100 : !rate.Spanned(frames)) continue;
            probed = true;
            const Arrival_Rate::Settled settled = rate.Settle(run.standing, 0.0005);
            EXPECT_TRUE(settled.rate == 0 || settled.rate == run.standing)
                << settled.rate << " at the frame " << f.events;
        }
        EXPECT_TRUE(probed);
    }
}

} // namespace
