#include "Screen.h"

#include "FormsInternal.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

namespace forms {

namespace {
int32_t override_w = 0, override_h = 0, override_monitors = 1;

QSize primary_size() {
    if (override_w > 0) return QSize(override_w, override_h);
    if (qGuiApp) {
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->geometry().size();
    }
    return QSize(1920, 1080);
}
} // namespace

int32_t Screen_TwipsPerPixelX() {
    return kTwipsPerPixel;
}
int32_t Screen_TwipsPerPixelY() {
    return kTwipsPerPixel;
}
int32_t Screen_Width() {
    return primary_size().width() * kTwipsPerPixel;
}
int32_t Screen_Height() {
    return primary_size().height() * kTwipsPerPixel;
}

namespace {
int32_t override_reserved = -1;
}

void set_work_area_override(int32_t reserved_px) {
    override_reserved = reserved_px;
}

bool Screen_Has_Reserved_Area() {
    if (override_reserved >= 0) return override_reserved > 0;
    if (qGuiApp) {
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry() != s->geometry();
    }
    return false;
}

int32_t Screen_Work_Area_Height() {
    if (override_reserved >= 0) return (primary_size().height() - override_reserved) * kTwipsPerPixel;
    if (override_w <= 0 && qGuiApp) {
        if (QScreen* s = QGuiApplication::primaryScreen())
            return s->availableGeometry().height() * kTwipsPerPixel;
    }
    return Screen_Height();
}

namespace detail {

namespace {
// The frames the window manager drew, by the kind of window they framed:
// none asked for, a border without a title bar, a title bar.
std::map<int, QMargins>& frames_seen() {
    static std::map<int, QMargins> seen;
    return seen;
}
int frame_kind(const QWidget* w) {
    const Qt::WindowFlags f = w->windowFlags();
    if (f & Qt::FramelessWindowHint) return 0;
    return (f & Qt::CustomizeWindowHint) && !(f & Qt::WindowTitleHint) ? 1 : 2;
}
std::optional<QMargins> frame_override;
} // namespace

void Override_Frame_Margins(const std::optional<QMargins>& frame) {
    frame_override = frame;
}

QMargins Frame_Margins(const QWidget* w) {
    const QWindow* handle = w ? w->windowHandle() : nullptr;
    if (!handle || !w->isWindow()) return {};
    if (frame_override) return w->isVisible() ? *frame_override : QMargins();
    const QMargins m = handle->frameMargins();
    // A side read while the frame was being put around the window can be
    // negative, or larger than a frame ever is: such a frame is not known yet.
    const int most = std::max(64, std::max(w->width(), w->height()));
    for (int side : {m.left(), m.top(), m.right(), m.bottom()})
        if (side < 0 || side > most) return {};
    if (!m.isNull()) frames_seen()[frame_kind(w)] = m;
    return m;
}

namespace {
// The X display's connection where the windows are on one (Qt's xcb
// platform). Another platform is not asked for it: the offscreen one opens
// an X connection of its own when asked, and leaves it behind.
xcb_connection_t* x_connection() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t x_root(xcb_connection_t* c) {
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

xcb_atom_t x_atom(xcb_connection_t* c, const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                    nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// The frame the window manager announces for a window (_NET_FRAME_EXTENTS):
// there once it has framed the window or answered a request for it.
QMargins announced_frame(xcb_connection_t* c, xcb_window_t id, xcb_atom_t extents) {
    auto* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    QMargins m;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 16) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        m = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                     static_cast<int>(v[3]));
    }
    std::free(r);
    return m;
}

// The frame the window manager will draw around a window that exists on the
// display but was not framed yet, asked of it (_NET_REQUEST_FRAME_EXTENTS):
// none when it does not answer within half a second. Asked only until the
// first window of a kind is known, at the program's first windows.
QMargins ask_frame(const QWidget* w) {
    xcb_connection_t* c = x_connection();
    if (!c || !w->testAttribute(Qt::WA_WState_Created)) return {};
    const xcb_window_t id = static_cast<xcb_window_t>(w->winId());
    static const xcb_atom_t request = x_atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    static const xcb_atom_t extents = x_atom(c, "_NET_FRAME_EXTENTS");
    // A display whose window manager once left the question unanswered (or
    // none manages it) is not asked again: each placement would wait again.
    static bool unanswered = false;
    QMargins m = announced_frame(c, id, extents);
    if (!m.isNull() || request == XCB_ATOM_NONE || unanswered) return m;
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = id;
    ask.type = request;
    xcb_send_event(c, 0, x_root(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ask));
    xcb_flush(c);
    QElapsedTimer t;
    t.start();
    while (m.isNull() && t.elapsed() < 500) {
        QThread::msleep(2);
        m = announced_frame(c, id, extents);
    }
    unanswered = m.isNull();
    return m;
}
} // namespace

void Forget_Frames_Seen() {
    frames_seen().clear();
}

QMargins Expected_Frame_Margins(const QWidget* w) {
    QMargins m = Frame_Margins(w);
    if (!m.isNull() || !w || !w->isWindow()) return m;
    const auto seen = frames_seen().find(frame_kind(w));
    if (seen != frames_seen().end()) return seen->second;
    m = ask_frame(w);
    if (!m.isNull()) frames_seen()[frame_kind(w)] = m;
    return m;
}

QRect Outer_Rect(const QWidget* w) {
    return w->geometry().marginsAdded(Expected_Frame_Margins(w));
}

// Once the window exists on the display, every placement Qt sends places its
// inside and asks the window manager to keep the inside where it is (static
// gravity); a place asked for the frame's corner while the frame is not known
// puts the inside on that corner and the title bar above it, and no move
// follows. So the inside is placed, from the frame this window has or the
// one drawn around the last window of its kind, or else asked of the window
// manager. Only where nothing answers (no window manager, no X display) is
// the corner asked for, which a window manager would take as the frame's
// when it makes the window.
void Move_Outer(QWidget* w, const QPoint& top_left) {
    QMargins m = Expected_Frame_Margins(w);
    if (m.isNull() && !w->testAttribute(Qt::WA_WState_Created) && x_connection()) {
        // Made on the display now, so that its frame can be asked for: a
        // window placed by its corner before it was made, and by its inside
        // after, had openbox take requests of both kinds in the wrong order
        // and leave its title bar above the screen.
        (void)w->winId();
        m = Expected_Frame_Margins(w);
    }
    if (m.isNull())
        w->move(top_left);
    else
        w->setGeometry(QRect(top_left + QPoint(m.left(), m.top()), w->size()));
}

std::optional<QPoint> Inside_On_Display(const QWidget* w) {
    xcb_connection_t* c = x_connection();
    if (!c || !w->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
    auto* r = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, static_cast<xcb_window_t>(w->winId()), x_root(c), 0, 0), nullptr);
    if (!r) return std::nullopt;
    const QPoint at(r->dst_x, r->dst_y);
    std::free(r);
    return at;
}

