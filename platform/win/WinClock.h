#pragma once
// Clocks and waits. One clock serves the whole program; tests install a fake
// one whose time moves only when told (or when something sleeps on it).
#include <chrono>
#include <cstdint>

namespace win {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock, wrapping at 2^32 as the multimedia timer does.
    virtual uint32_t time_get_time() = 0;
    // The timer's value at a moment of the system's monotonic clock that
    // another layer took (the moment a camera took a frame).
    virtual uint32_t time_get_time_at(std::chrono::steady_clock::time_point t) = 0;
    // High-resolution counter and its frequency in counts per second.
    virtual int64_t performance_counter() = 0;
    virtual int64_t performance_frequency() = 0;
    virtual void sleep(uint32_t ms) = 0;
    // The present wall-clock time (for local times of day and dates).
    virtual std::chrono::system_clock::time_point wall_now() = 0;
};

// The installed clock (the real one unless a test installed another).
Clock& clock();
// Installs `c` (not owned); nullptr restores the real clock.
void set_clock(Clock* c);

// A clock for tests: time stands still until advanced; sleep advances it.
class FakeClock : public Clock {
public:
    explicit FakeClock(uint32_t start_ms = 0) : ms_(start_ms) {}
    uint32_t time_get_time() override { return ms_; }
    // Its time does not run with the real one: a wait timed on the real clock
    // does not show on it.
    uint32_t time_get_time_at(std::chrono::steady_clock::time_point) override { return time_get_time(); }
    int64_t performance_counter() override { return static_cast<int64_t>(total_) * 1000; }
    int64_t performance_frequency() override { return 1000000; }
    void sleep(uint32_t ms) override { advance(ms); }
    std::chrono::system_clock::time_point wall_now() override {
        if (held_readings_ > 0) {
            --held_readings_;
            advance(held_ms_);
        }
        return wall_ + std::chrono::milliseconds(total_);
    }
    // The next `readings` of the wall clock each come `ms` after the
    // timer's, as on a machine that keeps the reading thread from its
    // processor between the two.
    void hold_wall_readings(int readings, uint32_t ms) {
        held_readings_ = readings;
        held_ms_ = ms;
    }
    void advance(uint32_t ms) {
        ms_ += ms; // wraps like the real timer
        total_ += ms;
    }
    void set_wall(std::chrono::system_clock::time_point t) { wall_ = t; }

private:
    uint32_t ms_;
    uint64_t total_ = 0;
    std::chrono::system_clock::time_point wall_{};
    int held_readings_ = 0;
    uint32_t held_ms_ = 0;
};

// A 32-bit count that wraps at 2^32 and passes its sign as a signed value
// (the timer every 24.8 days, a camera's frame count after 2^31 frames):
// the steps from `earlier` to `later`, taken on its unsigned values,
// negative where `later` came first; and the count `steps` on from `from`.
inline int32_t Count_Between(int32_t earlier, int32_t later) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}
inline int32_t Count_On(int32_t from, int64_t steps) {
    return static_cast<int32_t>(static_cast<uint32_t>(from) + static_cast<uint32_t>(steps));
}

// The milliseconds of the timer from `earlier` to `later`, as it wraps.
inline int32_t Mill_Between(int32_t earlier, int32_t later) {
    return Count_Between(earlier, later);
}

uint32_t timeGetTime();
uint32_t timeGetTimeAt(std::chrono::steady_clock::time_point t);
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();
void Sleep(uint32_t ms);
// Milliseconds since local midnight.
int32_t LocalMillisecondsOfDay();
// Milliseconds since local midnight at the timer's reading `timer`. The
// timer and the wall clock are read together, within one of the timer's
// milliseconds: a thread kept from its processor between two readings would
// put the one read later that much after the other.
int32_t LocalMillisecondsOfDayAt(uint32_t timer);

} // namespace win
