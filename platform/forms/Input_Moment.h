#pragma once
// When the operator's input happened, as opposed to when the window thread
// got to it: a thread held up on a busy machine hands a press, a release or
// a click on long after it was made.
#include <chrono>

namespace forms {

// The moment of the mouse button or key event being handled by a control's
// event procedure (a press, a release, the click a release makes), on the
// monotonic clock: the window system's own time of it where that is the same
// clock (an X server on this machine stamps its events so), else the moment
// the program was handed it. Outside such an event (an event raised from
// code, a call from a test), now.
std::chrono::steady_clock::time_point Input_Moment();

} // namespace forms
