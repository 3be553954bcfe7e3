/*
 * Tests the VB-style runtime by calling its functions directly and comparing results: number
 * conversions and their errors, the leading-number parsing of Val, numbers under a decimal-comma
 * locale, one-based string functions, Latin-1 and code page 1252 conversion, date patterns and the
 * Trap error handler. `error_of` runs a lambda and yields the error number it raised, so error
 * cases are checked as numbers. The Trap test installs an error handler and a trapping switch
 * through free functions and clears both at its end so no later test sees them.
 */
#include "ErrorOf.h"
#include "TestEnv.h"
#include "VbConvert.h"
#include "VbDate.h"
#include "VbError.h"
#include "VbString.h"
#include "VbTrap.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

using test_env::error_of;

// Exact halves go to the even neighbour (2.5 gives 2, 3.5 gives 4), while 2.4999 and 2.5001 round
// normally; -32768.5 rounds to -32768, which still fits in 16 bits.
TEST(Conversions, WholeNumbersRoundHalvesToEven) {
    struct Case {
        double in;
        int16_t out;
    };
    for (const Case c : {Case{0.5, 0},
                         {1.5, 2},
                         {2.5, 2},
                         {3.5, 4},
                         {-0.5, 0},
                         {-1.5, -2},
                         {-2.5, -2},
                         {2.4999, 2},
                         {2.5001, 3},
                         {32767.4, 32767},
                         {-32768.5, -32768}}) {
        EXPECT_EQ(vb::CInt(c.in), c.out) << c.in;
    }
    EXPECT_EQ(vb::CLng(2147483647.4), 2147483647);
    // -4.5 lies halfway between -5 and -4, so the even -4 wins.
    EXPECT_EQ(vb::CLng(-4.5), -4);
    // Text is trimmed and rounded the same way, so "12.5" gives 12 and "13.5" gives 14; the &H
    // prefix reads hexadecimal, so FF gives 255.
    EXPECT_EQ(vb::CInt("  12.5 "), 12);
    EXPECT_EQ(vb::CInt("13.5"), 14);
    EXPECT_EQ(vb::CLng("&HFF"), 255);
}

