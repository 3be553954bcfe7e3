#include "Button_Release.h"

#include "FormsInternal.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace forms {

namespace {

// A release the X server had that the program never hears (another client
// took the pointer meanwhile) is known for one once a mark sent after the
// server said the button was up has come through the program's events
// (everything the server sent before it has, however long a starved reading
// of them took), and the 10 ms poll has looked kUnheard_Looks times since
// (a nested event loop of Qt's may hold input events back while the mark
// passes). Where the mark cannot be sent or never comes, only after
// kUnmarked_Looks looks (5 s, more where the event loop is starved).
constexpr int kUnheard_Looks = 50;
constexpr int kUnmarked_Looks = 500;

struct Watch {
    std::function<void(Release_Moment)> released;
    // The press whose release is watched: no release comes before it.
    Release_Moment pressed;
    // The window system reported the button down as the watch began: its
    // state then tells a release no widget got. (Input sent straight to a
    // widget, as tests do, leaves that state alone: only events count there.)
    bool held_by_window_system = false;
    // The window system's own moment of the release, heard before Qt
    // delivered or dropped it: what the poll hands on when it notices.
    std::optional<Release_Moment> heard;
    // As the X server answered when asked: the last moment it surely had
    // the button down, and whether it had it up, unheard (and the looks
    // since).
    Release_Moment held_until;
    bool let_go_unheard = false;
    int looks_unheard = 0;
    // The mark sent after the server said the button was up (0: none sent).
    uint32_t mark = 0;
    bool called = false;
};

// A left button event as the X server sent it: a core one, or one of the
// input extension's (XI2, which Qt asks for where the server has it). Both
// carry the button in `detail` and the server's time; the extension's header
// is read from its wire layout (type, extension, sequence, length, event
// type, device, time, detail).
struct X_Left_Button {
    bool pressed = false;
    uint32_t stamp = 0;
};

std::optional<X_Left_Button> Left_Button_Of(const xcb_generic_event_t& e, int xinput_opcode) {
    constexpr uint8_t left = 1;
    const uint8_t type = e.response_type & 0x7f;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        xcb_button_press_event_t b;
        static_assert(sizeof b <= sizeof e);
        std::memcpy(&b, &e, sizeof b);
        if (b.detail != left) return std::nullopt;
        return X_Left_Button{type == XCB_BUTTON_PRESS, b.time};
    }
    if (type != XCB_GE_GENERIC || xinput_opcode < 0) return std::nullopt;
    constexpr uint16_t xi_button_press = 4, xi_button_release = 5;
    struct {
        uint8_t response_type, extension;
        uint16_t sequence;
        uint32_t length;
        uint16_t event_type, device;
        uint32_t time, detail;
    } xi;
    static_assert(sizeof(xi) == 20 && sizeof(xi) <= sizeof(xcb_generic_event_t));
    std::memcpy(&xi, &e, sizeof xi);
    if (xi.extension != xinput_opcode || xi.detail != left ||
        (xi.event_type != xi_button_press && xi.event_type != xi_button_release))
        return std::nullopt;
    return X_Left_Button{xi.event_type == xi_button_press, xi.time};
}

