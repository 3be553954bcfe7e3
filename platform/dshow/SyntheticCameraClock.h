#pragma once
// A synthetic camera's own clock, kept as a real camera keeps its: the camera
// takes its frames on a grid of its own period, which runs apart from the
// computer's clock by the camera's drift (parts per million; a camera whose
// clock runs fast takes its frames more often on the computer's clock), each
// frame's time straying from the grid by up to the camera's jitter. It takes
// them whether or not anybody fetches them, and one that nobody has fetched
// by the time its driver's few buffers are full is lost, leaving a gap in the
// camera's numbers: the camera never falls behind the clock. Times are
// nanoseconds of the stream's running time.
#include <cstdint>
#include <optional>

namespace dshow {

class SyntheticCameraClock {
public:
    // How many of the camera's periods a frame may wait to be fetched. A capture
    // driver takes each frame into one of a few buffers (four is usual for a
    // video capture driver; more would hold that many large pictures for
    // nothing) until the program fetches it; with all of them full, it has
    // nowhere to put the next frames, and those are lost. Fewer would lose
    // frames to a streaming thread that merely waited a scheduler's tick or
    // two for a processor, which a real camera's driver rides out.
    static constexpr int kPeriodsHeld = 4;

    // The format's nominal rate (fpsNum / fpsDen frames a second), the drift
    // (0 none) and the jitter (0 none).
    SyntheticCameraClock(int32_t fpsNum, int32_t fpsDen, double driftPpm, double jitterMs);

    // The camera's own period, as the computer's clock measures it.
    uint64_t Period() const { return period_; }
    // When the camera takes its frame number `frame` (from 0), whose place on
    // the format's exact grid is `nominal`.
    uint64_t FrameTime(uint64_t frame, uint64_t nominal) const;
    // Whether a frame taken at `taken` and not yet fetched by `now` is
    // lost: its driver's buffers have filled up behind it. A frame fetched
    // in time is the program's, however long its way out then takes.
    bool Lost(uint64_t taken, uint64_t now) const { return now > taken && now - taken > latest_; }
    // Frame number `frame`, at `nominal` on the format's exact grid, ready
    // to go out with the clock at `now` (none while the clock does not run
    // yet): when the camera takes it, or none when it is lost. The grid
    // starts with the first frame: one ready only after its place (a camera
    // starting up on a busy machine) starts it where it is, as a real
    // camera's first frame is taken when the camera is ready.
    std::optional<uint64_t> Take(uint64_t frame, uint64_t nominal, std::optional<uint64_t> now);

private:
    double scale_;    // the camera's period over the format's
    int64_t jitter_;  // the most a frame's time strays either way
    uint64_t period_; // the camera's period
    uint64_t latest_; // kPeriodsHeld of them
    bool started_ = false;
    uint64_t start_ = 0; // how far the grid moved to start with the first frame
};

} // namespace dshow
