#pragma once
// The capture time and frame-event count of the newest frame the camera
// sent, for a thread other than the capture object's (the control box's):
// read at once, from one frame, without waiting for the window thread to
// take the frames that wait in the capture library's queue. The library
// publishes each frame as it arrives, with the moment its camera took it and
// its number in the library's run, which the camera's frame count (see
// Camera_Frame_Count) tells the board how to count; while none has come
// that the capture object has not taken yet, the last frame it took is the
// newest.
#include "Camera_Frame_Count.h"
#include "IVideoCap.h"
#include "WinClock.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>

class Frame_Stamp_Board {
public:
    struct Frame {
        int32_t capture_mill = 0;
        int32_t events = 0;
    };
    // Where the camera's frame count stands: its last frame's events and
    // the moment the camera took it (microseconds of the monotonic clock, 0
    // for none), the rate the camera runs at (0: not known), when the
    // camera took the count's first frame (0: not known), and which camera
    // and format that rate is of (a capture object's own text: the same one
    // set up again keeps it).
    struct Camera_Count {
        int32_t events = 0;
        int64_t taken_us = 0;
        float fps = 0;
        int64_t first_us = 0;
        std::string fps_of;
    };
    // A heat's start as the start signal took it: the local time of day and
    // the newest frame at the contact, and when it was taken (for the benches).
    struct Start_Stamp {
        int32_t local_mill = 0;
        Frame frame;
        std::chrono::steady_clock::time_point taken;
    };

    // The frame the capture object took last (window thread).
    void Publish(int32_t capture_mill, int32_t events) noexcept {
        m_word.store(static_cast<uint64_t>(static_cast<uint32_t>(capture_mill)) << 32 |
                         static_cast<uint32_t>(events),
                     std::memory_order_release);
    }
    // The library's newest arrival (nullptr: none to read). Once it returns
    // no reader is inside the record given before: the capture object lets
    // the library's object go only after it has watched nothing.
    void Watch(const VideoCapNewestArrival* newest) noexcept {
        m_newest.store(newest, std::memory_order_seq_cst);
        while (m_readers.load(std::memory_order_seq_cst) != 0)
            std::this_thread::yield();
    }
    // How an arrival's number becomes the camera's frame count (written by
    // the camera's frame count, see Camera_Frame_Count): its number plus
    // what the count runs ahead of the library's numbers, or, while a new
    // run's first numbered frame is not counted yet, the count the last
    // frame left (`reckon_events`, taken at `reckon_us` on the monotonic
    // clock) and the frames of `period_us` since, reckoned from the
    // arrival's own time (a camera that takes a while to start sends its
    // first frame later than it was asked to run).
    // While the camera stands (stopped or paused), the frames that reached
    // the library and were not handed over are gone: an arrival names
    // nothing, the newest frame is the last one taken (`stopped`).
    struct Numbering {
        int32_t ahead = 0;
        bool reckoning = false;
        int32_t reckon_events = 0;
        int64_t reckon_us = 0;
        double period_us = 0;
        bool stopped = false;
    };
    // One writer (the window thread); a reader takes one whole record,
    // never a new switch with old fields or the reverse.
    void Number(const Numbering& numbering) noexcept { m_numbering.Write(numbering); }

    // Where the arrivals of a source that gives no time of its own lie on
    // its camera's cadence (see Arrival_Cadence): the moment on it of the
    // frame counted `events` (microseconds of the monotonic clock; 0: none,
    // for a source that times its frames itself) and the period the cadence
    // runs at (the camera's, as its frames tell it).
    struct Cadence {
        int32_t events = 0;
        int64_t moment_us = 0;
        double period_us = 0;
    };
    // One writer (the window thread, at each frame it counts); a reader
    // takes one whole record.
    void Arrivals_Cadence(const Cadence& cadence) noexcept { m_cadence.Write(cadence); }

    // When the camera took the first frame of its count (microseconds of
    // the monotonic clock; 0: not known).
    void First_Frame_us(int64_t taken_us) noexcept { m_first_us.store(taken_us, std::memory_order_release); }

    // The camera's frame period as its own frame times give it, in
    // microseconds (window thread, as frames come); 0 while it is not known
    // or the camera does not run.
    void Frame_Period_us(uint32_t period) noexcept { m_period_us.store(period, std::memory_order_release); }

    // The newest frame the camera took at or before now. Stamped as the
    // capture object stamps its record, at the moment its camera took it;
    // a source that gives no time of its own, on its arrivals' cadence:
    // a frame that came late is stamped with the ordinary delay of the
    // frames around it that came at once, as they are.
    Frame Read() const noexcept { return On_Cadence(Newest()); }

