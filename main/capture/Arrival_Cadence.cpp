#include "Arrival_Cadence.h"

#include "Lower_Hull_Edge.h"
#include "Lower_Median.h"
#include "WinClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// A line tells a period apart from another only where they lie this many of
// its standard errors apart.
constexpr double kTold_Errors = 4;
// The frames that came at once make up at least one in this many of those
// in each quarter of the frames the line is taken from (and two): frames
// held up together for a quarter of them (half a second or more) tell no
// line, and a few that came at once among many held up tell one no better
// than their jitter.
constexpr int kTold_Each_Quarter = 4;
// How much later the newer half of the frames kept names the newest
// frame's moment than the older half, by the format's period, before the
// frames are taken to drift from it: three times the jitter, beyond what
// frames straying either way or a few held up together move their earliest.
constexpr int64_t kDrift_us = 3 * Arrival_Cadence::kJitter_us;

// How far apart the frames that came at once lie at most where the camera's
// own frame times stray: a driver's up to 8 ms either way, and their way.
constexpr int64_t kWidest_Stray_us = 18000;
// The frames kept spread evenly over their stray, frame after frame, for
// this many frames before it is taken for the camera's, and each frame on
// which they do not undoes this many: a machine that holds frames up a
// while, or a period off the camera's, spreads them evenly now and then.
constexpr int kEven_Frames = 64;
constexpr int kUneven_Undoes = 4;
// Frames straying at random lie further apart from one to the next, for
// their spread, than this share of it (some 1.15 on average); frames a
// machine holds up by a while that changes slowly lie nearer. Once the
// camera's stray is taken the wider share lets it stand; before the rate is
// measured, where each window decides for itself, the narrower keeps out
// most windows of a machine running behind.
constexpr double kEven_Apart = 0.9;
constexpr double kEven_Apart_Alone = 1.1;
// Before the rate is measured, the line of the frames kept tells a slower
// camera from as few frames as tell a cadence (kFewest), where its slope
// lies this many of its standard errors over the format's period, in two
// windows running; once it has, one window that does not (a frame straying
// as far as it may lands its frames unevenly now and then) leaves it
// standing.
constexpr double kLine_Errors = 2;
constexpr int kLine_Windows = 2;
// A machine's lag wanders from frame to frame; a camera's stray is drawn
// afresh for each frame. Offsets from the line under the frames spread this
// far or further and this much alike from one frame to the next wander.
constexpr double kWander_Spread_us = 1500;
constexpr double kWander_Correlation = 0.3;
// Offsets from the line of the frames that came at once this much alike
// from one frame to the next are a machine's lag, wandering, where that line
// moves the frames by less than a period over them (see Told_Period).
constexpr double kLag_Correlation = 0.5;
// Before a full window, on a machine idle since the run started, a frame
// this far above the line under the frames strays with its camera: from
// this many frames on, the frames within the wider band of the earliest
// came at once. Wider still, or sooner, a machine behind from the start
// whose lag the stray hides looks the same.
constexpr double kStraying_Above_us = 2 * Arrival_Cadence::kJitter_us;
constexpr int kStraying_From = 20;
constexpr int64_t kStraying_Band_us = 8000;
// Frames lost in this many places among those kept, where nothing tells a
// camera slower than its format, tell a machine that holds them up again
// and again. In fewer, a camera slower than its format whose frames have
// not yet told so, on a machine that holds them now and then, loses as
// many, and the format's period would carry the moment off its frames.
constexpr int kHeld_Places = 3;
// Where every frame comes at once, a camera's frames lie on its cadence
// within their way's fraction of a millisecond: three quarters of them (and
// eight or more) this near the line under them tell the period of a camera
// off its format long before the jitter's band parts it from the format's.
// A machine's lag that walks leaves fewer so near, and for no longer than a
// few frames.
constexpr int64_t kClose_us = Arrival_Cadence::kJitter_us / 4;
// On a busy machine few frames come at once, but those that do lie as near
// the camera's line: from this many frames on, where two thirds of those
// within the jitter of the line under them lie within kClose_us of it (a
// camera that strays a millisecond or less), in this many runs apart, this
// many in each half (a lag that walks comes near a line in one or two
// places, a frame and its neighbours), and eight or more in all.
constexpr int kFew_Close_From = 16;
constexpr int kFew_Close_Runs = 8;
constexpr int kFew_Close_Runs_Half = 3;

