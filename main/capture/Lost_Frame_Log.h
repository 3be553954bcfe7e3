#pragma once
// Where the event log says a run's frames went missing. A line sums the
// frames lost since the line before and names the gaps they left (the
// camera's frames missing just before a frame event), so that a loss is
// found at its own frame event, not at one far from it. The run's first
// loss is written at once; later ones at most once a second, at the first
// frame event a second after the line before, whether or not frames are
// still going missing then.
#include <array>
#include <cstdint>
#include <string>

class Lost_Frame_Log {
public:
    // Gaps a line names one by one; the rest it counts.
    static constexpr size_t kNamed = 4;

    // A run begins: its first loss is due at once.
    void Begin_Run() { *this = Lost_Frame_Log(); }
    // `frames` of the camera lost just before frame event `before_event`.
    void Gap(int32_t frames, int32_t before_event);
    // The frames of the gaps not yet written.
    int64_t Unwritten() const { return m_frames; }
    // A line is due at timer `now`: gaps unwritten, and the run's first
    // line or a second since the last.
    bool Due(uint32_t now) const;
    // Where the unwritten frames went missing ("3 before frame event 120",
    // "4 before frame events 130 (1) and 140 (3)"), written at `now`: the
    // gaps are taken.
    std::string Take(uint32_t now);

private:
    struct Named_Gap {
        int32_t frames = 0, before_event = 0;
    };
    // Unwritten; in 64 bits, as one damaged frame number may leave a gap of
    // 2^31 - 1.
    int64_t m_frames = 0;
    size_t m_gaps = 0; // unwritten
    std::array<Named_Gap, kNamed> m_named{};
    int32_t m_last_event = 0; // of the last unwritten gap
    bool m_written = false;   // a line of this run was written
    uint32_t m_written_mill = 0;
};
