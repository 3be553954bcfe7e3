#pragma once
// The frame period of a source that gives no time of its own, from the
// frames of a run's rate probes. Each frame is timed as it reaches the
// capture library: on the camera's cadence with the way's ordinary delay,
// give or take the camera's own jitter, or later where the way held it up
// (a streaming thread kept from its processor: the frame held, and the few
// that then come right behind it; on a starved machine most frames, in
// clumps, for half the probes at a time). The way never takes a frame less
// than its ordinary delay, so a late frame tells nothing of the period, and
// near either end of the probes one frame 200 ms late would tilt a
// least-squares line through them all by tenths of a percent; frames late
// together for half the probes would tilt any line through the middle of
// them by percents.
//
// The frames that came earliest lie on the camera's cadence: the line under
// all of them that lies highest at the probes' middle (their lower hull
// there) follows them, whatever the late ones do. The frames within reach
// of it came with their ordinary delay, give or take the camera's jitter:
// four times the distance from it below which a quarter of the frames lie,
// at least 2 ms. Of those, the period is the slope of the line they lie on:
// the median of the slopes between frames at least half their span apart,
// which a frame a little late, or a few, does not move; the frames further
// from its line than four robust spreads of them (the median distance's)
// are left out and the median slope is taken again of the rest, until it
// leaves out no more. What it may be off by is the frames' spread over the
// probes' length (a line's standard error), and at least a quarter of what
// the two halves of the probes, measured so each on its own, disagree by
// where that is more than three times their own errors (late frames that the
// reach let in lean one half's way; the camera's jitter alone parts them
// less, and a measurement so kept tells a rate as finely as its frames
// do), at least half
// of what the frames within a camera's jitter of the earliest frames' line
// (as Arrival_Cadence takes them) measured so name otherwise (where under
// a quarter of the frames came at once, the quarter's reach takes in late
// ones), and at least half the tilt that frames a little late within the
// reach could give it: as many of them as there are frames beyond it,
// each up to the reach late, all in one half.
//
// Frames that came on time for one part of the probes and late together for
// the rest lie on two lines a step apart, and the line through them all
// takes the step for a slope: where the two halves of the probes, measured
// each on its own, agree and neither tells the standing rate apart, but the
// whole lies further from them than a camera's jitter or a few late frames
// move it (ten of their errors), the halves' period is the probes'.
// Where frames were lost in a sixth of the probes' places or more, the
// machine held frames longer than a driver keeps its buffers, again and
// again, and those that came through were held up too. Where a run of
// frames came before the first lost, it began holding them there: the
// frames before came at another delay, and a line through both takes the
// step for a slope, however widely the later ones stray. Where that line
// tells a slower rate than the standing one, and the frames from the first
// lost on, measured to a hundredth of their period or finer, do not tell
// the standing rate apart, the probes tell the standing rate, as finely as
// that line told its own (the held frames' rougher reach would let a moment
// carried on by it rise with the lag at every later hold). Where the frames
// from the first lost on are too rough to tell, or frames were lost in
// eight places or more, fewer than a sixth, the frames before the first
// lost, measured on their own, tell the period where they tell it to a
// hundredth of it or finer, and more finely than the whole, which lies
// apart from it.
//
// The probes may all fall while the machine runs behind (tens of
// milliseconds, more or less from frame to frame): then nothing tells a
// camera 5 or 10 % off its format from the format's rate, and the format
// stands. So the run goes on measuring, over later stretches of its frames,
// each keeping a frame only twice as many frames apart as the one before
// (as many probes over twice the time): a measurement of one tells the
// period some twice as finely, and a machine that holds the frames up a
// while tilts it half as far. The rate a run settles on is that of the
// finest measurement so far, each stretch's error at least a quarter of
// what it and the stretch before disagree by (frames that a machine held
// up more and more over a stretch tilt it by more than their scatter
// tells). Past the probes, the run's frames that came earliest tell it
// too: the edge of the lower hull of all of them over the run's middle,
// where a machine that runs behind throughout, by a lag that wanders, has let
// frames through on time on both sides of it however long it held up those
// between (a stretch's line tilts with the wander). Its reach is the spread
// of the slopes of the hull's edges either side of it (the lines under every
// frame that touch the hull there tilt no further); a stretch settles on it
// where that is narrower than its own, its own being at least half of what
// the two disagree by (a lag that wanders smoothly over a stretch tilts its
// frames' line by more than their scatter tells). A later stretch whose
// frames were lost between most of those it kept settles on nothing: each
// that came through came when a starved machine fetched it, at the
// machine's pace.
//
// Kept by the window thread, which counts the frames.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class Arrival_Rate {
public:
    // The probes' frames: the first, and a hundred of the camera's frames
    // after it.
    static constexpr int kMost = 101;
    // Fewer tell no period: one late frame among them would be an eighth.
    static constexpr int kFewest = 8;
    // A measurement tells a rate from another only where they lie this many
    // of its standard errors apart.
    static constexpr double kErrors = 4;

    // A new run's probes begin.
    void Clear() {
        m_count = 0;
        m_apart = 1;
        m_last = {};
        m_kept = false;
        m_earliest.clear();
    }
    // The camera's frame `frames` frames after the first probe's reached
    // the library `arrived_us` microseconds after it. Frames come in their
    // order; past kMost none is kept, nor one fewer frames after the one
    // kept before it than the stretch keeps them apart.
    void Add(int32_t frames, int64_t arrived_us);
    // The stretch's probes span a hundred times the frames it keeps them
    // apart, up to the frame `frames`: it is measured there (Settle).
    bool Spanned(int32_t frames) const {
        return m_count > 0 && frames - m_frames[0] >= (kMost - 1) * m_apart;
    }

    struct Period {
        double us = 0;         // 0: the frames tell none
        double error_us = 0;   // the standard error it may be off by
        double scatter_us = 0; // of that, what the frames kept give before the halves widen it (0: all)
    };
    // The period the frames kept so far lie on, and its error; none where
    // fewer than kFewest are kept, or are left once the late ones are out.
    Period Measure() const;

    // The rate a camera whose frames came `measured` apart settles on, to
    // be kept and stored with its heats: the rate that stands (the one kept
    // of this camera and format, else its format's), where the measurement
    // cannot tell it apart (its reach: the larger of `tolerance` of its
    // period and kErrors standard errors); else the nearest whole rate,
    // where the frames' own scatter cannot (a lean the late ones may give
    // lets no other rate stand); else the nearest of the 1000/1001 family
    // (24, 30 and their multiples, as a heat keeps them: 59.94), else the
    // rate to the tenth, where that lies within both `tolerance` and kErrors
    // standard errors of it; else the rate to the hundredth. No rate finer
    // than the measurement tells, and none a tenth or a family step off it;
    // 0 where it tells none.
    static double Settled_Rate(const Period& measured, double standing, double tolerance);

    struct Settled {
        double rate = 0;  // 0: the rate kept stands
        double reach = 0; // how far the camera's may lie from its period, as a share of it
    };
    // The stretch's frames measured (the run's probes first), and the next
    // stretch begun at the newest frame given: the rate they settle on
    // (Settled_Rate) where they are the run's first to tell a period, or
    // tell it more finely than the one kept, and its reach (kErrors of
    // their standard errors).
    Settled Settle(double standing, double tolerance);

