/*
 * Implements the runtime-style conversions. parse_number is the strict reader behind CDbl, CSng,
 * the text forms of CInt and CLng, and IsNumeric: the whole trimmed text must be one number. Val
 * is the lenient reader that takes the longest numeric prefix. whole() turns a double into an
 * integer type, rounding halves to even and raising errOverflow when out of range. CStr and
 * FormatNumber print numbers. Decimal text is always read through the "C" locale (strtod_l) or
 * charconv and printed through charconv or to_string, so the process's own locale never changes
 * the separator.
 */
#include "VbConvert.h"

#include "VbError.h"

#include <cctype>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vb {

double RoundHalfEven(double v) {
    // nearbyint follows the current rounding mode; the program never changes
    // it from round-to-nearest-even, but make the choice explicit here.
    const int old = std::fegetround();
    if (old != FE_TONEAREST) std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(v);
    if (old != FE_TONEAREST) std::fesetround(old);
    return r;
}

// The locale is created once, on the first call, and then shared by every caller for the life of
// the process.
locale_t Point_Locale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

namespace {

double strtod_point(const char* text, char** end) {
    return ::strtod_l(text, end, Point_Locale());
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool parse_number(std::string_view text, double& out) {
    std::string_view s = trim_blanks(text);
    if (s.empty()) return false;
    // Accepts "&H" or "&O" followed by at least one character. A bare "&H" falls through to the
    // decimal path and is rejected at '&'. Unlike Val, "&HFFFF" reads here as 65535, not -1.
    if (s.size() > 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const int base = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
        std::string digits(s.substr(2));
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(digits.c_str(), &end, base);
        // Every digit must be consumed, and a value beyond long long's range is refused.
        if (end == digits.c_str() || *end != '\0' || errno == ERANGE) return false;
        out = static_cast<double>(v);
        return true;
    }
    std::string buf(s);
    // strtod takes "inf", "nan" and hex floats; the runtime takes none of them.
    for (char c : buf) {
        // Only digits, the point, signs and e/E pass, so "1,5" and "1D3" are not numbers here.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == 'e' ||
              c == 'E'))
            return false;
    }
    char* end = nullptr;
    const double v = strtod_point(buf.c_str(), &end);
    // Leftover text fails: strtod reads "1e" or "1-2" only up to the 1.
    if (end == buf.c_str() || *end != '\0') return false;
    // An overflowing text such as "1e999" is refused here, so CDbl reports a type mismatch, not an
    // overflow.
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

template <class T> T whole(double v) {
    if (std::isnan(v)) Raise(errOverflow);
    // Rounding comes before the range test. For int16_t, 32767.5 rounds to 32768 and raises, while
    // -32768.5 rounds to -32768 and fits.
    const double r = RoundHalfEven(v);
    if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
        r > static_cast<double>(std::numeric_limits<T>::max()))
        Raise(errOverflow);
    return static_cast<T>(r);
}

} // namespace

int16_t CInt(double v) {
    return whole<int16_t>(v);
}
int32_t CLng(double v) {
    return whole<int32_t>(v);
}

double CDbl(std::string_view text) {
    double v = 0;
    if (!parse_number(text, v)) Raise(errTypeMismatch);
    return v;
}

float CSng(std::string_view text) {
    const double v = CDbl(text);
    // Only a magnitude above float's maximum raises; values too small for float narrow without
    // error.
    if (std::fabs(v) > std::numeric_limits<float>::max()) Raise(errOverflow);
    return static_cast<float>(v);
}

int16_t CInt(std::string_view text) {
    // "2.5" gives 2. Text that is no number raises a type mismatch before any range check.
    return CInt(CDbl(text));
}
int32_t CLng(std::string_view text) {
    return CLng(CDbl(text));
}

bool IsNumeric(std::string_view text) {
    double v;
    return parse_number(text, v);
}