// Whether the `count` offsets `offset(i)` spread kWander_Spread_us or
// further and lie `correlation` alike or more from one to the next.
template <typename Offset> bool Wander_Together(int count, Offset offset, double correlation) {
    if (count < 2) return false;
    double mean = 0, squares = 0, neighbours = 0;
    for (int i = 0; i < count; ++i)
        mean += offset(i) / count;
    for (int i = 0; i < count; ++i) {
        squares += std::pow(offset(i) - mean, 2);
        if (i > 0) neighbours += (offset(i) - mean) * (offset(i - 1) - mean);
    }
    return std::sqrt(squares / (count - 1)) > kWander_Spread_us && neighbours > correlation * squares;
}
} // namespace

void Arrival_Cadence::Add(int32_t events, int64_t arrived_us, double period_us, double period_reach_us) {
    m_events[m_next] = events;
    m_arrived_us[m_next] = arrived_us;
    m_next = (m_next + 1) % kKept;
    m_count = std::min(m_count + 1, kKept);
    m_told_events[m_told_next] = events;
    m_told_arrived_us[m_told_next] = arrived_us;
    m_told_next = (m_told_next + 1) % kTold;
    m_told_count = std::min(m_told_count + 1, kTold);
    const bool measured = period_reach_us > 0;
    // A finer rate settled from a later stretch of the frames carries the
    // moment on where the period it was carried by held it: the new one lies
    // within that one's reach, and that reach moves the frames kept by less
    // than the jitter (the window that set the moment named it as finely).
    // Otherwise the frames set it again.
    const bool finer = measured && period_us != m_carried_period_us;
    if (m_carried && (finer ? std::abs(period_us - m_carried_period_us) > m_carried_reach_us ||
                                  m_carried_reach_us * (kKept - 1) > kJitter_us
                            : !measured && !m_held_carry))
        m_carried = m_held_carry = false;
    m_moment_us = 0;
    m_period_us = period_us;
    if (!(period_us > 0)) {
        m_carried = false;
        return;
    }
    if (m_count < kFewest) {
        m_moment_us = First_Moment(period_us);
        m_carried = false;
        return;
    }
    const At_Once_Line line = Line_At_Once(period_us);
    const int lost_places = Lost_Places();
    double told = Told_Period(line, period_us, period_reach_us);
    // Told afresh each frame, not kept: a lag that walks straight for a few
    // frames tells one too, and would leave it standing.
    bool few_close = false;
    const double close =
        told == 0 && !measured && lost_places == 0
            ? Close_Period(Line_At_Once(period_us, false, kClose_us), line.n, period_us, &few_close)
            : 0;
    const int at_once = Kept_At_Once(period_us);
    const bool kept_at_once = at_once > 0 && at_once == m_count;
    if (told > 0)
        m_told_us = told;
    else if (!measured && at_once * 4 >= m_count * 3)
        // Three quarters of a window of frames that came at once on the
        // format's cadence tell that neither a period the frames told before
        // nor a drift they gave is the camera's (a camera slower than its
        // format by more than the jitter over the window parts them so, and
        // a few frames held up among them hide nothing of it): the first
        // frames of a run that starts late come later and later, and a
        // machine that falls behind later would have either stand again.
        m_told_us = m_drift_us = 0;
    else if (!measured && m_told_us > 0 &&
             std::abs(Ends_Apart(period_us)) > std::abs(Ends_Apart(m_told_us)) + kJitter_us)
        // The frames told a period of their own before, and it still fits
        // them plainly better: a few frames that strayed at once or came
        // late together leave it standing.
        told = m_told_us;
    // Told by a few frames far apart, the period stands for this frame's
    // moment only: the rules below that tell a slower camera's drift, or a
    // machine that fell behind, read the frames as before, and where the few
    // stop telling it the drift they found stands.
    if (told == 0 && !few_close) told = close;
    if (!line.within_stray || (m_told_count >= kKept && line.wanders)) m_only_straying = false;
    if (told > 0)
        m_period_us = told;
    else if (!measured && m_only_straying && m_told_count >= kKept && line.edge_slope > 0)
        // An idle machine: the line under the frames runs at the camera's
        // period, a few frames straying low tilting it far less than a
        // period off the camera's carries the frames kept. No shorter than
        // the format's (frames catching up come faster than the camera),
        // no more than a tenth longer.
        m_period_us = std::clamp(line.edge_slope, period_us, period_us * (1 + kSlowest_Share));
    const bool may_hold = told == 0 && !measured && m_count == kKept && m_told_count > kKept;
    int64_t held = may_hold ? Held_Up_Moment(line, period_us) : 0;
    if (may_hold && held == 0) {
        // A machine that fell behind steadily after a stretch of frames on
        // time tilts the edge over their middle to its lag's rise. The
        // stretch names the moment still where it is long (more than three
        // quarters of a window came at once on its line) and the frames kept
        // came after it, held up (no more than a quarter of them at once on
        // it): a camera does not change its period partway.
        const At_Once_Line stretch = Line_At_Once(period_us, true);
        if (stretch.n * 4 > kKept * 3 && (stretch.n - stretch.before_kept) * 4 <= kKept)
            held = Held_Up_Moment(stretch, period_us);
    }
    if (held == 0 && told == 0 && !measured && lost_places == 0 && Drifts_Steadily(period_us)) {
        // A camera slower than its format, before its rate is measured and
        // before the frames that came at once tell its period apart from
        // their jitter: the earliest of the frames kept, carried on by the
        // format's period, lies as many times the difference before the
        // newest frame's place as the frames kept are many, some 25 to 60
        // ms at 5 % off. Where the frames name moments later and later,
        // steadily over the older half and by much more than their jitter
        // over the whole, the line under them runs at the camera's period
        // nearer than the format's, and the moment is taken by it: no
        // longer than a tenth over the format's, no shorter than it (frames
        // catching up after a hold come faster than the camera, and a
        // shorter period is told only by the line of all the frames kept).
        // Not where a frame was lost among them: a machine held them up
        // (see below).
        const double edge = line.edge_slope;
        if (edge > period_us) m_period_us = m_drift_us = std::min(edge, period_us * (1 + kSlowest_Share));
    } else if (held == 0 && told == 0 && !measured && m_drift_us > 0 &&
               std::abs(Ends_Apart(period_us)) > std::abs(Ends_Apart(m_drift_us)) + kJitter_us) {
        // As a period the frames told: it stands while it fits the frames
        // kept plainly better than the format's, though a few frames held up
        // together keep them from drifting steadily for a while.
        m_period_us = m_drift_us;
    }
    const bool few_told = few_close && told == 0 && close > 0 && held == 0;
    if (few_told) m_period_us = close;
    if (m_count == kKept) {
        // A camera whose own frame times stray further than kJitter_us: on
        // an idle machine its frames spread evenly over their stray, frame
        // after frame, and the earliest of them and those within kJitter_us
        // of it lie as many ms before their places as the band is narrower.
        const int64_t stray = Even_Stray(m_period_us, kEven_Apart);
        if (stray == 0)
            m_even = std::max(0, m_even - kUneven_Undoes);
        else if (++m_even >= kEven_Frames)
            m_stray_us = std::max(m_stray_us, stray);
    }
    // A camera whose own frame times stray further than the band, in its
    // first frames (the stray is told from a full window on, above): the
    // earliest of them strayed early, and a band as narrow as the jitter
    // takes in only the frames that strayed as far, their middle as many
    // ms before their places.
    const bool straying = !measured && m_count >= kStraying_From && m_count < kKept && m_only_straying &&
                          !line.wanders && line.highest > kStraying_Above_us;
    int64_t earliest_older = 0, earliest_newer = 0;
    int64_t moment =
        Window_Moment(m_period_us, straying ? std::max(m_stray_us, kStraying_Band_us) : m_stray_us,
                      &earliest_older, &earliest_newer);
    if (!measured && !m_carried) {
        // A camera slower than its format whose frames stray up to 8 ms: the
        // earliest of them by the format's period lies as many times the
        // difference before the newest frame's place as the frames kept are
        // many, their middle half as far. Their own line over so few frames
        // straying so far is too rough to carry the moment, but where they
        // spread evenly about it (no clump, no hold) it tells which way the
        // format's period is off, and the middle is the nearer.
        m_slower_even = Evenly_Slower(period_us) ? std::min(m_slower_even + 1, kLine_Windows + 1)
                                                 : std::max(m_slower_even - 1, 0);
        const int64_t middle = m_slower_even >= kLine_Windows ? Format_Middle(period_us) : 0;
        if (middle != 0) moment = std::max(moment, middle);
        // Carried on by a period a tenth longer, no frame of a camera up to
        // a tenth slower names a moment before its place by more than its
        // stray, and the newest names its own arrival: where the frames
        // kept already lie so on a slower line, the moment lies no earlier
        // than the earliest they name so, less that stray either way.
        if (m_slower_even > 0) moment = std::max(moment, First_Moment(period_us) - 2 * kJitter_us);
    }
    if (few_told) {
        // The frames within the jitter of the earliest, on a busy machine,
        // include some that came a few ms late: the few that came at once
        // name the moment.
        At_Once_Line few = Line_At_Once(close, false, kClose_us);
        moment = Lower_Median(few.named.data(), few.named.data() + few.at_once);
    }
    const bool held_up = held != 0 && moment - held >= -m_stray_us;
    if (held_up && moment - held > m_stray_us) moment = held;
    if (m_carried && told == 0) {
        // Carried on from the last frame's moment, rising by what the period
        // may be off over the frames since: the frames kept set it only where
        // they came earlier (a machine that held them all up a while moves
        // it no further), or where it lies before them all by more than a
        // frame is ever held up (a period too short carried it off).
        const int32_t frames = win::Count_Between(m_carried_events, events);
        // A moment carried on from frames held up rises by the least: their
        // line ran at the period, and a rate measured meanwhile from probes
        // the machine held up may be off by as much as its lag wandered.
        const double rise =
            m_held_carry ? kLeast_Rise : std::max(kLeast_Rise, 2 * period_reach_us / period_us);
        const int64_t carried = m_moment_us_carried + std::llround(frames * period_us * (1 + rise));
        if (moment - carried <= kHeld_Periods * period_us) moment = std::min(carried, moment);
    } else if (!held_up && told == 0 && !measured && earliest_newer - earliest_older > m_period_us &&
               Quarters_Apart(m_period_us) > kJitter_us && lost_places == 0) {
        // A format's period shorter than the frames' own (a camera slower
        // than its format says, before its rate is measured) carries the
        // older frames further back than the newer, steadily: where the
        // earliest of the older half names a moment more than a period
        // before the newer half's, and that of the oldest quarter more than
        // the jitter before the second's, the frames tell no cadence by it.
        // (Frames that came late together, a machine starved from the run's
        // start, leave the earliest of the older quarters together; where
        // the older frames name later moments, the newer ones' earliest is
        // the nearer, whether the camera is faster than its format or the
        // older frames came late.) A camera slower than its format loses no
        // frame for it: where one was lost among the frames kept, the way
        // held them longer than its driver keeps its buffers, and the newer
        // frames came later because they were held up too, not because the
        // camera took them later; the older frames that came at once still
        // tell the cadence.
        m_carried = false;
        return;
    }
    // Where the older half names the newest frame's moment later than the
    // newer half by well over what straying frames move their earliest, a
    // period longer than the frames' own (a camera faster than its format)
    // or a machine that held the older frames up carried them later: the
    // frames near the earliest then include older ones carried past it, and
    // their middle lies late. The newer half's earliest is the nearer.
    if (earliest_older - earliest_newer > 3 * m_stray_us) moment = std::min(moment, earliest_newer);
    // No frame reaches the library before its camera takes it: the newest
    // came at most its stray (half the band) before its moment, whatever
    // the period carried or the frames kept name.
    moment = std::min(moment, arrived_us + m_stray_us / 2);
    m_moment_us = moment;
    // Only the camera's own period carries a moment on: the format's may
    // be another camera's, and one the frames tell otherwise is not the
    // camera's. Before the rate is measured the format's does too, from a
    // moment the frames that came at once before a machine fell behind
    // named, while frames are lost among those kept: the machine held them
    // longer than a driver keeps its buffers, which a camera slower than
    // its format does not make it do. So is any moment where frames were
    // lost in a quarter of the places among those kept: a machine that
    // holds them so long, so often, holds up the rest too, and the frames
    // kept name the moment only as late as it held them. Where the frames
    // have told nothing of a camera slower than its format (no period of
    // their own, no drift, no even spread about a slower line), losses in
    // a few places tell as much: a crowded machine lets a few frames
    // through on time and then holds every one, and those that came at
    // once leave the frames kept long before a quarter of their places are
    // lost. (Where they have, the format's period would carry the moment
    // off a slower camera's frames.) So carried, it rises by the least
    // until a full window of frames comes at once again, the rate measured
    // meanwhile standing at the format's (a frame of the camera's stray
    // that names a moment a little earlier than the carry ends nothing).
    const bool format_stands =
        m_period_us == period_us && m_told_us == 0 && m_drift_us == 0 && m_slower_even == 0;
    const int held_places = format_stands ? kHeld_Places : kKept / 4;
    m_carried =
        told == 0 && (measured || ((held_up || m_carried || lost_places >= held_places) && lost_places > 0));
    m_held_carry = m_carried && !kept_at_once && (!measured || m_held_carry);
    m_carried_events = events;
    m_moment_us_carried = moment;
    m_carried_period_us = period_us;
    m_carried_reach_us = period_reach_us;
}

