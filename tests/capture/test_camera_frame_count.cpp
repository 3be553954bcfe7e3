// The camera's frame count driven by a camera of the test's own: frame
// numbers and capture times made up on a clock that runs 2 % fast of the
// computer's (a real camera's runs 20 to 100 ppm apart; this much shows a
// slip within a few hundred frames), restarted as a capture restarts, with
// the library's newest arrival published before the window thread counts it
// (the window thread caught up, then held) and read as the control box's
// thread reads it.
#include "Arrival_Cadence.h"
#include "Camera_Frame_Count.h"
#include "Crowded_Arrivals.h"
#include "Frame_Stamp_Board.h"
#include "Starved_Arrivals.h"
#include "WinClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

int64_t Now_us() {
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
int32_t Mill_At(int64_t us) {
    return static_cast<int32_t>(win::timeGetTimeAt(steady_clock::time_point(microseconds(us))));
}

class CameraFrameCount : public ::testing::Test {
protected:
    // The format names 50 frames a second; the camera's clock runs 2 % fast.
    static constexpr double kNominal_us = 20000;
    const double period_us = kNominal_us / 1.02;

    void SetUp() override { New_Object(); }
    void TearDown() override { board->Watch(nullptr); }

    // A capture object of its own with its board: the count goes on from
    // the one before, where there was one.
    void New_Object() {
        auto fresh_board = std::make_shared<Frame_Stamp_Board>();
        auto fresh = std::make_unique<Camera_Frame_Count>(fresh_board);
        if (count) {
            fresh->Continue(count->Events(), count->Last_Taken_us(), 0, count->First_Taken_us());
            board->Watch(nullptr);
        }
        fresh_board->Watch(&arrival);
        board = fresh_board;
        count = std::move(fresh);
    }
    // When the camera took the frame `k` frames after one taken at `from_us`.
    int64_t After(int64_t from_us, int k) const { return from_us + std::llround(k * period_us); }
    // The library's frame `number` reaches it: a contact sees it at once.
    void Arrives(uint32_t number, int64_t taken_us) {
        arrival.word.store(uint64_t(uint32_t(taken_us)) << 32 | number);
    }
    // The window thread takes the frames up to `last` that arrived.
    void Counts(uint32_t first, uint32_t last, int64_t first_us) {
        for (uint32_t n = first; n <= last; ++n) {
            const int64_t taken = After(first_us, int(n - first));
            Arrives(n, taken);
            count->Count({n, taken, true}, kNominal_us);
            count->Publish(Mill_At(taken));
        }
    }
    // A contact's count of the newest arrival, taken at `newest_us`; frames
    // it names on the camera's grid after it (this thread held up after the
    // arrival) are taken off by their times.
    int32_t Contact(int64_t newest_us) const {
        const Frame_Stamp_Board::Frame f = board->Read();
        const double later = std::nearbyint((f.capture_mill - Mill_At(newest_us)) * 1000.0 / period_us);
        return win::Count_On(f.events, -static_cast<int64_t>(later));
    }

    VideoCapNewestArrival arrival;
    std::shared_ptr<Frame_Stamp_Board> board;
    std::unique_ptr<Camera_Frame_Count> count;
};

enum class Restart { New_Run, Pause, New_Object };

// After each kind of restart, a contact counts a frame as the window
// thread's count will once it takes it: before the run's first frame is
// counted (reckoned by the period from the last frame before), and with the
// window thread caught up and then held for 400 frames, where the count
// follows the library's numbers: a count kept by the period would slip 8
// frames behind this camera. After 2^31 frames of one program run the count
// passes its sign and runs on, across a reckoning and a hold alike; after
// 2^32 (50 days of a 1000 frames/s camera) it wraps, and a click heard late
// is still counted back to its frame.
TEST_F(CameraFrameCount, AContactCountsAFrameAsTheRecordsWillAfterEachKindOfRestart) {
    const struct {
        const char* what;
        Restart restart;
        int32_t count_before = 0; // the camera's frames before the first run
        int days_before = 0;      // since the count's first frame
    } cases[] = {{"a new run", Restart::New_Run},
                 {"a pause", Restart::Pause},
                 {"a new capture object", Restart::New_Object},
                 {"a new run, past the count's sign", Restart::New_Run, INT32_MAX - 250},
                 {"a new capture object, past the count's sign", Restart::New_Object, INT32_MAX - 215},
                 {"a new run, past 2^32 frames", Restart::New_Run, -250, 50},
                 {"a new capture object, past 2^32 frames", Restart::New_Object, -240, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        count.reset();
        New_Object();
        const int64_t first_us = c.days_before != 0 ? Now_us() - c.days_before * 86400 * int64_t{1000000} : 0;
        if (c.count_before != 0) count->Continue(c.count_before, 0, 0, first_us);
        // Made up backwards from now, so that the newest arrival has just come.
        const int64_t second_run = After(Now_us() - 500, -399);
        const int64_t first_run = After(second_run, -(30 + 199)); // 30 frames while the camera stood
        count->Begin_Run(0, kNominal_us);
        Counts(1, 200, first_run);
        count->Camera_Stopped();
        switch (c.restart) {
        case Restart::New_Run:
            count->Begin_Run(Mill_At(count->Last_Taken_us()), kNominal_us);
            break;
        case Restart::Pause:
            count->Resume(kNominal_us);
            break;
        case Restart::New_Object:
            New_Object();
            count->Begin_Run(0, kNominal_us);
            break;
        }
        for (uint32_t n = 1; n <= 3; ++n)
            Arrives(n, After(second_run, int(n) - 1));
        const int32_t before_the_first = Contact(After(second_run, 2));
        Counts(1, 3, second_run);
        EXPECT_EQ(before_the_first, count->Events()) << "reckoned before the run's first frame was counted";
        for (uint32_t n = 4; n <= 400; ++n)
            Arrives(n, After(second_run, int(n) - 1));
        const int32_t held = Contact(After(second_run, 399));
        Counts(4, 400, After(second_run, 3));
        EXPECT_EQ(held, count->Events())
            << "the library's frame 400, arrived while the window thread was held";
        // A click at the run's first frame, heard 399 frames later.
        const auto click = steady_clock::time_point(microseconds(After(second_run, 0) + 5000));
        EXPECT_EQ(board->Read_At(click).events, win::Count_On(count->Events(), -399));
    }
}

// Until the library runs again its record still holds the run before's
// newest frame, which the count has already taken: a contact then names
// the frame counted last, not that frame counted again after it.
TEST_F(CameraFrameCount, TheRecordOfTheRunBeforeIsTheLastFrameCounted) {
    const int64_t first_run = After(Now_us() - 500, -99);
    count->Begin_Run(0, kNominal_us);
    Counts(1, 100, first_run);
    const int32_t last = count->Events();
    count->Camera_Stopped();
    count->Begin_Run(Mill_At(count->Last_Taken_us()), kNominal_us);
    EXPECT_EQ(board->Read().events, last);
}

// A contact on the control box's thread reads how arrivals are counted while
// the window thread sets up runs one after another, each reckoning from its
// own last frame: it reads one run's reckoning whole, never the switch and
// fields of two. The arrival lies 10 periods after one run's last frame and
// 20 after the other's.
TEST_F(CameraFrameCount, AContactNeverPairsOneRunsReckoningWithAnothers) {
    const int64_t newest = Now_us() - 500;
    Arrives(1, newest);
    struct Run {
        int32_t events;
        int64_t taken_us;
    };
    const Run runs[] = {{1000, newest - 10 * int64_t(kNominal_us)},
                        {5000, newest - 20 * int64_t(kNominal_us)}};
    count->Continue(runs[0].events, runs[0].taken_us, 0);
    count->Begin_Run(0, kNominal_us);
    std::atomic<bool> done{false};
    std::thread window([&] {
        for (size_t i = 0; !done.load(std::memory_order_relaxed); ++i) {
            const Run& r = runs[i % 2];
            count->Continue(r.events, r.taken_us, 0);
            count->Begin_Run(0, kNominal_us);
        }
    });
    int32_t torn = 0, seen = 0;
    for (int i = 0; i < 400000; ++i) {
        const int32_t events = board->Read().events;
        // One run's reckoning (1010, 5020), or the last frame where the
        // frame counted last is the other run's (5000, 1000 is never more).
        if (events != 1010 && events != 5020 && events != 5000) {
            if (torn++ == 0) ADD_FAILURE() << "a contact counted " << events;
        } else {
            ++seen;
        }
    }
    done = true;
    window.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(seen, 0);
}

// The frames lost just before a frame are the gap in the library's numbers
// before it, whenever the library counted them: none at a run's first frame
// (the frames across a restart were not lost, the camera was not asked for
// them), not known where the source numbers none.
TEST_F(CameraFrameCount, TheFramesLostBeforeAFrameAreTheGapInItsNumbers) {
    const int64_t t0 = Now_us();
    count->Begin_Run(0, kNominal_us);
    struct Step {
        uint32_t number;
        int32_t gap;
    };
    for (const Step k : {Step{1, 0}, Step{2, 0}, Step{5, 2}, Step{6, 0}, Step{16, 9}}) {
        count->Count({k.number, After(t0, int(k.number)), true}, kNominal_us);
        EXPECT_EQ(count->Gap_Before_Last(), k.gap) << "frame " << k.number;
    }
    count->Begin_Run(0, kNominal_us);
    count->Count({3, After(t0, 200), true}, kNominal_us);
    EXPECT_EQ(count->Gap_Before_Last(), 0) << "a new run's first frame";
    count->Count({7, After(t0, 204), true}, kNominal_us);
    EXPECT_EQ(count->Gap_Before_Last(), 3);
    count->Count({0, After(t0, 205), false}, kNominal_us);
    EXPECT_EQ(count->Gap_Before_Last(), -1) << "a frame its source did not number";
}

// A source that gives no time of its own: its frames are timed as they
// arrive, a 50 frames/s camera's 3 ms after it took them but where the way
// held one up. The newest frame's moment is where the frames up to it put
// it, with their ordinary delay, whatever one of them did; a run's first
// seven frames name their earliest by a period a tenth longer (a late one
// lies a tenth of a period after its place, not where it came); frames that
// do not follow the period tell their own.
TEST(ArrivalCadence, TheNewestFramesMomentIsWhereTheFramesUpToItPutIt) {
    constexpr double kPeriod_us = 20000;
    struct Arrival {
        int32_t events;
        double delay_ms; // after the camera took it
    };
    // `n` frames from `first` on, each 3 ms on its way.
    const auto steady = [](int n, int32_t first = 1) {
        std::vector<Arrival> a;
        for (int i = 0; i < n; ++i)
            a.push_back({win::Count_On(first, i), 3});
        return a;
    };
    const auto late = [](std::vector<Arrival> a, std::vector<size_t> which, double ms) {
        for (size_t i : which)
            a[i].delay_ms += ms;
        return a;
    };
    std::vector<Arrival> jittered = steady(31);
    for (size_t i = 0; i < jittered.size(); ++i)
        jittered[i].delay_ms += ((i * 7) % 9) - 4.0; // -4 to +4 ms
    std::vector<Arrival> lost = steady(20);
    for (size_t i = 10; i < lost.size(); ++i)
        lost[i].events += 3; // three frames lost on the way
    std::vector<Arrival> old_delay = steady(100);
    for (size_t i = 0; i < 100 - Arrival_Cadence::kKept; ++i)
        old_delay[i].delay_ms = 35; // before the frames kept
    std::vector<Arrival> slower = steady(30);
    for (size_t i = 0; i < slower.size(); ++i)
        slower[i].delay_ms += i * 5.0; // 25 ms apart: a camera a fifth slower than its format
    const struct {
        const char* what;
        std::vector<Arrival> arrivals;
        double delay_ms; // the newest frame's moment, after the camera took it
        double within_ms = 0.01;
    } cases[] = {
        {"steady", steady(20), 3},
        {"the newest came 7 ms late", late(steady(20), {19}, 7), 3},
        {"the newest came 30 ms late, after the next was due", late(steady(20), {19}, 30), 3},
        {"one before it came late", late(steady(20), {12}, 9), 3},
        {"the first came late", late(steady(20), {0}, 9), 3},
        {"the newest three held up", late(steady(20), {17, 18, 19}, 12), 3},
        {"jitter of 4 ms either way", jittered, 3, 1},
        {"frames lost on the way", late(lost, {19}, 7), 3},
        {"past the count's sign", late(steady(20, INT32_MAX - 9), {19}, 7), 3},
        {"the newest frames only: an older delay is forgotten", late(old_delay, {99}, 7), 3},
        {"eight frames, the newest late", late(steady(8), {7}, 7), 3},
        {"seven frames: their earliest", steady(7), 3},
        {"seven frames, the newest late", late(steady(7), {6}, 25), 3 + 0.1 * kPeriod_us / 1000},
        {"one frame: its arrival", steady(1), 3},
        {"frames 25 ms apart, the period 20 ms: their own period", slower, 3 + 29 * 5.0},
    };
    const int64_t t0 = Now_us();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Arrival_Cadence cadence;
        for (const Arrival& a : c.arrivals)
            cadence.Add(a.events,
                        t0 + std::llround(win::Count_Between(c.arrivals[0].events, a.events) * kPeriod_us +
                                          a.delay_ms * 1000),
                        kPeriod_us);
        const int32_t newest = c.arrivals.back().events;
        ASSERT_EQ(cadence.Newest_Events(), newest);
        const double taken = t0 + win::Count_Between(c.arrivals[0].events, newest) * kPeriod_us;
        const int64_t moment = cadence.Newest_Moment();
        EXPECT_NEAR((moment - taken) / 1000.0, c.delay_ms, c.within_ms);
    }
    Arrival_Cadence cadence;
    for (const Arrival& a : steady(20))
        cadence.Add(a.events, t0 + std::llround((a.events - 1) * kPeriod_us), 0);
    EXPECT_EQ(cadence.Newest_Moment(), 0) << "no period known";
    // Begun afresh: the frames before tell nothing.
    cadence.Clear();
    for (const Arrival& a : steady(8, 31))
        cadence.Add(a.events, t0 + std::llround((a.events - 1) * kPeriod_us) + 9000, kPeriod_us);
    EXPECT_EQ(cadence.Newest_Moment(), t0 + std::llround(37 * kPeriod_us) + 9000);
}

// The frames of a source that gives no time of its own on a starved
// machine: most come late in clumps, a few on time, one 200 ms late, or
// every one 20 to 70 ms late for a second on end, or twenty together early
// in the run (the newer half of the frames kept, before the rate is
// measured), or later and later with frames lost on the way, or a few on
// time among many held up, as crowded machines gave them; and an idle
// machine's frames on time for ten minutes, the period given 0.7 % or a
// fifth too short (a rate stored from probes a busy machine held up), or
// 2 % short and measured only to a few percent, or of a camera whose
// frames stray 8 ms either way. Each frame's moment, from the eighth on,
// lies within a few ms of its place by count: the frames that came
// earliest keep the cadence, through the second on end the camera's
// measured period carries it, frames on time tell their own period, and a
// straying camera's, once they have told its stray, lie about their
// places; no two neighbours fall in one hundredth.
TEST(ArrivalCadence, EachFrameOfAStarvedMachineLiesOnItsPlaceByCount) {
    const auto on_time = [](int) { return 0.0; };
    // Frames 80 to 139 each 20 to 70 ms late, and catching up.
    const auto a_second_behind = [](int k) { return k >= 80 && k < 140 ? 20.0 + (k - 80) % 20 * 2.5 : 0.0; };
    // Frames 20 to 39 each 30 to 45 ms late: for a while the newer half of
    // the frames kept came late together, before the rate is measured.
    const auto twenty_late = [](int k) { return k >= 20 && k < 40 ? 30.0 + k % 4 * 5 : 0.0; };
    // Frames 60 to 109 each 15 to 48 ms late: the frames kept all came late
    // together, and a second before them came on time.
    const auto fifty_late = [](int k) { return k >= 60 && k < 110 ? 15.0 + (k - 60) % 12 * 3 : 0.0; };
    // A 59.94 frames/s camera's arrivals as a crowded machine gave them
    // (events, ms after the earliest by count): on time for 16 frames, then
    // later and later, and from the 27th 55 to 80 ms late, with frames lost
    // on the way.
    const auto falling_behind = [] {
        const std::pair<int32_t, double> logged[] = {
            {1, 26.4},  {2, 17.9},  {3, 6.5},   {4, 7.5},   {5, 0.0},   {6, 2.5},   {7, 1.5},   {8, 5.2},
            {9, 5.8},   {10, 7.5},  {11, 5.1},  {12, 5.2},  {13, 3.7},  {14, 4.5},  {15, 5.2},  {16, 4.1},
            {17, 11.0}, {18, 19.5}, {19, 14.4}, {20, 17.4}, {21, 22.2}, {22, 26.2}, {23, 27.0}, {24, 27.6},
            {25, 28.4}, {26, 35.5}, {27, 74.1}, {28, 82.3}, {30, 61.0}, {31, 71.9}, {32, 57.4}, {33, 69.4},
            {38, 73.6}, {39, 73.4}, {40, 74.2}, {41, 74.9}, {43, 60.0}, {44, 54.2}, {45, 66.2}, {46, 67.0},
            {47, 69.1}, {48, 74.0}, {49, 59.5}, {50, 80.7}, {51, 78.4}, {52, 78.6}, {53, 81.0}};
        std::vector<Starved_Frame> frames;
        for (const auto& [events, late_ms] : logged) {
            const double taken = (events - 1) * 1001e3 / 60;
            // The earliest came with the camera's 3 ms of jitter early.
            frames.push_back({events, std::llround(taken + 3000), std::llround(taken + late_ms * 1000)});
        }
        return frames;
    };
    // An MJPG camera's frames on a crowded machine: the first ones later and
    // later as its run starts, a second on time but for one frame in six 20
    // ms late, then every frame 100 to 170 ms late, those held past its
    // driver's buffers lost (some half).
    const auto crowded = [](int k) {
        return k < 8 ? 15.0 + 6 * k : k >= 42 ? 100.0 + k * 37 % 71 : k % 6 == 0 ? 20.0 : 0.0;
    };
    // A machine that runs behind throughout: each frame's lag 5 to 80 ms,
    // wandering by up to 5 ms from one frame to the next.
    const auto wandering = [](int frames, unsigned seed) {
        std::mt19937 random(seed);
        std::vector<double> lag(static_cast<size_t>(frames));
        double ms = 30;
        for (double& each : lag)
            each = ms = std::clamp(ms + static_cast<int>(random() % 11) - 5.0, 5.0, 80.0);
        return Starved(1e6 / 30, frames, 1, {}, -1, [lag](int k) { return lag[static_cast<size_t>(k)]; });
    };
    // A camera `slower` than its `fps` format whose frames stray up to
    // `stray_ms` either way at random, on an idle machine.
    const auto slower_straying = [](double fps, double slower, unsigned seed, double stray_ms = 8) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> stray_us(-stray_ms * 1000, stray_ms * 1000);
        const double period = 1e6 / fps / (1 - slower);
        std::vector<Starved_Frame> frames;
        for (int k = 0; k < 130; ++k)
            frames.push_back(
                {k + 1, std::llround(k * period + 300), std::llround(k * period + stray_us(random) + 300)});
        return frames;
    };
    const struct {
        const char* what;
        double period_us;
        bool measured; // the camera's own period, else its format's
        std::vector<Starved_Frame> frames;
        bool starved = true;
        // Until some 50 frames tell a period 0.7 % short apart from their
        // jitter, the 32 frames kept name moments up to 7 ms early by it.
        double within_ms = 4;
        // Checked from this frame on (before it, the frames of a straying
        // camera have not yet told its stray).
        size_t from = Arrival_Cadence::kFewest;
        // From the frame rate_from on, the period given is rate_us, measured
        // to rate_reach of it (0: the period stays).
        int32_t rate_from = 0;
        double rate_us = 0;
        double rate_reach = 0.0005;
    } cases[] = {
        {"most frames in clumps 10 to 60 ms late, one held 200 ms", 1001e3 / 60, false,
         Starved(1001e3 / 60, 300, 3, Clumps(5, 6000), 150, on_time)},
        {"a second on end 20 to 70 ms late, by the camera's measured period", 20000, true,
         Starved(20000, 250, 1, {}, -1, a_second_behind)},
        // The rate stored from the probes, 0.04 % long, gives way to a
        // finer one where the frames kept all came late.
        {"a second on end 20 to 70 ms late, a finer rate settled during it", 20000 * 1.0004, true,
         Starved(20000, 250, 1, {}, -1, a_second_behind), true, 4, Arrival_Cadence::kFewest, 125, 20000},
        // The frames that came on time name the moments of those held up
        // after them, before the rate is measured (the run's first ones,
        // later and later, tell no period that lasts) and after: the rate
        // stored stands at the format's, to a tenth, from probes that fell
        // while the machine ran behind. Checked from the tenth frame, the
        // first that came on time.
        {"a second mostly on time, then every frame 100 to 170 ms late and half of them lost", 1e6 / 30,
         false, Starved(1e6 / 30, 200, 3, {}, -1, crowded), true, 4, 10, 131, 1e6 / 30, 0.1},
        // As logged on the real capture road: the rate measured from probes
        // the machine held up stands at the format's, to 7.6 %; the frames
        // that came at once before them name the moments, within the
        // camera's stray, until the run's end.
        {"the real road's arrivals, eight busy loops beside a 1280x720 camera", 1001e3 / 60, false,
         Crowded_Road(kCrowded_Arrivals, 1001e3 / 60), true, 8, Arrival_Cadence::kFewest, 134, 1001e3 / 60,
         0.0764},
        // Only the run's first frame came at once: the frames lost in many
        // places among those kept tell that the machine held up the rest,
        // and its moment is carried on by the format's period.
        {"the real road's arrivals on three crowded copies, every frame after the first held up", 1001e3 / 60,
         false, Crowded_Road(kCrowded_Arrivals_Three, 1001e3 / 60), true, 8, Arrival_Cadence::kFewest, 133,
         1001e3 / 60, 0.0762},
        // Its first frames came late, a few on time, then every one late,
        // a few at a time: frames lost in a few places among those kept
        // tell that the machine held up the rest, and the moment the frames
        // that came at once named is carried on once they have left them.
        // Checked from the first that came on time, its 20th record.
        {"the real road's arrivals on ten crowded copies, an MJPG camera of 30 frames/s", 1e6 / 30, false,
         Crowded_Road(kCrowded_Arrivals_Ten, 1e6 / 30), true, 4, 20, 133, 1e6 / 30, 710.958 / (1e6 / 30)},
        // Another run: a second on time, then later and later. The line
        // under the frames tilts to the lag's rise once it spans them, and
        // the second on time still names the moments of those held up.
        {"the real road's arrivals on ten crowded copies, on time for a second, then later and later",
         1e6 / 30, false, Crowded_Road(kCrowded_Arrivals_Ten_Behind, 1e6 / 30), true, 4, 5, 132, 1e6 / 30,
         2470.548 / (1e6 / 30)},
        // The few frames lowest on a lag that wanders lie on a line its walk
        // tilts, some 0.2 % off the period here: taken for the camera's for
        // a frame, it ended the carried moment, and the frames kept then
        // named the moments with all of the lag, up to 78 ms. Checked from
        // the 200th frame, once the carry has found the lag's lowest.
        {"a machine behind throughout, its lag wandering 5 to 80 ms, by the camera's measured period",
         1e6 / 30, true, wandering(2000, 46), true, 30, 200},
        {"twenty frames late together early in the run, by the format's period", 1001e3 / 60, false,
         Starved(1001e3 / 60, 90, 3, {}, -1, twenty_late)},
        {"frames later and later, some lost, before the rate is measured", 1001e3 / 60, false,
         falling_behind()},
        {"on time for a second, then fifty frames 15 to 48 ms late together, before the rate is measured",
         1001e3 / 60, false, Starved(1001e3 / 60, 130, 3, {}, -1, fifty_late)},
        // Its first frames cannot tell a camera slower than its format
        // from a machine falling behind: the earliest of them names moments
        // 2 ms a frame early, until they drift plainly (the format's period
        // alone carries the 32 frames kept some 60 ms off).
        {"a camera 5 % slower than its format, most frames in clumps, before its rate is measured", 40000,
         false, Starved(40000 * 1.05, 130, 1, Clumps(5, 6000), -1, on_time), true, 26},
        // Few of its frames come at once while the machine is busy, but
        // those lie on its line, in many places far apart: from its 40th
        // frame they tell its period and name the moments (before, up to
        // 21 ms early, by the format's period, until the machine was idle).
        {"a camera 2 % slower than its 30 frames/s format, its first 2.5 s in clumps, before its rate is "
         "measured",
         1e6 / 30, false, Starved(1e6 / 30 * 1.02, 130, 0, Clumps(5, 2500, 6), -1, on_time), true, 2, 40},
        // Until its frames' line tells its period apart from their stray,
        // the earliest of the 32 kept names moments up to 50 ms early by
        // the format's period; their middle, half as far. Checked where the
        // frames kept are enough to tell that they spread evenly about
        // their line.
        {"a camera 5 % slower than its format, straying 8 ms at random, before its rate is measured",
         1e6 / 30, false, slower_straying(30, 0.05, 15), false, 25, 12},
        // A tenth slower, the older and newer halves of the 32 kept name
        // moments by the format's period more than a period apart: the
        // camera's own drift, not a hold. Their middle still stands, some
        // 27 ms early at the worst; their earliest, 47.
        {"a camera a tenth slower than its 50 frames/s format, straying 8 ms at random, before its rate is "
         "measured",
         20000, false, slower_straying(50, 0.1, 4), false, 30, 12},
        // At 25 frames/s a tenth slower, from the eighth frame: the earliest
        // of the frames kept names moments 4.4 ms a frame early by the
        // format's period, 48 ms at the worst; once they lie evenly about a
        // slower line, the earliest they name by a period a tenth longer
        // bounds the moment, some 22 ms early at the worst.
        {"a camera a tenth slower than its 25 frames/s format, straying 8 ms at random, from its eighth "
         "frame",
         40000, false, slower_straying(25, 0.1, 10), false, 30},
        // Half a percent slower, the earliest of the 32 frames kept names
        // moments some 5 ms early by the format's period, less what the
        // stray moves it. On an idle machine, once a full window is kept,
        // the line under the frames runs at the camera's own period.
        {"a camera half a percent slower than its 30 frames/s format, straying 3 ms at random, from a full "
         "window on",
         1e6 / 30, false, slower_straying(30, 0.005, 4, 3), false, 3, Arrival_Cadence::kKept},
        // In its first window, the earliest of the frames and those within
        // the jitter of it strayed early, and lie some 5 ms further before
        // their places than the middle of those within 8 ms: once some 20
        // frames have lain evenly about their line, one of them more than
        // twice the jitter above it, the wider band is taken.
        {"a camera 2 % slower than its 50 frames/s format, straying 8 ms at random, in its first window",
         20000, false, slower_straying(50, 0.02, 15), false, 13, 20},
        // Every frame at once: three quarters or more of them lie within
        // their way's fraction of a millisecond of the line under them, and
        // it runs at the camera's period long before the jitter's band tells
        // it apart from the format's (by it the earliest of the frames kept
        // named moments up to 6 ms early).
        {"a camera 2 % slower than its 30 frames/s format, straying 1 ms, before its rate is measured",
         1e6 / 30, false, slower_straying(30, 0.02, 6, 1), false, 3},
        // A camera faster than its format: carried on by the format's
        // longer period, each older frame names a later moment, and the
        // middle of those near the earliest lay up to 4 ms after the newest
        // frame came, which no frame does. From the ninth frame: the eighth's
        // halves, four frames each, name moments too near together to tell
        // a faster camera from frames that stray.
        {"a camera a tenth faster than its 25 frames/s format, on time, before its rate is measured", 40000,
         false, Starved(40000 / 1.1, 130, 1, {}, -1, on_time), false, 2, 9},
        // So faster, every frame at once: within half a millisecond (before,
        // a millisecond off over its first ten frames, up to 4 ms where its
        // way's delay varies).
        {"a camera 5 % faster than its 30 frames/s format, every frame at once, before its rate is measured",
         1e6 / 30, false, Starved(1e6 / 30 / 1.05, 130, 0, {}, -1, on_time), false, 0.5},
        {"ten minutes on time, a 30 frames/s camera's period stored 0.7 % short", 1e6 / 30 / 1.007, true,
         Starved(1e6 / 30, 18000, 1, {}, -1, on_time), false, 6},
        {"ten minutes on time, a 25 frames/s camera's period stored a fifth short", 1e6 / 30, true,
         Starved(1e6 / 25, 15000, 1, {}, -1, on_time), false},
        // Probes a busy machine held up measured the rate only to 2.3 %: the
        // frames on time tell the camera's period within that reach (before,
        // every record lay 21 ms early while that rate stood).
        {"a minute on time, a 24.5 frames/s camera's rate stored at its format's 25 to a reach of 2.3 %",
         40000, false, Starved(1e6 / 24.5, 1500, 1, {}, -1, on_time), false, 4, 140, 131, 40000, 0.023},
        {"a camera straying 8 ms either way, on time, by its measured period", 1e6 / 30, true,
         Starved(1e6 / 30, 1800, 8, {}, -1, on_time), false, 3, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Arrival_Cadence cadence;
        int32_t off = 0, same_hundredth = 0, late = 0;
        int64_t first = 0, previous = 0;
        std::string where;
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const Starved_Frame& f = c.frames[i];
            late += f.arrived_us - f.place_us > 10000;
            const bool rated = c.rate_from > 0 && f.events >= c.rate_from;
            const double period_us = rated ? c.rate_us : c.period_us;
            cadence.Add(f.events, f.arrived_us, period_us,
                        rated        ? period_us * c.rate_reach
                        : c.measured ? period_us * 0.0005
                                     : 0);
            const int64_t moment = cadence.Newest_Moment();
            if (i + 1 < Arrival_Cadence::kFewest) continue;
            if (i + 1 >= c.from && std::abs(moment - f.place_us) > c.within_ms * 1000 && ++off <= 10)
                where += " " + std::to_string(f.events) + ":" + std::to_string((moment - f.place_us) / 1000);
            if (i + 1 == Arrival_Cadence::kFewest)
                first = moment;
            else if ((moment - first) / 10000 == (previous - first) / 10000)
                ++same_hundredth;
            previous = moment;
        }
        if (c.starved) {
            EXPECT_GT(late, static_cast<int32_t>(c.frames.size() / 5)) << "frames that came over 10 ms late";
        }
        EXPECT_EQ(off, 0) << "moments further off than " << c.within_ms << " ms (event:ms):" << where;
        EXPECT_EQ(same_hundredth, 0);
    }
}

