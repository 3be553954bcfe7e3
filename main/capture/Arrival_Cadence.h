#pragma once
// Where a frame of a source that gives no time of its own lies on its
// camera's cadence. Such a frame is timed as it reaches the capture library,
// and its arrival carries the way's delay: a few milliseconds for a frame
// that came at once, more for one whose streaming thread was held up, and on
// a starved machine most frames come so, in clumps 10 to 60 ms late, or for
// a second or more on end. No frame reaches the library before its camera
// takes it: the frames that came earliest tell the cadence, however many
// came late together. The camera takes its frames a period apart, so the
// arrivals of the frames up to the newest, each carried on by the periods
// from it to the newest, name the newest frame's moment with their own
// delay; the earliest of them, and those within the camera's own jitter of
// it (the middle one of these), is that moment with the ordinary delay of a
// frame that came at once. A heat start taken so carries the same delay as
// the records whose arrival times are counted from it. A camera whose frame
// times stray further than that (up to 8 ms either way) tells it where its
// frames spread evenly over their stray, frame after frame, for a couple of
// seconds with none far later (an idle machine): the middle one of all that
// lie within it is then taken. Before that, in a run's first window, from
// its 20th frame, on a machine idle since the run started (below) where a
// frame lies more than twice the jitter above the line under them, the
// band is 8 ms: the earliest strayed early, and the narrower band takes in
// only those that strayed as far.
// Where the older half of the frames kept names the newest frame's moment
// later than the newer half by well over what straying moves their
// earliest (a period longer than the camera's, of a camera faster than its
// format, or older frames held up), the newer half's earliest is the
// nearer. However it was named or carried, the moment lies after the
// newest frame's arrival by no more than half the width within which
// frames that came at once lie (3 ms, or half a stray the frames told): no
// frame reaches the library before its camera takes it, and one straying
// early comes at most so much before its place.
//
// The period given may not be the camera's: its format's, before its rate
// is measured, and a camera may run a few percent off it; or a rate stored
// from probes a busy machine held up. Carried over the frames kept, a period
// off by a share of it moves the oldest frames' moments by 31 times that
// share, and the earliest of them with them. The frames that came at once
// tell their own: those within the camera's jitter of the line under all of
// the last kTold frames (their lower hull over the middle), where such
// frames lie in each quarter of them, lie on the camera's cadence, and the
// slope of their line is its period where it lies further from the period
// given than four of its standard errors: within a rate's reach too (one
// measured from probes a busy machine held up may be known only to a few
// percent), but where the frames wander together about the line, only
// beyond it. A machine that holds up every frame for a while tells no line
// so, nor one whose lag wanders (all the frames wander together about the
// line, which moves them by less than a period over them). Before the rate
// is measured, where three quarters of the frames (eight or more) lie
// within a quarter of the jitter of the line under them (every frame at
// once, a camera that strays a millisecond or less), their line is the
// period of a camera up to a tenth off its format (slower or faster) long
// before the jitter's band tells it: told afresh each
// frame, as a lag that walks straight for a few frames tells one too. So
// do a few such frames, in many places far apart, on a busy machine: their
// line gives the period and they name the moment, for that frame alone. A
// period the frames told with the jitter's band stands while it fits the frames
// kept plainly better than the format's, though a few that strayed at once
// or came late together tell none for a while. Until the frames tell one
// so, where they name the newest frame's moment steadily later and later by
// the format's period, and by well over their jitter, the line under them
// gives a longer period (up to a tenth) nearer the camera's than the
// format's. So it does from a full window of frames on, on an idle
// machine: every frame since the run started within a camera's widest
// stray (18 ms) of that line, their offsets from it drawn afresh frame by
// frame rather than wandering together as a machine's lag does.
// A machine that falls behind steadily over the frames kept looks
// the same to them: its records then lie late by about as much as the
// format's period would have put them early.
// A camera that strays further than the band under its frames (up to 8 ms
// either way) tells neither so for a while; but where eight or more of
// its frames kept spread evenly about their own least-squares line, frame
// after frame, and its slope lies plainly over the format's period, two
// windows running (frames that came at once, from a camera slower than its
// format; one window that does not then leaves it standing), the moment
// lies no earlier than the middle of all the moments
// they name by the format's period, which lies half as far before the
// newest frame's place as their earliest; and, from the first window that
// tells it (some eight frames), no earlier than the earliest moment they
// name by a period a tenth longer, less twice the jitter: so carried, no
// frame of a camera up to a tenth slower names a moment before its place
// by more than its stray. A machine running a steady while
// behind, or further and further, looks the same to them, and its records
// lie the later for it. Where frames that came at once before the frames
// kept (of the last kTold) lie on a line that runs at the period given, a
// machine fell behind: the moment they name bounds the newest frame's, and
// the frames kept name no drift. That line is the one under the frames
// over their middle, or, where a lag that rose steadily tilts that one, the
// one with the most frames at once on it, where more than three quarters of
// a window came so and no more than a quarter of the frames kept. Three
// quarters of a window of frames that came at once on the format's cadence
// undo a period or a drift the frames told before (a run's first frames,
// later and later as it starts, tell one).
//
// With the camera's measured period (and no other that the frames tell), the
// moment is carried on from frame to frame as well, so that a machine that
// holds up every frame for a second or more moves it no more than the period
// may be off: where the frames kept all came later than the carried moment,
// it stands, rising by at most what the period may be off over the time
// since. So is a moment that frames held up bound before the rate is
// measured, by the format's period, while frames are lost among those kept
// (a machine holding frames longer than a driver keeps its buffers), and so
// is any moment from where frames were lost in a quarter of the places among
// those kept, or in three where the frames have told nothing of a camera
// slower than its format (a machine holding them so, so often, holds up the
// rest too, and the frames kept name the moment as late as it did): it rises
// by the least until a full window of frames comes at once again, also once
// a rate is measured that stands at the format's, since probes that fell
// while the machine ran behind measure it no finer than their lag wanders. A
// finer rate settled from a later stretch of the frames carries the moment
// on from where it stands (taken afresh from the frames kept, on a machine
// running behind it would jump by the lag), where it lies within the reach
// of the rate before and that reach moves the frames kept by less than the
// jitter: a rate further off, or known no finer, carried the moment off with
// it. The frames bound it from below: no frame stays held up longer than a
// camera's driver keeps its few buffers (some four periods), so a carried
// moment further before the frames kept than that is one a short period
// carried off, and the frames set the moment again.
//
// Kept by the window thread, which counts the frames.
#include <array>
#include <cstdint>
#include <utility>

