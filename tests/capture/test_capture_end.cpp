// The end of a capture, driven frame by frame and look by look: the file
// takes what its camera took from the capture's begin to its end however
// long the hand-over stalls, and closes at the first frame taken at or after
// the end, or once the camera has sent nothing for the stated looks; endings
// that wait together take their frames in turn. The frames a capture's
// window has yet to write, kept for a moment heard late.
#include "Capture_End.h"
#include "Unwritten_Frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Verdict = Capture_End::Verdict;

TEST(CaptureEnd, FramesTakenFromTheBeginToTheEndAreWrittenAndTheFirstAtOrAfterItCloses) {
    struct Case {
        const char* what;
        int32_t begin, end, frame;
        Verdict verdict;
    };
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const Case cases[] = {
        {"a millisecond before", 1000, 5000, 4999, Verdict::Write},
        {"at the end", 1000, 5000, 5000, Verdict::Close},
        {"after it", 1000, 5000, 5020, Verdict::Close},
        {"at the begin", 1000, 5000, 1000, Verdict::Write},
        {"waited from before the press", 1000, 5000, 999, Verdict::Skip},
        // The timer wraps through its sign and through zero.
        {"before, across the sign", kMax - 100, kMin + 10, kMax - 5, Verdict::Write},
        {"after, across the sign", kMax - 100, kMax - 5, kMin + 10, Verdict::Close},
        {"from before the press, across the sign", kMin + 5, kMin + 100, kMax - 5, Verdict::Skip},
        {"before, across zero", -100, 3, -10, Verdict::Write},
        {"after, across zero", -100, -3, 10, Verdict::Close},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Capture_End end;
        end.Begin(2, k.begin, k.end);
        EXPECT_TRUE(end.Ending());
        EXPECT_EQ(end.Slot(), 2);
        EXPECT_EQ(end.Frame(k.frame), k.verdict);
    }
}

// A hand-over stalled for as long as the camera goes on sending keeps the
// file open; a camera that has sent nothing, for the stated looks and not
// one fewer, has stopped.
TEST(CaptureEnd, OnlyACameraThatStoppedSendingClosesTheFileWithoutItsFrame) {
    Capture_End end;
    end.Begin(0, 0, 1000);
    uint64_t arrival = 77;
    for (int look = 0; look < 10 * Capture_End::kSilent_Looks; ++look)
        ASSERT_FALSE(end.Camera_Silent(++arrival, 40)) << "the camera still sends, look " << look;

    // Stalled at the library too, but frames waiting in its queue are still
    // handed over now and then.
    for (int look = 0; look < 3 * Capture_End::kSilent_Looks; ++look)
        ASSERT_FALSE(end.Camera_Silent(arrival, 40 + look / 10)) << "frames handed over, look " << look;

    // Silent from here: the look that finds the first change, then the
    // stated number of looks without one.
    const int32_t events = 40 + 3 * Capture_End::kSilent_Looks / 10;
    ASSERT_FALSE(end.Camera_Silent(arrival + 1, events));
    for (int look = 1; look <= Capture_End::kSilent_Looks - 1; ++look)
        ASSERT_FALSE(end.Camera_Silent(arrival + 1, events)) << "silent look " << look;
    EXPECT_TRUE(end.Camera_Silent(arrival + 1, events));

    // A frame handed over between looks counts as the camera sending.
    Capture_End again;
    again.Begin(0, 0, 1000);
    for (int look = 0; look < 3 * Capture_End::kSilent_Looks; ++look) {
        ASSERT_EQ(again.Frame(900), Verdict::Write);
        ASSERT_FALSE(again.Camera_Silent(5, 40)) << "look " << look;
    }
}

TEST(CaptureEnd, ANewEndStartsItsOwnWait) {
    Capture_End end;
    EXPECT_FALSE(end.Ending());
    end.Begin(1, 0, 1000);
    for (int look = 0; look < Capture_End::kSilent_Looks; ++look)
        end.Camera_Silent(5, 40);
    end.Reset();
    EXPECT_FALSE(end.Ending());
    end.Begin(2, 2000, 3000);
    EXPECT_EQ(end.Slot(), 2);
    EXPECT_EQ(end.End_Mill(), 3000);
    for (int look = 0; look < Capture_End::kSilent_Looks; ++look)
        ASSERT_FALSE(end.Camera_Silent(5, 40)) << "look " << look;
    EXPECT_EQ(end.Frame(2999), Verdict::Write);
    EXPECT_EQ(end.Frame(3000), Verdict::Close);
}

// A capture begun and ended while another's ending waits (a release and
// the next press and release heard together after a hold-up): each takes
// the frames of its own span, in turn; the second's skips those of the gap.
TEST(CaptureEnd, EndingsThatWaitTogetherTakeTheirFramesInTurn) {
    Capture_End end;
    end.Begin(0, 1000, 2000);
    end.Begin(1, 2500, 3000);
    EXPECT_TRUE(end.Holds(0));
    EXPECT_TRUE(end.Holds(1));
    EXPECT_FALSE(end.Holds(2));
    EXPECT_EQ(end.Slot(), 0);
    EXPECT_EQ(end.Frame(1980), Verdict::Write);
    EXPECT_EQ(end.Frame(2020), Verdict::Close);
    end.Pop();
    EXPECT_FALSE(end.Holds(0));
    EXPECT_EQ(end.Slot(), 1);
    EXPECT_EQ(end.Begin_Mill(), 2500);
    EXPECT_EQ(end.Frame(2020), Verdict::Skip) << "taken between the two captures";
    EXPECT_EQ(end.Frame(2500), Verdict::Write);
    EXPECT_EQ(end.Frame(3000), Verdict::Close);
    end.Pop();
    EXPECT_FALSE(end.Ending());
}

// A release the window hears long after the server had it: the frames taken
// from the capture's begin until the button was found let go outlive the
// newer ones, past the kept second and past a full ring, until taken; those
// before the begin go as ever, and with nothing so kept the oldest go first.
TEST(UnwrittenFrames, FramesAReleaseNotYetHeardMayNeedOutliveNewerOnes) {
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    const auto keep = [&](Unwritten_Frames& u, int32_t events) {
        u.Keep(0, 20 * events, 20, 90, jpeg, sizeof jpeg, events);
    };
    const auto take = [](Unwritten_Frames& u, int32_t begin, int32_t end) {
        std::vector<int32_t> events;
        u.Take(begin, end, [&](const Unwritten_Frames::Frame& f) { events.push_back(f.events); });
        return events;
    };
    // Frames 1 to 9 before the begin (at frame 10's moment), 10 to 14 held,
    // let go at frame 14's moment and found so at frame 15's: the window then
    // hands over three seconds of frames, more than the ring holds.
    Unwritten_Frames kept;
    for (int32_t e = 1; e < 15; ++e)
        keep(kept, e);
    kept.Keep_For(std::pair(20 * 10, 20 * 15));
    for (int32_t e = 15; e < 165; ++e)
        keep(kept, e);
    EXPECT_EQ(take(kept, 20 * 10, 20 * 14), (std::vector<int32_t>{10, 11, 12, 13}));

    Unwritten_Frames unkept;
    for (int32_t e = 1; e < 165; ++e)
        keep(unkept, e);
    EXPECT_TRUE(take(unkept, 20 * 10, 20 * 14).empty()) << "a second's frames kept, the held ones long gone";
}

} // namespace
