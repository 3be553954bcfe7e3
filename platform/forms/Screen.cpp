/*
 * Reports the primary screen's size, work area, frame size, DPI and monitor count to form code,
 * with lengths in twips, and keeps one application-wide mouse pointer. Each query first uses the
 * values set through set_screen_override and set_work_area_override, then the Qt primary screen
 * when a GUI application exists, and otherwise fixed fallbacks: 1920 by 1080 pixels, 96 DPI and
 * one monitor. Setting a non-default pointer pushes a Qt override cursor, and any cursor pushed
 * here before is popped first, so this code has at most one entry on Qt's override stack at a
 * time.
 */
#include "Screen.h"

#include "FormsInternal.h"
#include "Placement.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMargins>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace forms {

namespace {
// An override_w of 0 or less means no size override; override_h and override_monitors are read
// only while override_w is positive.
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
// -1 means no reserved-area override; 0 or more is a count of pixels taken off the bottom of the
// screen's height.
int32_t override_reserved = -1;
}

void set_work_area_override(int32_t reserved_px) {
    override_reserved = reserved_px;
}

bool Screen_Has_Reserved_Area() {
    // With the override set, only a positive count is a reserved area, so 0 reports the whole
    // screen as usable.
    if (override_reserved >= 0) return override_reserved > 0;
    if (qGuiApp) {
        if (QScreen* s = QGuiApplication::primaryScreen()) return s->availableGeometry() != s->geometry();
    }
    return false;
}

int32_t Screen_Work_Area_Height() {
    if (override_reserved >= 0) return (primary_size().height() - override_reserved) * kTwipsPerPixel;
    // A size override without a reserved override skips the real available geometry, so the work
    // area is the full overridden height.
    if (override_w <= 0 && qGuiApp) {
        if (QScreen* s = QGuiApplication::primaryScreen())
            return s->availableGeometry().height() * kTwipsPerPixel;
    }
    return Screen_Height();
}

namespace detail {

// With a size override set, 1024 by 768 with 40 reserved gives 0,0 1024x728, and reserved -1
// clamps to 0 and gives the full 768. Otherwise the screen is the one under the centre of the
// widget's outer rectangle, then the widget's own screen, then the primary one.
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

} // namespace detail

// Only the frame sizes are answered, from the first visible, non-minimized top-level window: the
// left margin for the width, the bottom margin for the height. Any other index, no QApplication,
// or no such window gives 0.
int32_t GetSystemMetrics(int32_t index) {
    if (index != SM_CXFRAME && index != SM_CYFRAME) return 0;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->isMinimized()) continue;
        const QMargins frame = detail::Frame_Of(w);
        return index == SM_CXFRAME ? frame.left() : frame.bottom();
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

// Loads the icon name as a PNG from the Qt resource folder :/cursors; an empty name or a failed
// load gives the cross cursor.
QCursor custom_cursor() {
    const QPixmap image(QString::fromStdString(":/cursors/" + icon + ".png"));
    if (icon.empty() || image.isNull()) return QCursor(Qt::CrossCursor);
    return QCursor(image);
}
} // namespace

void Screen_MousePointer(int32_t p) {
    // Any value other than arrow, hourglass or custom is stored and applied as vbDefault, which
    // sets no override cursor.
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
    // While the custom pointer is active, the top override cursor is replaced in place rather than
    // pushed again.
    if (pointer == vbCustom && qGuiApp) QGuiApplication::changeOverrideCursor(custom_cursor());
}

const std::string& Screen_MouseIcon() {
    return icon;
}

// A width of 0 or less turns the size and monitor overrides off.
void set_screen_override(int32_t w, int32_t h, int32_t monitors) {
    override_w = w;
    override_h = h;
    override_monitors = monitors;
}

} // namespace forms
