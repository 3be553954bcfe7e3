#include "Unwritten_Frames.h"

#include "WinClock.h"

void Unwritten_Frames::Drop_First(size_t n) {
    m_first = (m_first + n) % m_frames.size();
    m_count -= n;
}

bool Unwritten_Frames::Kept_For(const Frame& f) const {
    return m_kept_for && win::Mill_Between(m_kept_for->first, f.capture_mill) >= 0 &&
           win::Mill_Between(m_kept_for->second, f.capture_mill) < 0;
}

void Unwritten_Frames::Keep(int32_t local_mill, int32_t capture_mill, int32_t delta, int16_t quality,
                            const uint8_t* jpeg, int32_t length, int32_t events) {
    // Those taken too long before this one (or before a restart of the
    // timer's count: taken "after" it) are of no press to come; those a
    // release not yet heard may need stay, and a full ring keeps them rather
    // than this one, taken after them.
    size_t stale = 0;
    while (stale < m_count) {
        const int32_t age = win::Mill_Between(At(stale).capture_mill, capture_mill);
        if ((age >= 0 && age <= kKeep_Mill) || Kept_For(At(stale))) break;
        ++stale;
    }
    if (stale > 0) Drop_First(stale);
    if (m_count == kMost) {
        if (Kept_For(At(0))) return;
        Drop_First(1);
    }
    if (m_frames.size() < kMost && m_count == m_frames.size()) {
        // Grown while the ring is in order from its first slot.
        std::vector<Frame> grown;
        grown.reserve(m_frames.size() + 1);
        for (size_t i = 0; i < m_count; ++i)
            grown.push_back(std::move(At(i)));
        grown.emplace_back();
        m_frames = std::move(grown);
        m_first = 0;
    }
    Frame& f = At(m_count);
    ++m_count;
    f.local_mill = local_mill;
    f.capture_mill = capture_mill;
    f.delta = delta;
    f.quality = quality;
    f.events = events;
    if (jpeg && length > 0)
        f.jpeg.assign(jpeg, jpeg + length);
    else
        f.jpeg.clear();
}

bool Unwritten_Frames::Take(int32_t begin_mill, std::optional<int32_t> end_mill,
                            const std::function<void(const Frame&)>& write) {
    // Each is forgotten before it is written: an error the write reports
    // ends the taking there, and none is written twice.
    while (m_count > 0) {
        const Frame& f = At(0);
        if (end_mill && win::Mill_Between(*end_mill, f.capture_mill) >= 0) return true;
        Drop_First(1);
        if (win::Mill_Between(begin_mill, f.capture_mill) >= 0) write(f);
    }
    return false;
}
