// Reading heat files: the header block, the sample records, the decoding of
// their pictures, and the file's information text.
#include "cls_VideoFile_handler.h"

#include "Cls_XML_header.h"
#include "Dialogs.h"
#include "Ijl.h"
#include "Module_dependant.h"
#include "Module_trace.h"
#include "VbConvert.h"
#include "VbError.h"
#include "VbTrap.h"
#include "WinClock.h"
#include "XmlDom.h"
#include "cDIBSection.h"
#include "mIntelJPEGLibrary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Damaged files are refused with these: a record or a length that does not
// fit is never read past.
constexpr int32_t kPast_End = 62; // "Input past end of file"

bool Is_Marker(const void* bytes, const char* marker) {
    return std::memcmp(bytes, marker, 4) == 0;
}

std::string Num(int64_t v) {
    return std::to_string(v);
}

// A record's frame events since the heat start and its milliseconds since it.
using Record_Point = std::pair<double, double>;

// A least-squares line of y against x, and how far its points lie from it.
struct Fitted_Line {
    double slope = 0, offset = 0;
    double mean_x = 0;
    double low_x = 0, high_x = 0; // the first and last x it runs through
    double sxx = 0;               // the spread of x about its mean
    double residual_sum2 = 0;     // the squares of the points' distances from the line
    size_t count = 0;
    double At(double x) const { return offset + slope * x; }
};

// The line through the points, but for the one at `skip` when it names one.
Fitted_Line Fit_Line(const std::vector<Record_Point>& points, size_t skip = SIZE_MAX) {
    Fitted_Line line;
    double mean_y = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == skip) continue;
        line.low_x = line.count == 0 ? points[i].first : std::min(line.low_x, points[i].first);
        line.high_x = line.count == 0 ? points[i].first : std::max(line.high_x, points[i].first);
        line.mean_x += points[i].first;
        mean_y += points[i].second;
        ++line.count;
    }
    if (line.count == 0) return line;
    line.mean_x /= static_cast<double>(line.count);
    mean_y /= static_cast<double>(line.count);
    double sxy = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == skip) continue;
        const auto& [x, y] = points[i];
        sxy += (x - line.mean_x) * (y - mean_y);
        line.sxx += (x - line.mean_x) * (x - line.mean_x);
    }
    if (!(line.sxx > 0)) return line;
    line.slope = sxy / line.sxx;
    line.offset = mean_y - line.slope * line.mean_x;
    for (size_t i = 0; i < points.size(); ++i)
        if (i != skip) line.residual_sum2 += std::pow(points[i].second - line.At(points[i].first), 2);
    return line;
}

// Each stamp is its frame's moment truncated to the whole millisecond, the
// heat start's too, and taken by a driver up to half a millisecond either
// way of the camera's own moment: a stamp lies within 1.5 ms of where its
// frame's line puts it, and scatters about it by some 0.4 ms (a uniform
// millisecond's and a uniform half millisecond's either way), taken as 0.5.
constexpr double kStamp_Reach_Mill = 1.5;
constexpr double kStamp_Scatter_Mill = 0.5;
// A source timed on arrival scatters its records further: a robust spread of
// the records' distances from a line (the median's, which stray records do
// not move), four times over, is as far as one of them strays by itself.
constexpr double kStray_Spreads = 4;
// The line leaves the rate's grid only where its drift stands clear of its
// own uncertainty, three standard errors of its slope: a few ms of arrival
// jitter alone tilts a line of 64 records by a millisecond or two over the
// heat.
constexpr double kSlope_Errors = 3;
// A line's tilt by the truncation of its stamps (see Truncation_Tilt) is a
// reach, not a scatter: it counts as two standard errors, so that what lies
// off the line by more than three of them lies off it by more than half as
// far again as the truncation can tilt it.
constexpr double kTilt_Errors = 2;

double Robust_Spread(const std::vector<Record_Point>& points, const Fitted_Line& line, size_t skip) {
    std::vector<double> distances;
    for (size_t i = 0; i < points.size(); ++i)
        if (i != skip) distances.push_back(std::abs(points[i].second - line.At(points[i].first)));
    if (distances.empty()) return 0;
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    return 1.4826 * distances[distances.size() / 2];
}

// How far record `at` lies from the line of all the others, in what it and
// that line may be off by: above 1 it strays. The record's own reach is the
// stamps' or the others' scatter; the line's uncertainty where the record
// lies grows with its distance from the others, so that a record far on
// from them is judged by what they can say about it there. With `tilted`,
// past the time the others span their line may also be as far off as their
// stamps' reach can tilt it over that span: truncated stamps do not scatter
// at random, over a capture of a few seconds their fraction of a
// millisecond runs one way, and a line through them runs out tilted.
double Stray_Ratio(const std::vector<Record_Point>& points, size_t at, bool tilted = false) {
    const Fitted_Line line = Fit_Line(points, at);
    if (!(line.sxx > 0)) return 0; // nothing else to judge it by
    const auto& [x, y] = points[at];
    const double spread = Robust_Spread(points, line, at);
    const double own = std::max(kStamp_Reach_Mill, kStray_Spreads * spread);
    const double lever = 1 / static_cast<double>(line.count) + std::pow(x - line.mean_x, 2) / line.sxx;
    const double line_error = kStray_Spreads * std::max(kStamp_Scatter_Mill, spread) * std::sqrt(lever);
    const double beyond = std::max({0.0, x - line.high_x, line.low_x - x});
    const double tilt = tilted ? kStamp_Reach_Mill * beyond / (line.high_x - line.low_x) : 0;
    return std::abs(y - line.At(x)) / std::hypot(own, line_error, tilt);
}

// The record without which the stray record `at` could lie where the line
// of the others runs, the one that brings it nearest, or 0 (the heat start,
// never left out) where none would: a record whose own stamp the stray
// rests on as much as on its own, which the others cannot tell apart.
size_t Partner_In_Stray(const std::vector<Record_Point>& points, size_t at) {
    size_t partner = 0;
    double nearest = 1;
    for (size_t other = 1; other < points.size(); ++other) {
        if (other == at) continue;
        std::vector<Record_Point> without = points;
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(other));
        const double ratio = Stray_Ratio(without, other < at ? at - 1 : at, true);
        if (ratio <= nearest) {
            nearest = ratio;
            partner = other;
        }
    }
    return partner;
}

// The standard error of the line's slope, from its scatter (the stamps'
// at the least).
double Slope_Error(const Fitted_Line& line) {
    if (!(line.sxx > 0)) return 0;
    const double scatter =
        line.count > 2 ? std::sqrt(line.residual_sum2 / static_cast<double>(line.count - 2)) : 0;
    return std::max(kStamp_Scatter_Mill, scatter) / std::sqrt(line.sxx);
}

// Whether the line's drift from the rated period stands clear of the line's
// own uncertainty, three standard errors of its slope.
bool Drift_Stands_Clear(const Fitted_Line& line, double rated) {
    if (!(line.sxx > 0)) return false;
    return std::abs(line.slope - rated) > kSlope_Errors * Slope_Error(line);
}

