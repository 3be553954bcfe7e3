#include "Arrival_Rate.h"

#include "Arrival_Cadence.h"
#include "Lower_Hull_Edge.h"
#include "Lower_Median.h"
#include "VbConvert.h"
#include "cls_VideoFile_handler.h"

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
// The frames that came with their ordinary delay lie within this many times
// the distance above the earliest frames' line that a quarter of all lie
// within, and at least within the least reach: a camera's jitter and the
// way's few milliseconds.
constexpr double kOrdinary_Quarters = 4;
constexpr double kLeast_Ordinary_us = 2000;
// Each half of the probes measured on its own has twice the whole's span
// and half its frames: an error some three times the whole's, and their
// difference some four times.
constexpr double kHalves_Errors = 4;
// Two measurements that lie within this many of their standard errors
// (combined) of each other agree: a camera's jitter alone parts the
// halves by more than twice theirs one time in twenty.
constexpr double kHalves_Apart = 3;
// A whole that lies this many of its and the halves' combined errors from
// the halves that agree took a step between its parts for a slope.
constexpr double kStep_Errors = 10;
// The frames within a camera's jitter of the earliest frames' line (as the
// cadence takes them) are the ordinary ones too: where the reach of the
// quarter's and that one name other periods, some frames a little late lean
// one of them; half their difference is an error.
constexpr double kReaches_Errors = 2;
// A stretch and the one before it, half as long, measured so each on its
// own: their difference is some four times the longer one's error, as the
// halves' is.
constexpr double kStretches_Errors = 4;
constexpr double kLeaning_Errors = 2;
// Frames lost in this many of the probes' hundred places were held up
// longer than a driver keeps its buffers again and again; in half as many,
// the frames before the first lost may still tell what the step did.
constexpr int kLost_Places = 16;
constexpr int kLost_Places_Before = kLost_Places / 2;
// The lines under every frame of the run that touch its lower hull at the
// edge over the run's middle tilt between the slopes of the edges either side
// of it: that spread is the edge's reach, kErrors of its standard errors.
constexpr double kHull_Errors = 4;
// A camera's frames taken as they come add a hull point only now and then;
// a run of days at most some thousands.
constexpr size_t kHull_Most = 4096;

// The two halves of a stretch, measured each on its own, disagree by more
// than their own errors: a camera's jitter alone parts them less.
bool Halves_Disagree(const Arrival_Rate::Period& older, const Arrival_Rate::Period& newer) {
    return std::abs(older.us - newer.us) > kHalves_Apart * std::hypot(older.error_us, newer.error_us);
}

// A measurement tells the rate standing (its period `standing_us`) apart.
bool Tells_Apart(const Arrival_Rate::Period& measured, double standing_us) {
    return std::abs(measured.us - standing_us) > Arrival_Rate::kErrors * measured.error_us;
}

} // namespace

void Arrival_Rate::Add(int32_t frames, int64_t arrived_us) {
    m_newest_frames = frames;
    m_newest_us = arrived_us;
    if (m_earliest.empty() || frames > m_earliest.back().first) {
        const auto kept = [&](const std::pair<int32_t, int64_t>& a, const std::pair<int32_t, int64_t>& b) {
            return Lies_Above(a.first, static_cast<double>(a.second), b.first, static_cast<double>(b.second),
                              frames, static_cast<double>(arrived_us));
        };
        while (m_earliest.size() >= 2 && !kept(m_earliest[m_earliest.size() - 2], m_earliest.back()))
            m_earliest.pop_back();
        if (m_earliest.size() == kHull_Most)
            m_earliest.erase(m_earliest.begin(), m_earliest.begin() + kHull_Most / 2);
        m_earliest.emplace_back(frames, arrived_us);
    }
    if (m_count == kMost || (m_count > 0 && frames - m_frames[m_count - 1] < m_apart)) return;
    m_frames[m_count] = frames;
    m_arrived_us[m_count] = arrived_us;
    ++m_count;
}

Arrival_Rate::Period Arrival_Rate::Measure() const {
    return Measure_From(0);
}