void Ask_Inside_At(QWidget* w, const QPoint& top_left) {
    xcb_connection_t* c = x_connection();
    if (!c || !w->testAttribute(Qt::WA_WState_Created)) return;
    const uint32_t place[] = {static_cast<uint32_t>(top_left.x()), static_cast<uint32_t>(top_left.y())};
    xcb_configure_window(c, static_cast<xcb_window_t>(w->winId()), XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y,
                         place);
    xcb_flush(c);
}

namespace {
class Notice_Watch : public QAbstractNativeEventFilter {
public:
    explicit Notice_Watch(std::function<void(QWidget*, bool)> noticed) : noticed_(std::move(noticed)) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* e = static_cast<const xcb_generic_event_t*>(message);
        xcb_window_t window = XCB_WINDOW_NONE;
        const int kind = e->response_type & 0x7f;
        if (kind == XCB_MAP_NOTIFY)
            window = static_cast<const xcb_map_notify_event_t*>(message)->window;
        else if (kind == XCB_CONFIGURE_NOTIFY)
            window = static_cast<const xcb_configure_notify_event_t*>(message)->window;
        if (window == XCB_WINDOW_NONE) return false;
        if (QWidget* w = QWidget::find(window); w && w->isWindow()) noticed_(w, kind == XCB_MAP_NOTIFY);
        return false;
    }

private:
    std::function<void(QWidget*, bool)> noticed_;
};
} // namespace

