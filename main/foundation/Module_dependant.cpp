/*
 * General helpers with no shared state apart from the lazily built colour tables. They cover file
 * and path queries, waits that may run pending window events, elapsed-time and time-of-day texts,
 * text to byte conversions, keyboard state and an RGB to hue, saturation and lightness conversion.
 * Some raise VB-style errors to the caller. Others catch their own errors, show a message box and
 * return a fallback value.
 */
#include "Module_dependant.h"

#include "Dialogs.h"
#include "KeyState.h"
#include "Module_qfn_Globals.h"
#include "VbConvert.h"
#include "VbDate.h"
#include "VbError.h"
#include "VbTrap.h"
#include "WinClock.h"
#include "WinSystem.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
    try {
        std::error_code ec;
        // The error_code form makes a missing path or a failed query give false instead of
        // throwing, and a folder also gives false.
        return fs::is_regular_file(path, ec);
    } catch (...) {
        forms::MsgBox("FileExists error! ");
        return false;
    }
}

bool FolderExists(const std::string& path) {
    std::error_code ec;
    // An empty path is rejected before the filesystem is asked.
    return !path.empty() && fs::is_directory(path, ec);
}

void Kill_File(const std::string& path) {
    vb::Trap("Kill_File of Module Module_dependant", [&] {
        std::error_code ec;
        // Not-found is checked before removal, so a missing file is never reported as a permission
        // failure.
        if (!fs::is_regular_file(path, ec)) vb::Raise(vb::errFileNotFound, "File not found: " + path);
        // A read-only file goes as well: removal needs only the folder's permission here.
        if (!fs::remove(path, ec)) vb::Raise(vb::errPermissionDenied, "Permission denied: " + path);
    });
}

int64_t Get_File_Size(const std::string& path) {
    // An empty path returns 0 without touching the filesystem. Any failure of file_size, including
    // a folder, raises the not-found error.
    if (path.empty()) return 0;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) vb::Raise(vb::errFileNotFound, "File not found: " + path);
    return static_cast<int64_t>(size);
}

std::string Get_File_Extension(const std::string& file_name) {
    const int32_t dot = InStr_Rev(file_name, ".");
    // InStr_Rev gives the 1-based position of the last dot. "a.b.jpg" has it at 4, so the result
    // is "jpg", and "name." gives "".
    return dot == 0 ? std::string() : vb::Mid(file_name, dot + 1);
}

std::string ParsePath(const std::string& path, int16_t selector, int32_t offset) {
    if (path.empty()) return {};
    try {
        int64_t sep = static_cast<int64_t>(path.size());
        // After the scan, sep is the 1-based position of the last separator. With / as the
        // separator, "/data/h1.dv" gives 6: selector 16 returns "/data/", with offset -1 "/data",
        // and selector 0 returns "h1.dv".
        while (sep > 0 && path[static_cast<size_t>(sep - 1)] != win::kPathSep)
            --sep;
        if (sep == 0) vb::Raise(vb::errInvalidProcedureCall, "No folder in path");
        if (selector == 16) return vb::Left(path, sep + offset);
        if (selector == 0) return vb::Mid(path, sep + 1);
        return path;
    } catch (const vb::VbError& e) {
        // Any raised error, such as a path with no separator, comes back as the result text with
        // this suffix, so callers always get a string and never an exception.
        return e.description() + " *Error in ParsePath";
    }
}

std::string Get_Exe_Date() {
    if (!g_Compiled) return "Not compiled";
    // The running image's own date: its file may have been replaced (a
    // rebuild or an update while the station runs), and the heat header
    // that asks must not fail for it.
    std::error_code ec;
    const auto written = fs::last_write_time("/proc/self/exe", ec);
    // A failed query gives an empty text rather than an error.
    if (ec) return "";
    return vb::GeneralDate(vb::ToLocal(written));
}

std::string Get_System_Directory() {
    return win::GetSystemDirectory();
}
std::string Get_Computer_Name() {
    return win::GetComputerName();
}

uint32_t Get_Time_Mill() {
    return win::timeGetTime();
}
int32_t Get_Local_Mill() {
    return win::LocalMillisecondsOfDay();
}

void Do_Sleep(int32_t ms, bool let_events) {
    try {
        const uint32_t start = win::timeGetTime();
        if (ms <= 0) return;
        // Elapsed time as an unsigned difference stays right across the
        // timer's wrap every 49.7 days.
        while (win::timeGetTime() - start < static_cast<uint32_t>(ms)) {
            if (let_events) {
                // With events allowed, the loop sleeps only 3 ms between event runs, so the wait
                // overshoots by at most about one sleep either way.
                vb::DoEvents();
                win::Sleep(3);
            } else {
                win::Sleep(10);
            }
        }
    } catch (...) {
        forms::MsgBox("Do_Sleep error");
    }
}

