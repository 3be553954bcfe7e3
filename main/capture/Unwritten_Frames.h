#pragma once
// The last frames the camera took that no heat file took as they were handed
// over, kept for a moment. A capture begins at the press's own moment (the
// window system's stamp of it, or the box switch's contact), and a window
// thread held up may hear of the press only after it was handed frames taken
// after it: those are found here and go into the heat first. Kept while
// taken within kKeep_Mill of the newest, at most kMost of them; their memory
// is kept for the next ones. A release the window has yet to hear ends a
// capture at a moment already past: the frames taken from its begin until
// the window system was found let go may go into its heat, and newer ones do
// not push them out (Keep_For).
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class Unwritten_Frames {
public:
    static constexpr int32_t kKeep_Mill = 1000;
    static constexpr size_t kMost = 64;

    // A frame's record as a heat file takes it, and its JPEG.
    struct Frame {
        int32_t local_mill = 0, capture_mill = 0, delta = 0;
        int16_t quality = 0;
        int32_t events = 0;
        std::vector<uint8_t> jpeg;
    };

    void Keep(int32_t local_mill, int32_t capture_mill, int32_t delta, int16_t quality, const uint8_t* jpeg,
              int32_t length, int32_t events);
    // Hands those taken from `begin_mill` on (and before `end_mill`, where
    // given) to `write`, oldest first, and forgets them with every one taken
    // before them. Whether one taken at or after `end_mill` is left.
    bool Take(int32_t begin_mill, std::optional<int32_t> end_mill,
              const std::function<void(const Frame&)>& write);
    // Those taken from `begin_mill` and before `by_mill` outlive newer ones
    // until taken or told otherwise (nothing: none).
    void Keep_For(std::optional<std::pair<int32_t, int32_t>> begin_by) { m_kept_for = begin_by; }
    bool Keeping_For() const { return m_kept_for.has_value(); }
    // The camera is gone: its frames are no capture's.
    void Clear() {
        m_count = 0;
        m_kept_for.reset();
    }

private:
    Frame& At(size_t i) { return m_frames[(m_first + i) % m_frames.size()]; }
    void Drop_First(size_t n);
    bool Kept_For(const Frame& f) const;

    std::vector<Frame> m_frames; // a ring, grown to kMost
    size_t m_first = 0, m_count = 0;
    std::optional<std::pair<int32_t, int32_t>> m_kept_for;
};
