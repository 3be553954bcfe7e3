#pragma once
// The release of the left mouse button, wherever the program learns of it.
//
// A control hears the release of a press it took only while nothing else
// takes the pointer meanwhile: a modal box opened during the press keeps the
// release from the window below it (the window system still tells the
// application, which drops it), and a menu or another of the program's
// windows takes it for itself.
#include "Input_Moment.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace forms {

// Calls `released` once, at the first release of the left mouse button the
// program learns of after this call: delivered to any of its widgets (a
// control, a box, a menu, another window), or dropped because a modal window
// blocks the one it was meant for (noticed within about 10 ms). It is handed
// the moment of the release on the monotonic clock: the window system's own
// time of it where that is the same clock (an X server on this machine
// stamps its events so; a dropped release too, read from the server's event
// before Qt drops it), else the moment the program learnt of it; never
// before `pressed`, the moment of the press it follows (by default that of
// the press being handled, see Input_Moment: a window thread held up hears
// a press and its release together, long after both). Dropping the returned
// watch ends it without a call; `released` may drop it.
using Release_Moment = std::chrono::steady_clock::time_point;
[[nodiscard]] std::shared_ptr<void>
Watch_Left_Button_Release(std::function<void(Release_Moment released)> released,
                          Release_Moment pressed = Input_Moment());

// Looks at once, not at the next poll, for a release the window system
// reported and no widget got: for a caller about to act on the button still
// being held.
void Check_Left_Button_Release();

// For a caller about to take a moment before this call (a frame taken then)
// as one while the button `watch` watches was held: the moment up to which
// it surely was, or nothing where it has been let go and the watch is still
// to be called. The program hears a release late when its reading of the
// window system's events is starved, while the X server had it at once: so
// where the server had the button down as the watch began, it is asked now
// (one round trip). Still down there, every moment before the call was
// held; up there, the watch is called with the release's own moment once
// the program hears of it, or, should it never (another client took the
// pointer meanwhile), at the last moment the server had the button down,
// once a mark the program sends itself after the server's answer has come
// through its events (every event the server sent it before has, however
// long a starved reading of them took) and its event loop has run half a
// second since. Elsewhere (offscreen, input sent straight to a widget)
// the program's own state answers: held until the watch is called.
[[nodiscard]] std::optional<Release_Moment> Left_Button_Held_Until(const std::shared_ptr<void>& watch);

} // namespace forms