void Flush_DV_events() {
    try {
        // Ten rounds of a 100 ms sleep and an event run, about one second in all.
        for (int i = 0; i < 10; ++i) {
            win::Sleep(100);
            vb::DoEvents();
        }
    } catch (...) {
        forms::MsgBox("Flush_DV_events error ");
    }
}

namespace {

// The untrimmed and trimmed time texts; a time of day shows its hour also
// when it is 0, an elapsed time only from the first hour on.
std::string mill_time_text(int32_t ms, bool trim, bool hour_always) {
    std::string text;
    // The work sits in one closure so that the same code runs either trapped or untrapped, and
    // text is assigned only at the end.
    auto body = [&] {
        const bool negative = ms < 0;
        // The sign is kept apart and the magnitude is taken modulo a day: 90,000,000 ms gives
        // 3,600,000, shown as 1:00:00,00.
        int64_t rest = std::llabs(static_cast<int64_t>(ms)) % 86400000;
        int64_t hours = rest / 3600000;
        rest %= 3600000;
        int64_t minutes = rest / 60000;
        rest %= 60000;
        int64_t seconds = rest / 1000;
        const int64_t millis = rest % 1000;
        // Halves round to even: 1,235 ms gives 23.5, so 24 hundredths, and 1,225 ms gives 22.5, so
        // 22.
        int64_t hundredths = static_cast<int64_t>(vb::RoundHalfEven(static_cast<double>(millis) / 10.0));
        // 995 ms and more round to a whole second: carry it, so the field
        // never shows three digits.
        if (hundredths == 100) {
            hundredths = 0;
            if (++seconds == 60) {
                seconds = 0;
                if (++minutes == 60) {
                    minutes = 0;
                    // The last hundredth of a day carries into the next one,
                    // whose whole days are dropped too.
                    hours = (hours + 1) % 24;
                }
            }
        }
        std::string t;
        if (hours > 0 || hour_always) t = std::to_string(hours) + ":";
        t += vb::FormatNumber(static_cast<double>(minutes), "00") + ":" +
             vb::FormatNumber(static_cast<double>(seconds), "00") + "," +
             vb::FormatNumber(static_cast<double>(hundredths), "00");
        if (!trim) {
            text = (negative ? "-" : " ") + t;
            return;
        }
        // Leading zeros and colons are dropped while at least five characters remain. For 65,200
        // ms, "01:05,20" becomes "1:05,20", and for 5,200 ms, "00:05,20" becomes "5,20".
        while (t.size() >= 5 && (t[0] == '0' || t[0] == ':'))
            t.erase(0, 1);
        text = (negative ? "-" : "") + t;
    };
    // With trapping off, any error goes straight to the caller.
    if (!vb::TrappingEnabled()) {
        body();
        return text;
    }
    try {
        body();
    } catch (...) {
        // An error before the assignment leaves text empty, so the caller gets "" after the
        // message.
        forms::MsgBox("Display_Mill_Time error ");
    }
    return text;
}

} // namespace

std::string Display_Mill_Time(int32_t ms, bool trim) {
    return mill_time_text(ms, trim, false);
}

int64_t Shown_Hundredth_Mill(int32_t ms) {
    // Whole seconds are an even number of hundredths: rounding the whole
    // time halves to even is rounding its remainder so, as the text does.
    return static_cast<int64_t>(vb::RoundHalfEven(static_cast<double>(ms) / 10.0)) * 10;
}

std::string Display_Time_Of_Day_Hundredths(int32_t ms) {
    return mill_time_text(ms, false, true);
}

std::string Display_Time_Of_Day(int32_t ms) {
    std::string text = Display_Time_Of_Day_Hundredths(ms);
    // The cut drops the hundredths without rounding, so 59,99 still shows second 59.
    return text.substr(0, text.find(','));
}

std::string Get_Date_Time_String() {
    return vb::FormatDate(vb::ToLocal(win::clock().wall_now()), "yyyy-mm-dd hh:nn:ss");
}

std::string Get_Date_String() {
    return vb::FormatDate(vb::ToLocal(win::clock().wall_now()), "YYYY-MM-DD");
}

std::string Bool_to_String(bool value) {
    return value ? "True" : "False";
}
bool String_to_Bool(const std::string& text) {
    // Only the exact text "True" is true; "true" or "TRUE" gives false.
    return text == "True";
}
int16_t Is_Checked(const std::string& text) {
    return text == "Checked" ? 1 : 0;
}
int16_t Bool_to_Int(bool value) {
    return value ? 1 : 0;
}

std::string Bytes4_to_String(const uint8_t bytes[4]) {
    return vb::FromLatin1(std::string(reinterpret_cast<const char*>(bytes), 4));
}

