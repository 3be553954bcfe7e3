#pragma once
// Arrivals of a source that gives no time of its own as a starved machine
// gives them, on a clock the test drives (for the cadence and rate tests).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

// Arrivals as a starved machine gives them, on a clock the test drives: the
// camera takes its frame k at k periods, give or take its jitter (the same
// for the same frame, up to `jitter_ms` either way); its streaming thread
// hands on one frame at a time, 0.3 ms after it could, but not while it is
// kept from its processor (the spans `blocked`, in ms: the frames that came
// due meanwhile go out as a span ends), nor before `behind_ms(k)` after the
// camera took frame k; frame `held` waits 200 ms more. A frame its driver
// could hold no longer (four periods) is lost.
struct Starved_Frame {
    int32_t events;
    int64_t place_us;   // by its count, with the way's ordinary 0.3 ms
    int64_t arrived_us; // when it reached the library
};
template <class Behind>
inline std::vector<Starved_Frame> Starved(double period_us, int frames, double jitter_ms,
                                          const std::vector<std::pair<double, double>>& blocked, int held,
                                          Behind behind_ms) {
    std::vector<Starved_Frame> out;
    double free_at = 0;
    size_t span = 0;
    for (int k = 0; k < frames; ++k) {
        const double taken = k * period_us + ((k * 7919) % 61 - 30) / 30.0 * jitter_ms * 1000;
        double ready = std::max(taken + behind_ms(k) * 1000, free_at);
        while (span < blocked.size() && blocked[span].second * 1000 <= ready)
            ++span;
        if (span < blocked.size() && blocked[span].first * 1000 <= ready) ready = blocked[span].second * 1000;
        if (ready - taken > 4 * period_us && k != held) continue;
        const double arrived = ready + 300 + (k == held ? 200000 : 0);
        free_at = arrived + 100;
        out.push_back({k + 1, std::llround(k * period_us + 300), std::llround(arrived)});
    }
    return out;
}

// Spans (ms) in which a streaming thread is kept from its processor: 10 to
// 60 ms each, 1 to 15 ms apart (some 85 % of the time), from `from_ms` up
// to `until_ms`.
inline std::vector<std::pair<double, double>> Clumps(double from_ms, double until_ms, unsigned seed = 1) {
    std::vector<std::pair<double, double>> spans;
    std::mt19937 random(seed);
    for (double t = from_ms; t < until_ms;) {
        const double length = 10 + random() % 51;
        spans.emplace_back(t, t + length);
        t += length + 1 + random() % 15;
    }
    return spans;
}
