#include "SyntheticDevices.h"

#include "SyntheticCameraClock.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>

namespace dshow {

namespace {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// What no camera is. The program takes no camera faster than 1000 frames a
// second (its files hold none; the synthetic clock would pace no frame, and
// say nothing) nor slower than one (the heat's timing counts whole frames a
// second), on its own clock as much as by its format, and no sensor has a
// side of more than 16384 pixels: within that, a picture's sample size holds
// in 32 bits. Nor does a camera give a picture of more pixels than
// kLargestFramePixels. A sound device records at up to 384 kHz, on up to 32
// channels (GStreamer's converter crashes at 64).
constexpr int64_t kSlowestFps = 1;
constexpr int64_t kFastestFps = 1000;
constexpr int32_t kLargestSide = 16384;
constexpr int32_t kFastestSampleRate = 384000;
constexpr int32_t kMostChannels = 32;
static_assert(uint64_t(kLargestSide) * kLargestSide * 4 <= UINT32_MAX, "RGB32, the most bytes a pixel");

// How a format's text reads.
enum class Read { Ok, RateNotAboveZero, RateTooSlow, RateTooFast, TooLarge, TooManyPixels, Unreadable };

// Where a rate of frames a second lies against the bounds.
Read rateWithin(double fps) {
    return fps < kSlowestFps ? Read::RateTooSlow : fps > kFastestFps ? Read::RateTooFast : Read::Ok;
}

// A whole number, the whole text.
bool parseWhole(const std::string& t, int32_t& v) {
    const std::string n = trim(t);
    const auto r = std::from_chars(n.data(), n.data() + n.size(), v);
    return r.ec == std::errc{} && r.ptr == n.data() + n.size() && !n.empty();
}

Read parseRate(const std::string& t, int32_t& num, int32_t& den) {
    if (auto slash = t.find('/'); slash != std::string::npos) {
        if (!parseWhole(t.substr(0, slash), num) || !parseWhole(t.substr(slash + 1), den) || den == 0)
            return Read::Unreadable;
        if ((num > 0) != (den > 0) || num == 0) return Read::RateNotAboveZero;
        if (den < 0) {
            if (num == INT32_MIN || den == INT32_MIN) return Read::Unreadable;
            num = -num, den = -den;
        }
        // A quotient of two 32-bit numbers lies at least 1 / 2^31 from a
        // bound it is not on: a double tells which side.
        return rateWithin(double(num) / den);
    }
    // With a point whatever the locale: "59.94" under a decimal comma
    // would read 59.
    double r = 0;
    if (std::from_chars(t.data(), t.data() + t.size(), r).ec != std::errc{} || !std::isfinite(r))
        return Read::Unreadable;
    if (r <= 0) return Read::RateNotAboveZero;
    // Bounded before 32 bits hold it, then kept to the thousandth.
    if (const Read within = rateWithin(r); within != Read::Ok) return within;
    if (std::fabs(r - std::round(r)) < 1e-9) {
        num = int32_t(std::lround(r)), den = 1;
    } else {
        num = int32_t(std::lround(r * 1000)), den = 1000;
    }
    return Read::Ok;
}

Read parseVideoFormat(const std::string& text, StreamFormat& f) {
    std::istringstream in(text);
    std::string sub, geom;
    if (!(in >> sub >> geom)) return Read::Unreadable;
    f.majortype = MEDIATYPE_Video;
    if (!SubtypeFromName(sub, f.subtype) || f.subtype == MEDIASUBTYPE_dvsd) return Read::Unreadable;
    const auto x = geom.find('x'), at = geom.find('@');
    if (x == std::string::npos || at == std::string::npos || at < x) return Read::Unreadable;
    if (!parseWhole(geom.substr(0, x), f.width) || !parseWhole(geom.substr(x + 1, at - x - 1), f.height) ||
        f.width <= 0 || f.height <= 0)
        return Read::Unreadable;
    const Read rate = parseRate(geom.substr(at + 1), f.fpsNum, f.fpsDen);
    if (rate != Read::Ok) return rate;
    if (f.width > kLargestSide || f.height > kLargestSide) return Read::TooLarge;
    return int64_t(f.width) * f.height > kLargestFramePixels ? Read::TooManyPixels : Read::Ok;
}

Read parseAudioFormat(const std::string& text, StreamFormat& f) {
    std::istringstream in(text);
    std::string pcm;
    f.majortype = MEDIATYPE_Audio;
    f.subtype = MEDIASUBTYPE_PCM;
    if (!(in >> pcm >> f.rate >> f.channels >> f.bits) || pcm != "PCM") return Read::Unreadable;
    if (f.rate <= 0) return Read::RateNotAboveZero;
    if (f.rate > kFastestSampleRate) return Read::RateTooFast;
    if (f.channels <= 0 || (f.bits != 8 && f.bits != 16)) return Read::Unreadable;
    return f.channels > kMostChannels ? Read::TooLarge : Read::Ok;
}

// Why a format is left out, after its name.
std::string leftOutWhy(Read r, bool audio) {
    if (r == Read::TooManyPixels) return "has more pixels than " + std::string(kLargestFrameText);
    if (r != Read::TooLarge) return "does not read";
    return audio ? "has more than " + std::to_string(kMostChannels) + " channels"
                 : "is larger than " + std::to_string(kLargestSide) + "x" + std::to_string(kLargestSide);
}

// Why a format's rate refuses its line, after its name.
std::string rateWhy(Read r, bool audio) {
    if (r == Read::RateNotAboveZero) return "is not above 0";
    if (r == Read::RateTooSlow) return "is below " + std::to_string(kSlowestFps) + " frame a second";
    return audio ? "is above " + std::to_string(kFastestSampleRate) + " samples a second"
                 : "is above " + std::to_string(kFastestFps) + " frames a second";
}

// Milliseconds as a person writes them: "20", "18.18".
std::string millis(double ms) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, ms, std::chars_format::general, 4);
    return std::string(buf, r.ptr);
}

