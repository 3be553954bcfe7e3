#pragma once
// The end of a capture. The operator lets go of Capture (or the box's
// capture switch opens) at a moment on the clock the frames are timed by;
// the window may learn of it late, and the frames the camera took before
// that moment may still be on their way: in the camera's driver, on the
// capture library's streaming thread, or waiting in its queue for a window
// thread held up on a busy machine. The heat takes every one of them and
// none taken at or after the end.
//
// The library hands frames over in the order their camera took them, and a
// frame it had to drop is counted lost, never handed over later; so once a
// frame taken at or after the end is handed over, every frame before it
// came or is counted lost, and the file closes (that frame is not written).
// The file waits for the camera, never for the queue: however long the
// hand-over stalls, while the camera goes on sending, the frames taken
// before the end are still to come. Only a camera that has sent nothing for
// kSilent_Looks looks of the end's timer (kSilent_Mill of kLook_Mill looks,
// more where the window is held up) has stopped: what it took before the end
// will not come, and the file closes. Two seconds is four times the longest
// hand-over stall seen beside two busy loops on two processors, and nothing
// an operator does waits on it: Finish, the replay and exit close the file
// at once, and a camera stopped or paused drops what waited, so its file
// closes at once too.
//
// A new capture may begin while an ending still waits (the operator presses
// again at once, or the window thread hears a release and the next press
// together after a hold-up): the endings wait in turn, each for the frames
// taken from its capture's begin to its end, and the first has the file.
#include <cstdint>
#include <deque>

class Capture_End {
public:
    static constexpr int32_t kLook_Mill = 100;
    static constexpr int32_t kSilent_Mill = 2000;
    static constexpr int32_t kSilent_Looks = kSilent_Mill / kLook_Mill;
    enum class Verdict { Skip, Write, Close };

    // A capture of `slot` that began at `begin_mill` ended at `end_mill`
    // (timer milliseconds); it waits after those still waiting.
    void Begin(int16_t slot, int32_t begin_mill, int32_t end_mill);
    // The first ending is over (its file closed).
    void Pop();
    void Reset();
    bool Ending() const { return !m_endings.empty(); }
    // The first ending's.
    int16_t Slot() const { return m_endings.front().slot; }
    int32_t Begin_Mill() const { return m_endings.front().begin_mill; }
    int32_t End_Mill() const { return m_endings.front().end_mill; }
    // Whether an ending of `slot` waits.
    bool Holds(int16_t slot) const;

    // A frame handed over, taken at `capture_mill`, for the first ending:
    // skipped when taken before its capture began (it waited from before the
    // press), written when taken before its end; else the file closes
    // without it.
    Verdict Frame(int32_t capture_mill);
    // The timer's look, with the library's mark of its newest arrival and
    // the frame events handed over so far: whether the camera has sent
    // nothing for long enough to close the files.
    bool Camera_Silent(uint64_t arrival_mark, int32_t frame_events);

private:
    struct Waiting {
        int16_t slot;
        int32_t begin_mill, end_mill;
    };
    std::deque<Waiting> m_endings;
    uint64_t m_arrival_mark = 0;
    int32_t m_frame_events = 0;
    int32_t m_silent_looks = 0;
};
