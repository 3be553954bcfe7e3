/*
 * Provides the program's timer, counter, sleep and wall-clock reads by forwarding each call to one
 * installed Clock, a real clock built on std::chrono by default. set_clock swaps in another clock,
 * such as a FakeClock, and nullptr puts the real one back. LocalMillisecondsOfDayAt turns a timer
 * reading into a local time of day by reading the timer and the wall clock close together and
 * shifting back by the wrapped distance between them.
 */
#include "WinClock.h"

#include <cstdint>
#include <ctime>
#include <thread>

namespace win {

namespace {

// Keeps only the low 32 bits of the steady clock's milliseconds, so values wrap after 2^32 ms,
// about 49.7 days.
uint32_t TimerValue(std::chrono::steady_clock::time_point t) {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

class RealClock : public Clock {
public:
    uint32_t time_get_time() override { return TimerValue(std::chrono::steady_clock::now()); }
    uint32_t time_get_time_at(std::chrono::steady_clock::time_point t) override { return TimerValue(t); }
    int64_t performance_counter() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // The counter counts nanoseconds, so the frequency is 10^9 counts per second.
    int64_t performance_frequency() override { return 1000000000; }
    void sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    std::chrono::system_clock::time_point wall_now() override { return std::chrono::system_clock::now(); }
};

RealClock real_clock;
// Not owned: a clock given to set_clock must outlive every call made while it is installed.
Clock* current = &real_clock;

} // namespace

Clock& clock() {
    return *current;
}
void set_clock(Clock* c) {
    current = c ? c : &real_clock;
}

uint32_t timeGetTime() {
    return current->time_get_time();
}
uint32_t timeGetTimeAt(std::chrono::steady_clock::time_point t) {
    return current->time_get_time_at(t);
}
int64_t QueryPerformanceCounter() {
    return current->performance_counter();
}
int64_t QueryPerformanceFrequency() {
    return current->performance_frequency();
}
void Sleep(uint32_t ms) {
    current->sleep(ms);
}

int32_t LocalMillisecondsOfDay() {
    const auto now = current->wall_now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // For 13:05:07.250 local time this gives 13*3600000 + 5*60000 + 7*1000 + 250 = 47107250.
    return tm.tm_hour * 3600000 + tm.tm_min * 60000 + tm.tm_sec * 1000 + static_cast<int32_t>(ms % 1000);
}

int32_t LocalMillisecondsOfDayAt(uint32_t timer) {
    constexpr int32_t kDay = 86400000;
    // A few tries: on a machine so busy that every pair is torn, the
    // tightest pair is taken, the wall clock at its middle.
    constexpr int kTries = 8;
    uint32_t read_at = 0, spread = UINT32_MAX;
    int32_t local = 0;
    // Stops early once a pair is read within the same timer millisecond (spread 0).
    for (int i = 0; i < kTries && spread > 0; ++i) {
        const uint32_t before = timeGetTime();
        const int32_t wall = LocalMillisecondsOfDay();
        const uint32_t after = timeGetTime();
        // Unsigned subtraction keeps the spread right even when the timer wraps between the two
        // reads.
        if (after - before < spread) {
            spread = after - before;
            read_at = before + spread / 2;
            local = wall;
        }
    }
    const int64_t back = Mill_Between(static_cast<int32_t>(timer), static_cast<int32_t>(read_at));
    // back is read_at minus timer. With timer 1000, read_at 4000 and local 500, back is 3000; (500
    // - 3000) % kDay is -2500, and adding kDay gives 86397500, just before midnight of the
    // previous day.
    return static_cast<int32_t>(((local - back) % kDay + kDay) % kDay);
}

} // namespace win