double Val(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') s.push_back(c);
    if (s.size() >= 2 && s[0] == '&') {
        const char k = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
        const int base = k == 'H' ? 16 : k == 'O' ? 8 : 0;
        // An '&' followed by any letter other than H or O gives 0.
        if (base == 0) return 0;
        size_t i = 2;
        long long v = 0;
        while (i < s.size()) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
            int d = -1;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base == 16 && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            if (d < 0 || d >= base) break;
            v = v * base + d;
            // Reading stops once the value passes 32 bits, which keeps v far from long long
            // overflow.
            if (v > 0xFFFFFFFFLL) break;
            ++i;
        }
        // "&HFFFF" reads as the 16-bit value -1, as the runtime does.
        if (v <= 0xFFFF) return static_cast<double>(static_cast<int16_t>(v));
        return static_cast<double>(static_cast<int32_t>(v));
    }
    // Longest prefix of the form [sign]digits[.digits][(e|E)[sign]digits].
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t digits_start = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i;
    }
    // No digits gives 0: "abc", "-" and "." all read as 0, while ".5" reads as 0.5.
    if (i == digits_start || (i == digits_start + 1 && s[digits_start] == '.')) return 0;
    size_t end = i;
    // A 'D' exponent is also taken and rewritten to 'e' for strtod: "1.5D2" gives 150. An exponent
    // letter without digits is dropped, so "2E" reads as 2.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const size_t exp_digits = j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            ++j;
        if (j > exp_digits) {
            s[i] = 'e';
            end = j;
        }
    }
    // Without an end check, an overflowing prefix such as "1E999" returns strtod's HUGE_VAL with
    // no error.
    return strtod_point(s.substr(0, end).c_str(), nullptr);
}

std::string CStr(int64_t v) {
    return std::to_string(v);
}

std::string CStr(bool b) {
    return b ? "True" : "False";
}

std::string CStr(double v) {
    // Whole values under 1e15 print through an integer: 3.0 gives "3" and -0.0 gives "0".
    if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    char buf[64];
    // General format with 15 significant digits: 0.1 + 0.2 prints "0.3", and 1e20 prints "1e+20"
    // before it is uppercased.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    std::string s(buf, r.ptr);
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto e = s.find('E');
    std::string mant = e == std::string::npos ? s : s.substr(0, e);
    std::string exp = e == std::string::npos ? "" : s.substr(e);
    if (mant.find('.') != std::string::npos) {
        while (!mant.empty() && mant.back() == '0')
            mant.pop_back();
        if (!mant.empty() && mant.back() == '.') mant.pop_back();
    }
    if (!exp.empty()) {
        // The runtime prints "1E+20", not "1E+020".
        const char sign = exp[1];
        // Leading zeros of the exponent go, but one digit stays: 0.00001 prints "1E-05" from
        // to_chars and ends as "1E-5".
        std::string digits = exp.substr(2);
        while (digits.size() > 1 && digits.front() == '0')
            digits.erase(0, 1);
        exp = std::string("E") + sign + digits;
    }
    return mant + exp;
}

std::string FormatNumber(double v, std::string_view pattern) {
    const auto dot = pattern.find('.');
    const std::string_view int_part = pattern.substr(0, dot);
    const std::string_view frac_part =
        dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
    // Each '0' before the point is a forced whole digit. Every character after the point is a
    // decimal place, and only the '0's among them are kept when zero.
    size_t min_int = 0;
    for (char c : int_part)
        if (c == '0') ++min_int;
    size_t min_frac = 0, max_frac = frac_part.size();
    for (char c : frac_part)
        if (c == '0') ++min_frac;
    const bool neg = v < 0;
    const double a = std::fabs(v);
    const double scale = std::pow(10.0, static_cast<double>(max_frac));
    // Half away from zero, on the decimal value the text shows.
    const double scaled = std::floor(a * scale + 0.5 + 1e-9);
    const long long ip = static_cast<long long>(scaled / scale);
    long long fp = static_cast<long long>(scaled - static_cast<double>(ip) * scale);
    std::string is = std::to_string(ip);
    // Without a forced whole digit, a zero whole part vanishes: "#.##" formats 0.5 as ".5".
    if (ip == 0 && min_int == 0) is.clear();
    if (is.size() < min_int) is = std::string(min_int - is.size(), '0') + is;
    std::string fs;
    if (max_frac > 0) {
        fs = std::to_string(fp);
        if (fs.size() < max_frac) fs = std::string(max_frac - fs.size(), '0') + fs;
        // Trailing zeros are cut only down to the forced places: "0.0#" formats 1.5 as "1.5" and 1
        // as "1.0".
        while (fs.size() > min_frac && fs.back() == '0')
            fs.pop_back();
    }
    std::string out = is;
    if (!fs.empty()) out += "." + fs;
    // A value with every digit optional that rounds to zero still prints "0".
    if (out.empty()) out = "0";
    const bool is_zero = ip == 0 && fp == 0;
    // The minus sign appears only when the rounded value is not zero: -0.004 with "0.00" gives
    // "0".
    return (neg && !is_zero ? "-" : "") + out;
}

} // namespace vb
