#pragma once
// Shared between the files of the forms layer only.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class QMenuBar;
class QMargins;
class QPoint;
class QRect;
class QKeyEvent;
class QWidget;

namespace forms {
class Form;
}

namespace forms::detail {

// After a message box closes the window system activates the window below;
// the original raised no activation then, so the one that follows the box's
// closing is dropped. A box calls box_opening() before it shows and
// box_closed() once it is gone; suppress_next_activation() is both.
void box_opening();
void box_closed();
void suppress_next_activation();
bool take_activation_suppressed();

// The frame the window manager drew around a top-level window, as last read
// from the window system (none until it has framed the window). Qt's own
// QWidget::frameGeometry() keeps the frame it measured while the window was
// being reparented, which on a busy machine is a frame with negative sides,
// or none at all, long after the real one is known.
QMargins Frame_Margins(const QWidget* w);
// The frame the window has, or, until the window manager has framed it, the
// one it drew around the last window of the same kind (title bar or none):
// none when no such window was framed yet.
QMargins Expected_Frame_Margins(const QWidget* w);
// Forgets the frames seen, as at the program's start (for tests).
void Forget_Frames_Seen();
// Tests give every shown window this frame, as if the window manager had
// drawn it (nothing: the frames the window system has).
void Override_Frame_Margins(const std::optional<QMargins>& frame);
// The window's outer rectangle, frame included, in pixels.
QRect Outer_Rect(const QWidget* w);
// Places a window's outer frame, title bar included, at a point of the screen.
void Move_Outer(QWidget* w, const QPoint& top_left);
// Where the display has a top-level window's inside now, asked of the X
// server itself: nothing where the windows are on no X display.
std::optional<QPoint> Inside_On_Display(const QWidget* w);
// Asks the window manager to put a window's inside at a point of the screen
// again, past Qt, which asks nothing where it takes the window to be there.
void Ask_Inside_At(QWidget* w, const QPoint& top_left);
// Calls back with each top-level window the X display has just mapped
// (mapped true), moved or sized (false), whether or not Qt reports it.
void Watch_Window_Notices(std::function<void(QWidget*, bool mapped)> noticed);

// The work area, in pixels, of the screen a window is on (the primary one
// when it is on none): the screen less what panels keep for themselves.
QRect Work_Area_Px(const QWidget* w);
// A window larger than that work area is made to fit it, and one that
// reaches past it is moved inside; a smaller one keeps its size.
void Fit_To_Work_Area(QWidget* w, bool move_inside);

// Whether a widget belongs to a control (the control's events saw its keys).
bool is_control_widget(const QWidget* w);
void mark_control_widget(QWidget* w);
// The character code of a key event for KeyPress (0: none).
int32_t key_ascii(const QKeyEvent& e);

// The shift mask (vbShiftMask, vbCtrlMask, vbAltMask) of Qt keyboard modifiers.
int32_t shift_mask(int qt_modifiers);
// The button number (vbLeftButton...) of a Qt mouse button.
int32_t button_number(int qt_button);

// An error that no procedure trapped reached the end of an event: the
// runtime's message "Run-time error 'n':" with its description; the event
// ends there and the program goes on.
void unhandled_error(std::exception_ptr error);

// Runs an event procedure from the window system, never letting an error
// pass into Qt.
template <class F> void guarded(F&& f) {
    try {
        f();
    } catch (...) {
        unhandled_error(std::current_exception());
    }
}

// The menu bar of a loading or loaded window.
QMenuBar* menu_bar_of(Form& form);

} // namespace forms::detail