Arrival_Rate::Period Arrival_Rate::Measure_From(int first) const {
    Period whole = Measure(first, m_count, 0);
    if (!(whole.us > 0)) return {};
    whole.scatter_us = whole.error_us;
    const int middle = (first + m_count) / 2;
    const Period older = Measure(first, middle, 0);
    const Period newer = Measure(middle, m_count, 0);
    // Halves that disagree by no more than their own errors tell of no
    // late frames: a camera's jitter parts them so.
    if (older.us > 0 && newer.us > 0 && Halves_Disagree(older, newer))
        whole.error_us = std::max(whole.error_us, std::abs(older.us - newer.us) / kHalves_Errors);
    const Period at_once = Measure(first, m_count, Arrival_Cadence::kJitter_us);
    if (at_once.us > 0)
        whole.error_us = std::max(whole.error_us, std::abs(at_once.us - whole.us) / kReaches_Errors);
    // A machine running behind by more and more over a stretch tilts it
    // steadily, whatever the frames' scatter: the stretch before, as long
    // as half of this one, tells by what it disagrees.
    if (m_last.us > 0)
        whole.error_us = std::max(whole.error_us, std::abs(m_last.us - whole.us) / kStretches_Errors);
    return whole;
}

Arrival_Rate::Settled Arrival_Rate::Settle(double standing, double tolerance) {
    // Some days of a camera's frames at the widest.
    constexpr int32_t kWidest = 1 << 16;
    Period measured = Measure();
    // A later stretch's frames lost between most of those kept: the camera's
    // driver could hold them no longer again and again, and each that came
    // through came when the starved machine fetched it, at the machine's
    // pace, not the camera's. (The probes' own rules read their losses.)
    const bool starved = m_apart > 1 && 2 * Lost_Places().count > m_count;
    if (!(m_last.us > 0) && measured.us > 0) {
        const double standing_us = cls_VideoFile_handler::Frame_Period_Of_Rate(standing) * 1000;
        if (standing_us > 0) measured = From_First_Lost(Stepped(measured, standing_us), standing_us);
    }
    m_last = measured;
    // Past the probes, the edge of the run's lower hull over its middle:
    // frames that came earliest at both ends of the run, however long a
    // machine behind held up those between, and the run is longer than any
    // stretch. Where the two disagree by more than the stretch's error, a
    // lag that wandered over the stretch tilted it (it lies smoothly on its
    // tilt, and its scatter tells nothing of it): it may be off by half of
    // what they disagree by, as a measurement kept so by late frames.
    if (m_apart > 1 && measured.us > 0) {
        const Period earliest = Earliest();
        if (earliest.us > 0)
            measured.error_us =
                std::max(measured.error_us, std::abs(earliest.us - measured.us) / kReaches_Errors);
        if (earliest.us > 0 && earliest.error_us < measured.error_us) measured = earliest;
    }
    m_count = 0;
    m_apart = std::min(2 * m_apart, kWidest);
    Add(m_newest_frames, m_newest_us);
    if (!(measured.us > 0) || starved) return {};
    const double reach = kErrors * measured.error_us / measured.us;
    if (m_kept && !(reach < m_kept_reach)) return {};
    const double rate = Settled_Rate(measured, standing, tolerance);
    if (!(rate > 0)) return {};
    m_kept = true;
    m_kept_reach = reach;
    return {rate, reach};
}

Arrival_Rate::Period Arrival_Rate::From_First_Lost(const Period& whole, double standing_us) const {
    const auto [lost_places, first_lost] = Lost_Places();
    // The frames before the first lost must be enough to tell a cadence of
    // their own: a run held up from its first frames has no step to leave out.
    if (lost_places < kLost_Places_Before || first_lost < kFewest) return whole;
    // As with probes a step apart, only where the whole tells the standing
    // rate apart, slower (frames held up from partway on lengthen it), and
    // the frames held up do not: each of those came as late as the buffers
    // let it, anywhere up to their end, and their own line through so few is
    // the rougher where nothing else tilts the whole. Rougher than a
    // hundredth of their period, they would not tell a camera 5 % off its
    // format from it either.
    constexpr double kRoughest_Share = 0.01;
    if (!(whole.us > standing_us && Tells_Apart(whole, standing_us))) return whole;
    if (lost_places >= kLost_Places) {
        const Period held = Measure_From(first_lost);
        // They tell the standing rate, then, as finely as the whole told its
        // own: their own rough reach would let a moment carried on by it rise
        // by as much as the machine's lag at every later hold.
        if (held.us > 0 && held.error_us <= kRoughest_Share * held.us && !Tells_Apart(held, standing_us))
            return Period{standing_us, whole.error_us, whole.scatter_us};
    }
    // Else the frames before the first lost, on their own, where they tell a
    // period to a hundredth or finer, and more finely than the whole, which
    // lies apart from it: the step tilted the whole.
    const Period before = Measure(0, first_lost + 1, 0);
    return before.us > 0 && before.error_us <= kRoughest_Share * before.us &&
                   before.error_us < whole.error_us && Tells_Apart(whole, before.us)
               ? before
               : whole;
}