// The period the line through the kept records tells, or the rated one
// where it tells none. The heat start comes first in `points`. The last
// `vouched` of them are records the others have already chosen between
// (see Period_Of_Records): the drift need not be told without them.
double Period_Of_Line(const std::vector<Record_Point>& points, double rated, size_t vouched = 0) {
    // A camera's clock may run up to 1000 ppm apart (as make_heat and the
    // synthetic camera run one; its period then 1001 ppm long); the capture
    // keeps a measured rate where its camera strays 500 ppm from its
    // format's. Further from the rate than half as far again the records
    // disagree with each other, not with the clock: the rate stands and the
    // timing diagnostics show where.
    constexpr double kFurthest_Clock = 1.5e-3;
    const Fitted_Line line = Fit_Line(points);
    if (!(std::abs(line.slope - rated) <= rated * kFurthest_Clock)) return rated;
    // Where the line leaves the rate's grid by no more than the stamps can
    // tell over the heat, the grid stands: a camera that keeps the
    // computer's time shows what it always did, at any phase of its stamps
    // and after a later capture into the heat.
    if (std::abs(line.slope - rated) * (line.high_x - line.low_x) <= kStamp_Reach_Mill ||
        !Drift_Stands_Clear(line, rated))
        return rated;
    // Nor is a drift taken that one record alone tells (a lone record far
    // on, whose stamp nothing else can check): without any one of them, the
    // others must tell it too, the same way. A few records of a capture far
    // on that agree with each other tell it.
    for (size_t i = 1; i + vouched < points.size(); ++i) {
        const Fitted_Line without = Fit_Line(points, i);
        if (!Drift_Stands_Clear(without, rated) || (without.slope - rated) * (line.slope - rated) <= 0)
            return rated;
    }
    return line.slope;
}

// Where the fractions stay put, a driver's jitter moves some stamps onto
// the millisecond beside the others': the stamps lie on two levels a
// millisecond apart about their line, and the share on the fewer stays the
// same along the capture as long as the fraction does. A fraction that
// moves changes that share by what it moved over the jitter's width (a
// millisecond at most), or by more, and one that leaves the jitter's reach
// of the next millisecond leaves no stamp on it. So where the fewer lie in
// every quarter of the capture, and their shares in its two halves agree
// within three of their counting errors, the fraction moved over the
// capture by no more than twice what those shares may differ by, and the
// truncation hides no more of a drift. `off` are the points' distances from
// the line, in their order; `sorted`, the same sorted.
double Level_Dither(const std::vector<Record_Point>& points, const Fitted_Line& line,
                    const std::vector<double>& off, const std::vector<double>& sorted) {
    constexpr double kLevel_Width = 0.5;
    constexpr double kFewest_Moved = 10;
    const double span = line.high_x - line.low_x;
    if (!(span > 0) || sorted.size() < 2) return 0;
    // The widest gap between neighbouring distances parts the levels.
    size_t gap = 1;
    for (size_t i = 2; i < sorted.size(); ++i)
        if (sorted[i] - sorted[i - 1] > sorted[gap] - sorted[gap - 1]) gap = i;
    if (sorted[gap] - sorted[gap - 1] < kLevel_Width || sorted[gap - 1] - sorted.front() > kLevel_Width ||
        sorted.back() - sorted[gap] > kLevel_Width)
        return 0;
    const double cut = (sorted[gap - 1] + sorted[gap]) / 2;
    const bool lower_fewer = gap * 2 < sorted.size();
    std::array<int, 4> quarters{};
    std::array<double, 2> halves{}, moved{};
    for (size_t i = 0; i < points.size(); ++i) {
        const double at = (points[i].first - line.low_x) / span;
        const bool on_fewer = (off[i] < cut) == lower_fewer;
        halves[at < 0.5 ? 0 : 1] += 1;
        moved[at < 0.5 ? 0 : 1] += on_fewer;
        if (on_fewer) ++quarters[std::clamp(static_cast<int>(at * 4), 0, 3)];
    }
    if (moved[0] + moved[1] < kFewest_Moved || halves[0] == 0 || halves[1] == 0 ||
        *std::min_element(quarters.begin(), quarters.end()) == 0)
        return 0;
    const double share = (moved[0] + moved[1]) / (halves[0] + halves[1]);
    const double apart = std::abs(moved[0] / halves[0] - moved[1] / halves[1]) +
                         3 * std::sqrt(share * (1 - share) * (1 / halves[0] + 1 / halves[1]));
    return std::clamp(1 - 2 * apart, 0.0, 1.0);
}

// A driver's jitter dithers the truncation: a moment that strays up to a
// share of a millisecond either way before it is truncated lands on the
// millisecond below or above in proportion, and the fractions the stamps
// drop tilt a line by that share less than bare truncation can. The
// records' spread about their line tells the share: bare truncation keeps
// them within a millisecond of it, and jitter widens that band by its own
// width (the middle nine tenths of them, so that a stray record widens
// nothing, and at least 20 of them). Where the fractions stay put (a period
// of a whole number of ms) the band stays within a millisecond however the
// stamps stray (see Level_Dither).
double Dither(const std::vector<Record_Point>& points, const Fitted_Line& line) {
    constexpr size_t kFewest = 20;
    if (points.size() < kFewest) return 0;
    std::vector<double> off;
    off.reserve(points.size());
    for (const auto& [x, y] : points)
        off.push_back(y - line.At(x));
    std::vector<double> sorted = off;
    std::sort(sorted.begin(), sorted.end());
    const double band = sorted[sorted.size() * 95 / 100] - sorted[sorted.size() * 5 / 100];
    return std::max(std::clamp(band - 1, 0.0, 1.0), Level_Dither(points, line, off, sorted));
}

// How far the line through truncated stamps at these points may be tilted
// by the truncation alone, where their frames ran at its slope or at
// `slope`: the slope of the fractions of a millisecond the stamps drop, at
// the worst phase, less what a driver's jitter dithers (see Dither). Where
// the fractions cycle many times over the points they scatter as noise and
// the tilt is small; where they run one way (a camera's period a few ppm
// from a whole number of ms, over a capture of seconds) the stamps may hide
// a drift whole, and scatter none. With
// `reach`, also where their frames ran at any period that many ms over
// the points' span from the line's: the line's own slope is the tilted
// one, and records read close together, every frame of a few seconds,
// show a sawtooth whose tilt turns on the very period they tilt.
double Truncation_Tilt(const std::vector<Record_Point>& points, const Fitted_Line& line, double slope,
                       double reach = 0) {
    if (!(line.sxx > 0)) return 0;
    constexpr int kPhases = 8;
    constexpr double kSteps_Per_Mill = 16; // a sixteenth of a ms over the span a step
    std::vector<double> periods = {line.slope, slope};
    const double span = line.high_x - line.low_x;
    const auto steps = static_cast<int>(std::ceil(reach * kSteps_Per_Mill));
    for (int step = -steps; span > 0 && step <= steps; ++step)
        if (step != 0) periods.push_back(line.slope + step / (kSteps_Per_Mill * span));
    double worst = 0;
    for (const double ran : periods) {
        for (int phase = 0; phase < kPhases; ++phase) {
            double sxy = 0;
            for (const auto& [x, y] : points) {
                const double moment = phase / static_cast<double>(kPhases) + ran * x;
                sxy += (x - line.mean_x) * (moment - std::floor(moment));
            }
            worst = std::max(worst, std::abs(sxy / line.sxx));
        }
    }
    return worst * (1 - Dither(points, line));
}

// How many of the line's standard errors the point lies from it: the
// line's scatter for the point's own, and what its slope's uncertainty
// makes of it that far from the line's records; or as many as the
// truncation's tilt out there is worth, where that is more (see
// Truncation_Tilt for `tilt_reach`).
double Errors_Off_Line(const std::vector<Record_Point>& points, const Fitted_Line& line,
                       const Record_Point& point, double tilt_reach = 0) {
    if (!(line.sxx > 0) || line.count < 3) return 0;
    const auto& [x, y] = point;
    const double lever = line.sxx / static_cast<double>(line.count) + std::pow(x - line.mean_x, 2);
    const double off = y - line.At(x);
    const double through = x != line.mean_x ? line.slope + off / (x - line.mean_x) : line.slope;
    return std::abs(off) / std::max(Slope_Error(line) * std::sqrt(line.sxx + lever),
                                    Truncation_Tilt(points, line, through, tilt_reach) *
                                        std::abs(x - line.mean_x) / kTilt_Errors);
}

