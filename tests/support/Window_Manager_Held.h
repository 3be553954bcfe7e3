// openbox held back by a test on a real X display (the wrapper
// tests/support/x_display.py names its process in
// TIDEWICK_WINDOW_MANAGER_PID), to play a window manager too busy to frame,
// place or map anything for a while. Header only: the test programs that
// use it link xcb themselves.
#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/types.h>

namespace test_env {

// Waits until openbox has handled everything sent to it before: it answers
// a request for the frame it would draw around a new window
// (_NET_REQUEST_FRAME_EXTENTS) in turn, on a window of the test's own
// connection. openbox holds the whole display server while it takes a window
// in or lets one go; stopped then, it would hold it for good.
inline bool window_manager_idle() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto atom = [&](const char* name) {
        auto* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return a;
    };
    const xcb_atom_t request = atom("_NET_REQUEST_FRAME_EXTENTS"), extents = atom("_NET_FRAME_EXTENTS");
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = w;
    ask.type = request;
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
    QElapsedTimer t;
    t.start();
    bool answered = false;
    while (!answered && t.elapsed() < 20000) {
        auto* r =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        answered = r && r->value_len == 4;
        std::free(r);
        if (!answered) QThread::msleep(5);
    }
    xcb_destroy_window(c, w);
    xcb_disconnect(c);
    return answered;
}

// openbox held back while the object lives: it frames, places and maps
// nothing until it goes on. Whatever the program sent meanwhile reaches it
// in one batch afterwards, as on a machine too busy to run it.
class Window_Manager_Held {
public:
    // With no window manager (pid 0) nothing is held.
    explicit Window_Manager_Held(pid_t pid) : pid_(pid) {
        if (pid_ <= 0) return;
        EXPECT_TRUE(window_manager_idle()) << "openbox answered nothing in 20 s";
        ::kill(pid_, SIGSTOP);
        // The signal is taken when openbox next runs, which on a crowded
        // machine may be a while: until then it would still answer.
        QElapsedTimer t;
        t.start();
        while (!holding() && t.elapsed() < 20000)
            QThread::msleep(1);
        EXPECT_TRUE(holding()) << "openbox did not stop in 20 s";
    }
    ~Window_Manager_Held() { release(); }
    // Whether openbox is stopped now (with no window manager, false).
    bool holding() const {
        if (pid_ <= 0) return false;
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ...": the state follows the name's closing parenthesis.
        const size_t close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T';
    }
    Window_Manager_Held(const Window_Manager_Held&) = delete;
    Window_Manager_Held& operator=(const Window_Manager_Held&) = delete;
    void release() {
        if (pid_ <= 0) return;
        // Every request of the program is at the display server before openbox reads any.
        QGuiApplication::sync();
        ::kill(pid_, SIGCONT);
        pid_ = 0;
    }

private:
    pid_t pid_;
};

// The window manager's process id as the wrapper gives it; 0 when not run
// under the wrapper.
inline pid_t window_manager_pid() {
    const char* pid = std::getenv("TIDEWICK_WINDOW_MANAGER_PID");
    return pid ? static_cast<pid_t>(std::atoi(pid)) : 0;
}

} // namespace test_env
