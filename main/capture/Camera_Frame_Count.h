#pragma once
// The camera's frame count: the number each frame has among the frames the
// camera took, counted on across pauses, new runs and new capture objects, so
// that a heat's frame count and its frames' times name the same frame.
//
// Within a run of the capture library the count follows the library's own
// frame numbers (a frame lost on the way leaves a gap) plus what the count
// runs ahead of them. The library numbers afresh at each of its runs: the
// run's first numbered frame is counted as the last frame before and the
// camera's frames between them (their times over its period), and from that
// frame on the library's numbers lead again. Reckoning by the period only
// bridges the gap: a camera's clock runs apart from the computer's, and a
// count kept by the period slips by frames within minutes, where the
// library's numbers never do. A run that finds the library still running
// goes on with its numbers; a source that numbers no frames is counted one
// by one, the first after a restart by its time.
//
// The control box's thread reads the count through the stamp board, for
// frames that arrived before the window thread counted them: until a new
// run's first numbered frame is counted an arrival is reckoned the same way
// from the last frame before, and from then on it is its number plus what the
// count runs ahead. The board gets both as one record, so a reader never
// pairs the reckoning's switch with another state's fields. The board also
// gets the camera's period as its own frame times give it within a run, by
// which a contact names the frames still on their way to the library, and,
// for a source that gives no time of its own, where its frames' arrivals lie
// on its cadence (see Arrival_Cadence), by which a contact, and the capture
// object each record, stamps a frame that came late with the ordinary delay
// of the frames around it that came at once.
//
// The count is the heat file's 32-bit field: after 2^31 frames of one
// program run (25 days at 1000 frames a second) it passes its sign and runs
// on, wrapping as the timer does; differences of two counts are taken so.
//
// Everything here runs on the capture object's (window) thread.
#include "Arrival_Cadence.h"

#include <cstdint>
#include <memory>

class Frame_Stamp_Board;

class Camera_Frame_Count {
public:
    // One frame as the library hands it over.
    struct Frame {
        uint32_t number = 0;       // in the library's run; 0: the source numbers none
        int64_t taken_us = 0;      // when the camera took it, monotonic clock; 0: not told
        bool source_timed = false; // the camera timed it itself (not its arrival)
    };

    explicit Camera_Frame_Count(std::shared_ptr<Frame_Stamp_Board> board);

    // The camera's frames between one taken at `from_us` and one taken at
    // `to_us` by its period: at least 1, and 1 where any of them is unknown.
    static int32_t Frames_Between(int64_t from_us, int64_t to_us, double period_us);

    // Goes on from the count another capture object left (before its first
    // run); `capture_mill` is this object's last capture time, `first_us`
    // when the count's first frame was taken (0: not known).
    void Continue(int32_t events, int64_t taken_us, int32_t capture_mill, int64_t first_us = 0);
    // A new run of the library is asked for (before it runs): a new run's
    // probes count from its first frame, and until that frame is counted the
    // board reckons arrivals by `period_us` (0: not known) from the last frame.
    void Begin_Run(int32_t capture_mill, double period_us);
    // The library was already running: it goes on numbering its run's
    // frames, and the count with it.
    void Library_Still_Running();
    // The library runs again after a pause, numbering afresh; reckoned as at
    // a new run, though the run's probes go on.
    void Resume(double period_us);
    // The camera stopped sending (a stop or a pause): the frames that
    // reached the library and wait there are dropped, and a contact names
    // the last frame counted until the camera runs again.
    void Camera_Stopped();
    // Counts the frame being delivered; `period_us` reckons the frames since
    // the last one where the library numbers afresh. A frame of a source that
    // gives no time of its own joins its arrivals' cadence, on which it is
    // then stamped (see Frame_Stamp_Board::On_Cadence).
    // `period_reach_us` is how far the camera's own period may lie from
    // `period_us` where that was measured (0: the format's period).
    void Count(const Frame& frame, double period_us, double period_reach_us = 0);
    // The frame counted last is stamped `capture_mill`: a contact reads it so.
    void Publish(int32_t capture_mill);

    // The count of the frame counted last, and when the camera took it (0:
    // not known).
    int32_t Events() const { return m_events; }
    int64_t Last_Taken_us() const { return m_last_taken_us; }
    // When the camera took the count's first frame (0: not known).
    int64_t First_Taken_us() const { return m_first_taken_us; }
    // The camera's frames the library numbered and never handed over just
    // before the frame counted last (lost on the way, or overwritten in its
    // queue); 0 at a run's first frame, -1 where the source numbers none.
    int32_t Gap_Before_Last() const { return m_gap; }
    // A frame of this run was counted.
    bool Run_Counted() const { return m_run_counted; }
    // The count before this run's first frame: the run's own frames are
    // counted from it.
    int32_t Run_Base() const { return m_run_base; }
    const std::shared_ptr<Frame_Stamp_Board>& Board() const { return m_board; }

private:
    void Publish_Reckoning(double period_us);
    // The numbered frame just counted, to its arrivals' cadence where its
    // source gives no time of its own; the cadence begins afresh where the
    // library's numbers do.
    void Keep_Cadence(const Frame& frame, bool afresh, double period_us, double period_reach_us);

    std::shared_ptr<Frame_Stamp_Board> m_board;
    int32_t m_events = 0;
    int64_t m_last_taken_us = 0;
    int32_t m_run_base = 0;
    bool m_run_counted = false;
    bool m_restarted = false;         // no frame counted since the library ran again
    bool m_still_running = false;     // this run found the library running
    uint32_t m_last_frame = 0;        // the library's number of the frame counted last
    int32_t m_gap = 0;                // see Gap_Before_Last
    int32_t m_ahead = 0;              // m_events minus the library's number
    uint32_t m_period_from_frame = 0; // the frame the camera's period is measured from (0: none)
    int64_t m_period_from_us = 0;     // and when it was taken
    int64_t m_first_taken_us = 0;     // see First_Taken_us
    Arrival_Cadence m_cadence;        // this run's arrivals, where the source gives no time
};