// How many of the line's slope's standard errors `slope` lies from it, or
// as many as the truncation's tilt is worth, where that is more. The
// frames may have run at any period between the two, and the tilt turns on
// the very period: at their own, a camera 55 ppm slow over a capture of
// 35 s, its stamps' fraction ramping through two milliseconds, tilts its
// line by 16 ppm where at either end it gives 9. Further apart than a few
// ms over the span, no truncation tilts a line so far.
double Errors_Off_Slope(const std::vector<Record_Point>& points, const Fitted_Line& line, double slope) {
    if (!(line.sxx > 0) || line.count < 3) return 0;
    constexpr double kFurthest_Tilt_Mill = 4;
    const double between =
        std::min(std::abs(slope - line.slope) * (line.high_x - line.low_x), kFurthest_Tilt_Mill);
    return std::abs(slope - line.slope) /
           std::max(Slope_Error(line), Truncation_Tilt(points, line, slope, between) / kTilt_Errors);
}

// The records of one capture between two records read: how many, and
// every `stride`th of them; none where frames are missing between the two
// (they are of two captures, or the capture lost frames there).
struct Records_Between {
    std::function<int64_t(const Record_Point& from, const Record_Point& to)> count;
    std::function<std::vector<Record_Point>(const Record_Point& from, const Record_Point& to, int64_t stride)>
        read;
};

// The kept records and the records of their captures between them, some
// thousand at most at a stride: what the kept records tell of the drift,
// told by as many records as their captures hold. The some 64 read at a
// stride through a first capture of a minute tell its slope several times
// less well than its thousands of frames do, and twenty minutes on that is
// the difference between two records held up alike and a drift. A record
// read between that strays from the kept records' line (a stray the stride
// did not meet, or one left out already) is not taken.
std::vector<Record_Point> Kept_Closer(const std::vector<Record_Point>& kept, const Records_Between& between) {
    constexpr int64_t kMost_Read = 1024;
    std::vector<Record_Point> closer = kept;
    if (!between.count || !between.read) return closer;
    std::sort(closer.begin(), closer.end());
    int64_t records = 0;
    for (size_t i = 1; i < closer.size(); ++i)
        records += between.count(closer[i - 1], closer[i]);
    if (records <= 0) return closer;
    const int64_t stride = (records + kMost_Read - 1) / kMost_Read;
    const Fitted_Line line = Fit_Line(kept);
    const double reach = std::max(kStamp_Reach_Mill, kStray_Spreads * Robust_Spread(kept, line, SIZE_MAX));
    const size_t read = closer.size();
    for (size_t i = 1; i < read; ++i) {
        for (const Record_Point& point : between.read(closer[i - 1], closer[i], stride))
            if (std::abs(point.second - line.At(point.first)) <= reach) closer.push_back(point);
    }
    return closer;
}

// A camera's stamps without a driver's jitter are their frames' moments
// truncated to the millisecond: each moment lies within the millisecond
// above its stamp. Where the records read closer all lie within one
// millisecond of some line (no stamp jittered past its millisecond), the
// lines their camera may have run on are those through every one of those
// milliseconds. That is a bound where a least-squares line weighs each
// fraction as noise: where the fractions spread over the millisecond, a
// capture of a few seconds bounds its drift many times more tightly than
// its scatter does. A far record whose millisecond none of those lines
// meets is held up.
class Truncated_Lines {
public:
    // False where the points lie within no millisecond-wide band of a line
    // (a driver's jitter, a source timed on arrival, a stamp held up).
    bool Through(const std::vector<Record_Point>& points, double slope) {
        m_Points = &points;
        // Sought within 1 % of the line's slope, well past the furthest
        // clock (see Period_Of_Line).
        const double low = slope * (1 - kBracket), high = slope * (1 + kBracket);
        const double widest = Highest([&](double p) { return Room(p); }, low, high);
        if (!(Room(widest) > 0)) return false;
        m_Low = Edge(low, widest);
        m_High = Edge(high, widest);
        return true;
    }
    // How far apart the lines lie at frame x.
    double Apart_At(double x) const { return (m_High - m_Low) * x; }
    // The slope where it is one of the lines', else the middle one.
    double One_Of(double slope) const {
        return m_Low <= slope && slope <= m_High ? slope : (m_Low + m_High) / 2;
    }
    // How far the record's millisecond lies from every line: 0 where one
    // of them meets it.
    double Off(const Record_Point& record) const {
        // Plain names, not a structured binding: clang before 16 cannot
        // capture a binding in a lambda, and the fuzz build uses clang.
        const double x = record.first, y = record.second;
        const double highest = Highest([&](double p) { return Above(p) + p * x; }, m_Low, m_High);
        const double lowest = Highest([&](double p) { return -(Below(p) + p * x); }, m_Low, m_High);
        const double top = Above(highest) + highest * x, bottom = Below(lowest) + lowest * x;
        return std::max({0.0, bottom - (y + 1), y - top});
    }

private:
    static constexpr double kBracket = 0.01;
    static constexpr int kSteps = 100;
    // The lowest offset a line of slope p may have to pass through every
    // millisecond, and the highest; the room between them.
    double Below(double p) const {
        double low = -HUGE_VAL;
        for (const auto& [x, y] : *m_Points)
            low = std::max(low, y - p * x);
        return low;
    }
    double Above(double p) const {
        double high = HUGE_VAL;
        for (const auto& [x, y] : *m_Points)
            high = std::min(high, y + 1 - p * x);
        return high;
    }
    double Room(double p) const { return Above(p) - Below(p); }
    // The top of a function that rises to it and falls from it (the room is
    // concave in the slope, as are the highest line's value and the lowest's
    // negated), by thirds.
    template <class F> static double Highest(F f, double low, double high) {
        for (int i = 0; i < kSteps; ++i) {
            const double a = low + (high - low) / 3, b = high - (high - low) / 3;
            if (f(a) < f(b))
                low = a;
            else
                high = b;
        }
        return (low + high) / 2;
    }
    // The last slope from `inside` towards `outside` with room, by halving.
    double Edge(double outside, double inside) const {
        for (int i = 0; i < kSteps; ++i) {
            const double mid = (outside + inside) / 2;
            (Room(mid) > 0 ? inside : outside) = mid;
        }
        return inside;
    }
    const std::vector<Record_Point>* m_Points = nullptr;
    double m_Low = 0, m_High = 0;
};

// Two records left out together, and how far the one that strayed lay from
// the line through the other and the records kept then.
struct Left_Out_Pair {
    Record_Point stray, partner;
    double disagreement = 0;
};

