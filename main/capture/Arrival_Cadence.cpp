#include "Arrival_Cadence.h"

#include "Lower_Median.h"
#include "WinClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void Arrival_Cadence::Add(int32_t events, int64_t arrived_us) {
    m_events[m_next] = events;
    m_arrived_us[m_next] = arrived_us;
    m_next = (m_next + 1) % kKept;
    m_count = std::min(m_count + 1, kKept);
}

int64_t Arrival_Cadence::Newest_Moment(double period_us) const {
    if (m_count < kFewest || !(period_us > 0)) return 0;
    const int32_t newest = Newest_Events();
    // Oldest first.
    std::array<int64_t, kKept> moments;
    for (int k = 0; k < m_count; ++k) {
        const int i = (m_next - m_count + k + kKept) % kKept;
        moments[k] = m_arrived_us[i] + std::llround(win::Count_Between(m_events[i], newest) * period_us);
    }
    // A period that is not the frames' own (a camera slower than its
    // format says, before its rate is measured) carries the older frames
    // further off than the newer: where the two halves name moments more
    // than a period apart, the frames tell no cadence by it. (A machine
    // that holds up all frames a while moves them less.)
    const int half = m_count / 2;
    std::array<int64_t, kKept> halves = moments;
    const int64_t older = Lower_Median(halves.data(), halves.data() + half);
    const int64_t newer = Lower_Median(halves.data() + half, halves.data() + m_count);
    if (std::abs(newer - older) > period_us) return 0;
    return Lower_Median(moments.data(), moments.data() + m_count);
}