    // The newest frame the camera took at or before `at`, a moment past (a
    // click's own, which the window thread hears late): counted back from
    // the newest on the camera's frame grid, by its period; the newest where
    // the period is not known. None (0, 0) where the count would go back
    // before the camera's first frame. Stamped as Read stamps it.
    Frame Read_At(std::chrono::steady_clock::time_point at) const noexcept {
        return On_Cadence(Newest_At(at));
    }

    // A frame of a source that gives no time of its own at its moment on
    // its arrivals' cadence; every other frame, and none, as it is. A frame
    // further from the cadence's frame than the frames it was taken from
    // reach, or that came more than a period before its place on it, is not
    // one the cadence tells of: it keeps its own arrival. The capture object
    // stamps its records so (window thread), and a contact its start.
    Frame On_Cadence(Frame f) const noexcept {
        if (f.capture_mill == 0 && f.events == 0) return f;
        const Cadence c = m_cadence.Read();
        if (c.moment_us == 0 || !(c.period_us > 0)) return f;
        const int32_t frames = win::Count_Between(c.events, f.events);
        if (frames > Arrival_Cadence::kKept || frames < -Arrival_Cadence::kKept) return f;
        const double later_us = frames * c.period_us;
        const auto mill = static_cast<int32_t>(win::timeGetTimeAt(std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::microseconds(c.moment_us + std::llround(later_us))))));
        if (win::Mill_Between(mill, f.capture_mill) * 1000.0 < -c.period_us) return f;
        return {mill, f.events};
    }

    // Changes with every frame that reaches the capture library (its time
    // and number); 0 while there is none to read: whether the camera still
    // sends, however long the window thread takes to have its frames.
    uint64_t Arrival_Mark() const noexcept { return Newest_Word(); }

