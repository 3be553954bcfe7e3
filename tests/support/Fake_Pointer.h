// The mouse as the display server has it, moved and pressed through XTest
// on a connection of the test's own: each step returns once the server has
// taken it, so the moment the server took it lies between the test's clock
// before and after the call. Let go of when the object goes, whatever
// failed, for the tests after it. Header only: the test programs that use
// it link xcb and xcb-xtest themselves.
#pragma once

#include <QPoint>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace test_env {

class Fake_Pointer {
public:
    Fake_Pointer() : c(xcb_connect(nullptr, nullptr)) {}
    ~Fake_Pointer() {
        if (left_down) Left(false);
        xcb_disconnect(c);
    }
    Fake_Pointer(const Fake_Pointer&) = delete;
    Fake_Pointer& operator=(const Fake_Pointer&) = delete;
    bool connected() const { return xcb_connection_has_error(c) == 0; }
    void Move_To(QPoint at) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(at.x()),
                            static_cast<int16_t>(at.y()), 0);
        Handled();
    }
    void Left(bool down) {
        xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0,
                            0, 0);
        Handled();
        left_down = down;
    }

private:
    // Returns once the server has handled every request sent before.
    void Handled() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    xcb_connection_t* c;
    std::atomic<bool> left_down{false};
};

} // namespace test_env