int Arrival_Cadence::Kept_At_Once(double period_us) const {
    if (m_count < kKept) return 0;
    const std::array<int64_t, kKept> named = Named_Moments(period_us);
    const int64_t earliest = *std::min_element(named.begin(), named.begin() + m_count);
    return static_cast<int>(std::count_if(named.begin(), named.begin() + m_count,
                                          [&](int64_t moment) { return moment - earliest <= kJitter_us; }));
}

int Arrival_Cadence::Lost_Places() const {
    int places = 0;
    for (int k = 1; k < m_count; ++k) {
        const int i = (m_next - m_count + k + kKept) % kKept;
        places += win::Count_Between(m_events[(i + kKept - 1) % kKept], m_events[i]) > 1;
    }
    return places;
}

int64_t Arrival_Cadence::First_Moment(double period_us) const {
    // Carried by a period a tenth longer, a frame names a moment after its
    // place on a camera up to a tenth slower; the newest names its own
    // arrival.
    const int32_t newest = Newest_Events();
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (int k = 0; k < m_count; ++k) {
        const int i = (m_next - m_count + k + kKept) % kKept;
        const double later_us = win::Count_Between(m_events[i], newest) * period_us * (1 + kSlowest_Share);
        earliest = std::min<int64_t>(earliest, m_arrived_us[i] + std::llround(later_us));
    }
    return earliest;
}

