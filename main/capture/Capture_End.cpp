#include "Capture_End.h"

#include "WinClock.h"

#include <algorithm>

void Capture_End::Begin(int16_t slot, int32_t begin_mill, int32_t end_mill) {
    m_endings.push_back({slot, begin_mill, end_mill});
    m_silent_looks = 0;
}

void Capture_End::Pop() {
    if (!m_endings.empty()) m_endings.pop_front();
}

void Capture_End::Reset() {
    m_endings.clear();
}

bool Capture_End::Holds(int16_t slot) const {
    return std::any_of(m_endings.begin(), m_endings.end(),
                       [slot](const Waiting& e) { return e.slot == slot; });
}

Capture_End::Verdict Capture_End::Frame(int32_t capture_mill) {
    m_silent_looks = 0;
    const Waiting& e = m_endings.front();
    if (win::Mill_Between(e.end_mill, capture_mill) >= 0) return Verdict::Close;
    return win::Mill_Between(e.begin_mill, capture_mill) >= 0 ? Verdict::Write : Verdict::Skip;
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