// The contact comes as the newest frame of a source that gives no time of
// its own has come late, counted by the window thread or still waiting
// for it: stamped on its arrivals' cadence, with the delay of the records
// its heat counts from it. A source that times its frames is stamped by
// its own time, late or not; a new run's frames come on a cadence of their
// own.
TEST_F(CameraFrameCount, AFrameThatCameLateIsStampedOnItsArrivalsCadence) {
    constexpr int64_t kDelay_us = 3000, kLate_us = 7000;
    const struct {
        const char* what;
        bool source_timed;
        bool waiting; // the late frame arrived, the window thread has not counted it
        bool new_run; // a new run's first frame, 8 ms off the run before's cadence
        int64_t stamp_after_taken_us;
    } cases[] = {
        {"counted", false, false, false, kDelay_us},
        {"waiting", false, true, false, kDelay_us},
        {"timed by its source, 7 ms off its grid", true, false, false, kLate_us},
        {"a new run's first frame", false, false, true, kDelay_us + kLate_us},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        count.reset();
        New_Object();
        // The library's time of the newest frame: its arrival, or the
        // camera's own time; just now, so that no frame is due since.
        const int64_t newest_time = Now_us() - 500;
        const int64_t taken = newest_time - kLate_us - (c.source_timed ? 0 : kDelay_us);
        const int64_t t0 = c.new_run ? After(taken - 8000, -50) : After(taken, -40);
        count->Begin_Run(0, period_us);
        for (uint32_t n = 1; n <= 40; ++n) {
            const int64_t time = After(t0, int(n) - 1) + (c.source_timed ? 0 : kDelay_us);
            Arrives(n, time);
            count->Count({n, time, c.source_timed}, period_us);
            count->Publish(Mill_At(time));
        }
        uint32_t newest = 41;
        if (c.new_run) {
            count->Camera_Stopped();
            count->Begin_Run(Mill_At(count->Last_Taken_us()), period_us);
            newest = 1;
        }
        Arrives(newest, newest_time);
        if (!c.waiting) {
            count->Count({newest, newest_time, c.source_timed}, period_us);
            count->Publish(Mill_At(newest_time));
        }
        const Frame_Stamp_Board::Frame f = board->Read();
        EXPECT_EQ(f.events, c.new_run ? count->Events() : 41);
        // Within the millisecond a stamp is truncated to.
        EXPECT_NEAR(win::Mill_Between(Mill_At(taken + c.stamp_after_taken_us), f.capture_mill), 0, 1);
    }
}

} // namespace
