#include "SyntheticCameraClock.h"

#include <cmath>
#include <utility>

namespace dshow {

SyntheticCameraClock::SyntheticCameraClock(int32_t fpsNum, int32_t fpsDen, double driftPpm, double jitterMs)
    : scale_(1e6 / (1e6 + driftPpm)), jitter_(static_cast<int64_t>(std::llround(jitterMs * 1e6))) {
    const double nominal = fpsNum > 0 && fpsDen > 0 ? 1e9 * fpsDen / fpsNum : 0;
    period_ = static_cast<uint64_t>(std::llround(nominal * scale_));
    latest_ = kPeriodsHeld * period_;
}

uint64_t SyntheticCameraClock::FrameTime(uint64_t frame, uint64_t nominal) const {
    // A double holds a running time of months to well under a nanosecond,
    // and one without drift exactly.
    auto t = static_cast<int64_t>(std::llround(static_cast<double>(nominal) * scale_));
    if (jitter_ > 0) {
        // splitmix64 of the frame's number: a fraction in [-1, 1), the same
        // for the same frame of every run, whichever frames were lost before.
        uint64_t z = (frame + 1) * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const double fraction = static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
        t += static_cast<int64_t>(fraction * static_cast<double>(jitter_));
    }
    return t < 0 ? 0 : static_cast<uint64_t>(t);
}

std::optional<uint64_t> SyntheticCameraClock::Take(uint64_t frame, uint64_t nominal,
                                                   std::optional<uint64_t> now) {
    const uint64_t t = FrameTime(frame, nominal) + start_;
    if (!std::exchange(started_, true)) {
        if (!now || *now <= t) return t;
        start_ += *now - t;
        return *now;
    }
    if (now && Lost(t, *now)) return std::nullopt;
    return t;
}

} // namespace dshow