private:
    Frame Newest() const noexcept {
        const Newest_Frame n = Newest_Taken();
        if (!n.waiting) return n.last;
        // One that waits to be taken, or is on its way: stamped as the
        // capture object will stamp it, at the moment its camera took it,
        // with its number.
        return {static_cast<int32_t>(win::timeGetTimeAt(n.at)), n.events};
    }

    Frame Newest_At(std::chrono::steady_clock::time_point at) const noexcept {
        const Newest_Frame n = Newest_Taken();
        const auto at_mill = static_cast<int32_t>(win::timeGetTimeAt(at));
        Frame from = n.last;
        // A moment after the last frame taken: counted back from the newest
        // (it is that one where the camera took none since).
        if (n.waiting && win::Mill_Between(n.last.capture_mill, at_mill) >= 0)
            from = {static_cast<int32_t>(win::timeGetTimeAt(n.at)), n.events};
        const int32_t later_ms = win::Mill_Between(at_mill, from.capture_mill);
        const uint32_t period = m_period_us.load(std::memory_order_acquire);
        if (later_ms <= 0 || period == 0) return from;
        const double period_ms = period / 1000.0;
        const auto back = static_cast<int32_t>(std::ceil(later_ms / period_ms));
        // The count read as the frames the camera took since the program
        // began, so past its sign too: a count back to 0 or below goes
        // before its first frame. Its 32 bits wrap only after 2^32 frames,
        // 49.7 days at the fastest camera's 1000 frames/s: past those since
        // the first frame any count back is after it.
        const int64_t first_us = m_first_us.load(std::memory_order_acquire);
        const int64_t at_us =
            std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
        const bool may_have_wrapped = first_us != 0 && at_us - first_us >= kWrap_us;
        if (!may_have_wrapped && static_cast<uint32_t>(back) >= static_cast<uint32_t>(from.events)) return {};
        return {win::Count_On(from.capture_mill, -std::lround(back * period_ms)),
                win::Count_On(from.events, -back)};
    }

    // No camera takes 2^32 frames in less than 2^32 ms.
    static constexpr int64_t kWrap_us = (int64_t{1} << 32) * 1000;

    // The newest frame taken at or before now: the one the capture object
    // took last (`waiting` false), or one after it, taken `at`.
    struct Newest_Frame {
        Frame last;
        bool waiting = false;
        int32_t events = 0;
        std::chrono::steady_clock::time_point at;
    };
    // The library's newest arrival as one word (0: none to read).
    uint64_t Newest_Word() const noexcept {
        // Counted in before the record is looked up, so that Watch sees
        // either this reader or a record it no longer hands out.
        m_readers.fetch_add(1, std::memory_order_seq_cst);
        const VideoCapNewestArrival* newest = m_newest.load(std::memory_order_seq_cst);
        const uint64_t w = newest ? newest->word.load(std::memory_order_acquire) : 0;
        m_readers.fetch_sub(1, std::memory_order_seq_cst);
        return w;
    }
    Newest_Frame Newest_Taken() const noexcept {
        Newest_Frame n;
        const uint64_t taken = m_word.load(std::memory_order_acquire);
        n.last = {static_cast<int32_t>(static_cast<uint32_t>(taken >> 32)),
                  static_cast<int32_t>(static_cast<uint32_t>(taken))};
        const uint64_t w = Newest_Word();
        const auto number = static_cast<uint32_t>(w);
        const Numbering numbering = m_numbering.Read();
        if (numbering.stopped) return n;
        int32_t events = win::Count_On(numbering.ahead, number);
        const auto now = std::chrono::steady_clock::now();
        const uint32_t age_us =
            VideoCapNewestArrival::Clock_Microseconds(now) - static_cast<uint32_t>(w >> 32);
        if (number != 0 && numbering.reckoning) {
            const int64_t taken_us =
                std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() -
                age_us;
            // Taken no later than the last frame counted: nothing new (the
            // record of the run before, until the library runs again).
            if (taken_us <= numbering.reckon_us) return n;
            events = win::Count_On(
                numbering.reckon_events,
                Camera_Frame_Count::Frames_Between(numbering.reckon_us, taken_us, numbering.period_us));
        }
        // None came this run, or the count began afresh since: the one taken
        // last, as its record has it.
        if (number == 0 || win::Count_Between(n.last.events, events) < 0) return n;
        // Frames the camera took since, still on their way to the library
        // (a streaming thread held up on a busy machine), follow on its
        // grid: up to a second of them; a camera silent for longer has
        // stopped sending.
        const uint32_t period = m_period_us.load(std::memory_order_acquire);
        const uint32_t later = period != 0 && age_us < 1000000 + period ? age_us / period : 0;
        // The one taken last, as its record has it.
        if (later == 0 && events == n.last.events) return n;
        n.waiting = true;
        n.events = win::Count_On(events, later);
        n.at = now - std::chrono::microseconds(age_us) + std::chrono::microseconds(uint64_t(later) * period);
        return n;
    }

    static_assert(std::atomic<uint64_t>::is_always_lock_free);
    std::atomic<uint64_t> m_word{0};
    std::atomic<const VideoCapNewestArrival*> m_newest{nullptr};
    mutable std::atomic<int32_t> m_readers{0}; // inside the watched record now
    std::atomic<uint32_t> m_period_us{0};
    // A record of several fields that one thread writes and others read,
    // without a lock: it is written into both of two copies in turn while
    // readers are sent to the other one, so a reader takes one whole
    // record and never waits for a writer that is held up; it tries again
    // only where the writer moved on while it read.
    template <class Record> class Two_Copies {
    public:
        void Write(const Record& record) noexcept {
            const uint32_t seq = m_seq.load(std::memory_order_relaxed);
            // Released too: a reader sent to the other copy by it must see
            // that copy whole as the record before wrote it.
            m_seq.store(seq + 1, std::memory_order_release);
            m_copies[0].Store(record);
            m_seq.store(seq + 2, std::memory_order_release);
            m_copies[1].Store(record);
        }
        Record Read() const noexcept {
            for (;;) {
                const uint32_t seq = m_seq.load(std::memory_order_acquire);
                const Record record = m_copies[seq & 1].Load();
                if (m_seq.load(std::memory_order_relaxed) == seq) return record;
            }
        }

    private:
        static_assert(std::is_trivially_copyable_v<Record>);
        static constexpr size_t kWords = (sizeof(Record) + 7) / 8;
        // Each word released and acquired on its own (no fences, which
        // ThreadSanitizer does not follow): a reader that sees a word of a
        // record being written also sees the count moved on before it, and
        // tries again.
        struct Copy {
            std::array<std::atomic<uint64_t>, kWords> words{};
            void Store(const Record& record) noexcept {
                std::array<uint64_t, kWords> w{};
                std::memcpy(w.data(), &record, sizeof record);
                for (size_t i = 0; i < kWords; ++i)
                    words[i].store(w[i], std::memory_order_release);
            }
            Record Load() const noexcept {
                std::array<uint64_t, kWords> w{};
                for (size_t i = 0; i < kWords; ++i)
                    w[i] = words[i].load(std::memory_order_acquire);
                Record record;
                std::memcpy(static_cast<void*>(&record), w.data(), sizeof record);
                return record;
            }
        };
        std::atomic<uint32_t> m_seq{0};
        Copy m_copies[2];
    };
    Two_Copies<Numbering> m_numbering;
    Two_Copies<Cadence> m_cadence;
    std::atomic<int64_t> m_first_us{0};
};
