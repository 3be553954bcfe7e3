#pragma once
// Where a frame of a source that gives no time of its own lies on its
// camera's cadence. Such a frame is timed as it reaches the capture library,
// and its arrival carries the way's delay: the same few milliseconds for
// most frames, more for one whose streaming thread was held up. The camera
// still takes its frames a period apart, so the arrivals of the frames up to
// the newest, each carried on by the periods from it to the newest, all name
// the newest frame's moment with their own delay: the median of them is that
// moment with the frames' ordinary delay, which one late frame, or a few,
// does not move. A heat start taken so carries the same delay as the records
// whose arrival times are counted from it.
//
// Kept by the window thread, which counts the frames.
#include <array>
#include <cstdint>

class Arrival_Cadence {
public:
    // The frames the moment is taken from: half a second or more of a
    // camera up to 60 frames/s. With the period known to some hundred ppm,
    // the newest frame's moment stays within a fraction of a millisecond.
    static constexpr int kKept = 32;
    // Fewer tell no cadence: one late frame among them would be a third.
    static constexpr int kFewest = 8;

    // The frames kept so far lie on another cadence (the library runs
    // afresh): none is kept.
    void Clear() { m_count = m_next = 0; }
    // The frame counted `events` reached the library at `arrived_us`
    // (monotonic clock).
    void Add(int32_t events, int64_t arrived_us);
    bool Empty() const { return m_count == 0; }
    int32_t Newest_Events() const { return m_events[Newest()]; }
    // The newest frame's moment on the cadence of the frames kept, the
    // camera's frames being `period_us` apart: the median of the moments
    // they name (of an even number the earlier middle one). 0 where fewer
    // than kFewest are kept, the period is not known, or the frames do not
    // follow it (their older and newer halves name moments more than a
    // period apart).
    int64_t Newest_Moment(double period_us) const;

private:
    int Newest() const { return (m_next + kKept - 1) % kKept; }

    // The frames kept are the first m_count; the next one goes to m_next.
    std::array<int32_t, kKept> m_events{};
    std::array<int64_t, kKept> m_arrived_us{};
    int m_count = 0;
    int m_next = 0;
};