double Arrival_Cadence::Told_Period(const At_Once_Line& line, double period_us,
                                    double period_reach_us) const {
    const int count = m_told_count;
    if (count < kFewest) return 0;
    // The frames that came at once, in each quarter of them.
    if (*std::min_element(line.each.begin(), line.each.end()) * 4 * kTold_Each_Quarter <
            std::max(count, 8 * kTold_Each_Quarter) ||
        line.n == 0)
        return 0;
    // Frames that come faster than the period do so also as they catch up
    // after a hold (a run starved from its start, a frame held 200 ms and
    // those behind it), for as long as the hold was: a shorter period is
    // told only by the whole of the frames kept, which no hold spans.
    if (line.slope < period_us && count < kTold) return 0;
    // A machine running behind holds every frame by a lag that wanders,
    // and the few that lie lowest tilt the line by as much as it rose or
    // fell over them; a camera off its period moves its frames steadily,
    // further and further. Where their offsets from the line wander
    // together and the line moves them by less than a period over them, it
    // is the lag's: taken for the period, one frame's line would end a
    // carried moment, and the frames kept would name the moment with the
    // whole lag.
    if (line.lag_wanders && std::abs(line.slope - period_us) * count < period_us) return 0;
    // A rate measured from probes a busy machine held up may be known only
    // to a few percent, and frames that came at once for seconds tell the
    // camera's period far more finely: within that reach too, unless their
    // offsets wander together (a lag's walk may tilt their line by as much).
    const double reach_us = line.lag_wanders ? period_reach_us : 0;
    return line.slope > 0 && std::abs(line.slope - period_us) > std::max(kTold_Errors * line.error, reach_us)
               ? line.slope
               : 0;
}