class Arrival_Cadence {
public:
    // The frames the moment is taken from: half a second or more of a
    // camera up to 60 frames/s. With the period known to some hundred ppm,
    // the newest frame's moment stays within a fraction of a millisecond.
    static constexpr int kKept = 32;
    // Fewer tell no cadence by their middle: their earliest might be one
    // that came late. Before, each frame's moment is the earliest its
    // frames name by a period up to a tenth longer (a camera up to a tenth
    // slower than its format): never later than its own arrival, and
    // never before its place.
    static constexpr int kFewest = 8;
    // The frames whose line tells the camera's own period: two seconds or
    // more of a camera up to 60 frames/s, over which a machine that holds
    // up frames a while is seldom as steady as a camera off its format.
    static constexpr int kTold = 128;
    // How far frames that came at once lie apart: a driver's frame times
    // stray by up to a few milliseconds either way, and so do a frame's
    // few milliseconds on its way.
    static constexpr int64_t kJitter_us = 6000;
    // The least the carried moment may rise, as a share of the time since:
    // a camera's clock runs some hundred ppm apart from the computer's, a
    // rate is kept to 0.05 % of it.
    static constexpr double kLeast_Rise = 0.001;
    // The longest, in periods, a frame is held up on its way and still
    // delivered.
    static constexpr double kHeld_Periods = 4;
    // How much slower than its format a camera may run.
    static constexpr double kSlowest_Share = 0.1;

