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
// kSilent_Looks looks of the end's timer (2 s of 100 ms looks, more where
// the window is held up) has stopped: what it took before the end will not
// come, and the file closes. Two seconds is four times the longest hand-over
// stall seen beside two busy loops on two processors, and nothing an
// operator does waits on it: a new capture, Finish, the replay and exit
// close the file at once (Reset after closing).
#include <cstdint>

class Capture_End {
public:
    static constexpr int32_t kSilent_Looks = 20;
    enum class Verdict { Write, Close };

    // A capture of `slot` ended at `end_mill` (timer milliseconds).
    void Begin(int16_t slot, int32_t end_mill);
    void Reset() { m_ending = false; }
    bool Ending() const { return m_ending; }
    int16_t Slot() const { return m_slot; }
    int32_t End_Mill() const { return m_end_mill; }

    // A frame handed over, taken at `capture_mill`: written when taken
    // before the end; else the file closes without it.
    Verdict Frame(int32_t capture_mill);
    // The timer's look, with the library's mark of its newest arrival and
    // the frame events handed over so far: whether the camera has sent
    // nothing for long enough to close the file.
    bool Camera_Silent(uint64_t arrival_mark, int32_t frame_events);

private:
    bool m_ending = false;
    int16_t m_slot = 0;
    int32_t m_end_mill = 0;
    uint64_t m_arrival_mark = 0;
    int32_t m_frame_events = 0;
    int32_t m_silent_looks = 0;
};
