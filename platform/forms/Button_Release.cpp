#include "Button_Release.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace forms {

namespace {

struct Watch {
    std::function<void(Release_Moment)> released;
    Release_Moment began;
    // The window system reported the button down as the watch began: its
    // state then tells a release no widget got. (Input sent straight to a
    // widget, as tests do, leaves that state alone: only events count there.)
    bool held_by_window_system = false;
};

// An X server stamps its events with its own milliseconds, which on this
// machine run with the monotonic clock (modulo 2^32): a stamp within the last
// ten seconds of that clock is taken as that moment. Any other stamp (another
// machine's server, events a test makes up, other window systems) leaves the
// moment the program learns of the event.
Release_Moment Moment_Of(const QMouseEvent& e) {
    const auto now = std::chrono::steady_clock::now();
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return now;
    const auto now_ms = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
    const uint32_t ago = now_ms - static_cast<uint32_t>(e.timestamp());
    if (ago > 10000) return now;
    return now - std::chrono::milliseconds(ago);
}

// One filter and one timer for every watch, made with the first.
class Release_Feed : public QObject {
public:
    Release_Feed() : QObject(QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, this, [this] {
            Poll();
            if (std::none_of(watches.begin(), watches.end(), [](const std::weak_ptr<Watch>& weak) {
                    const auto w = weak.lock();
                    return w && w->held_by_window_system;
                }))
                poll.stop();
        });
    }
    void Poll() {
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) Fire(true, std::chrono::steady_clock::now());
    }
    void Add(const std::shared_ptr<Watch>& w) {
        watches.push_back(w);
        if (w->held_by_window_system && !poll.isActive()) poll.start();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if ((e->type() == QEvent::MouseButtonRelease ||
             e->type() == QEvent::NonClientAreaMouseButtonRelease) &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            Fire(false, Moment_Of(*static_cast<QMouseEvent*>(e)));
        return QObject::eventFilter(o, e);
    }

private:
    // Every live watch is called (only those the window system's state
    // speaks for when polled), and forgotten before its call.
    void Fire(bool polled, Release_Moment at) {
        std::vector<std::shared_ptr<Watch>> due;
        std::erase_if(watches, [&](const std::weak_ptr<Watch>& weak) {
            auto w = weak.lock();
            if (!w) return true;
            if (polled && !w->held_by_window_system) return false;
            due.push_back(std::move(w));
            return true;
        });
        for (const auto& w : due)
            if (w->released) w->released(std::max(at, w->began));
    }
    std::vector<std::weak_ptr<Watch>> watches;
    QTimer poll;
};

QPointer<Release_Feed>& The_Feed() {
    static QPointer<Release_Feed> feed;
    return feed;
}

} // namespace

std::shared_ptr<void> Watch_Left_Button_Release(std::function<void(Release_Moment)> released) {
    auto w = std::make_shared<Watch>();
    w->released = std::move(released);
    w->began = std::chrono::steady_clock::now();
    if (!QCoreApplication::instance()) return w;
    QPointer<Release_Feed>& feed = The_Feed();
    if (!feed) feed = new Release_Feed;
    w->held_by_window_system = (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0;
    feed->Add(w);
    return w;
}

void Check_Left_Button_Release() {
    if (Release_Feed* feed = The_Feed()) feed->Poll();
}

} // namespace forms