Arrival_Rate::Lost Arrival_Rate::Lost_Places() const {
    Lost lost;
    for (int i = 1; i < m_count; ++i)
        if (m_frames[i] - m_frames[i - 1] > m_apart && ++lost.count == 1) lost.first = i - 1;
    return lost;
}

Arrival_Rate::Period Arrival_Rate::Stepped(const Period& whole, double standing_us) const {
    const Period older = Measure(0, m_count / 2, 0), newer = Measure(m_count / 2, m_count, 0);
    if (!(older.us > 0 && newer.us > 0)) return whole;
    const auto tells = [&](const Period& p) { return Tells_Apart(p, standing_us); };
    const double halves_us = (older.us + newer.us) / 2;
    const double halves_error_us = std::hypot(older.error_us, newer.error_us) / 2;
    // Frames that came on time for one part of the probes and late
    // together for the rest lie on two lines at the camera's period, a step
    // apart: the line through them all takes the step for a slope. Each
    // half on its own lies on its part's line, so where the two agree, and
    // neither tells the standing rate apart, but the whole lies further from
    // them than a camera's jitter or a few late frames move it, the halves
    // tell the period.
    if (tells(older) || tells(newer) || !tells(whole) || Halves_Disagree(older, newer) ||
        std::abs(whole.us - halves_us) <= kStep_Errors * std::hypot(whole.scatter_us, halves_error_us))
        return whole;
    const double error_us = std::max(halves_error_us, std::abs(older.us - newer.us) / kHalves_Errors);
    return {halves_us, error_us, error_us};
}

Arrival_Rate::Period Arrival_Rate::Earliest() const {
    if (m_earliest.size() < 4) return {};
    const auto slope = [&](size_t i) {
        return static_cast<double>(m_earliest[i + 1].second - m_earliest[i].second) /
               (m_earliest[i + 1].first - m_earliest[i].first);
    };
    const size_t edge =
        Middle_Edge(m_earliest.size(), [&](size_t k) { return static_cast<double>(m_earliest[k].first); });
    // An edge at either end has nothing beside it to bound its tilt.
    if (edge == 0 || edge + 2 >= m_earliest.size()) return {};
    const double error = (slope(edge + 1) - slope(edge - 1)) / kHull_Errors;
    const double us = slope(edge);
    return us > 0 ? Period{us, error, error} : Period{};
}

