#pragma once
// The key-state table: which virtual keys (Windows key codes) are down, and
// synthesised key strokes.
//
// On an X display the display server is asked: it knows what the keyboard
// and the mouse hold now, whatever a message box swallowed; but the keys are
// the program's only while one of its windows is active: typed into another
// program's window, nothing reads as down. Without one (offscreen tests) the
// forms layer feeds a table from the application's events and clears it
// whenever focus moves or a modal window opens or closes; tests set keys
// directly.
//
// A press is also kept from its key event until it is taken: a short press
// made while the program's thread was held up has been let go again before
// anyone asks the server, and still counts once.
#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace win {

// 16-bit state of a virtual key: the high bit (0x8000) is set while it is down.
int16_t GetAsyncKeyState(int vk);
// The same as of the input handled so far: down from its key's press to its
// release among the events the program has taken, whatever the keyboard
// holds by now. A click made with a key held asks this: on a busy machine
// the key is often let go before the program takes the click. Without an X
// display the table set by tests counts as down too.
int16_t GetKeyState(int vk);
void set_key_down(int vk, bool down);
// Releases every key of the table and forgets the presses not yet taken
// and the keys held (the application's activation lost, tests).
void clear_keys();
// The same for a window of the program deactivated or a modal window come or
// gone, but the keys held by their events stay held: the program sees
// their release wherever it goes.
void release_table();

// Whether one of the program's windows is active (the forms layer follows
// the application's state); while not, no key reads as down on X.
void set_station_active(bool active);

// A key's press or release as one of the program's windows got it. A press
// of a key that was up is kept until taken (when counts says it is the
// window's, not a menu's or a box's); take_key_press answers whether one
// came since the last take, and forgets it. A held key's repeats are no
// press, also where the window system did not mark them as repeats: on X a
// release that the display server does not confirm (the key still down) is
// the first half of a repeat.
void note_key_event(int vk, bool press, bool counts);
bool take_key_press(int vk);
// Called as a press is kept (the one take_key_press will answer for), on the
// thread that noted it: for a caller that acts on the press later and needs
// what stood when it came. One hook; an empty function removes it.
void set_key_press_hook(std::function<void(int vk)> hook);

inline constexpr uint32_t KEYEVENTF_KEYUP = 2;
// A key press (flags 0) or release (KEYEVENTF_KEYUP) as if from the keyboard:
// on an X display it reaches the display server (XTest), which counts it as
// the operator's input (the screen saver's idle time starts again); without
// one it only moves the table.
void keybd_event(uint8_t vk, uint8_t scan, uint32_t flags, uintptr_t extra);

// The X display to ask and to send keys to (not owned; nullptr: none, the
// table answers). The connection must outlive its use here.
void set_x_connection(xcb_connection_t* connection);
bool has_x_connection();

} // namespace win