// The number after a flag's "=": with a point whatever the locale, as the
// rates; 0 where there is none.
double flagValue(const std::string& flag) {
    const auto eq = flag.find('=');
    double v = 0;
    if (eq == std::string::npos ||
        std::from_chars(flag.data() + eq + 1, flag.data() + flag.size(), v).ec != std::errc{} ||
        !std::isfinite(v))
        return 0;
    return v;
}

} // namespace

SyntheticConfig ParseSyntheticDevices(const std::string& text) {
    SyntheticConfig cfg;
    std::string all = text;
    for (char& c : all)
        if (c == ';') c = '\n';
    for (const std::string& raw : split(all, '\n')) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line == "only") {
            cfg.only = true;
            continue;
        }
        const auto refuse = [&](const std::string& why) {
            cfg.refused.push_back("TIDEWICK_SYNTHETIC_DEVICES: \"" + line + "\" refused: " + why);
        };
        auto f = split(line, '|');
        if (f.size() < 2) {
            refuse("a device line is kind|FriendlyName|Description|DevicePath|SourceId|formats[|flags]");
            continue;
        }
        f.resize(7);
        DeviceDescription d;
        d.synthetic = true;
        const std::string kind = trim(f[0]);
        if (kind != "video" && kind != "audio") {
            refuse("its kind \"" + kind + "\" is neither video nor audio");
            continue;
        }
        d.audio = kind == "audio";
        d.friendlyName = trim(f[1]);
        d.description = trim(f[2]);
        d.devicePath = trim(f[3]);
        if (const std::string id = trim(f[4]); !id.empty()) {
            const auto colon = id.find(':');
            std::array<uint32_t, 2> w{};
            w[0] = uint32_t(std::strtoul(id.substr(0, colon).c_str(), nullptr, 16));
            w[1] = colon == std::string::npos
                       ? 0
                       : uint32_t(std::strtoul(id.substr(colon + 1).c_str(), nullptr, 16));
            d.externalId = w;
        }
        std::string jitterFlag, driftFlag;
        for (const std::string& flag : split(trim(f[6]), ' ')) {
            if (flag == "busy") d.busy = true;
            if (flag == "untimed") d.untimed = !d.audio;
            if (flag.rfind("late=", 0) == 0 && !d.audio) {
                // "late=MS/N": MS milliseconds, one frame in N.
                const auto slash = flag.find('/');
                const double ms = flagValue(flag.substr(0, slash));
                const double every = slash == std::string::npos ? 0 : flagValue("=" + flag.substr(slash + 1));
                if (ms > 0 && ms <= 1000 && every >= 1 && every <= INT32_MAX)
                    d.lateMs = ms, d.lateEvery = int32_t(every);
            }
            if (flag.rfind("jitter=", 0) == 0 && !d.audio) {
                const double ms = flagValue(flag);
                if (ms > 0) d.jitterMs = ms, jitterFlag = flag;
            }
            if (flag.rfind("drift=", 0) == 0 && !d.audio) {
                // A real camera's clock is some 20 to 100 ppm off; up to a
                // tenth lets a test show frames slip in seconds.
                const double ppm = flagValue(flag);
                if (std::fabs(ppm) <= 100000 && ppm != 0) d.driftPpm = ppm, driftFlag = flag;
            }
        }
        // A rate of 0 or below, or past the bounds by its format or on the
        // camera's own clock, would give a camera that takes no frames or
        // frames no heat can time: the line is refused. A format that does
        // not read, or too large, is left out; a line with none left would
        // come up in the default format it never named, and is refused too.
        std::optional<std::string> rateRefused;
        std::vector<std::pair<std::string, std::string>> leftOut; // the format, why
        for (const std::string& fmtText : split(f[5], ',')) {
            const std::string named = trim(fmtText);
            if (named.empty()) continue;
            StreamFormat sf;
            const Read r = d.audio ? parseAudioFormat(named, sf) : parseVideoFormat(named, sf);
            if (r == Read::Ok) d.formats.push_back(sf);
            if (r == Read::Unreadable || r == Read::TooLarge || r == Read::TooManyPixels)
                leftOut.emplace_back(named, leftOutWhy(r, d.audio));
            if (r == Read::RateNotAboveZero || r == Read::RateTooSlow || r == Read::RateTooFast) {
                rateRefused = "the rate of its format \"" + named + "\" " + rateWhy(r, d.audio);
                break;
            }
            if (const Read drifted = d.audio || r != Read::Ok
                                         ? Read::Ok
                                         : rateWithin(double(sf.fpsNum) / sf.fpsDen * (1 + d.driftPpm / 1e6));
                drifted != Read::Ok) {
                rateRefused = "the rate of its format \"" + named + "\" with its flag \"" + driftFlag +
                              "\" " + rateWhy(drifted, false);
                break;
            }
        }
        if (rateRefused) {
            refuse(*rateRefused);
            continue;
        }
        if (d.formats.empty() && !leftOut.empty()) {
            std::string why = "none of its formats can be used:";
            for (size_t i = 0; i < leftOut.size(); ++i)
                why += (i ? "; \"" : " \"") + leftOut[i].first + "\" " + leftOut[i].second;
            refuse(why);
            continue;
        }
        if (d.formats.empty()) {
            StreamFormat sf;
            d.audio ? parseAudioFormat("PCM 44100 2 16", sf) : parseVideoFormat("RGB24 640x480@25", sf);
            d.formats.push_back(sf);
        }
        // Two neighbouring frames stray apart by up to twice the jitter:
        // half a period of the camera's own clock or more would reorder them.
        double shortestMs = INFINITY;
        for (const StreamFormat& sf : d.formats)
            shortestMs = std::min(
                shortestMs, double(SyntheticCameraClock(sf.fpsNum, sf.fpsDen, d.driftPpm, 0).Period()) / 1e6);
        if (d.jitterMs > 0 && 2 * d.jitterMs >= shortestMs) {
            refuse("its flag \"" + jitterFlag + "\" is not under half its frame period of " +
                   millis(shortestMs) + " ms: its frames would come out of order");
            continue;
        }
        for (const auto& [named, why] : leftOut)
            cfg.refused.push_back("TIDEWICK_SYNTHETIC_DEVICES: the format \"" + named + "\" of \"" +
                                  d.friendlyName + "\" " + why + " and is left out");
        cfg.devices.push_back(std::move(d));
    }
    return cfg;
}

SyntheticConfig SyntheticDevicesFromEnvironment() {
    const char* v = std::getenv("TIDEWICK_SYNTHETIC_DEVICES");
    if (!v || !*v) return {};
    std::string text = v;
    if (text[0] == '@') {
        std::ifstream in(text.substr(1));
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    SyntheticConfig cfg = ParseSyntheticDevices(text);
    // Told once each: the devices are listed afresh at every enumeration.
    static std::mutex toldLock;
    static std::set<std::string> told;
    std::lock_guard g(toldLock);
    for (const std::string& why : cfg.refused)
        if (told.insert(why).second) std::fprintf(stderr, "%s\n", why.c_str());
    return cfg;
}

} // namespace dshow