double Arrival_Cadence::Close_Period(const At_Once_Line& line, int within_jitter, double period_us,
                                     bool* few) const {
    const bool most = line.n >= kFewest && line.n * 4 >= m_told_count * 3;
    *few = !most && m_told_count >= kFew_Close_From && line.n >= kFewest && line.n * 3 >= within_jitter * 2 &&
           line.runs[0] + line.runs[1] >= kFew_Close_Runs &&
           std::min(line.runs[0], line.runs[1]) >= kFew_Close_Runs_Half;
    if (!most && !*few) return 0;
    // Either way: frames catching up after a hold come faster than the
    // camera, but never so many so near one line.
    const double off = std::abs(line.slope - period_us);
    return off > kTold_Errors * line.error && line.slope >= period_us * (1 - kSlowest_Share) &&
                   line.slope <= period_us / (1 - kSlowest_Share)
               ? line.slope
               : 0;
}

Arrival_Cadence::At_Once_Line Arrival_Cadence::Line_At_Once(double period_us, bool most_at_once,
                                                            int64_t band_us) const {
    const int count = m_told_count;
    At_Once_Line line;
    std::array<double, kTold> x, y;
    Told_Points(x, y);
    // The line under every frame that lies highest over their middle.
    const auto [a, b] = Told_Edge(x, y, most_at_once);
    const double low_slope = (y[b] - y[a]) / (x[b] - x[a]);
    line.edge_slope = x[b] > x[a] ? low_slope : 0;
    const auto above = [&](int i) { return y[i] - y[a] - low_slope * (x[i] - x[a]); };
    const auto at_once = [&](int i) { return above(i) <= band_us; };
    // How far above the line the frames lie, and how alike neighbours': read
    // only while no frame has told a machine that is not idle, which stays
    // told for the run.
    if (m_only_straying) {
        line.within_stray = true;
        for (int i = 0; i < count; ++i) {
            line.within_stray = line.within_stray && above(i) <= kWidest_Stray_us;
            line.highest = std::max(line.highest, above(i));
        }
        line.wanders = Wander_Together(count, above, kWander_Correlation);
    }
    const int64_t newest_us = m_told_arrived_us[(m_told_next + kTold - 1) % kTold];
    int n = 0;
    double sx = 0, sy = 0;
    for (int i = 0; i < count; ++i)
        if (at_once(i)) {
            if (i == 0 || !at_once(i - 1)) ++line.runs[i * 2 < count ? 0 : 1];
            ++line.each[std::min(3, i * 4 / count)];
            line.before_kept += i < count - m_count;
            ++n;
            sx += x[i];
            sy += y[i];
            line.named[line.at_once++] = newest_us + std::llround(y[i] - x[i] * period_us);
        }
    // Their line, and its standard error.
    const double mx = sx / n, my = sy / n;
    double sxx = 0, sxy = 0;
    for (int i = 0; i < count; ++i)
        if (at_once(i)) {
            sxx += (x[i] - mx) * (x[i] - mx);
            sxy += (x[i] - mx) * (y[i] - my);
        }
    if (!(sxx > 0) || n < 3) return line;
    const double slope = sxy / sxx;
    double squares = 0;
    for (int i = 0; i < count; ++i)
        if (at_once(i)) squares += std::pow(y[i] - my - slope * (x[i] - mx), 2);
    // At least what frames straying by half the camera's jitter about
    // their line would leave it: those a band as narrow takes in from among
    // many held up stray less about it than the frames that came at once,
    // and a line through a few of them may tilt as far as its band.
    line.error = std::max(std::sqrt(squares / (n - 2) / sxx), band_us / 2 / std::sqrt(sxx));
    line.slope = slope;
    line.mean_x = mx;
    line.n = n;
    // Read by Told_Period alone, which the stretch's line never reaches.
    if (!most_at_once)
        line.lag_wanders = Wander_Together(
            count, [&](int i) { return y[i] - slope * x[i]; }, kLag_Correlation);
    return line;
}

