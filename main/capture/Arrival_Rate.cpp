#include "Arrival_Rate.h"

#include "Lower_Median.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A frame further from the line than this many robust spreads came late;
// a frame's stamp a few hundred microseconds off is no reason to leave it out.
constexpr double kStray_Spreads = 4;
constexpr double kLeast_Reach_us = 500;
// The median distance from a line, as a standard deviation of a normal scatter.
constexpr double kMedian_To_Deviation = 1.4826;

} // namespace

void Arrival_Rate::Add(int32_t frames, int64_t arrived_us) {
    if (m_count == kMost || (m_count > 0 && frames <= m_frames[m_count - 1])) return;
    m_frames[m_count] = frames;
    m_arrived_us[m_count] = arrived_us;
    ++m_count;
}

Arrival_Rate::Period Arrival_Rate::Measure() const {
    if (m_count < kFewest) return {};
    std::array<bool, kMost> kept{};
    std::fill_n(kept.begin(), m_count, true);
    std::vector<double> values;
    values.reserve(static_cast<size_t>(m_count * (m_count - 1) / 2));
    const auto distance = [&](int i, double offset, double slope) {
        return std::abs(static_cast<double>(m_arrived_us[i]) - offset - slope * m_frames[i]);
    };
    // A frame left out stays out: each round leaves out more frames, or
    // the same ones and ends.
    for (int round = 0; round < kMost; ++round) {
        int first = -1, last = -1;
        for (int i = 0; i < m_count; ++i)
            if (kept[i]) {
                if (first < 0) first = i;
                last = i;
            }
        const int32_t span = m_frames[last] - m_frames[first];
        values.clear();
        for (int i = 0; i < m_count; ++i)
            for (int j = i + 1; j < m_count; ++j) {
                const int32_t apart = m_frames[j] - m_frames[i];
                if (kept[i] && kept[j] && 2 * apart >= span)
                    values.push_back(static_cast<double>(m_arrived_us[j] - m_arrived_us[i]) / apart);
            }
        if (values.empty()) return {};
        const double slope = Lower_Median(values.data(), values.data() + values.size());
        values.clear();
        for (int i = 0; i < m_count; ++i)
            if (kept[i]) values.push_back(static_cast<double>(m_arrived_us[i]) - slope * m_frames[i]);
        const double offset = Lower_Median(values.data(), values.data() + values.size());
        // The spread of all the frames: fewer than half came late, and the
        // median distance is that of one that came in time.
        values.clear();
        double mean = 0;
        int count = 0;
        for (int i = 0; i < m_count; ++i) {
            values.push_back(distance(i, offset, slope));
            if (kept[i]) {
                mean += m_frames[i];
                ++count;
            }
        }
        const double spread =
            kMedian_To_Deviation * Lower_Median(values.data(), values.data() + values.size());
        mean /= count;
        double sxx = 0;
        for (int i = 0; i < m_count; ++i)
            if (kept[i]) sxx += (m_frames[i] - mean) * (m_frames[i] - mean);
        const Period period{slope, sxx > 0 ? spread / std::sqrt(sxx) : 0};
        const double reach = std::max(kStray_Spreads * spread, kLeast_Reach_us);
        bool same = true;
        count = 0;
        for (int i = 0; i < m_count; ++i) {
            const bool in = kept[i] && distance(i, offset, slope) <= reach;
            same = same && in == kept[i];
            kept[i] = in;
            count += in;
        }
        if (same) return slope > 0 ? period : Period{};
        if (count < kFewest) return {};
    }
    return {};
}