std::string Long_to_String4(int32_t value) {
    uint8_t b[4];
    std::memcpy(b, &value, 4); // memory order, lowest byte first
    return Bytes4_to_String(b);
}

void String_to_Bytes(const std::string& text, uint8_t* list, size_t size) {
    if (text.empty()) return;
    const std::string bytes = vb::ToLatin1(text);
    // A text that does not fit is an error, never a silently blanked field.
    if (bytes.size() > size)
        vb::Raise(vb::errSubscriptOutOfRange, "Text of " + std::to_string(bytes.size()) +
                                                  " characters does not fit a list of " +
                                                  std::to_string(size));
    // The whole list is zeroed first, so the bytes after the text are zero and Bytes_to_String
    // stops where the text ended.
    std::memset(list, 0, size);
    std::memcpy(list, bytes.data(), bytes.size());
}

void String_to_Bytes(const std::string& text, std::vector<uint8_t>& list) {
    // The size comes from the vector itself, so the copy stays within it.
    String_to_Bytes(text, list.data(), list.size());
}

std::string Bytes_to_String(const uint8_t* bytes, size_t size) {
    // An empty array may have no storage at all, and memchr wants a real
    // address even for no bytes.
    if (size == 0) return {};
    const void* zero = std::memchr(bytes, 0, size);
    // The text ends at the first zero byte, and with no zero byte all `size` bytes are used.
    const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes) : size;
    return vb::FromLatin1(std::string(reinterpret_cast<const char*>(bytes), n));
}

int32_t Find_Byte_Array(const std::vector<uint8_t>& list, const std::string& pattern, int32_t lower_bound) {
    const std::string p = vb::ToLatin1(pattern);
    if (list.empty() || p.empty()) return 0;
    // The bound is computed in 64 bits so that a large lower_bound plus the size cannot overflow.
    const int64_t upper_bound = lower_bound + static_cast<int64_t>(list.size()) - 1;
    for (int64_t i = 1; i <= upper_bound - lower_bound; ++i) {
        // The returned i is in the caller's numbering. With lower_bound 1, a match at vector
        // position 2 returns 3.
        const int64_t first = i - lower_bound; // position in the vector
        if (first < 0) continue;
        // A pattern that no longer fits before the end is simply not there.
        if (first + static_cast<int64_t>(p.size()) > static_cast<int64_t>(list.size())) return 0;
        if (std::memcmp(list.data() + first, p.data(), p.size()) == 0) return static_cast<int32_t>(i);
    }
    return 0;
}

std::string Fix_Path_Chars(std::string& text) {
    // Starting at index 2 keeps the first two characters as they are: "C:12:30,5" becomes
    // "C:12_30_5". The argument itself is changed, and a copy is returned.
    for (size_t i = 2; i < text.size(); ++i)
        if (text[i] == ':' || text[i] == '-' || text[i] == ',') text[i] = '_';
    return text;
}

int32_t InStr_Rev(const std::string& text, const std::string& sought, int32_t end_position,
                  vb::CompareMethod cmp) {
    // An end position below 1 means the whole text. An empty sought text returns the end position
    // itself, and an end past the text returns 0.
    const int64_t end = end_position < 1 ? static_cast<int64_t>(text.size()) : end_position;
    if (sought.empty()) return end > static_cast<int64_t>(text.size()) ? 0 : static_cast<int32_t>(end);
    if (end > static_cast<int64_t>(text.size()) || end == 0) return 0;
    return static_cast<int32_t>(vb::InStrRev(text, sought, end, cmp));
}

int32_t InStr_Last(int32_t start, const std::string& text, const std::string& sought, vb::CompareMethod cmp) {
    if (start < 1) start = 1;
    int32_t last = 0;
    int64_t pos = start;
    while (pos <= static_cast<int64_t>(text.size())) {
        // Each search restarts one past the last hit, so overlapping matches count: "aa" in "aaa"
        // is found at 1 and at 2, and the result is 2.
        const int64_t found = vb::InStr(pos, text, sought, cmp);
        if (found == 0) break;
        last = static_cast<int32_t>(found);
        pos = found + 1;
    }
    return last;
}

int32_t Min_Long(int32_t a, int32_t b) {
    return b < a ? b : a;
}
int32_t Min_Value(double a, double b) {
    return vb::CLng(b >= a ? a : b);
}
int32_t Max_Value(double a, double b) {
    return vb::CLng(b <= a ? a : b);
}
bool Is_Odd(int32_t v) {
    return v % 2 != 0;
}
int16_t Line_Field(int32_t line) {
    // Testing `!= 0` also makes negative odd numbers odd, since -1 % 2 is -1.
    return Is_Odd(line) ? 1 : 2;
}
int32_t Half_Rounded(int32_t v) {
    // Adding 0.4 before rounding to the nearest whole number rounds odd values up and leaves even
    // ones exact: 3 gives 2, 5 gives 3 and 4 gives 2.
    return vb::CLng(static_cast<double>(v) / 2.0 + 0.4);
}

