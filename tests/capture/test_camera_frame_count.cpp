// The camera's frame count driven by a camera of the test's own: frame
// numbers and capture times made up on a clock that runs 2 % fast of the
// computer's (a real camera's runs 20 to 100 ppm apart; this much shows a
// slip within a few hundred frames), restarted as a capture restarts, with
// the library's newest arrival published before the window thread counts it
// (the window thread caught up, then held) and read as the control box's
// thread reads it.
#include "Camera_Frame_Count.h"
#include "Frame_Stamp_Board.h"
#include "WinClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>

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
            fresh->Continue(count->Events(), count->Last_Taken_us(), 0);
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
            count->Count({n, taken, true}, Mill_At(taken), kNominal_us);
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
// passes its sign and runs on, across a reckoning and a hold alike.
TEST_F(CameraFrameCount, AContactCountsAFrameAsTheRecordsWillAfterEachKindOfRestart) {
    const struct {
        const char* what;
        Restart restart;
        int32_t count_before = 0; // the camera's frames before the first run
    } cases[] = {{"a new run", Restart::New_Run},
                 {"a pause", Restart::Pause},
                 {"a new capture object", Restart::New_Object},
                 {"a new run, past the count's sign", Restart::New_Run, INT32_MAX - 250},
                 {"a new capture object, past the count's sign", Restart::New_Object, INT32_MAX - 215}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        count.reset();
        New_Object();
        if (c.count_before != 0) count->Continue(c.count_before, 0, 0);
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
        count->Count({k.number, After(t0, int(k.number)), true}, 0, kNominal_us);
        EXPECT_EQ(count->Gap_Before_Last(), k.gap) << "frame " << k.number;
    }
    count->Begin_Run(0, kNominal_us);
    count->Count({3, After(t0, 200), true}, 0, kNominal_us);
    EXPECT_EQ(count->Gap_Before_Last(), 0) << "a new run's first frame";
    count->Count({7, After(t0, 204), true}, 0, kNominal_us);
    EXPECT_EQ(count->Gap_Before_Last(), 3);
    count->Count({0, After(t0, 205), false}, 0, kNominal_us);
    EXPECT_EQ(count->Gap_Before_Last(), -1) << "a frame its source did not number";
}

} // namespace