// The period the records say their camera ran at, or the rated one where
// they cannot tell it. The heat start comes first in `points`.
double Period_Of_Records(std::vector<Record_Point> points, double rated,
                         const Records_Between& between = {}) {
    // One record stamped far from its frame (a delivery the computer held
    // up, where the source is timed on arrival; a damaged record) would tilt
    // the line, and every record is shown on it. Each is judged by the line
    // of the others, not by one it pulls towards itself (the line runs
    // through a lone record far on whatever its stamp), and the one that
    // strays furthest is left out, one at a time. The heat start is never
    // left out: every record is counted from it. Past an eighth of the
    // records left out, or a second of a heat of a few, they disagree with
    // each other, not with the clock.
    constexpr size_t kMost_Left_Out_Per = 8;
    const size_t most_left_out = std::max<size_t>(1, (points.size() - 1) / kMost_Left_Out_Per);
    std::vector<Left_Out_Pair> pairs;
    for (size_t left_out = 0;;) {
        size_t worst = 0;
        double worst_ratio = 1;
        for (size_t i = 1; i < points.size(); ++i) {
            const double ratio = Stray_Ratio(points, i);
            if (ratio > worst_ratio) {
                worst_ratio = ratio;
                worst = i;
            }
        }
        if (worst == 0) break;
        // Two records far from the rest that disagree (two of a later
        // capture, one of them off) each stray from the line through the
        // other, and which strays further says nothing of which is right:
        // the other records may be too few, or too close together, to tell
        // where the line runs out there. Where the worst one would not stray
        // from the others' line without one more record, neither is taken to
        // tell where it runs: both are left out, and weighed again below.
        const size_t partner = Partner_In_Stray(points, worst);
        const size_t leaving = partner == 0 ? 1 : 2;
        if (left_out + leaving > most_left_out) return rated;
        left_out += leaving;
        if (partner != 0) {
            const double apart =
                std::abs(points[worst].second - Fit_Line(points, worst).At(points[worst].first));
            pairs.push_back({points[worst], points[partner], apart});
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(std::max(worst, partner)));
        }
        points.erase(points.begin() +
                     static_cast<std::ptrdiff_t>(partner != 0 ? std::min(worst, partner) : worst));
    }
    const double period = Period_Of_Line(points, rated);
    // A pair left out that lies, both of its records, further from the line
    // the others give (the grid, or their own) than the two lie apart, says
    // a drift that line misses: a real camera's 20 ppm is the grid's 24 ms
    // twenty minutes on, far beyond two records a few ms apart. The pair
    // goes back, and the line through it passes within that disagreement
    // of each. Where one of them lies on the others' line within it, that
    // line stands: the other is the stray.
    double offset = 0;
    for (const auto& [x, y] : points)
        offset += (y - period * x) / static_cast<double>(points.size());
    const auto off_line = [&](const Record_Point& point) {
        return std::abs(point.second - (offset + period * point.first));
    };
    // Two far records minutes apart may disagree by more than the one
    // nearer the others' line lies from it (a lone record a few minutes on,
    // some tens of ms off, its partner where the drift has grown to a
    // second), and still both tell a drift that line misses: the line
    // through both and the others passes nearer each of them than the
    // others' line does. Where it passes nearer each by more than the
    // stamps' reach, the pair goes back too; a nearness within the reach
    // says nothing a stamp cannot. A record that lies on the others' line
    // within the reach lies no nearer any other by more: its partner is the
    // stray, and the line stands.
    const std::vector<Record_Point> kept = points;
    const auto nearer_own_line = [&](const Left_Out_Pair& pair) {
        std::vector<Record_Point> with_pair = kept;
        with_pair.push_back(pair.stray);
        with_pair.push_back(pair.partner);
        const Fitted_Line own = Fit_Line(with_pair);
        const auto nearer = [&](const Record_Point& point) {
            return off_line(point) - std::abs(point.second - own.At(point.first)) > kStamp_Reach_Mill;
        };
        return nearer(pair.stray) && nearer(pair.partner);
    };
    // The kept records also tell the drift themselves, however short their
    // span, and how well: their slope and its standard error from their
    // scatter. A far record that lies off their line by more than three of
    // those errors (and half as far again as the truncation may tilt it)
    // is ruled out: it tells nothing of the drift, whatever the rules above
    // say. Two held up alike (a capture delivered late) would otherwise
    // draw a line through both that the kept records rule out; both are
    // held up. Of two that disagree, where the kept records rule one out
    // and the other lies on their line, several errors nearer, the one on
    // it is followed, its partner held up: it alone tells the drift out
    // there. So also where their drift over their span is under the
    // stamps' reach and the grid stood, as long as the line through it is
    // nearer their own slope than the line that stood, by an error. Where
    // they rule one out and not the other but cannot follow it, the line
    // through both must agree with their slope for the rules above to take
    // the pair back. Where they rule neither out, they cannot tell which
    // is right, and the rules above decide.
    const Fitted_Line kept_line = Fit_Line(kept);
    const double slope_error = Slope_Error(kept_line);
    // They judge far records so only where their line agrees with the line
    // that stands, within three of its errors, or tells a drift over their
    // span no larger than the stamps' reach. One that tells more, which the
    // line that stands does not follow (a lone far record among them carries
    // it alone, or they disagree with each other beyond any camera's clock),
    // is not theirs to hold far records up by: the rules above decide.
    const bool kept_tells =
        Errors_Off_Slope(kept, kept_line, period) <= kSlope_Errors ||
        std::abs(kept_line.slope - rated) * (kept_line.high_x - kept_line.low_x) <= kStamp_Reach_Mill;
    // Read closer together, the kept records may rule out both far records
    // of a pair where the stride's could not: both are held up. So only
    // where they allow the line that stands, which is then carried on. Their
    // line's own slope may lie off their frames' period by what truncated
    // stamps tilt it: the tilt is taken at any period that far from it,
    // counted as many times as a tilt counts errors.
    const std::vector<Record_Point> closer = pairs.empty() ? kept : Kept_Closer(kept, between);
    const Fitted_Line closer_line = Fit_Line(closer);
    const bool line_stands = Errors_Off_Slope(closer, closer_line, period) <= kSlope_Errors;
    const double tilt_reach = kTilt_Errors * Truncation_Tilt(closer, closer_line, closer_line.slope) *
                              (closer_line.high_x - closer_line.low_x);
    const auto closer_rules_out = [&](const Record_Point& point) {
        return Errors_Off_Line(closer, closer_line, point, tilt_reach) > kSlope_Errors;
    };
    // Where the closer records are truncated moments alone (see
    // Truncated_Lines), a far record that lies outside every line through
    // their milliseconds, by more than a stamp's reach, is ruled out, as
    // long as those lines lie apart out there by no more than eight times
    // as much: further apart they say little of where the line runs out
    // there, and the record may tell more of the drift than they do. Two
    // lone records held up alike after a capture of 1.9 s, 21 and 46 minutes
    // on, lie 170 and 220 ms outside them, where the first capture's scatter
    // leaves them within two standard errors. Both of a pair ruled out are
    // held up; one ruled out beside one that a line meets where they lie
    // within a stamp's reach of each other, that one is followed. The line
    // that stands must then be one of those lines (and through the record
    // followed): the one that stood (or the one through the record and the
    // kept records) where it is, else the middle one.
    constexpr double kLines_Apart = 8;
    Truncated_Lines truncated;
    const bool truncated_only = !pairs.empty() && truncated.Through(closer, closer_line.slope);
    double standing = period;
    std::vector<Record_Point> followed;
    bool taken_back = false;
    for (const Left_Out_Pair& pair : pairs) {
        if (truncated_only) {
            const double stray_out = truncated.Off(pair.stray), partner_out = truncated.Off(pair.partner);
            const auto ruled_out = [&](const Record_Point& point, double out) {
                return out > kStamp_Reach_Mill && truncated.Apart_At(point.first) <= kLines_Apart * out;
            };
            const auto met = [&](const Record_Point& point, double out) {
                return out == 0 && truncated.Apart_At(point.first) <= kStamp_Reach_Mill;
            };
            if (ruled_out(pair.stray, stray_out) && ruled_out(pair.partner, partner_out)) {
                standing = truncated.One_Of(standing);
                continue;
            }
            const Record_Point* on_them =
                ruled_out(pair.stray, stray_out) && met(pair.partner, partner_out)   ? &pair.partner
                : ruled_out(pair.partner, partner_out) && met(pair.stray, stray_out) ? &pair.stray
                                                                                     : nullptr;
            std::vector<Record_Point> with_it = closer;
            Truncated_Lines through_it;
            if (on_them) with_it.push_back(*on_them);
            if (on_them && through_it.Through(with_it, closer_line.slope)) {
                with_it = kept;
                with_it.push_back(*on_them);
                const double told = Period_Of_Line(with_it, rated, 1);
                standing = through_it.One_Of(told != rated ? told : period);
                continue;
            }
        }
        const double stray_off = Errors_Off_Line(kept, kept_line, pair.stray),
                     partner_off = Errors_Off_Line(kept, kept_line, pair.partner);
        const double nearer = std::min(stray_off, partner_off), further = std::max(stray_off, partner_off);
        if (line_stands && closer_rules_out(pair.stray) && closer_rules_out(pair.partner)) continue;
        if (kept_tells && nearer > kSlope_Errors) continue;
        if (further > kSlope_Errors) {
            std::vector<Record_Point> with_it = kept;
            with_it.push_back(stray_off < partner_off ? pair.stray : pair.partner);
            if (nearer <= kSlope_Errors && further - nearer >= kSlope_Errors &&
                std::abs(Fit_Line(with_it).slope - kept_line.slope) + slope_error <
                    std::abs(period - kept_line.slope)) {
                followed.push_back(with_it.back());
                continue;
            }
            with_it.push_back(stray_off < partner_off ? pair.partner : pair.stray);
            if (kept_tells && Errors_Off_Slope(kept, kept_line, Fit_Line(with_it).slope) > kSlope_Errors)
                continue;
        }
        if ((off_line(pair.stray) > pair.disagreement && off_line(pair.partner) > pair.disagreement) ||
            nearer_own_line(pair)) {
            points.push_back(pair.stray);
            points.push_back(pair.partner);
            taken_back = true;
        }
    }
    if (!taken_back && followed.empty()) return standing;
    points.insert(points.end(), followed.begin(), followed.end());
    // Without a drift told with the pairs back, the others' line stands. A
    // record followed needs no other to tell the drift without it: the kept
    // records chose it.
    const double with_pairs = Period_Of_Line(points, rated, followed.size());
    return with_pairs != rated ? with_pairs : standing;
}