private:
    // The probes' period where `whole`, their line through them all, took a
    // step in their delay for a slope (see Settle): their halves', else
    // `whole`. `standing_us` is the standing rate's period.
    Period Stepped(const Period& whole, double standing_us) const;
    // The probes' period where the machine began losing frames among them
    // in many places after a run that came before, and the step took the
    // whole off the standing rate, slower, where the frames from the first
    // lost on keep it (see Settle): the standing one, told as finely as
    // `whole`, else `whole`.
    Period From_First_Lost(const Period& whole, double standing_us) const;
    struct Lost {
        int count = 0; // places between the frames kept where the camera lost frames
        int first = 0; // the frame kept before the first such place
    };
    // Where the camera lost frames among those kept: a frame further from
    // the one kept before it than the stretch keeps them apart.
    Lost Lost_Places() const;
    // As Measure, of the frames kept from `first` on.
    Period Measure_From(int first) const;
    // The period the edge of the run's lower hull over its middle lies on,
    // and its error; none where the edge has no other either side of it.
    Period Earliest() const;
    // The period of the frames kept from `first` up to `last`, those within
    // `ordinary_us` of the earliest frames' line taken as the ordinary ones
    // (0: within the quarter's reach).
    Period Measure(int first, int last, double ordinary_us) const;

    std::array<int32_t, kMost> m_frames{};
    std::array<int64_t, kMost> m_arrived_us{};
    int m_count = 0;
    int32_t m_apart = 1;     // the stretch's frames kept apart, at least
    Period m_last;           // the stretch before's measurement (none: this is the run's probes)
    bool m_kept = false;     // this run settled on a rate
    double m_kept_reach = 0; // its reach
    int32_t m_newest_frames = 0;
    int64_t m_newest_us = 0;
    // The lower hull of every frame of the run given so far, in their order.
    std::vector<std::pair<int32_t, int64_t>> m_earliest;
};