bool Arrival_Cadence::Drifts_Steadily(double period_us) const {
    if (m_count < kFewest) return false;
    const int half = m_count / 2, quarter = half / 2;
    return Earliest_Named(half, m_count, period_us) - Earliest_Named(0, half, period_us) > kDrift_us &&
           Earliest_Named(quarter, half, period_us) - Earliest_Named(0, quarter, period_us) > kJitter_us;
}

void Arrival_Cadence::Told_Points(std::array<double, kTold>& x, std::array<double, kTold>& y) const {
    const int newest = (m_told_next + kTold - 1) % kTold;
    const int oldest = (m_told_next - m_told_count + kTold) % kTold;
    for (int k = 0; k < m_told_count; ++k) {
        const int i = (oldest + k) % kTold;
        x[k] = win::Count_Between(m_told_events[newest], m_told_events[i]);
        y[k] = static_cast<double>(m_told_arrived_us[i] - m_told_arrived_us[newest]);
    }
}

std::pair<int, int> Arrival_Cadence::Told_Edge(const std::array<double, kTold>& x,
                                               const std::array<double, kTold>& y, bool most_at_once) const {
    const auto xi = [&](int i) { return x[i]; };
    const auto yi = [&](int i) { return y[i]; };
    if (!most_at_once) return Lower_Hull_Edge(0, m_told_count, xi, yi);
    const std::vector<int> hull = Lower_Hull(0, m_told_count, xi, yi);
    std::pair<int, int> best{hull.front(), hull.back()};
    int most = -1;
    for (size_t k = 0; k + 1 < hull.size(); ++k) {
        const int a = hull[k], b = hull[k + 1];
        const double slope = (y[b] - y[a]) / (x[b] - x[a]);
        int within = 0;
        for (int i = 0; i < m_told_count; ++i)
            within += y[i] - y[a] - slope * (x[i] - x[a]) <= kJitter_us;
        if (within > most) most = within, best = {a, b};
    }
    return best;
}