// The records the fit reads: some 64 at a stride, always the last, and
// where frames are missing between two of them (a later capture into the
// heat, far on), eight records on both sides of the jump, so that a short
// capture tells the fit what its records say and not what the one of them
// that the stride meets says. Each by its record, the heat start as 0.
template <class Read> std::map<int64_t, Record_Point> Records_To_Fit(int64_t records, Read&& read) {
    constexpr int64_t kRecords_Read = 64;
    constexpr int64_t kAround_Jump = 8;
    constexpr size_t kJumps_Read = 8;
    std::map<int64_t, Record_Point> got{{0, {0.0, 0.0}}}; // 0: the heat start
    const auto take = [&](int64_t i) {
        if (got.count(i) != 0) return true;
        Record_Point point;
        if (!read(i, point)) return false;
        got.emplace(i, point);
        return true;
    };
    const int64_t stride = std::max<int64_t>(1, (records + kRecords_Read - 1) / kRecords_Read);
    for (int64_t i = 1 + (records - 1) % stride; i <= records; i += stride)
        take(i);
    // Frame events that no record between two others holds.
    const auto missing = [&](int64_t a, int64_t b) {
        return got.at(b).first - got.at(a).first - static_cast<double>(b - a);
    };
    struct Jump {
        double frames; // missing between the two records read
        int64_t from, to;
        bool operator>(const Jump& other) const {
            return std::tie(frames, from) > std::tie(other.frames, other.from);
        }
    };
    std::vector<Jump> jumps;
    for (auto at = got.begin(), next = std::next(at); next != got.end(); ++at, ++next)
        if (next->first - at->first > 1 && missing(at->first, next->first) > 0)
            jumps.push_back({missing(at->first, next->first), at->first, next->first});
    // The largest jumps, each found by halving the records between. The
    // records around it are read past the stride's next record too: a
    // capture of a few more records than the stride would otherwise give
    // only its first and last, and one of them off would leave the others
    // unheard.
    std::sort(jumps.begin(), jumps.end(), std::greater<>());
    if (jumps.size() > kJumps_Read) jumps.resize(kJumps_Read);
    for (const Jump& jump : jumps) {
        int64_t low = jump.from, high = jump.to;
        while (high - low > 1) {
            const int64_t mid = low + (high - low) / 2;
            if (!take(mid)) break;
            (missing(low, mid) >= missing(mid, high) ? high : low) = mid;
        }
        for (int64_t i = std::max<int64_t>(1, low - kAround_Jump + 1);
             i < std::min(records + 1, high + kAround_Jump); ++i)
            take(i);
    }
    return got;
}

} // namespace

void cls_VideoFile_handler::Open_RGB_File() {
    m_qf3->RGB_Open_OK = false;
    vb::Trap("Open_file of Class Module Class_RGB_file_handler", [&] {
        Open_RGB_File_Body();
        m_qf3->RGB_Open_OK = true;
    });
}

bool cls_VideoFile_handler::Open_Heat_File(std::string& reason) {
    reason.clear();
    m_qf3->RGB_Open_OK = false;
    m_Heat_Mark_Seen = false;
    try {
        Open_RGB_File_Body();
        m_qf3->RGB_Open_OK = true;
        return true;
    } catch (const vb::VbError& e) {
        // Damage and foreign files are the operator's to be told, plainly;
        // any other failure is the program's and goes to the report.
        if (e.number() != vb::errBadRecordLength && e.number() != kPast_End) throw;
        if (m_Heat_Mark_Seen) reason = e.description();
        Send_Trace("*Open_Heat_File refused ", e.description());
        Write_Event_Log(e.description());
        Close_File();
        return false;
    }
}

