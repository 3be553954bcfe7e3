#pragma once
// The frame period of a source that gives no time of its own, from the
// frames of a run's rate probes. Each frame is timed as it reaches the
// capture library: on the camera's cadence with the way's ordinary delay,
// give or take the camera's own jitter, or later where the way held it up
// (a streaming thread kept from its processor: the frame held, and the few
// that then come right behind it). The way never takes a frame less than
// its ordinary delay, so a late frame tells nothing of the period, and near
// either end of the probes one frame 200 ms late would tilt a least-squares
// line through them all by tenths of a percent.
//
// The period is the slope of the line that the frames which came with their
// ordinary delay lie on: the median of the slopes between frames at least
// half the probes apart, which a late frame, or a late few, does not move;
// the frames further from its line than four robust spreads of them all
// (the median distance's) are left out and the median slope is taken again
// of the rest, until it leaves out no more. What it may be off by is
// the frames' spread over the probes' length (a line's standard error).
//
// Kept by the window thread, which counts the frames.
#include <array>
#include <cstdint>

class Arrival_Rate {
public:
    // The probes' frames: the first, and a hundred of the camera's frames
    // after it.
    static constexpr int kMost = 101;
    // Fewer tell no period: one late frame among them would be a third.
    static constexpr int kFewest = 8;

    // A new run's probes begin.
    void Clear() { m_count = 0; }
    // The camera's frame `frames` frames after the first probe's reached
    // the library `arrived_us` microseconds after it. Frames come in their
    // order; past kMost none is kept.
    void Add(int32_t frames, int64_t arrived_us);

    struct Period {
        double us = 0;       // 0: the frames tell none
        double error_us = 0; // the standard error it may be off by
    };
    // The period the frames kept so far lie on, and its error; none where
    // fewer than kFewest are kept, or are left once the late ones are out.
    Period Measure() const;

private:
    std::array<int32_t, kMost> m_frames{};
    std::array<int64_t, kMost> m_arrived_us{};
    int m_count = 0;
};
