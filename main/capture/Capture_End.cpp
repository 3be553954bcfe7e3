#include "Capture_End.h"

#include "WinClock.h"

void Capture_End::Begin(int16_t slot, int32_t end_mill) {
    m_ending = true;
    m_slot = slot;
    m_end_mill = end_mill;
    m_silent_looks = 0;
}

Capture_End::Verdict Capture_End::Frame(int32_t capture_mill) {
    const bool before = win::Mill_Between(m_end_mill, capture_mill) < 0;
    m_silent_looks = 0;
    return before ? Verdict::Write : Verdict::Close;
}

bool Capture_End::Camera_Silent(uint64_t arrival_mark, int32_t frame_events) {
    // The first look has nothing to compare with: it counts as one the
    // camera sent in, so a camera stopped at the end is given its full time.
    if (m_silent_looks == 0 || arrival_mark != m_arrival_mark || frame_events != m_frame_events) {
        m_arrival_mark = arrival_mark;
        m_frame_events = frame_events;
        m_silent_looks = 1;
        return false;
    }
    return ++m_silent_looks > kSilent_Looks;
}
