#include "Arrival_Cadence.h"

#include "Lower_Median.h"
#include "WinClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void Arrival_Cadence::Add(int32_t events, int64_t arrived_us, double period_us, double period_reach_us) {
    m_events[m_next] = events;
    m_arrived_us[m_next] = arrived_us;
    m_next = (m_next + 1) % kKept;
    m_count = std::min(m_count + 1, kKept);
    const bool measured = period_reach_us > 0;
    if (m_carried && (!measured || period_us != m_carried_period_us)) m_carried = false;
    m_moment_us = 0;
    if (m_count < kFewest || !(period_us > 0)) {
        m_carried = false;
        return;
    }
    int64_t earliest_older = 0, earliest_newer = 0;
    const int64_t window = Window_Moment(period_us, &earliest_older, &earliest_newer);
    int64_t moment = window;
    if (m_carried) {
        // Carried on from the last frame's moment, rising by what the period
        // may be off over the frames since: the frames kept set it only where
        // they came earlier (a machine that held them all up a while moves
        // it no further).
        const int32_t frames = win::Count_Between(m_carried_events, events);
        const double rise = std::max(kLeast_Rise, 2 * period_reach_us / period_us);
        const int64_t carried = m_moment_us_carried + std::llround(frames * period_us * (1 + rise));
        moment = std::min(carried, window);
    } else if (std::abs(earliest_newer - earliest_older) > period_us) {
        // A period that is not the frames' own (a camera slower than its
        // format says, before its rate is measured) carries the older frames
        // further off than the newer: where the earliest of the two halves
        // name moments more than a period apart, the frames tell no cadence
        // by it. (Frames that came late together leave the earliest of
        // either half near its place.)
        return;
    }
    m_moment_us = moment;
    // Only the camera's own period carries a moment on: the format's may
    // be another camera's.
    m_carried = measured;
    m_carried_events = events;
    m_moment_us_carried = moment;
    m_carried_period_us = period_us;
}

int64_t Arrival_Cadence::Window_Moment(double period_us, int64_t* earliest_older,
                                       int64_t* earliest_newer) const {
    const int32_t newest = Newest_Events();
    // Oldest first.
    std::array<int64_t, kKept> moments;
    for (int k = 0; k < m_count; ++k) {
        const int i = (m_next - m_count + k + kKept) % kKept;
        moments[k] = m_arrived_us[i] + std::llround(win::Count_Between(m_events[i], newest) * period_us);
    }
    const int half = m_count / 2;
    *earliest_older = *std::min_element(moments.begin(), moments.begin() + half);
    *earliest_newer = *std::min_element(moments.begin() + half, moments.begin() + m_count);
    const int64_t earliest = std::min(*earliest_older, *earliest_newer);
    // The frames that came at once, however few: the earliest and those
    // within the camera's jitter of it.
    const auto late = std::partition(moments.begin(), moments.begin() + m_count,
                                     [&](int64_t m) { return m - earliest <= kJitter_us; });
    return Lower_Median(moments.data(), moments.data() + (late - moments.begin()));
}
