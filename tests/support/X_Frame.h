#pragma once
// A window's outer frame as the display server and the window manager have
// it, read outside the program (xwininfo and xprop): the window's place on
// the screen less the frame the window manager names in _NET_FRAME_EXTENTS.
// Not known until the window manager has framed the window; on a display no
// window manager manages (TIDEWICK_NO_WINDOW_MANAGER=1), the window itself
// once it is shown.
#include "TestEnv.h"

#include <QRect>
#include <QWidget>

#include <cstdlib>
#include <sstream>
#include <string>

namespace test_env {

inline bool no_window_manager() {
    const char* none = std::getenv("TIDEWICK_NO_WINDOW_MANAGER");
    return none && std::string(none) == "1";
}

struct X_Frame {
    bool known = false;
    QRect outer;
    std::string hints; // WM_NORMAL_HINTS, for a failure's message
};

inline X_Frame x_frame_of(QWidget* window) {
    X_Frame f;
    const std::string id = std::to_string(window->winId());
    std::string info, extents;
    if (run("xwininfo -id " + id + " 2>/dev/null", &info) != 0) return f;
    run("xprop -id " + id + " _NET_FRAME_EXTENTS 2>/dev/null", &extents);
    run("xprop -id " + id + " WM_NORMAL_HINTS 2>/dev/null", &f.hints);
    const auto eq = extents.find('=');
    if (eq == std::string::npos && !no_window_manager()) return f;
    int left = 0, right = 0, top = 0, bottom = 0;
    char comma;
    if (eq != std::string::npos)
        std::istringstream(extents.substr(eq + 1)) >> left >> comma >> right >> comma >> top >> comma >>
            bottom;
    auto value = [&](const std::string& name) {
        const auto at = info.find(name + ":");
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + name.size() + 1);
    };
    if (info.find("IsViewable") == std::string::npos) return f;
    f.known = no_window_manager() || left + right + top + bottom > 0;
    f.outer = QRect(value("Absolute upper-left X") - left, value("Absolute upper-left Y") - top,
                    value("Width") + left + right, value("Height") + top + bottom);
    return f;
}

// "480x360 at 0,0", for a failure's message.
inline std::string text(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) +
           "," + std::to_string(r.y());
}

} // namespace test_env
