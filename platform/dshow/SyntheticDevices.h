#pragma once
// Synthetic capture devices for machines without a camera (tests, CI,
// demonstrations): a live test pattern or a live test tone, listed by the
// device enumerator only when configured.
//
// The environment variable TIDEWICK_SYNTHETIC_DEVICES holds the devices
// (or "@" and the path of a file that holds them), one per line or separated
// by ";":   kind|FriendlyName|Description|DevicePath|SourceId|formats[|flags]
//   kind      "video" or "audio"
//   SourceId  empty, or the external device identifier as two hexadecimal
//             words "hi:lo"
//   formats   comma-separated; video "SUBTYPE WIDTHxHEIGHT@RATE" with SUBTYPE
//             RGB24, RGB32, YUY2, I420, NV12 or MJPG and RATE whole, decimal
//             or N/D (default "RGB24 640x480@25"); audio "PCM RATE CHANNELS
//             BITS" (default "PCM 44100 2 16"); a line with a rate of 0 or
//             below, or above 1000 frames (384000 samples) a second, is
//             refused; a format that does not read, or larger than 16384
//             pixels a side (32 channels), is left out, and a line with
//             none left refused
//   flags     separated by blanks:
//   busy      listed, but opening it fails (a device held by another program)
//   untimed   a video device whose frames carry no time (as from a driver
//             that stamps none)
//   jitter=MS a video device whose frame times stray from its exact grid by
//             up to MS milliseconds either way, as a real driver's do; a
//             line whose MS is half a frame period or more is refused
//   drift=PPM a video device whose clock runs PPM parts per million fast
//             (negative: slow) against the computer's, as a real camera's
//             does: its frames come that much more often (less often) than
//             its format's rate, which still names the nominal rate;
//             |PPM| up to 100000
//   late=MS/N a video device whose streaming thread is held up MS
//             milliseconds (up to 1000) before it hands on one frame in N
//             (its N-th, 2N-th, ..., numbered from 1 in each run): those
//             frames reach the program late, their own times as they were
// A synthetic video device takes its frames at its pace whether or not they
// are fetched; one that cannot go out within a few of its frame periods is
// lost, as in a driver whose buffers are full, and its number stays a gap.
// A line "only" hides the real devices; lines starting with "#" are ignored.
// Example, with two flags (flags are separated by blanks):
//   video|Test Cam|Pattern|/synthetic/0||RGB24 1920x1080@50,YUY2 1280x720@60000/1001|jitter=0.5 drift=-40
#include "SystemDeviceEnum.h"

#include <string>
#include <vector>

namespace dshow {

struct SyntheticConfig {
    std::vector<DeviceDescription> devices;
    bool only = false; // hide the real devices
    // Why each line refused (or format left out) was: the description is
    // written by hand, and a device that silently goes missing or comes up
    // in the default format would be a puzzle. Written to the standard error
    // once each when read from the environment.
    std::vector<std::string> refused;
};

SyntheticConfig ParseSyntheticDevices(const std::string& text);
// From the environment (re-read at every call, so tests may change it).
SyntheticConfig SyntheticDevicesFromEnvironment();

} // namespace dshow