void cls_VideoFile_handler::Open_RGB_File_Body() {
    m_File_Length = Get_File_Size(m_File_Name);
    Send_Trace("*Open_RGB_File, begin ", "Filename = ", m_File_Name, " Filelength = ", m_File_Length);
    m_qf3->Current_Sample = 0;
    m_qf3->Current_Decoded = false;
    m_Measured_Sample_Size = 0;
    m_Appended = 0;
    m_file_suffix = Get_File_Extension(m_File_Name);
    Open_Read_Write(m_File_Name);
    Read_QF3_Headers_Body();

    m_qf3->RGB_X = Header().RGB_X();
    m_qf3->RGB_Y = Header().RGB_Y();
    // The frame bitmaps below follow this size: refuse what no frame can be
    // before anything is made.
    if (m_qf3->RGB_X < 0 || m_qf3->RGB_Y < 0 || m_qf3->RGB_X > ijl::kMaxFrameSide ||
        m_qf3->RGB_Y > ijl::kMaxFrameSide)
        vb::Raise(vb::errBadRecordLength, "Heat file " + m_File_Name + " has a frame size of " +
                                              Num(m_qf3->RGB_X) + " x " + Num(m_qf3->RGB_Y) +
                                              " outside 0 to " + Num(ijl::kMaxFrameSide));
    m_Width = m_qf3->RGB_X;
    m_Height = m_qf3->RGB_Y;
    // The frame bitmaps follow this size when the first picture is drawn: a
    // heat file opened only for its header (the start, the results) makes
    // and clears no frame.
    m_qf3->QF3_Interlaced = Header().RGB_interlaced();
    m_qf3->QF3_fourcc = Header().RGB_fourcc();
    m_qf3->QF3_Codec = Header().RGB_JPEG_Codec();
    m_qf3->Sample_Size = Header().RGB_Sample_Size();
    m_Streams[0].Rotated = Header().RGB_Rotated();

    // The records say how large they are; the header's figure is checked
    // against sample 1, and a file of one record (whose size the writer could
    // not yet measure) still reads.
    m_File_Slot_Size = Read_File_Slot();
    if (m_File_Slot_Size > 0) {
        const int32_t record_size = m_File_Slot_Size + qf3::kRecord_Overhead;
        if (m_qf3->Sample_Size != record_size) {
            if (m_qf3->Sample_Size > 0)
                Write_Event_Log("Heat file " + m_File_Name + ": header sample size " +
                                Num(m_qf3->Sample_Size) + ", records of " + Num(record_size) + " bytes read");
            m_qf3->Sample_Size = record_size;
        }
        if (m_Slot_Size != m_File_Slot_Size) Size_Write_Slot(m_File_Slot_Size);
    } else if (m_qf3->Sample_Size < 0) {
        vb::Raise(vb::errBadRecordLength,
                  "Heat file " + m_File_Name + " has a negative sample size " + Num(m_qf3->Sample_Size));
    }

    m_qf3->Num_RGB_Frames = Header_Frames();
    if (m_qf3->Num_RGB_Frames < 0)
        vb::Raise(vb::errBadRecordLength,
                  "Heat file " + m_File_Name + " has a negative frame count " + Num(m_qf3->Num_RGB_Frames));
    // A damaged or stale count never reaches past the records the file holds.
    {
        const int64_t records = std::max<int64_t>(0, m_File.Length() - qf3::kBlock_Size);
        const int64_t whole = m_File_Slot_Size == 0 ? 0 : records / m_qf3->Sample_Size;
        if (m_qf3->Num_RGB_Frames > whole) {
            Write_Event_Log("Heat file " + m_File_Name + ": header says " + Num(m_qf3->Num_RGB_Frames) +
                            " frames, the file holds " + Num(whole) + " whole records");
            m_qf3->Num_RGB_Frames = static_cast<int32_t>(whole);
        }
    }
    m_Num_Frames = m_qf3->Num_RGB_Frames;
    m_qf3->QF3_Quality = vb::CInt(vb::Val(Header().RGB_JPEG_Quality()));
    m_Num_fields = Header().RGB_interlaced() ? 2 * m_Num_Frames : m_Num_Frames;
    Take_Heat_Frame_Period(false);
    m_Gross_fields = m_Num_fields;
    if (m_qf3->Num_RGB_Frames > 1) {
        Send_Trace("*Open_RGB_File, Read_RGB_sample 1");
        // Each read reports its own failure: one damaged sample does not
        // keep the rest of the heat from being opened.
        Read_RGB_sample(1, false);
        Send_Trace("*Open_RGB_File, Read_RGB_sample 2");
        Read_RGB_sample(2, false);
        Send_Trace("*Open_RGB_File, Read_RGB_sample m_qf3->Num_RGB_Frames ", m_qf3->Num_RGB_Frames);
        Read_RGB_sample(m_qf3->Num_RGB_Frames, false);
    }
    Send_Trace("*Open_RGB_File, end");
}

void cls_VideoFile_handler::Take_Heat_Frame_Period(bool tell) {
    const bool interlaced = Header().RGB_interlaced();
    // A header without the field has no rate, as one of "000" has none.
    std::string rate;
    try {
        rate = Header().RGB_fps();
    } catch (const vb::VbError&) {
    }
    // Only a rate this station kept as its camera's times the heat. Earlier
    // writers stored 25 in every new header and a whole number measured
    // from arrival times (48 for a 50 frames/s camera) at a capture's end:
    // their heats were timed on 20 ms, or 40 interlaced, and their results
    // taken on that grid.
    const bool kept = !Header().RGB_camera_fps().empty();
    m_Frame_Period = kept ? Frame_Period_Of_Rate(vb::Val(rate)) : 0;
    if (m_Frame_Period > 0) m_Frame_Period = Records_Frame_Period(m_Frame_Period);
    if (m_Frame_Period == 0) {
        m_Frame_Period = interlaced ? 40 : 20;
        if (tell)
            Write_Event_Log("Heat file " + m_File_Name +
                            (kept ? " gives no usable frame rate (RGB_fps \"" + rate + "\")"
                                  : " keeps no rate as its camera's (RGB_fps \"" + rate + "\" unmarked)") +
                            ": its frames are timed " +
                            (interlaced ? "40 ms apart, fields 20 ms" : "20 ms apart"));
    }
    // Whole milliseconds for the members that count in them; the frame
    // times themselves take the period as it is.
    m_mill_per_frame = static_cast<int32_t>(std::nearbyint(m_Frame_Period));
    if (interlaced) m_mill_per_field = static_cast<int32_t>(std::nearbyint(m_Frame_Period / 2));
}

double cls_VideoFile_handler::Records_Frame_Period(double rated) {
    // The camera's crystal runs 20 to 100 ppm apart from the computer's clock
    // that stamps its frames: over a long heat its rate's grid slips a frame
    // against the frames' own times. The records give the period the camera
    // ran at on that clock: a least-squares line of their times against their
    // frame events, through them and the heat start (a frame of the same
    // camera), so that both timing methods name each record's own frame at
    // its own time. Some 64 records spread over the heat, and those on both
    // sides of a later capture's start, fix it to a few tenths of a
    // millisecond over the whole heat.
    int32_t start_mill = 0, start_events = 0;
    try {
        start_mill = Header().Start_PC_mill(1);
        start_events = Header().Start_HDMI_events(1);
    } catch (const vb::VbError&) {
        return rated; // a heat not started: nothing to count from
    }
    const int64_t records = m_qf3->Num_RGB_Frames;
    if (start_mill == 0 || records < 1) return rated;
    // Frame events since the start and milliseconds since it; both counts
    // wrap past their sign as the timer does.
    qf3::Sample_Head head{};
    const auto read = [&](int64_t record, Record_Point& point) {
        if (!Read_RGB_sample_head(static_cast<int32_t>(record), head)) return false;
        point = {win::Count_Between(start_events, head.Capture_Events),
                 win::Mill_Between(start_mill, head.Capture_Mill)};
        return true;
    };
    std::vector<Record_Point> points;
    std::map<double, int64_t> record_at; // each record read, by its frame events
    for (const auto& [record, point] : Records_To_Fit(records, read)) {
        points.push_back(point);
        record_at.emplace(point.first, record);
    }
    // The records between two read, where none of the capture's frames are
    // missing there: the records then count as the frames.
    const auto first_of = [&](const Record_Point& from, const Record_Point& to) -> int64_t {
        const auto first = record_at.find(from.first), last = record_at.find(to.first);
        if (first == record_at.end() || last == record_at.end() ||
            static_cast<double>(last->second - first->second) != to.first - from.first)
            return -1;
        return first->second;
    };
    Records_Between between;
    between.count = [&](const Record_Point& from, const Record_Point& to) -> int64_t {
        return first_of(from, to) < 0 ? 0
                                      : std::max<int64_t>(0, static_cast<int64_t>(to.first - from.first) - 1);
    };
    between.read = [&](const Record_Point& from, const Record_Point& to, int64_t stride) {
        std::vector<Record_Point> found;
        const int64_t first = first_of(from, to);
        if (first < 0) return found;
        Record_Point point;
        for (int64_t record = first + stride; record < first + static_cast<int64_t>(to.first - from.first);
             record += stride)
            if (read(record, point)) found.push_back(point);
        return found;
    };
    return Period_Of_Records(std::move(points), rated, between);
}

