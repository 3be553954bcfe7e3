// The left button's release on a real X display, where a modal box opened
// during the press keeps it from any widget: the watch is handed the moment
// the display server took the release, also when the window thread was held
// up across it and learnt of it only afterwards. The pointer is driven
// through XTest on a connection of the test's own, so the moment the server
// took each step is bounded by the test's clock.
#include "Button_Release.h"
#include "Fake_Pointer.h"
#include "Windows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

using test_env::Fake_Pointer;

// A widget whose left press begins a watch of the release.
class Press_Pad : public QWidget {
public:
    std::shared_ptr<void> watch;
    std::optional<forms::Release_Moment> released;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        watch = forms::Watch_Left_Button_Release([this](forms::Release_Moment at) { released = at; });
    }
};

// Whole milliseconds, rounded towards zero.
long long ms_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The press on the pad, a question box over it, and the window thread held
// up for 300 ms from the moment the release was sent; the release is sent
// from another thread while it is held. Without the server's stamp the watch
// would learn of the release only after the hold-up, at the next look at the
// button's state.
TEST(ButtonReleaseOnX11, AReleaseDroppedUnderAModalBoxWhileTheWindowIsHeldUpIsTimedByTheServer) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    Fake_Pointer pointer;
    ASSERT_TRUE(pointer.connected());
    Press_Pad pad;
    pad.setWindowTitle("Release pad");
    pad.resize(400, 300);
    pad.show();
    ASSERT_TRUE(test_env::run_events_until(
        [&] { return pad.windowHandle() && pad.windowHandle()->isExposed(); }, 20000))
        << "the pad was never shown";
    // Where the window manager put it is known once the pointer is over it.
    ASSERT_TRUE(test_env::run_events_until(
        [&] {
            pointer.Move_To(pad.mapToGlobal(pad.rect().center()));
            return pad.underMouse();
        },
        20000))
        << "the pointer never came over the pad";
    pointer.Left(true);
    ASSERT_TRUE(test_env::run_events_until(
        [&] { return pad.watch && (QGuiApplication::mouseButtons() & Qt::LeftButton); }, 20000))
        << "the pad never heard the press";

    QMessageBox box(QMessageBox::Question, "Abort", "Aborting heat 7 , are you sure?",
                    QMessageBox::Yes | QMessageBox::No);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    ASSERT_TRUE(test_env::run_events_until(
        [&] {
            return box.windowHandle() && box.windowHandle()->isExposed() &&
                   QApplication::activeModalWidget() == &box;
        },
        20000))
        << "the question never came up";
    ASSERT_FALSE(pad.released) << "released before the mouse was let go";

    std::atomic<bool> sent{false};
    Clock::time_point sent_from, sent_by;
    std::thread operator_hand([&] {
        sent_from = Clock::now();
        pointer.Left(false);
        sent_by = Clock::now();
        sent.store(true);
    });
    while (!sent.load()) {
    }
    while (Clock::now() < sent_by + std::chrono::milliseconds(300)) {
    }
    const Clock::time_point held_until = Clock::now();
    operator_hand.join();

    ASSERT_TRUE(test_env::run_events_until([&] { return pad.released.has_value(); }, 20000))
        << "the release was never noticed";
    // The server's stamp counts whole milliseconds (of a coarser clock on
    // some servers: a little early is allowed).
    const long long taken_from = ms_between(sent_from, *pad.released);
    const long long taken_by = ms_between(sent_by, *pad.released);
    EXPECT_GE(taken_from, -5) << "the release was timed before it was sent";
    EXPECT_LE(taken_by, 2) << "released " << taken_from
                           << " ms after it was sent, which the server had taken by "
                           << ms_between(sent_from, sent_by) << " ms; the window thread was held up until "
                           << ms_between(sent_from, held_until) << " ms";
    box.hide();
}

} // namespace