int64_t Arrival_Cadence::Earliest_Named(int from, int to, double period_us) const {
    const int32_t newest = Newest_Events();
    int64_t earliest = std::numeric_limits<int64_t>::max();
    for (int k = from; k < to; ++k) {
        const int i = (m_next - m_count + k + kKept) % kKept;
        const double later_us = win::Count_Between(m_events[i], newest) * period_us;
        earliest = std::min<int64_t>(earliest, m_arrived_us[i] + std::llround(later_us));
    }
    return earliest;
}

int64_t Arrival_Cadence::Window_Moment(double period_us, int64_t band_us, int64_t* earliest_older,
                                       int64_t* earliest_newer) const {
    // Oldest first.
    std::array<int64_t, kKept> moments = Named_Moments(period_us);
    const int half = m_count / 2;
    *earliest_older = *std::min_element(moments.begin(), moments.begin() + half);
    *earliest_newer = *std::min_element(moments.begin() + half, moments.begin() + m_count);
    const int64_t earliest = std::min(*earliest_older, *earliest_newer);
    // The frames that came at once, however few: the earliest and those
    // within the camera's jitter (or its own stray) of it.
    const auto late = std::partition(moments.begin(), moments.begin() + m_count,
                                     [&](int64_t m) { return m - earliest <= band_us; });
    return Lower_Median(moments.data(), moments.data() + (late - moments.begin()));
}

int64_t Arrival_Cadence::Even_Stray(double period_us, double apart_share) const {
    std::array<int64_t, kKept> moments = Named_Moments(period_us);
    const int n = m_count, half = n / 2;
    const int64_t older_low = *std::min_element(moments.begin(), moments.begin() + half);
    const int64_t newer_low = *std::min_element(moments.begin() + half, moments.begin() + n);
    const int64_t earliest = std::min(older_low, newer_low);
    // Frame after frame, as far apart as frames straying at random: a
    // machine that holds frames up by a while that changes slowly moves
    // neighbours together.
    double apart = 0, mean = 0, squares = 0;
    for (int k = 1; k < n; ++k)
        apart += std::abs(moments[k] - moments[k - 1]) / (n - 1.0);
    for (int k = 0; k < n; ++k)
        mean += (moments[k] - earliest) / static_cast<double>(n);
    for (int k = 0; k < n; ++k)
        squares += std::pow(moments[k] - earliest - mean, 2);
    const double spread = std::sqrt(squares / (n - 1));
    std::array<int64_t, kKept> middles = moments;
    const int64_t older_middle = Lower_Median(middles.data(), middles.data() + half);
    const int64_t newer_middle = Lower_Median(middles.data() + half, middles.data() + n);
    std::array<int64_t, kKept> after = moments;
    for (int k = 0; k < n; ++k)
        after[k] -= earliest;
    std::sort(after.begin(), after.begin() + n);
    const int64_t stray = after[n - 1];
    if (stray <= kJitter_us || stray > kWidest_Stray_us) return 0;
    const auto within = [&](int64_t us) {
        return static_cast<int>(std::upper_bound(after.begin(), after.begin() + n, us) - after.begin());
    };
    // Evenly over their stray (no tight group of frames that came at once
    // ahead of others held up), the older half as the newer (no drift).
    const bool even =
        within(stray / 2) * 10 >= n * 3 && within(stray / 2) * 10 <= n * 7 && within(stray / 4) * 20 <= n * 9;
    const bool level =
        std::abs(older_middle - newer_middle) * 3 <= stray && std::abs(older_low - newer_low) * 3 <= stray;
    return even && level && apart >= apart_share * spread ? stray : 0;
}