    // The frames kept so far lie on another cadence (the library runs
    // afresh): none is kept.
    void Clear() {
        m_count = m_next = 0;
        m_told_count = m_told_next = 0;
        m_told_us = 0;
        m_drift_us = 0;
        m_moment_us = 0;
        m_carried = false;
        m_held_carry = false;
        m_stray_us = kJitter_us;
        m_even = 0;
        m_slower_even = 0;
        m_only_straying = true;
    }
    // The frame counted `events` reached the library at `arrived_us`
    // (monotonic clock); the camera's frames come `period_us` apart (0: not
    // known). `period_reach_us` is how far the camera's own period may lie
    // from it where it was measured; 0 where it is the format's (a camera
    // may run at another rate than its format names).
    void Add(int32_t events, int64_t arrived_us, double period_us, double period_reach_us = 0);
    bool Empty() const { return m_count == 0; }
    int32_t Newest_Events() const { return m_events[Newest()]; }
    // The newest frame's moment on the cadence of the frames kept (see
    // above). 0 where the period is not known, or, with the format's
    // period and no line told, the frames do not follow it: the earliest
    // of the older half names a moment more than a period before the newer
    // half's, and that of the oldest quarter more than the jitter before
    // the second's, with no frame lost among them.
    int64_t Newest_Moment() const { return m_moment_us; }
    // The period the moment's cadence runs at: the one given, or the one
    // the frames tell.
    double Period_us() const { return m_period_us; }

private:
    int Newest() const { return (m_next + kKept - 1) % kKept; }
    // The newest frame's moment as the frames kept name it by `period_us`
    // (the middle of those within `band_us` of the earliest), and the
    // earliest of the older and the newer half (see above).
    int64_t Window_Moment(double period_us, int64_t band_us, int64_t* earliest_older,
                          int64_t* earliest_newer) const;
    // The earliest moment the frames kept `from` up to `to` (oldest first)
    // name by `period_us`.
    int64_t Earliest_Named(int from, int to, double period_us) const;
    // That of the second quarter of the frames kept, less the oldest
    // quarter's.
    int64_t Quarters_Apart(double period_us) const {
        return Earliest_Named(m_count / 4, m_count / 4 * 2, period_us) -
               Earliest_Named(0, m_count / 4, period_us);
    }
    // That of the newest quarter, less the oldest quarter's.
    int64_t Ends_Apart(double period_us) const {
        return Earliest_Named(m_count - m_count / 4, m_count, period_us) -
               Earliest_Named(0, m_count / 4, period_us);
    }
    // In how many places between the oldest and the newest kept frames
    // were lost on their way (the frames kept do not follow one another by
    // count).
    int Lost_Places() const;
    // Of a full window of frames kept (0: fewer are kept), how many name
    // the newest frame's moment within the jitter of the earliest by
    // `period_us`: they came at once on its cadence.
    int Kept_At_Once(double period_us) const;
    // The moment of a run's first frames (fewer than kFewest): the earliest
    // the frames kept name by a period a tenth longer than `period_us`.
    int64_t First_Moment(double period_us) const;
    // Whether the frames kept, carried on by `period_us`, name the newest
    // frame's moment later and later: the newer half's earliest well after
    // the older half's, and within the older half its newer quarter's more
    // than the jitter after its oldest (a few frames held up together name
    // nothing so).
    bool Drifts_Steadily(double period_us) const;
    // The frames of the last kTold that came at once (within the jitter of
    // the line under them all, whose slope is `edge_slope`): how many in
    // each quarter of them and before the frames kept, the newest frame's
    // moment each names by `period_us`, and their line (n 0: they tell
    // none). Read once a frame, for the rules below.
    struct At_Once_Line {
        double edge_slope = 0;
        // Whether every frame lies within a camera's widest stray above the
        // line, and whether their offsets from it wander together (a
        // machine's lag).
        bool within_stray = false;
        bool wanders = false;
        // Whether all the frames' offsets from the line of those that came
        // at once wander together (the line under all of them only).
        bool lag_wanders = false;
        // How far above it the highest frame lies.
        double highest = 0;
        std::array<int, 4> each{};
        // Runs of them one after another, in the older and the newer half.
        std::array<int, 2> runs{};
        int before_kept = 0;
        int at_once = 0;
        std::array<int64_t, kTold> named{};
        int n = 0;
        double slope = 0, error = 0, mean_x = 0;
    };
    // By the edge of the frames' lower hull over their middle, or where
    // `most_at_once`, by the edge with the most frames within kJitter_us of
    // its line; the frames within `band_us` of it came at once.
    At_Once_Line Line_At_Once(double period_us, bool most_at_once = false,
                              int64_t band_us = kJitter_us) const;
    // The period the frames that came at once tell, where it is not the one
    // given (0: none).
    double Told_Period(const At_Once_Line& line, double period_us, double period_reach_us) const;
    // The period of a camera off its format whose frames, nearly all, lie
    // on the line under them within kClose_us, or a few far apart (`few`),
    // where most of the `within_jitter` within kJitter_us of it do (see the
    // .cpp): 0 where they tell none.
    double Close_Period(const At_Once_Line& line, int within_jitter, double period_us, bool* few) const;
    // The newest frame's moment as the frames of the last kTold that came at
    // once name it by `period_us`, where their line runs at it (0: none).
    int64_t Held_Up_Moment(const At_Once_Line& line, double period_us) const;
    // The last kTold frames, oldest first: how many frames before the newest
    // each is (x), and when it came after it (y; both <= 0).
    void Told_Points(std::array<double, kTold>& x, std::array<double, kTold>& y) const;
    // The two of them whose line lies under all and highest over their
    // middle, or where `most_at_once`, the edge of their lower hull with the
    // most frames within kJitter_us of its line.
    std::pair<int, int> Told_Edge(const std::array<double, kTold>& x, const std::array<double, kTold>& y,
                                  bool most_at_once) const;
    // The moments the frames kept name for the newest by `period_us`,
    // oldest first.
    std::array<int64_t, kKept> Named_Moments(double period_us) const;
    // How far the frames kept, carried on by `period_us`, lie after the
    // earliest of them, where they spread evenly over it frame after frame
    // (0: they do not, or lie within kJitter_us of it).
    int64_t Even_Stray(double period_us, double apart_share) const;
    // Whether the frames kept (kFewest or more) spread evenly, frame
    // after frame, about their own least-squares line, and its slope lies
    // plainly over `period_us` (the format's): a camera slower than its
    // format on a machine that delivers its frames at once.
    bool Evenly_Slower(double period_us) const;
    // The middle of the moments the frames kept name by `period_us`; 0 where
    // the older and newer halves' middles lie further apart than a camera a
    // tenth slower puts them, straying by the jitter (a period at least).
    int64_t Format_Middle(double period_us) const;

