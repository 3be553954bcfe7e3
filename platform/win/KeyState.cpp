/*
 * Answers whether virtual keys are down, in one of two ways. When an X connection is set,
 * XKeyboard maps each virtual key to server keycodes and asks the server for the keymap and
 * pointer buttons, reusing an answer for 5 ms. Without one, the boolean table keys, set by
 * set_key_down or keybd_event, answers instead. Separately, note_key_event keeps held (down
 * according to the events seen) and pressed (one untaken press per key) for GetKeyState and
 * take_key_press. station_active gates every X answer, and clearing it wipes all three tables. The
 * keycode map is loaded only by set_x_connection.
 */
#include "KeyState.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace win {

namespace {

// Used only without an X connection; GetKeyState also reads it there.
std::array<bool, 256> keys{};
// Set by the first counted press of a key that was up. Cleared by take_key_press, release_table or
// clear_keys.
std::array<bool, 256> pressed{};
// Down by the key events seen; survives modal windows (their events are seen
// too), not a lost activation.
std::array<bool, 256> held{};
bool station_active = true;
std::function<void(int)> press_hook;

// The X keysyms that stand for each virtual key the program asks about.
std::vector<uint32_t> keysyms_of(int vk) {
    // Letters list both the lower- and upper-case keysym, since the server's map may hold either.
    // A key with no keysyms gets no keycodes, so on X it never reads as down and keybd_event sends
    // nothing for it.
    if (vk >= 'A' && vk <= 'Z') return {uint32_t(vk - 'A' + 'a'), uint32_t(vk)};
    if (vk >= '0' && vk <= '9') return {uint32_t(vk)};
    if (vk >= 0x60 && vk <= 0x69) return {uint32_t(0xffb0 + vk - 0x60)};
    if (vk >= 0x70 && vk <= 0x87) return {uint32_t(0xffbe + vk - 0x70)};
    switch (vk) {
    case 8:
        return {0xff08};
    case 9:
        return {0xff09, 0xfe20};
    case 13:
        return {0xff0d, 0xff8d};
    case 16:
        return {0xffe1, 0xffe2};
    case 17:
        return {0xffe3, 0xffe4};
    case 18:
        return {0xffe9, 0xffea, 0xfe03};
    case 19:
        return {0xff13};
    case 20:
        return {0xffe5};
    case 27:
        return {0xff1b};
    case 32:
        return {0x20};
    case 33:
        return {0xff55};
    case 34:
        return {0xff56};
    case 35:
        return {0xff57};
    case 36:
        return {0xff50};
    case 37:
        return {0xff51};
    case 38:
        return {0xff52};
    case 39:
        return {0xff53};
    case 40:
        return {0xff54};
    case 44:
        return {0xff61};
    case 45:
        return {0xff63};
    case 46:
        return {0xffff};
    case 106:
        return {0xffaa};
    case 107:
        return {0xffab};
    case 109:
        return {0xffad};
    case 110:
        return {0xffae};
    case 111:
        return {0xffaf};
    case 144:
        return {0xff7f};
    case 145:
        return {0xff14};
    case 0xBB:
        return {'='};
    case 0xBC:
        return {','};
    case 0xBD:
        return {'-'};
    case 0xBE:
        return {'.'};
    case 0xBF:
        return {'/'};
    default:
        return {};
    }
}

// xcb replies are malloc'd, so they are released with free.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

struct XKeyboard {
    xcb_connection_t* conn = nullptr;
    // The key codes of each virtual key, from the server's keyboard map.
    std::array<std::vector<uint8_t>, 256> codes;
    // A poll of every key (the first key down, per frame) asks the server
    // once, not once per key: answers younger than this are reused.
    static constexpr std::chrono::milliseconds kFresh{5};
    std::chrono::steady_clock::time_point asked{};
    std::array<uint8_t, 32> keymap{};
    uint16_t buttons = 0;

    void load_map() {
        for (auto& c : codes)
            c.clear();
        const xcb_setup_t* setup = xcb_get_setup(conn);
        // Keycodes run from the server's minimum keycode to its maximum.
        const uint8_t first = setup->min_keycode, last = setup->max_keycode;
        Reply<xcb_get_keyboard_mapping_reply_t> map(
            xcb_get_keyboard_mapping_reply(
                conn, xcb_get_keyboard_mapping(conn, first, uint8_t(last - first + 1)), nullptr),
            &std::free);
        if (!map) return;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        const int per = map->keysyms_per_keycode;
        const int count = xcb_get_keyboard_mapping_keysyms_length(map.get());
        for (int vk = 1; vk < 256; ++vk) {
            const auto wanted = keysyms_of(vk);
            if (wanted.empty()) continue;
            for (int i = 0; i < count; ++i)
                for (uint32_t w : wanted)
                    if (syms[i] == w) {
                        // The reply lists per keysyms for each keycode in turn, so slot i belongs
                        // to keycode first + i / per: with first 8 and per 7, slot 20 is keycode
                        // 10. A keycode found twice is stored once.
                        const auto code = uint8_t(first + i / per);
                        auto& list = codes[size_t(vk)];
                        if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
                    }
        }
    }

