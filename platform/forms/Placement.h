#pragma once
// Where a top-level window of the forms layer goes, its outer frame as the
// program speaks of it (see Placement.cpp for the whole path). Shared
// between the files of the forms layer only.
class QMargins;
class QRect;
class QWidget;

namespace forms::detail {

// The frame around a top-level window: the one the window manager reported
// for it, or until it has, the last one seen on the display (none for a
// window without a frame of its own, or before any was seen).
QMargins Frame_Of(const QWidget* w);
// The window's outer rectangle, frame included, in pixels: the one asked
// for until the window manager has reported the window, then where it is.
QRect Outer_Rect(const QWidget* w);
// Forgets the last frame seen, as at the program's start (for tests).
void Forget_Frames_Seen();
// Places and sizes a window's outer frame, title bar included; a size past
// the screen it is on is cut to the screen's work area.
void Place(QWidget* w, const QRect& outer);
// Called whenever the window system reports the window (exposed, moved,
// resized): where it has not come out as asked, it is asked again once.
void Window_Reported(QWidget* w);
// A window larger than its work area is made to fit it, and one that
// reaches past it is moved inside; a smaller one keeps its size.
void Fit_To_Work_Area(QWidget* w);

} // namespace forms::detail
