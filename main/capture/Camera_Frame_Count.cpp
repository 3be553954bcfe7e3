#include "Camera_Frame_Count.h"

#include "Frame_Stamp_Board.h"
#include "WinClock.h"

#include <algorithm>
#include <cmath>
#include <utility>

Camera_Frame_Count::Camera_Frame_Count(std::shared_ptr<Frame_Stamp_Board> board)
    : m_board(std::move(board)) {}

int32_t Camera_Frame_Count::Frames_Between(int64_t from_us, int64_t to_us, double period_us) {
    if (from_us == 0 || to_us == 0 || to_us <= from_us || !(period_us > 0)) return 1;
    const double frames = std::nearbyint(static_cast<double>(to_us - from_us) / period_us);
    return static_cast<int32_t>(std::clamp(frames, 1.0, 1e9));
}

void Camera_Frame_Count::Continue(int32_t events, int64_t taken_us, int32_t capture_mill, int64_t first_us) {
    m_events = events;
    m_last_taken_us = taken_us;
    m_first_taken_us = first_us;
    m_board->First_Frame_us(first_us);
    m_board->Publish(capture_mill, m_events);
}

void Camera_Frame_Count::Begin_Run(int32_t capture_mill, double period_us) {
    m_last_frame = 0;
    m_run_counted = false;
    m_still_running = false;
    m_period_from_frame = 0;
    m_board->Frame_Period_us(0);
    m_board->Publish(capture_mill, m_events);
    Publish_Reckoning(period_us);
}

void Camera_Frame_Count::Library_Still_Running() {
    m_still_running = true;
    m_board->Number({.ahead = m_ahead});
}

void Camera_Frame_Count::Resume(double period_us) {
    m_still_running = false;
    Publish_Reckoning(period_us);
}

void Camera_Frame_Count::Camera_Stopped() {
    m_board->Frame_Period_us(0);
    m_board->Number({.ahead = m_ahead, .stopped = true});
}

void Camera_Frame_Count::Publish_Reckoning(double period_us) {
    m_restarted = true;
    // The library runs afresh: its frames come on a cadence of their own.
    m_cadence.Clear();
    m_board->Arrivals_Cadence({});
    // Where the last frame's time or the camera's period is not known, the
    // run's first frame is taken to follow the last one at once.
    if (m_events != 0 && m_last_taken_us != 0 && period_us > 0)
        m_board->Number({.ahead = m_events,
                         .reckoning = true,
                         .reckon_events = m_events,
                         .reckon_us = m_last_taken_us,
                         .period_us = period_us});
    else
        m_board->Number({.ahead = m_events});
}

void Camera_Frame_Count::Publish(int32_t capture_mill) {
    m_board->Publish(capture_mill, m_events);
}

void Camera_Frame_Count::Count(const Frame& frame, double period_us, double period_reach_us) {
    const bool first_of_run = !m_run_counted;
    const bool restarted = std::exchange(m_restarted, false);
    m_run_counted = true;
    if (m_events == 0 && m_last_taken_us == 0 && m_first_taken_us == 0 && frame.taken_us != 0) {
        m_first_taken_us = frame.taken_us;
        m_board->First_Frame_us(m_first_taken_us);
    }
    if (frame.number == 0) {
        // Handed over by nothing that numbers the camera's frames.
        m_gap = -1;
        m_events = win::Count_On(m_events,
                                 restarted ? Frames_Between(m_last_taken_us, frame.taken_us, period_us) : 1);
        if (first_of_run) m_run_base = win::Count_On(m_events, -1);
        m_last_taken_us = frame.taken_us;
        // The reckoning of the run's start ends; the rest of the run keeps it so.
        if (restarted) m_board->Number({.ahead = m_ahead});
        Keep_Cadence(frame, true, period_us, period_reach_us);
        return;
    }
    // The library numbers afresh at each of its runs, unless this run found
    // it running.
    const bool afresh = (restarted && !m_still_running) || frame.number <= m_last_frame;
    const bool first_ever = m_events == 0 && m_last_taken_us == 0;
    if (afresh)
        m_ahead = first_ever
                      ? 0
                      : win::Count_On(m_events,
                                      int64_t{Frames_Between(m_last_taken_us, frame.taken_us, period_us)} -
                                          frame.number);
    // This run's probes count its frames as the library does, from its
    // first; a run that found the library running counts from the first
    // frame it takes.
    if (first_of_run) m_run_base = win::Count_On(m_ahead, m_still_running ? int64_t{frame.number} - 1 : 0);
    m_still_running = false;
    m_gap = afresh || first_of_run ? 0 : static_cast<int32_t>(frame.number - m_last_frame - 1);
    m_last_frame = frame.number;
    m_last_taken_us = frame.taken_us;
    m_events = win::Count_On(m_ahead, frame.number);
    // From the run's first numbered frame on, the library's numbers lead;
    // the numbering changes only there and where the library numbers afresh.
    if (restarted || afresh) m_board->Number({.ahead = m_ahead});
    // Before the frame itself is published: a contact that reads it finds
    // it on the cadence.
    Keep_Cadence(frame, afresh, period_us, period_reach_us);
    // The camera's period from its own times since the library's run began:
    // a start contact names the frames still on their way by it.
    if (afresh || m_period_from_frame == 0 || !frame.source_timed) {
        m_period_from_frame = frame.source_timed ? frame.number : 0;
        m_period_from_us = frame.taken_us;
    } else if (frame.number > m_period_from_frame) {
        const int64_t period =
            (frame.taken_us - m_period_from_us) / static_cast<int64_t>(frame.number - m_period_from_frame);
        m_board->Frame_Period_us(period > 0 && period < 1000000 ? static_cast<uint32_t>(period) : 0);
    }
}

void Camera_Frame_Count::Keep_Cadence(const Frame& frame, bool afresh, double period_us,
                                      double period_reach_us) {
    // A source that times its frames itself is stamped by its own times;
    // frames that nothing numbers tell no cadence.
    if (frame.number == 0 || frame.source_timed || frame.taken_us == 0 || !(period_us > 0)) {
        if (!m_cadence.Empty()) {
            m_cadence.Clear();
            m_board->Arrivals_Cadence({});
        }
        return;
    }
    if (afresh) m_cadence.Clear();
    m_cadence.Add(m_events, frame.taken_us, period_us, period_reach_us);
    m_board->Arrivals_Cadence({m_events, m_cadence.Newest_Moment(), m_cadence.Period_us()});
}