TEST(Conversions, OverflowAndTypeMismatch) {
    struct Case {
        const char* what;
        std::function<void()> f;
        int err;
    };
    // 32767.5 rounds to 32768 and -32768.6 to -32769, both one step outside the 16-bit range, so
    // they overflow. Empty text, trailing letters, "inf" and a comma are not accepted as numbers.
    const Case cases[] = {
        {"CInt 32767.5", [] { vb::CInt(32767.5); }, vb::errOverflow},
        {"CInt -32768.6", [] { vb::CInt(-32768.6); }, vb::errOverflow},
        {"CInt 40000", [] { vb::CInt("40000"); }, vb::errOverflow},
        {"CLng 2^31", [] { vb::CLng(2147483648.0); }, vb::errOverflow},
        {"CInt abc", [] { vb::CInt("abc"); }, vb::errTypeMismatch},
        {"CInt empty", [] { vb::CInt(""); }, vb::errTypeMismatch},
        {"CLng 12x", [] { vb::CLng("12x"); }, vb::errTypeMismatch},
        {"CDbl inf", [] { vb::CDbl("inf"); }, vb::errTypeMismatch},
        {"CLng 1,5", [] { vb::CLng("1,5"); }, vb::errTypeMismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(c.f), c.err) << c.what;
    // The description comes from the error number alone; the empty text passed in does not replace
    // it.
    EXPECT_EQ(vb::VbError(6, "").description(), "Overflow");
    EXPECT_EQ(vb::VbError(13, "").description(), "Type mismatch");
}

TEST(Conversions, ValReadsTheLeadingNumber) {
    struct Case {
        const char* in;
        double out;
    };
    // Val reads until a character cannot continue the number, passing over spaces (" 1 2 3" gives
    // 123) and stopping at a comma ("1,5" gives 1). "&HFFFF" gives -1 because FFFF is read as a
    // signed 16-bit value.
    for (const Case c : {Case{"", 0},
                         {"abc", 0},
                         {"12abc", 12},
                         {" 1 2 3", 123},
                         {"-7.25x", -7.25},
                         {"1e3", 1000},
                         {"&HFF", 255},
                         {"&HFFFF", -1},
                         {"&O17", 15},
                         {".5", 0.5},
                         {"3.", 3},
                         {"1,5", 1}}) {
        EXPECT_DOUBLE_EQ(vb::Val(c.in), c.out) << c.in;
    }
    // Unlike Val, IsNumeric needs the whole text to be a number, so an inner space or empty text
    // fails; outer spaces are allowed.
    EXPECT_TRUE(vb::IsNumeric(" -12.5 "));
    EXPECT_FALSE(vb::IsNumeric("12 5"));
    EXPECT_FALSE(vb::IsNumeric(""));
}

TEST(Conversions, TextsOfNumbersAndPatterns) {
    EXPECT_EQ(vb::CStr(12), "12");
    EXPECT_EQ(vb::CStr(-3.5), "-3.5");
    EXPECT_EQ(vb::CStr(0.1), "0.1");
    // Large values switch to exponent form with an upper-case E and a signed exponent.
    EXPECT_EQ(vb::CStr(1e20), "1E+20");
    EXPECT_EQ(vb::CStr(true), "True");
    EXPECT_EQ(vb::FormatNumber(7, "0000"), "0007");
    EXPECT_EQ(vb::FormatNumber(5, "#0"), "5");
    EXPECT_EQ(vb::FormatNumber(0, "#0"), "0");
    EXPECT_EQ(vb::FormatNumber(3.14159, "0.00"), "3.14");
    // In a pattern, "0" always prints a digit and "#" prints one only when needed. 2.5 gives "3"
    // here, whereas CInt gives 2. A double cannot hold -1.005 exactly, so it prints as "-1.0".
    EXPECT_EQ(vb::FormatNumber(2.5, "0"), "3");
    EXPECT_EQ(vb::FormatNumber(-1.005, "0.0"), "-1.0");
}

// Qt gives the process the desktop's locale; a Swedish or German one writes
// "59,94". The runtime's numbers keep the point: a heat file or setting
// written on one station reads the same on every other.
TEST(Conversions, ADecimalCommaLocaleChangesNoNumber) {
    const test_env::Comma_Locale comma;
    // With no decimal-comma locale available, the test is skipped rather than run under the usual
    // locale.
    if (comma.name().empty()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.2f", 59.94);
    // This confirms the locale really took effect; otherwise the checks below would prove nothing.
    ASSERT_STREQ(shown, "59,94") << comma.name(); // the C library itself does write a comma

    struct Case {
        double v;
        const char* text;
    };
    // Each value must print with a point and read back through Val, CDbl and IsNumeric.
    // 16.6833333333333 shows that fifteen significant digits survive the round trip.
    for (const Case c : {Case{59.94, "59.94"},
                         {29.97, "29.97"},
                         {-7.25, "-7.25"},
                         {0.1, "0.1"},
                         {16.6833333333333, "16.6833333333333"},
                         {1e20, "1E+20"},
                         {1.5e-7, "1.5E-7"}}) {
        EXPECT_EQ(vb::CStr(c.v), c.text);
        EXPECT_DOUBLE_EQ(vb::Val(c.text), c.v) << c.text;
        EXPECT_DOUBLE_EQ(vb::CDbl(c.text), c.v) << c.text;
        EXPECT_TRUE(vb::IsNumeric(c.text)) << c.text;
    }
    // A leading slash is not part of any number, so Val reads nothing and returns 0.
    EXPECT_DOUBLE_EQ(vb::Val("/59.9"), 0);
    EXPECT_DOUBLE_EQ(vb::Val("1,5"), 1);
    EXPECT_FALSE(vb::IsNumeric("12,5"));
    // Under the comma locale, text is still read with a point and halves still round to even.
    EXPECT_EQ(vb::CInt(std::string_view("2.5")), 2);
    EXPECT_EQ(vb::CLng(std::string_view("3.5")), 4);
    EXPECT_FLOAT_EQ(vb::CSng("0.1"), 0.1f);
    EXPECT_EQ(vb::FormatNumber(3.14159, "0.00"), "3.14");
}

TEST(Strings, PositionsCountFromOne) {
    EXPECT_EQ(vb::Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(vb::Mid("abc", 5), "");
    EXPECT_EQ(vb::Left("abc", 5), "abc");
    EXPECT_EQ(vb::Right("abc", 2), "bc");
    EXPECT_EQ(vb::InStr("a,b,c", ","), 2);
    // The search starts at position 3, so it skips the comma at 2 and finds the one at 4.
    EXPECT_EQ(vb::InStr(3, "a,b,c", ","), 4);
    EXPECT_EQ(vb::InStr(1, "ABC", "b", vb::vbTextCompare), 2);
    EXPECT_EQ(vb::InStrRev("C:\\data\\heat.qf3", "\\"), 8);
    // Starting from 5, the match at 4 would end past that position, so only the match at 1 counts.
    EXPECT_EQ(vb::InStrRev("abcabc", "abc", 5), 1);
    // Empty fields are kept, so four pieces come back; empty input gives none.
    EXPECT_EQ(vb::Split("1,2,,3", ",").size(), 4u);
    EXPECT_TRUE(vb::Split("", ",").empty());
    EXPECT_EQ(vb::Replace("a-b-c", "-", "_"), "a_b_c");
    EXPECT_EQ(error_of([] { vb::Mid("abc", 0); }), vb::errInvalidProcedureCall);
}

TEST(Strings, Latin1RoundTrip) {
    // The UTF-8 letters take two bytes each, and each becomes one Latin-1 byte.
    const std::string utf8 = "Ume\xC3\xA5 \xC3\xA4\xC3\xB6";
    const std::string latin1 = vb::ToLatin1(utf8);
    EXPECT_EQ(latin1, "Ume\xE5 \xE4\xF6");
    EXPECT_EQ(vb::FromLatin1(latin1), utf8);
    EXPECT_EQ(vb::ToLatin1("\xE2\x82\xAC"), "?"); // the euro sign has no Latin-1 byte
}

TEST(Strings, Latin1BytesBeyondASCIIAreFoundWhereverTheyLie) {
    // One byte above 0x7F at every place of a text longer than the
    // eight-byte steps that pass over plain ASCII, and two side by side.
    const std::string run(29, 'a');
    // Placing one or two high bytes at every offset of a 29-byte run checks positions inside each
    // eight-byte step, across step boundaries and in the tail.
    for (size_t at = 0; at <= run.size(); ++at)
        for (const std::string high : {"\xE5", "\x80\xFF"}) {
            const std::string latin1 = run.substr(0, at) + high + run.substr(at);
            std::string want;
            for (const char ch : latin1) {
                const auto c = static_cast<unsigned char>(ch);
                if (c < 0x80) {
                    want += ch;
                } else {
                    // Each byte from 0x80 up becomes two UTF-8 bytes: 0xE5 gives 0xC3 (0xC0 | 3)
                    // and then 0xA5 (0x80 | 0x25).
                    want += static_cast<char>(0xC0 | (c >> 6));
                    want += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            EXPECT_EQ(vb::FromLatin1(latin1), want) << at;
            // SkipAscii returns the index of the first byte above 0x7F at or after the given
            // start, or the length when there is none.
            EXPECT_EQ(vb::SkipAscii(latin1, 0), at);
            EXPECT_EQ(vb::SkipAscii(latin1, at + high.size()), latin1.size());
        }
}

TEST(Strings, AnsiCodePage1252) {
    const struct {
        const char* utf8;
        const char* ansi;
    } cases[] = {
        {"Ume\xC3\xA5 \xC3\xA4\xC3\xB6", "Ume\xE5 \xE4\xF6"},         // Latin-1 letters keep their bytes
        {"\xE2\x82\xAC 5", "\x80 5"},                                 // euro sign
        {"\xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93", "\x93q\x94 \x96"}, // quotes, en dash
        {"\xC5\xA0\xC5\xB8", "\x8A\x9F"},                             // S caron, Y diaeresis
        {"\xC2\x81\xE4\xB8\xAD", "??"}, // a C1 control and a letter the code page lacks
        {"\xFF", "?"},                  // not UTF-8
    };
    // A character the code page lacks, a C1 control and bytes that are not valid UTF-8 each become
    // one "?".
    for (const auto& c : cases)
        EXPECT_EQ(vb::ToAnsi(c.utf8), c.ansi) << c.utf8;
    // Python's own codec agrees with the table's bytes.
    std::string out;
    // python3 encodes the same characters as the second and third cases. The hex it prints must
    // equal the bytes the table produces for them.
    ASSERT_EQ(
        test_env::run(
            "python3 -c \"import sys; sys.stdout.write('\\u20ac\\u201cq\\u201d'.encode('cp1252').hex())\"",
            &out),
        0);
    EXPECT_EQ(out, "80937194");
}

TEST(Dates, Patterns) {
    const vb::LocalDateTime t{2026, 3, 4, 5, 6, 7, 890};
    EXPECT_EQ(vb::GeneralDate(t), "2026-03-04 05:06:07");
    // Pattern letters ignore case. "nn" gives minutes, and the 890 milliseconds never appear in
    // the output.
    EXPECT_EQ(vb::FormatDate(t, "yyyymmdd hhnnss"), "20260304 050607");
    EXPECT_EQ(vb::FormatDate(t, "YYYY-MM-DD"), "2026-03-04");
    // Right after "hh:", "mm" means minutes (06), not the month.
    EXPECT_EQ(vb::FormatDate(t, "yyyy-mm-dd hh:mm:ss"), "2026-03-04 05:06:07");
}

TEST(Trap, NormalModeReportsDevelopmentModePropagates) {
    std::string seen_location;
    int seen_number = 0;
    vb::SetErrorHandler([&](const vb::VbError& e, const std::string& loc, const std::string&) {
        seen_location = loc;
        seen_number = e.number();
    });
    bool trapping = true;
    vb::SetTrappingEnabled([&] { return trapping; });

    bool after = false;
    // With trapping on, the error is passed to the handler together with the location, the rest of
    // the body is skipped, and Trap returns false.
    EXPECT_FALSE(vb::Trap("Foo of Module Bar", [&] {
        vb::CInt(99999.0);
        after = true;
    }));
    EXPECT_FALSE(after);
    EXPECT_EQ(seen_location, "Foo of Module Bar");
    EXPECT_EQ(seen_number, vb::errOverflow);

    // Running out of memory reaches the handler as the runtime's own out-of-memory number.
    EXPECT_FALSE(vb::Trap("Alloc of Module Bar", [] { throw std::bad_alloc(); }));
    EXPECT_EQ(seen_number, vb::errOutOfMemory);

    trapping = false;
    // With trapping off, the error is not handled and propagates out of Trap to the caller.
    EXPECT_THROW(vb::Trap("Foo of Module Bar", [] { vb::Raise(53); }), vb::VbError);
    vb::SetErrorHandler(nullptr);
    vb::SetTrappingEnabled(nullptr);
}

} // namespace