    // The frames kept are the first m_count; the next one goes to m_next.
    std::array<int32_t, kKept> m_events{};
    std::array<int64_t, kKept> m_arrived_us{};
    int m_count = 0;
    int m_next = 0;
    // The same of the last kTold frames, for the line they lie on.
    std::array<int32_t, kTold> m_told_events{};
    std::array<int64_t, kTold> m_told_arrived_us{};
    int m_told_count = 0;
    int m_told_next = 0;
    double m_told_us = 0;    // the period the frames told last (0: none)
    double m_drift_us = 0;   // the period the frames drifting off the format's gave last (0: none)
    int64_t m_moment_us = 0; // the newest frame's moment (0: none)
    // How far the frames that came at once lie apart: kJitter_us, or the
    // camera's own stray where its frames told it.
    int64_t m_stray_us = kJitter_us;
    int m_even = 0;        // frames kept that spread evenly, less those that did not
    int m_slower_even = 0; // windows that Evenly_Slower told, less those it did not
    // Since the run's start every frame has lain within a camera's stray of
    // the line under the frames, their offsets never wandering together: an
    // idle machine.
    bool m_only_straying = true;
    double m_period_us = 0;
    // Carried on by the camera's own period: the moment of the frame
    // counted m_carried_events.
    bool m_carried = false;
    int32_t m_carried_events = 0;
    int64_t m_moment_us_carried = 0;
    double m_carried_period_us = 0; // the period it was carried by, and that period's reach
    double m_carried_reach_us = 0;
    // The carry began from frames held up (before the rate was measured),
    // and no full window of frames has come at once since.
    bool m_held_carry = false;
};