std::array<int64_t, Arrival_Cadence::kKept> Arrival_Cadence::Named_Moments(double period_us) const {
    const int32_t newest = Newest_Events();
    std::array<int64_t, kKept> moments{};
    for (int k = 0; k < m_count; ++k) {
        const int i = (m_next - m_count + k + kKept) % kKept;
        moments[k] = m_arrived_us[i] + std::llround(win::Count_Between(m_events[i], newest) * period_us);
    }
    return moments;
}

int64_t Arrival_Cadence::Held_Up_Moment(const At_Once_Line& line, double period_us) const {
    if (line.before_kept < kFewest || line.n == 0) return 0;
    // Carried on by the period to the newest frame, their line may lie off
    // it by no more than half the jitter.
    if (std::abs(line.slope - period_us) > kTold_Errors * line.error ||
        std::abs(line.slope - period_us) * -line.mean_x > kJitter_us / 2)
        return 0;
    std::array<int64_t, kTold> named = line.named;
    return Lower_Median(named.data(), named.data() + line.at_once);
}

bool Arrival_Cadence::Evenly_Slower(double period_us) const {
    if (m_count < kFewest) return false;
    // The least-squares line of the frames kept: how much later each came
    // than the newest (y), by how many frames before it (d).
    const int n = m_count;
    const int32_t newest = Newest_Events();
    const int64_t newest_us = m_arrived_us[Newest()];
    std::array<double, kKept> d{}, y{};
    double md = 0, my = 0;
    for (int k = 0; k < n; ++k) {
        const int i = (m_next - n + k + kKept) % kKept;
        d[k] = win::Count_Between(m_events[i], newest);
        y[k] = static_cast<double>(m_arrived_us[i] - newest_us);
        md += d[k] / n;
        my += y[k] / n;
    }
    double sdd = 0, sdy = 0;
    for (int k = 0; k < n; ++k) {
        sdd += (d[k] - md) * (d[k] - md);
        sdy += (d[k] - md) * (y[k] - my);
    }
    if (!(sdd > 0)) return false;
    const double slope = -sdy / sdd;
    double squares = 0;
    for (int k = 0; k < n; ++k)
        squares += std::pow(y[k] - my + slope * (d[k] - md), 2);
    const double error = std::sqrt(squares / (n - 2) / sdd);
    if (!(slope > period_us + kLine_Errors * error)) return false;
    return Even_Stray(std::min(slope, period_us / (1 - kSlowest_Share)), kEven_Apart_Alone) > 0;
}

int64_t Arrival_Cadence::Format_Middle(double period_us) const {
    std::array<int64_t, kKept> moments = Named_Moments(period_us);
    const int half = m_count / 2;
    std::array<int64_t, kKept> halves = moments;
    const int64_t older = Lower_Median(halves.data(), halves.data() + half);
    const int64_t newer = Lower_Median(halves.data() + half, halves.data() + m_count);
    // A camera up to a tenth slower than its format puts them as far apart
    // as half the frames kept times a tenth of the period, and its stray
    // moves each by up to the jitter; further apart, a machine held frames
    // up.
    const double apart_us = std::max(period_us, half * kSlowest_Share * period_us + kJitter_us);
    if (std::abs(newer - older) > apart_us) return 0;
    return Lower_Median(moments.data(), moments.data() + m_count);
}