    void ask() {
        const auto now = std::chrono::steady_clock::now();
        // Within 5 ms of the last query, the stored keymap and buttons answer again.
        if (now - asked < kFresh) return;
        asked = now;
        // Both requests are sent before either reply is awaited, so one round trip serves both.
        const auto km_cookie = xcb_query_keymap(conn);
        const auto ptr_cookie =
            xcb_query_pointer(conn, xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root);
        Reply<xcb_query_keymap_reply_t> km(xcb_query_keymap_reply(conn, km_cookie, nullptr), &std::free);
        Reply<xcb_query_pointer_reply_t> ptr(xcb_query_pointer_reply(conn, ptr_cookie, nullptr), &std::free);
        keymap.fill(0);
        // A failed reply leaves every key up.
        if (km) std::copy(std::begin(km->keys), std::end(km->keys), keymap.begin());
        buttons = ptr ? ptr->mask : 0;
    }

    bool down(int vk) {
        ask();
        switch (vk) {
        case 1:
            // Virtual key 1 reads X button 1, key 2 reads button 3 and key 4 reads button 2.
            return buttons & XCB_KEY_BUT_MASK_BUTTON_1;
        case 2:
            return buttons & XCB_KEY_BUT_MASK_BUTTON_3;
        case 4:
            return buttons & XCB_KEY_BUT_MASK_BUTTON_2;
        default:
            break;
        }
        for (uint8_t code : codes[size_t(vk)])
            if (keymap[code / 8] & (1u << (code % 8))) return true;
        return false;
    }

    void send(int vk, bool press) {
        const auto& list = codes[size_t(vk)];
        if (list.empty()) return;
        // Only the key's first keycode is sent.
        xcb_test_fake_input(conn, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, list.front(), XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        xcb_flush(conn);
        // Clearing the time forces the next down() to ask the server, so it sees the faked key.
        asked = {};
    }
};

XKeyboard x;

} // namespace

int16_t GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    // With X, nothing reads as down while the station is inactive. The result is the 0x8000 bit as
    // an int16_t, so down reads as negative.
    const bool down = x.conn ? station_active && x.down(vk) : keys[static_cast<size_t>(vk)];
    return down ? static_cast<int16_t>(0x8000) : 0;
}

int16_t GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    const auto k = static_cast<size_t>(vk);
    // Without X, a key set directly in the table counts as down too.
    const bool down = x.conn ? station_active && held[k] : held[k] || keys[k];
    return down ? static_cast<int16_t>(0x8000) : 0;
}

void set_key_down(int vk, bool down) {
    if (vk >= 0 && vk <= 255) keys[static_cast<size_t>(vk)] = down;
}

void release_table() {
    keys.fill(false);
    pressed.fill(false);
}

void clear_keys() {
    release_table();
    held.fill(false);
}

void set_station_active(bool active) {
    station_active = active;
    // Losing activation also forgets the held keys, unlike release_table.
    if (!active) clear_keys();
}

void note_key_event(int vk, bool press, bool counts) {
    if (vk < 0 || vk > 255) return;
    const auto k = static_cast<size_t>(vk);
    if (!press) {
        // A release is checked against a fresh server query. If the server still has the key down,
        // it is the first half of a repeat and the key stays held.
        if (x.conn) {
            x.asked = {};
            if (x.down(vk)) return;
        }
        held[k] = false;
        return;
    }
    // A press of a key already held is a repeat and records nothing.
    if (std::exchange(held[k], true)) return;
    // The hook runs only when no untaken press was waiting, so two presses before a take call it
    // once.
    if (counts && !std::exchange(pressed[k], true) && press_hook) press_hook(vk);
}

void set_key_press_hook(std::function<void(int vk)> hook) {
    press_hook = std::move(hook);
}

bool take_key_press(int vk) {
    if (vk < 0 || vk > 255) return false;
    return std::exchange(pressed[static_cast<size_t>(vk)], false);
}

void keybd_event(uint8_t vk, uint8_t, uint32_t flags, uintptr_t) {
    // Only the KEYEVENTF_KEYUP bit is read; the scan code and extra word are ignored.
    const bool press = (flags & KEYEVENTF_KEYUP) == 0;
    if (x.conn)
        x.send(vk, press);
    else
        set_key_down(vk, press);
}

void set_x_connection(xcb_connection_t* connection) {
    x.conn = connection;
    // The query cache is reset so the new connection is asked afresh. A null connection leaves the
    // old keycode lists in place, but nothing reads them without a connection.
    x.asked = {};
    if (connection) x.load_map();
}

bool has_x_connection() {
    return x.conn != nullptr;
}

} // namespace win