void Watch_Window_Notices(std::function<void(QWidget*, bool mapped)> noticed) {
    if (!x_connection()) return;
    static Notice_Watch* watch = nullptr;
    if (watch) return;
    watch = new Notice_Watch(std::move(noticed));
    QCoreApplication::instance()->installNativeEventFilter(watch);
}

QRect Work_Area_Px(const QWidget* w) {
    if (override_w > 0) return QRect(0, 0, override_w, override_h - std::max(0, override_reserved));
    if (qGuiApp) {
        QScreen* s = nullptr;
        if (w) s = QGuiApplication::screenAt(Outer_Rect(w).center());
        if (!s && w) s = w->screen();
        if (!s) s = QGuiApplication::primaryScreen();
        if (s) {
            QRect area = s->availableGeometry();
            if (override_reserved > 0) area.setHeight(s->geometry().height() - override_reserved);
            return area;
        }
    }
    return QRect(0, 0, 1920, 1080);
}

void Fit_To_Work_Area(QWidget* w, bool move_inside) {
    if (!w) return;
    const QRect area = Work_Area_Px(w);
    if (area.isEmpty()) return;
    const QRect frame = Outer_Rect(w);
    const int frame_w = frame.width() - w->width();
    const int frame_h = frame.height() - w->height();
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    if (width != frame.width() || height != frame.height())
        w->resize(std::max(1, width - frame_w), std::max(1, height - frame_h));
    if (!move_inside) return;
    const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - width);
    const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - height);
    if (x != frame.x() || y != frame.y()) Move_Outer(w, QPoint(x, y));
}

} // namespace detail

int32_t GetSystemMetrics(int32_t index) {
    if (index != SM_CXFRAME && index != SM_CYFRAME) return 0;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->isMinimized()) continue;
        const QRect outer = detail::Outer_Rect(w), inner = w->geometry();
        return index == SM_CXFRAME ? std::max(0, inner.left() - outer.left())
                                   : std::max(0, outer.bottom() - inner.bottom());
    }
    return 0;
}

int32_t Screen_Dpi_Y() {
    if (qGuiApp) {
        if (QScreen* s = QGuiApplication::primaryScreen())
            return static_cast<int32_t>(s->logicalDotsPerInchY() + 0.5);
    }
    return 96;
}

int32_t Monitor_Count() {
    if (override_w > 0) return override_monitors;
    if (qGuiApp) return static_cast<int32_t>(QGuiApplication::screens().size());
    return 1;
}

namespace {
int32_t pointer = vbDefault;
std::string icon;

QCursor custom_cursor() {
    const QPixmap image(QString::fromStdString(":/cursors/" + icon + ".png"));
    if (icon.empty() || image.isNull()) return QCursor(Qt::CrossCursor);
    return QCursor(image);
}
} // namespace

void Screen_MousePointer(int32_t p) {
    p = p == vbArrow || p == vbHourglass || p == vbCustom ? p : vbDefault;
    if (qGuiApp) {
        if (pointer != vbDefault) QGuiApplication::restoreOverrideCursor();
        if (p == vbCustom)
            QGuiApplication::setOverrideCursor(custom_cursor());
        else if (p != vbDefault)
            QGuiApplication::setOverrideCursor(p == vbArrow ? Qt::ArrowCursor : Qt::WaitCursor);
    }
    pointer = p;
}

int32_t Screen_MousePointer() {
    return pointer;
}

void Screen_MouseIcon(const std::string& cursor_resource) {
    icon = cursor_resource;
    if (pointer == vbCustom && qGuiApp) QGuiApplication::changeOverrideCursor(custom_cursor());
}

const std::string& Screen_MouseIcon() {
    return icon;
}

void set_screen_override(int32_t w, int32_t h, int32_t monitors) {
    override_w = w;
    override_h = h;
    override_monitors = monitors;
}

} // namespace forms
