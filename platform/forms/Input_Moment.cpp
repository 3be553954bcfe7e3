#include "Input_Moment.h"

#include "FormsInternal.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QTimer>

#include <cstdint>
#include <optional>

namespace forms {

namespace {

// The moment of the input event being handled; forgotten once the event
// loop runs on, so that an event raised later from code is not taken as
// made then. Each noting forgets only its own moment.
std::optional<std::chrono::steady_clock::time_point> g_moment;
uint64_t g_noted = 0;

} // namespace

std::chrono::steady_clock::time_point Input_Moment() {
    return g_moment.value_or(std::chrono::steady_clock::now());
}

namespace detail {

// An X server stamps its events with its own milliseconds, which on this
// machine run with the monotonic clock (modulo 2^32): a stamp within the last
// ten seconds of that clock is taken as that moment. Any other stamp (another
// machine's server, events a test makes up, other window systems) leaves the
// moment the program learns of the event.
std::chrono::steady_clock::time_point moment_of_x_stamp(uint32_t x_stamp) {
    const auto now = std::chrono::steady_clock::now();
    const auto now_ms = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    const uint32_t ago = now_ms - x_stamp;
    if (ago > 10000) return now;
    return now - std::chrono::milliseconds(ago);
}

std::chrono::steady_clock::time_point moment_of(const QInputEvent& e) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::chrono::steady_clock::now();
    return moment_of_x_stamp(static_cast<uint32_t>(e.timestamp()));
}

void note_input_event(const QInputEvent& e) {
    g_moment = moment_of(e);
    const uint64_t noted = ++g_noted;
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(0, app, [noted] {
            if (g_noted == noted) g_moment.reset();
        });
}

} // namespace detail

} // namespace forms