xcb_connection_t* Qt_Connection() {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The major opcode of the server's input extension on Qt's connection, or -1.
int Xinput_Opcode() {
    xcb_connection_t* c = Qt_Connection();
    if (!c) return -1;
    static constexpr char name[] = "XInputExtension";
    xcb_query_extension_reply_t* reply =
        xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
    const int opcode = reply && reply->present ? reply->major_opcode : -1;
    std::free(reply);
    return opcode;
}

// Whether the X server has the left button down as it answers; nothing
// without a server to ask. Asked on Qt's own connection: its reply comes
// after every event the server sent Qt before, read or not.
std::optional<bool> Server_Holds_Left() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    xcb_connection_t* c = Qt_Connection();
    if (!c) return std::nullopt;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    if (!reply) return std::nullopt;
    const bool down = (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0;
    std::free(reply);
    return down;
}

// One filter of events, one of the window system's own events and one timer
// for every watch, made with the first. A release Qt drops (its window
// blocked by a modal box) makes no event, and the poll notices it only when
// the window thread runs again, maybe long after; the X server's own event
// for it passes through the native filter first, with its time.
class Release_Feed : public QObject, public QAbstractNativeEventFilter {
public:
    Release_Feed() : QObject(QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            xinput_opcode = Xinput_Opcode();
            QCoreApplication::instance()->installNativeEventFilter(this);
        }
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, this, [this] {
            Poll();
            // A release the server told of that the program never heard.
            Fire([this](Watch& w) -> std::optional<Release_Moment> {
                if (!w.let_go_unheard) return std::nullopt;
                const bool passed = w.mark != 0 && static_cast<int32_t>(marks_passed - w.mark) >= 0;
                ++w.looks_unheard;
                if (w.looks_unheard <= kUnheard_Looks || (!passed && w.looks_unheard <= kUnmarked_Looks))
                    return std::nullopt;
                return w.heard.value_or(w.held_until);
            });
            if (std::none_of(watches.begin(), watches.end(), [](const std::weak_ptr<Watch>& weak) {
                    const auto w = weak.lock();
                    return w && w->held_by_window_system;
                }))
                poll.stop();
        });
    }
    // Only the watches the window system's state speaks for, at the release
    // it told of if any.
    void Poll() {
        if (QGuiApplication::mouseButtons() & Qt::LeftButton) return;
        const auto now = std::chrono::steady_clock::now();
        Fire([&](Watch& w) -> std::optional<Release_Moment> {
            if (!w.held_by_window_system) return std::nullopt;
            return w.heard.value_or(now);
        });
    }
    // Sends the program a mark behind every event the X server has sent it
    // so far, on Qt's connection: a client message to a window of its own,
    // which the server hands to the connection that made the window, in turn
    // with its other events. The mark's number, 0 where none could be sent.
    uint32_t Send_Mark() {
        xcb_connection_t* c = Qt_Connection();
        if (!c || xcb_connection_has_error(c)) return 0;
        if (mark_window == 0) {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            mark_window = xcb_generate_id(c);
            xcb_create_window(c, XCB_COPY_FROM_PARENT, mark_window, screen->root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        }
        xcb_client_message_event_t mark{};
        mark.response_type = XCB_CLIENT_MESSAGE;
        mark.format = 32;
        mark.window = mark_window;
        mark.type = XCB_ATOM_INTEGER;
        mark.data.data32[0] = ++marks_sent == 0 ? ++marks_sent : marks_sent;
        xcb_send_event(c, 0, mark_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&mark));
        xcb_flush(c);
        return marks_sent;
    }
    void Add(const std::shared_ptr<Watch>& w) {
        // A window thread held up hears the press and its release at once,
        // before it hands the press on to the widget that begins the watch.
        if (w->held_by_window_system) w->heard = release_after_last_press;
        watches.push_back(w);
        if (w->held_by_window_system && !poll.isActive()) poll.start();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if ((e->type() == QEvent::MouseButtonRelease ||
             e->type() == QEvent::NonClientAreaMouseButtonRelease) &&
            static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            const Release_Moment at = detail::moment_of(*static_cast<QMouseEvent*>(e));
            Fire([&](Watch&) { return std::optional<Release_Moment>(at); });
        }
        return QObject::eventFilter(o, e);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && mark_window != 0) {
            xcb_client_message_event_t mark;
            static_assert(sizeof mark <= sizeof *event);
            std::memcpy(&mark, event, sizeof mark);
            if (mark.window != mark_window) return false;
            marks_passed = mark.data.data32[0];
            return true;
        }
        const auto button = Left_Button_Of(*event, xinput_opcode);
        if (!button) return false;
        if (button->pressed) {
            release_after_last_press.reset();
        } else if (!release_after_last_press) {
            release_after_last_press = detail::moment_of_x_stamp(button->stamp);
            for (const auto& weak : watches)
                if (const auto w = weak.lock(); w && !w->heard) w->heard = release_after_last_press;
        }
        return false;
    }

private:
    // Every live watch that `when` gives a moment is called at it (never
    // before its press), and forgotten before its call.
    template <class When> void Fire(const When& when) {
        std::vector<std::pair<std::shared_ptr<Watch>, Release_Moment>> due;
        std::erase_if(watches, [&](const std::weak_ptr<Watch>& weak) {
            auto w = weak.lock();
            if (!w) return true;
            const std::optional<Release_Moment> at = when(*w);
            if (!at) return false;
            w->called = true;
            const Release_Moment released = std::max(*at, w->pressed);
            due.emplace_back(std::move(w), released);
            return true;
        });
        for (const auto& [w, at] : due)
            if (w->released) w->released(at);
    }
    std::vector<std::weak_ptr<Watch>> watches;
    QTimer poll;
    int xinput_opcode = -1;
    xcb_window_t mark_window = 0;
    uint32_t marks_sent = 0, marks_passed = 0;
    // The first left release the window system told of since its last left
    // press.
    std::optional<Release_Moment> release_after_last_press;
};

QPointer<Release_Feed>& The_Feed() {
    static QPointer<Release_Feed> feed;
    return feed;
}

} // namespace

std::shared_ptr<void> Watch_Left_Button_Release(std::function<void(Release_Moment)> released,
                                                Release_Moment pressed) {
    auto w = std::make_shared<Watch>();
    w->released = std::move(released);
    w->pressed = pressed;
    w->held_until = pressed;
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

std::optional<Release_Moment> Left_Button_Held_Until(const std::shared_ptr<void>& watch) {
    const auto w = std::static_pointer_cast<Watch>(watch);
    if (!w || w->called) return std::nullopt;
    // Taken before the question goes: the server answers at a later moment.
    const Release_Moment asked = std::chrono::steady_clock::now();
    if (!w->held_by_window_system) return asked;
    if (w->heard || w->let_go_unheard) return std::nullopt;
    const std::optional<bool> down = Server_Holds_Left();
    if (!down) return asked;
    if (*down) return w->held_until = asked;
    w->let_go_unheard = true;
    if (Release_Feed* feed = The_Feed()) w->mark = feed->Send_Mark();
    return std::nullopt;
}

} // namespace forms