Arrival_Rate::Period Arrival_Rate::Measure(int first, int last, double ordinary_us) const {
    if (last - first < kFewest) return {};
    const auto x = [&](int i) { return static_cast<double>(m_frames[i]); };
    const auto y = [&](int i) { return static_cast<double>(m_arrived_us[i]); };
    // The line under every frame that lies highest over the probes' middle.
    const auto [a, b] = Lower_Hull_Edge(first, last, x, y);
    const double low_slope = (y(b) - y(a)) / (x(b) - x(a));
    std::vector<double> values;
    values.reserve(static_cast<size_t>((last - first) * (last - first - 1) / 2));
    for (int i = first; i < last; ++i)
        values.push_back(y(i) - y(a) - low_slope * (x(i) - x(a)));
    const size_t quarter = (values.size() - 1) / 4;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(quarter), values.end());
    const double ordinary =
        ordinary_us > 0 ? ordinary_us : std::max(kOrdinary_Quarters * values[quarter], kLeast_Ordinary_us);

    std::array<bool, kMost> kept{};
    std::array<bool, kMost> in_reach{};
    int count = 0;
    for (int i = first; i < last; ++i) {
        in_reach[i] = kept[i] = y(i) - y(a) - low_slope * (x(i) - x(a)) <= ordinary;
        count += kept[i];
    }
    if (count < kFewest) return {};
    const int within = count;
    const auto distance = [&](int i, double offset, double slope) {
        return std::abs(y(i) - offset - slope * x(i));
    };
    // A frame left out stays out: each round leaves out more frames, or
    // the same ones and ends.
    for (int round = 0; round < kMost; ++round) {
        int from = -1, to = -1;
        for (int i = first; i < last; ++i)
            if (kept[i]) {
                if (from < 0) from = i;
                to = i;
            }
        const int32_t span = m_frames[to] - m_frames[from];
        values.clear();
        for (int i = first; i < last; ++i)
            for (int j = i + 1; j < last; ++j) {
                const int32_t apart = m_frames[j] - m_frames[i];
                if (kept[i] && kept[j] && 2 * apart >= span)
                    values.push_back(static_cast<double>(m_arrived_us[j] - m_arrived_us[i]) / apart);
            }
        if (values.empty()) return {};
        const double slope = Lower_Median(values.data(), values.data() + values.size());
        values.clear();
        for (int i = first; i < last; ++i)
            if (kept[i]) values.push_back(y(i) - slope * x(i));
        const double offset = Lower_Median(values.data(), values.data() + values.size());
        // The spread of the frames within reach: fewer than half of them
        // came late, and the median distance is that of one that came in
        // time.
        values.clear();
        double mean = 0;
        count = 0;
        for (int i = first; i < last; ++i) {
            if (in_reach[i]) values.push_back(distance(i, offset, slope));
            if (kept[i]) {
                mean += x(i);
                ++count;
            }
        }
        const double spread =
            kMedian_To_Deviation * Lower_Median(values.data(), values.data() + values.size());
        mean /= count;
        double sxx = 0;
        for (int i = first; i < last; ++i)
            if (kept[i]) sxx += (x(i) - mean) * (x(i) - mean);
        // Frames a little late look like the camera's jitter, and lie within
        // reach as often as the frames beyond it are late: where they came
        // in one half, they tilt the line by up to their share of the reach
        // over the span.
        const double late_share = 1 - static_cast<double>(within) / (last - first);
        const double leaning = late_share * ordinary / std::max(1, m_frames[last - 1] - m_frames[first]);
        const Period period{slope,
                            std::max(sxx > 0 ? spread / std::sqrt(sxx) : 0, leaning / kLeaning_Errors)};
        const double reach = std::max(kStray_Spreads * spread, kLeast_Reach_us);
        bool same = true;
        count = 0;
        for (int i = first; i < last; ++i) {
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

double Arrival_Rate::Settled_Rate(const Period& measured, double standing, double tolerance) {
    if (!(measured.us > 0)) return 0;
    const double reach_errors = kErrors * measured.error_us;
    const double scatter_errors = measured.scatter_us > 0 ? kErrors * measured.scatter_us : reach_errors;
    // Within `errors` of the measurement, or `tolerance` of it where that is
    // more (`least`) or less.
    const auto within = [&](double rate, double errors, bool least) {
        const double period = cls_VideoFile_handler::Frame_Period_Of_Rate(rate) * 1000;
        const double share = (least ? period : measured.us) * tolerance;
        return period > 0 &&
               std::abs(measured.us - period) <= (least ? std::max(share, errors) : std::min(share, errors));
    };
    if (within(standing, reach_errors, true)) return standing;
    // A lean that late frames may give lets no rate but the standing one
    // stand in for what the frames measured.
    const double whole = std::nearbyint(1e6 / measured.us);
    if (within(whole, scatter_errors, true)) return whole;
    // A rate rounder than the hundredth lies within `tolerance` of the
    // measurement as well: one scattered by a busy machine tells no camera
    // a tenth or a 1000/1001 step off the rate it lies by.
    // 59.94 is a 60000/1001 camera's rate as a heat keeps it.
    const double family = std::nearbyint(1e6 / measured.us * 1.001);
    if (std::fmod(family, 24) == 0 || std::fmod(family, 30) == 0) {
        const double rate = vb::RoundHalfEven(family / 1.001 * 100) / 100;
        if (family > 0 && within(rate, reach_errors, false)) return rate;
    }
    const double tenth = vb::RoundHalfEven(1e7 / measured.us) / 10;
    if (within(tenth, reach_errors, false)) return tenth;
    return vb::RoundHalfEven(1e8 / measured.us) / 100;
}
