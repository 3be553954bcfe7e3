// Where a window goes. The program speaks of a window's outer frame, title
// bar included (Left, Top, Width and Height, stored positions too), and so
// does Qt for a top-level widget not yet on the display: its move() places
// the frame, Qt handing the window manager north-west gravity, so the frame's
// corner lands where asked whatever frame is drawn. Once the window is on the
// display Qt places it by its inside (QWidget::setGeometry, static gravity),
// so it is placed at the corner asked plus the frame around it: the one the
// window manager reported for it (Qt's QWindow::frameMargins once the window
// is exposed) or, until it has, the last frame seen on the display (none for
// a frameless window, or before any window was framed). Either way the size
// is the outer size asked less that frame. The rectangle asked for is kept,
// and read back as the window's, until the window manager has reported the
// window shown; each report (exposed, moved, resized) compares where the
// window came out with it, and where they differ (the guess of the frame was
// wrong, or a busy window manager dropped a move made while the window was
// hidden) the same rectangle is asked once more with the frame now known, and
// then let go. Nothing here waits for the window manager or asks the X server
// anything of its own: the window thread only makes Qt's requests, and Qt
// reads the frame when the window manager announces it. (QWindow's
// setFramePosition is not used: on a hidden widget, QWidget's show puts back
// the widget's own geometry over it.)
#include "Placement.h"

#include "FormsInternal.h"

#include <QMargins>
#include <QRect>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace forms::detail {

namespace {
// The rectangle asked for a window not yet reported where it was asked,
// and whether it was asked once more.
constexpr char kAsked[] = "tw_outer_asked";
constexpr char kAskedAgain[] = "tw_outer_asked_again";

QMargins& last_frame_seen() {
    static QMargins seen;
    return seen;
}

bool frameless(const QWidget* w) {
    return w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// The frame the window manager reported: Qt reads it once the window is
// exposed, that is mapped in its frame. A side read while the frame was
// still being put around the window can be negative: not known yet.
bool reported_frame(const QWidget* w, QMargins& frame) {
    const QWindow* handle = w->windowHandle();
    if (!handle || !handle->isExposed()) return false;
    const QMargins m = handle->frameMargins();
    if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0) return false;
    frame = m;
    return true;
}

bool placed_normally(const QWidget* w) {
    return w->windowState() == Qt::WindowNoState;
}

void ask(QWidget* w, const QRect& outer) {
    const QMargins frame = Frame_Of(w);
    const QSize inside(std::max(1, outer.width() - frame.left() - frame.right()),
                       std::max(1, outer.height() - frame.top() - frame.bottom()));
    if (!w->testAttribute(Qt::WA_WState_Created)) {
        // Not on the display yet: Qt takes the move of a top-level widget
        // as its frame's and has the window manager put the frame's corner
        // there (north-west gravity), whatever frame it draws.
        w->resize(inside);
        w->move(outer.topLeft());
        return;
    }
    w->setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), inside));
}
} // namespace

QMargins Frame_Of(const QWidget* w) {
    if (!w || !w->isWindow() || frameless(w)) return {};
    QMargins frame;
    if (!reported_frame(w, frame)) return last_frame_seen();
    last_frame_seen() = frame;
    return frame;
}

void Forget_Frames_Seen() {
    last_frame_seen() = {};
}

QRect Outer_Rect(const QWidget* w) {
    const QVariant asked = w->property(kAsked);
    if (asked.isValid() && placed_normally(w)) return asked.toRect();
    return w->geometry().marginsAdded(Frame_Of(w));
}

void Place(QWidget* w, const QRect& outer) {
    QRect asked = outer;
    const QRect area = Work_Area_Px(w);
    if (!area.isEmpty()) asked.setSize(asked.size().boundedTo(area.size()));
    asked.setSize(asked.size().expandedTo(QSize(1, 1)));
    w->setProperty(kAsked, asked);
    w->setProperty(kAskedAgain, false);
    ask(w, asked);
}

void Window_Reported(QWidget* w) {
    const QVariant asked = w->property(kAsked);
    QMargins frame;
    if (!asked.isValid() || !placed_normally(w) || !reported_frame(w, frame)) return;
    last_frame_seen() = frame;
    const QRect outer = w->geometry().marginsAdded(frame);
    if (outer != asked.toRect() && !w->property(kAskedAgain).toBool()) {
        w->setProperty(kAskedAgain, true);
        ask(w, asked.toRect());
        return;
    }
    w->setProperty(kAsked, QVariant());
}

void Fit_To_Work_Area(QWidget* w) {
    const QRect area = Work_Area_Px(w);
    const QRect outer = Outer_Rect(w);
    if (area.isEmpty()) return;
    QRect fitted(QPoint(), outer.size().boundedTo(area.size()));
    fitted.moveTo(std::clamp(outer.x(), area.left(), area.left() + area.width() - fitted.width()),
                  std::clamp(outer.y(), area.top(), area.top() + area.height() - fitted.height()));
    if (fitted != outer) Place(w, fitted);
}

} // namespace forms::detail