int64_t Round_To_Multiple(int64_t value, int16_t step) {
    // A zero step raises before the division.
    if (step == 0) vb::Raise(vb::errDivisionByZero);
    // 25 with step 10 gives 2.5, which rounds to 2 and returns 20, while 35 gives 3.5, which
    // rounds to 4 and returns 40.
    return static_cast<int64_t>(vb::RoundHalfEven(static_cast<double>(value) / step)) * step;
}

bool Key_Is_Down(int16_t vk) {
    // The high bit of the returned state is set while the key is down.
    return (win::GetAsyncKeyState(vk) & 0x8000) != 0;
}
bool Key_Held(int16_t vk) {
    return (win::GetKeyState(vk) & 0x8000) != 0;
}
bool Escape_Is_Down() {
    return Key_Is_Down(27);
}
bool Ctrl_Is_Down() {
    return Key_Is_Down(17);
}
bool Alt_Is_Down() {
    return Key_Is_Down(18);
}

int32_t First_Key_Down() {
    // The lowest code from 1 to 128 that is down wins, and 0 means none.
    for (int vk = 1; vk <= 128; ++vk)
        if (Key_Is_Down(static_cast<int16_t>(vk))) return vk;
    return 0;
}

bool Key_Was_Pressed(int16_t vk) {
    return win::take_key_press(vk);
}

void Press_Shift_Key() {
    // A down event then an up event, with nothing in between.
    win::keybd_event(16, 0, 0, 0);
    win::keybd_event(16, 0, win::KEYEVENTF_KEYUP, 0);
}

namespace {

struct HslTables {
    std::array<int32_t, 256> percent{};
    std::array<float, 256> factor{};
    HslTables() {
        for (int i = 0; i < 256; ++i)
            percent[i] = vb::CLng(i * 100.0 / 255.0);
        for (int d = 1; d < 256; ++d)
            factor[d] = 60.0f / static_cast<float>(d);
    }
};

const HslTables& hsl_tables() {
    // The tables are built once, on the first call, as a function-local static.
    static const HslTables t;
    return t;
}

} // namespace

void RGB_to_HSL(int32_t colour, int32_t& hue, int32_t& saturation, int32_t& lightness) {
    const auto& t = hsl_tables();
    // Red is the lowest byte and blue the third.
    const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    const int largest = std::max({r, g, b}), smallest = std::min({r, g, b});
    // Lightness comes from the largest channel alone.
    lightness = t.percent[static_cast<size_t>(largest)];
    // Equal channels mean grey, with hue and saturation 0, and this also keeps diff above 0 for
    // the table lookup.
    if (largest == smallest) {
        hue = 0;
        saturation = 0;
        return;
    }
    const int diff = largest - smallest;
    saturation = vb::CLng(static_cast<double>(diff) * 100.0 / largest);
    const float factor = t.factor[static_cast<size_t>(diff)];
    double h;
    if (r == largest) {
        h = factor * static_cast<float>(g - b);
        // A negative red-sector hue wraps around. For r=255, g=0, b=128, the hue is
        // (60/255)*(-128) = -30.1, plus 360 gives 329.9, so 330.
        if (b > g) h += 360;
    } else if (g == largest) {
        // Pure green, with r and b equal, lands exactly on 120.
        h = factor * static_cast<float>(b - r) + 120;
    } else {
        h = factor * static_cast<float>(r - g) + 240;
    }
    hue = vb::CLng(h);
}

bool Is_In_IDE() {
    const char* v = std::getenv("TIDEWICK_DEVELOPMENT");
    // Only the exact value "1" counts.
    return v && std::strcmp(v, "1") == 0;
}

void Bubble_Sort(std::vector<std::string>& list) {
    if (list.size() < 2) return;
    size_t last = list.size() - 1;
    bool swapped = true;
    // The loop also ends after a pass with no swap, so an already sorted list takes one pass.
    while (swapped && last > 0) {
        swapped = false;
        // Each pass carries the largest remaining string to position last, so the next pass can
        // stop one earlier.
        for (size_t i = 0; i < last; ++i) {
            // The comparison is bytewise, so "B" sorts before "a".
            if (list[i + 1] < list[i]) {
                std::swap(list[i], list[i + 1]);
                swapped = true;
            }
        }
        --last;
    }
}

bool Check_DV_Header(const uint8_t* frame) {
    if (!frame) return false;
    uint8_t head[10];
    // Ten bytes are copied although only two are tested, so the caller must supply at least ten
    // readable bytes.
    std::memcpy(head, frame, sizeof head);
    return head[0] == 0x1F && head[1] == 0x07;
}

void Do_Nothing(const std::string&) {}
void Callback_Stub() {}