int32_t cls_VideoFile_handler::Read_File_Slot() {
    if (!m_File.Is_Open() || m_File.Length() <= qf3::kBlock_Size) return 0;
    qf3::Sample_Head head{};
    const int64_t got = m_File.Read_At(qf3::kBlock_Size, &head, sizeof head);
    // A file cut inside the first record's head holds no frame: it is read
    // as a heat without frames, which is what it is.
    if (got < static_cast<int64_t>(sizeof head)) return 0;
    if (!Is_Marker(head.Start_Marker, "RGBS"))
        vb::Raise(vb::errBadRecordLength,
                  "Heat file " + m_File_Name + ": sample 1 does not start with its marker");
    if (head.Slot_Dimensions != 1 || head.Slot_Lower_Bound != 1 || head.Slot_Count <= 0 ||
        head.Slot_Count > qf3::kMax_Slot_Size)
        vb::Raise(vb::errBadRecordLength,
                  "Heat file " + m_File_Name + ": sample 1 has a damaged slot size " + Num(head.Slot_Count));
    return head.Slot_Count;
}

void cls_VideoFile_handler::Read_QF3_Headers() {
    vb::Trap("Read_QF3_Headers of Class Module cls_VideoFile_handler", [&] { Read_QF3_Headers_Body(); });
}

void cls_VideoFile_handler::Read_QF3_Headers_Body() {
    // Not cleared: the whole block is read, or the file refused.
    std::unique_ptr<qf3::Header_Block> block(new qf3::Header_Block);
    const int64_t got = m_File.Read_At(0, block.get(), qf3::kBlock_Size);
    m_Heat_Mark_Seen = got >= 4 && Is_Marker(block->Magic, "QFN3");
    if (got < qf3::kBlock_Size)
        vb::Raise(kPast_End, "Heat file " + m_File_Name + " is cut short: its header block holds " +
                                 Num(got) + " of " + Num(qf3::kBlock_Size) + " bytes");
    m_qf3->First_Sample_Addr = qf3::kBlock_Size + 1;
    const int32_t length = block->XML_Length;
    if (length <= 0 || length > qf3::kXML_Field_Size)
        vb::Raise(vb::errBadRecordLength, "Heat file " + m_File_Name + " has a damaged header: text length " +
                                              Num(length) + " outside 1 to " + Num(qf3::kXML_Field_Size));
    const std::string text = Bytes_to_String(block->XML_Text, static_cast<size_t>(length));
    // The header is checked as XML here, so a damaged text is told as such
    // instead of surfacing later as a missing field.
    xmldom::DOMDocument60 probe;
    if (text.empty() || !probe.loadXML(text))
        vb::Raise(vb::errBadRecordLength,
                  "Heat file " + m_File_Name + " has a damaged header: " +
                      (text.empty() ? std::string("no text") : probe.parseError().reason));
    Header().XML_string(text);
}

int64_t cls_VideoFile_handler::RGB_video_adress(int32_t sample) const {
    return m_qf3->First_Sample_Addr + static_cast<int64_t>(sample - 1) * m_qf3->Sample_Size;
}

void cls_VideoFile_handler::Read_RGB_sample(int32_t sample, bool decode) {
    m_Frame_Damage.clear();
    const int32_t wanted = sample == 0 ? 1 : sample;
    if (m_Quiet_Damage) {
        try {
            Read_RGB_sample_Body(sample, decode);
        } catch (const vb::VbError& e) {
            if (e.number() != vb::errBadRecordLength && e.number() != kPast_End) throw;
            m_Frame_Damage = e.description();
        }
    } else {
        vb::Trap("Read_RGB_sample of Class Module Class_RGB_file_handler",
                 [&] { Read_RGB_sample_Body(sample, decode); });
    }
    if (m_Frame_Damage.empty() && m_File.Is_Open() &&
        (m_qf3->Current_Sample != wanted || (decode && !m_qf3->Current_Decoded)))
        m_Frame_Damage = "Heat file " + m_File_Name + ", sample " + Num(wanted) +
                         (m_qf3->Current_Sample != wanted ? " has no record" : " holds no readable picture");
    if (!m_Frame_Damage.empty() && m_Quiet_Damage) Write_Event_Log(m_Frame_Damage);
}

void cls_VideoFile_handler::Read_RGB_sample_Body(int32_t sample, bool decode) {
    if (sample == m_qf3->Current_Sample) {
        if (decode && sample > 0 && !m_qf3->Current_Decoded) Decode_Current_Sample();
        return;
    }
    if (sample == 0) {
        Write_Event_Log("!!! FNum 0->1 File: " + m_File_Name);
        sample = 1;
    }
    if (sample < 0 || !m_File.Is_Open()) return;
    const int64_t address = RGB_video_adress(sample);
    const int64_t offset = address - 1;
    // Read into the spare record, so a refused read leaves the current sample whole.
    std::vector<uint8_t>& spare = m_qf3->Spare_Record;
    spare.resize(qf3::kRecord_Head_Size);
    const int64_t head_got = m_File.Read_At(offset, spare.data(), qf3::kRecord_Head_Size);
    if (!Is_Marker(spare.data(), "RGBS")) return;
    Send_Trace("*Read_RGB_sample get my_fnum = ", sample, " My_Video_adress = ", address);
    const int64_t file_length = m_File.Length();
    qf3::Sample_Head head;
    std::memcpy(&head, spare.data(), sizeof head);
    const std::string where = "Heat file " + m_File_Name + ", sample " + Num(sample);
    if (head_got < qf3::kRecord_Head_Size) vb::Raise(kPast_End, where + " is cut short");
    if (head.Slot_Dimensions != 1 || head.Slot_Lower_Bound != 1 || head.Slot_Count <= 0 ||
        head.Slot_Count > qf3::kMax_Slot_Size)
        vb::Raise(vb::errBadRecordLength, where + " has a damaged slot size " + Num(head.Slot_Count));
    const int64_t record_size = static_cast<int64_t>(head.Slot_Count) + qf3::kRecord_Overhead;
    if (m_qf3->Sample_Size > 0 && record_size != m_qf3->Sample_Size)
        vb::Raise(vb::errBadRecordLength, where + " is " + Num(record_size) +
                                              " bytes long, the file's records " + Num(m_qf3->Sample_Size));
    if (offset + record_size > file_length)
        vb::Raise(kPast_End, where + " is cut short: it needs " + Num(record_size) +
                                 " bytes, the file ends after " + Num(file_length - offset));
    spare.resize(static_cast<size_t>(record_size));
    m_File.Read_At(offset + qf3::kRecord_Head_Size, spare.data() + qf3::kRecord_Head_Size,
                   record_size - qf3::kRecord_Head_Size);
    m_qf3->Read_Record.swap(spare);
    m_qf3->Read_Head = head;
    m_qf3->Current_Sample = sample;
    m_xCurrent = sample;
    m_qf3->Current_Decoded = false;
    m_qf3->Frame_Length = head.JPEG_Length;
    m_Rounded_Capture_Time = Rounded_Timer_Mill(head.Capture_Mill);
    if (decode) Decode_Current_Sample();
    Send_Trace("*Read_RGB_Sample, end");
}

void cls_VideoFile_handler::Decode_Current_Sample() {
    if (m_qf3->Read_Record.size() < static_cast<size_t>(qf3::kRecord_Overhead)) return;
    m_DrawDib_Open = true;
    const uint8_t* slot = m_qf3->Read_Record.data() + qf3::kRecord_Head_Size;
    if (m_qf3->QF3_fourcc == "IJL" || m_qf3->QF3_fourcc == "JPEG") {
        const std::string where = "Heat file " + m_File_Name + ", sample " + Num(m_qf3->Current_Sample);
        const int32_t length = m_qf3->Read_Head.JPEG_Length;
        if (length <= 0 || length > m_qf3->Read_Head.Slot_Count)
            vb::Raise(vb::errBadRecordLength, where + " has a damaged picture length " + Num(length) +
                                                  " for a slot of " + Num(m_qf3->Read_Head.Slot_Count) +
                                                  " bytes");
        // Decoded aside and taken only whole: a picture that fails (the
        // decoder has told the operator) leaves the frame shown before.
        // The picture's own size is compared with the file's before anything
        // of that size is made.
        int32_t jpg_width = 0;
        int32_t jpg_height = 0;
        if (!m_Decode_Aside) m_Decode_Aside = std::make_unique<cDIBSection>();
        if (!Load_JPG_From_Buffer(*m_Decode_Aside, slot, length, m_qf3->RGB_X, m_qf3->RGB_Y, jpg_width,
                                  jpg_height, !m_Quiet_Damage)) {
            if (jpg_width != 0 && (jpg_width != m_qf3->RGB_X || jpg_height != m_qf3->RGB_Y))
                vb::Raise(vb::errBadRecordLength, where + " holds a picture of " + Num(jpg_width) + "x" +
                                                      Num(jpg_height) + ", the file's frames are " +
                                                      Num(m_qf3->RGB_X) + "x" + Num(m_qf3->RGB_Y));
            return;
        }
        std::swap(m_DIB_Deint_source[0], m_Decode_Aside);
        cDIBSection& dib = *m_DIB_Deint_source[0];
        m_qf3->Sample_Pixels = dib.DIBSectionBitsPtr();
    } else {
        m_qf3->Sample_Pixels = slot;
    }
    m_qf3->Current_Decoded = true;
    Send_Trace("*Read_RGB_Sample, end");
}

void cls_VideoFile_handler::Read_All_RGB_Frames() {
    for (int32_t n = 1; n <= m_qf3->Num_RGB_Frames; ++n)
        Read_RGB_sample(n, true);
}

int16_t cls_VideoFile_handler::QF3_Capture_Delta() const {
    return vb::CInt(static_cast<double>(m_qf3->Read_Head.Capture_Delta));
}

int16_t cls_VideoFile_handler::QF3_Displayed_Frame() const {
    return vb::CInt(static_cast<double>(m_eff_frameno));
}

std::string cls_VideoFile_handler::QF3_Properties() {
    const int64_t length = Get_File_Size(m_File_Name);
    const int32_t frames = Header_Frames();
    const bool rotated = Header().RGB_Rotated();
    const std::string crlf = "\r\n";
    const double mb = vb::RoundHalfEven(static_cast<double>(length) / 1048576.0 * 10.0) / 10.0;
    // A heat file with no frames yet has no average to show.
    const double average = frames > 0 ? static_cast<double>(length / frames) / 1024.0 : 0.0;
    const std::string x = vb::CStr(Header().RGB_X());
    const std::string y = vb::CStr(Header().RGB_Y());
    std::string t;
    t += "File size: " + vb::CStr(mb) + " MB" + crlf;
    t += "Average frame size : " + vb::CStr(average) + " kB" + crlf;
    t += "Frames : " + vb::CStr(static_cast<int64_t>(frames)) + crlf;
    t += "Segments : " + vb::CStr(Header().Segments_no()) + crlf;
    t += "Rotated : " + vb::CStr(rotated) + crlf;
    t += "Dimensions : " + (rotated ? y + "*" + x + " Rotated" : x + "*" + y) + crlf;
    t += "Fourcc : " + m_qf3->QF3_fourcc + crlf;
    t += "Codec : " + m_qf3->QF3_Codec + crlf;
    t += "Base Quality : " + vb::CStr(m_qf3->QF3_Quality) + crlf;
    t += "Reduced Quality instances : " + vb::CStr(Header().JPG_Reduced_Qual_num()) + crlf;
    t += "JPG Threshold : " + Header().RGB_Max_Seen_size() + "/" + Header().RGB_Comp_Threshold() + crlf;
    t += "Max JPG : " + vb::CStr(Header().RGB_Compressed_max_Size()) + crlf;
    t += "Min JPG : " + vb::CStr(Header().RGB_Compressed_min_Size()) + crlf;
    t += "Measured fps : " + Header().RGB_fps() + crlf;
    t += "Interlaced : " + vb::CStr(Header().RGB_interlaced()) + crlf;
    t += "Capture Computer : " + Header().Comp_Name() + crlf;
    t += "Phidget serial : " + Header().Phidget_serial() + crlf;
    t += "Comment : " + Header().File_comment1();
    return t;
}

void cls_VideoFile_handler::Analyze_Sample_Length(const std::string& file_name) {
    Send_Trace("*Analyze_Sample_Length filename = ", file_name);
    video_file_io::File file;
    file.Open(file_name, video_file_io::Mode::Read_Write);
    auto block = std::make_unique<qf3::Header_Block>();
    file.Read_At(0, block.get(), qf3::kBlock_Size);
    const int32_t length = block->XML_Length;
    if (length <= 0 || length > qf3::kXML_Field_Size)
        vb::Raise(vb::errBadRecordLength,
                  "Heat file " + file_name + " has a damaged header: text length " + Num(length));
    Cls_XML_header header;
    header.XML_string(Bytes_to_String(block->XML_Text, static_cast<size_t>(length)));
    std::vector<uint8_t> bytes(400000);
    const int64_t got = file.Read_At(0, bytes.data(), static_cast<int64_t>(bytes.size()));
    bytes.resize(static_cast<size_t>(got));
    Send_Trace("*Analyze_Sample_Length 2");
    int64_t first = -1, second = -1;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (!Is_Marker(&bytes[i], "RGBS")) continue;
        Send_Trace("*Analyze_Sample_Length 3");
        if (first < 0) {
            first = static_cast<int64_t>(i);
            Send_Trace("*Analyze_Sample_Length 4, my_j = ", 1);
        } else {
            second = static_cast<int64_t>(i);
            Send_Trace("*Analyze_Sample_Length 4, my_j = ", 2);
            break;
        }
    }
    Send_Trace("*Analyze_Sample_Length 5");
    const int32_t header_size = header.RGB_Sample_Size();
    const int64_t distance = first >= 0 && second >= 0 ? second - first : 0;
    Send_Trace(" *temp_XML_header_samplesize= ", header_size);
    Send_Trace(" *RGBS_distance = ", distance);
    if (distance != header_size) forms::MsgBox("sample size missmatch!");
    file.Close();
    Send_Trace("*Analyze_Sample_Length, end ");
}

void cls_VideoFile_handler::Read_RGB_Headers() {
    Send_Trace("Read_RGB_Headers start");
    auto block = std::make_unique<qf3::Header_Block>();
    const int64_t got = m_File.Read_At(0, block.get(), qf3::kBlock_Size);
    if (got < qf3::kBlock_Size) vb::Raise(kPast_End, "Heat file " + m_File_Name + " is cut short");
    const int32_t length = block->XML_Length;
    if (length <= 0 || length > qf3::kXML_Field_Size ||
        qf3::kBlock_Size + static_cast<int64_t>(length) > m_File.Length())
        vb::Raise(vb::errBadRecordLength,
                  "Heat file " + m_File_Name + " has a damaged header: text length " + Num(length));
    std::vector<uint8_t> text(static_cast<size_t>(length));
    m_File.Read_At(qf3::kBlock_Size, text.data(), length);
    m_qf3->First_Sample_Addr = qf3::kBlock_Size + length + 1;
    Header().XML_string(Bytes_to_String(text));
    Send_Trace("Read_RGB_Headers end");
}
