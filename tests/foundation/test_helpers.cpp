/*
 * Checks the foundation's helper functions against tables of inputs and expected results: time and
 * date texts, booleans, paths, rounding, byte fields, colours, sleeping, key states and file work.
 * Tests that depend on time install a win::FakeClock and put the real clock back with
 * set_clock(nullptr) before they end, so later tests read the real one. Checks on dialog boxes
 * clear test_env::dialogs() first. g_Compiled is a global that one test leaves set for the next.
 * The last test runs a copy of this program as a child process.
 */
#include "KeyState.h"
#include "Module_canoe.h"
#include "Module_dependant.h"
#include "Module_qfn_Globals.h"
#include "QFN_error_form.h"
#include "TestEnv.h"
#include "VbError.h"
#include "VbTrap.h"
#include "WinClock.h"
#include "WinSystem.h"
#include "fso_functions.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(TimeTexts, DisplayMillTime) {
    struct Case {
        int32_t ms;
        bool trim;
        const char* text;
    };
    // Untrimmed text keeps a sign column (space or '-') and two-digit minutes; trimmed drops
    // leading zeros. For INT32_MIN, whole days are dropped: 2147483648 ms is 24 days plus 73883648
    // ms, which is 20 h 31 min 23.648 s and rounds to 23,65.
    for (const Case c : {
             Case{0, false, " 00:00,00"},
             {0, true, "0,00"},
             {5200, false, " 00:05,20"},
             {-65200, false, "-01:05,20"},
             {5230, true, "5,23"},
             {65200, true, "1:05,20"},
             {3725000, true, "1:02:05,00"},
             {500, true, "0,50"},
             {-1500, true, "-1,50"},
             {5, false, " 00:00,00"},  // 0.5 hundredths rounds to even 0
             {15, false, " 00:00,02"}, // 1.5 rounds to even 2
             {994, false, " 00:00,99"},
             {995, false, " 00:01,00"}, // carries into the seconds, never ",100"
             {999, true, "1,00"},
             {59995, true, "1:00,00"},
             {3599995, true, "1:00:00,00"},
             {86399995, false, " 00:00,00"},  // 23:59:59.995 is the next midnight, not 24:00
             {86400000 + 1230, true, "1,23"}, // whole days are dropped
             {36000000, false, " 10:00:00,00"},
             {INT32_MIN, false, "-20:31:23,65"},
         }) {
        // The streamed ms and trim flag identify the failing row.
        EXPECT_EQ(Display_Mill_Time(c.ms, c.trim), c.text) << c.ms << (c.trim ? " trim" : "");
    }
}

// A time of day shows its hour also before 01:00; an elapsed time of the
// same milliseconds does not.
TEST(TimeTexts, TimesOfDayKeepTheirHour) {
    // The seconds form drops the hundredths without rounding: 3599990 gives " 0:59:59", not "
    // 1:00:00". The elapsed form gains its hour field only from 3600000 onward.
    struct Case {
        int32_t ms;
        const char* hundredths;
        const char* seconds;
        const char* elapsed;
    };
    for (const Case c : {
             Case{0, " 0:00:00,00", " 0:00:00", " 00:00,00"},
             {10, " 0:00:00,01", " 0:00:00", " 00:00,01"},
             {3599990, " 0:59:59,99", " 0:59:59", " 59:59,99"},
             {3600000, " 1:00:00,00", " 1:00:00", " 1:00:00,00"},
             {32707120, " 9:05:07,12", " 9:05:07", " 9:05:07,12"},
             {86399990, " 23:59:59,99", " 23:59:59", " 23:59:59,99"},
         }) {
        EXPECT_EQ(Display_Time_Of_Day_Hundredths(c.ms), c.hundredths) << c.ms;
        EXPECT_EQ(Display_Time_Of_Day(c.ms), c.seconds) << c.ms;
        EXPECT_EQ(Display_Mill_Time(c.ms, false), c.elapsed) << c.ms;
    }
}

TEST(TimeTexts, DatesHaveTheirForms) {
    win::FakeClock clock;
    // The test checks only the shape of the text, so the local time zone cannot change the result.
    clock.set_wall(std::chrono::system_clock::from_time_t(0));
    win::set_clock(&clock);
    const std::string dt = Get_Date_Time_String();
    const std::string d = Get_Date_String();
    // The real clock is restored before the checks run, so a failed EXPECT cannot leave the fake
    // clock in place for later tests.
    win::set_clock(nullptr);
    EXPECT_EQ(dt.size(), 19u);
    EXPECT_EQ(dt.substr(0, 10), d);
    EXPECT_EQ(dt[4], '-');
    EXPECT_EQ(dt[13], ':');
}

// The local time of day at a timer reading, read as a busy machine reads
// it: the thread kept from its processor between reading the timer and the
// wall clock, once or at every try. Read together, the local time lies
// where the timer says, within half the tightest pair's spread.
TEST(TimeTexts, TheLocalTimeAtATimerReadingIsReadTogetherWithTheTimer) {
    // The tolerance is 0 ms with no hold or a single hold, and 3 ms when every try is held.
    constexpr int32_t kDay = 86400000;
    for (const auto& [holds, within] : {std::pair{0, 0}, {1, 0}, {100, 3}}) {
        SCOPED_TRACE(holds);
        win::FakeClock clock(1000);
        clock.set_wall(std::chrono::system_clock::from_time_t(86400 * 400) + std::chrono::milliseconds(123));
        win::set_clock(&clock);
        // Shortly after midnight this value can be negative; adding kDay and taking the remainder
        // wraps it to the end of the previous day.
        const int32_t at_990 = win::LocalMillisecondsOfDay() - 10; // the clocks as they stand, 10 ms before
        clock.hold_wall_readings(holds, 5);
        const int32_t local = win::LocalMillisecondsOfDayAt(990);
        // Every hold moved both clocks on together; only reading them apart
        // tears them.
        win::set_clock(nullptr);
        EXPECT_NEAR(local, (at_990 + kDay) % kDay, within);
    }
}

TEST(Booleans, TextsAndNumbers) {
    EXPECT_EQ(Bool_to_String(true), "True");
    EXPECT_EQ(Bool_to_String(false), "False");
    // Only the exact text "True" counts as true; other cases, a leading space and numbers all read
    // as false.
    for (const char* t : {"true", "TRUE", " True", "1", "-1", "", "Checked"})
        EXPECT_FALSE(String_to_Bool(t)) << t;
    EXPECT_TRUE(String_to_Bool("True"));
    EXPECT_EQ(Is_Checked("Checked"), 1);
    EXPECT_EQ(Is_Checked("checked"), 0);
    EXPECT_EQ(Bool_to_Int(true), 1);
}

TEST(Paths, ParseAndFix) {
    struct Case {
        const char* path;
        int16_t sel;
        int32_t offset;
        const char* out;
    };
    // Selector 16 gives the folder with its slash, and offset -1 removes that slash. Selector 0
    // gives the file name, and 5 returns the path unchanged. A path with no folder yields an error
    // text instead of throwing.
    for (const Case c : {Case{"/data/heat1.qf3", 16, 0, "/data/"},
                         {"/data/heat1.qf3", 16, -1, "/data"},
                         {"/data/heat1.qf3", 0, 0, "heat1.qf3"},
                         {"/data/heat1.qf3", 5, 0, "/data/heat1.qf3"},
                         {"", 16, 0, ""},
                         {"heat1.qf3", 0, 0, "No folder in path *Error in ParsePath"}}) {
        EXPECT_EQ(ParsePath(c.path, c.sel, c.offset), c.out) << c.path << " " << c.sel;
    }
    std::string p = "C:/a-b,c:d";
    // Fix_Path_Chars changes the string in place. It leaves the first two characters alone, so the
    // drive colon in "C:" survives while later '-', ',' and ':' become '_'. That is also why "-,x"
    // stays unchanged.
    EXPECT_EQ(Fix_Path_Chars(p), "C:/a_b_c_d");
    EXPECT_EQ(p, "C:/a_b_c_d");
    std::string q = "-,x";
    EXPECT_EQ(Fix_Path_Chars(q), "-,x");
    EXPECT_EQ(Get_File_Extension("heat.1.qf3"), "qf3");
    EXPECT_EQ(Get_File_Extension("heat"), "");
    EXPECT_EQ(Get_File_Extension("Heat.QF3"), "QF3");
}

TEST(Paths, InStrRevAndLast) {
    // Positions are 1-based and 0 means no match. A start of 3 searches backward from position 3.
    // An empty pattern returns the start when the start lies inside the string.
    EXPECT_EQ(InStr_Rev("a.b.c", "."), 4);
    EXPECT_EQ(InStr_Rev("a.b.c", ".", 3), 2);
    EXPECT_EQ(InStr_Rev("abc", "x"), 0);
    EXPECT_EQ(InStr_Rev("abc", "", 2), 2);
    EXPECT_EQ(InStr_Rev("abc", "", 9), 0);
    EXPECT_EQ(InStr_Rev("aXbx", "x", -1, vb::vbTextCompare), 4);
    EXPECT_EQ(InStr_Last(1, "a,b,c", ","), 4);
    EXPECT_EQ(InStr_Last(5, "a,b,c", ","), 0);
}

TEST(Numbers, Rounding) {
    struct Case {
        int32_t in, half;
    };
    // Half_Rounded rounds halves upward: 5 gives 3 and -3 gives -1. Round_To_Multiple below rounds
    // halves to even instead.
    for (const Case c : {Case{7, 4}, {6, 3}, {5, 3}, {4, 2}, {-3, -1}, {0, 0}, {1, 1}, {-4, -2}})
        EXPECT_EQ(Half_Rounded(c.in), c.half) << c.in;
    EXPECT_EQ(Round_To_Multiple(60, 40), 80);  // 1.5 -> 2
    EXPECT_EQ(Round_To_Multiple(100, 40), 80); // 2.5 -> 2
    EXPECT_EQ(Round_To_Multiple(139, 40), 120);
    EXPECT_EQ(Round_To_Multiple(-20, 40), 0);
    // In 64 bits: a timer's value counted on past its sign.
    EXPECT_EQ(Round_To_Multiple(int64_t{2147483650}, 40), 2147483640);
    EXPECT_EQ(Round_To_Multiple(int64_t{-2147483675}, 40), -2147483680);
    EXPECT_THROW(Round_To_Multiple(1, 0), vb::VbError);
    EXPECT_EQ(Min_Long(3, -2), -2);
    // Min_Value and Max_Value round their result: 2.5 goes to even 2, and 3.5 goes to 4.
    EXPECT_EQ(Min_Value(2.5, 7), 2);
    EXPECT_EQ(Min_Value(3.5, 3.5), 4);
    EXPECT_EQ(Max_Value(2, 7.6), 8);
    EXPECT_TRUE(Is_Odd(-3));
    EXPECT_FALSE(Is_Odd(-4));
    EXPECT_EQ(Line_Field(-1), 1);
    EXPECT_EQ(Line_Field(0), 2);
}

TEST(Bytes, SearchAndCopy) {
    // With the default lower bound, a result of 0 cannot be told apart from "not found".
    const std::vector<uint8_t> list = {'R', 'I', 'F', 'F', 0, 'A', 'V', 'I', ' ', 'L'};
    // Lower bound 0: the search starts at index 1, so a match at index 0 is not found.
    EXPECT_EQ(Find_Byte_Array(list, "RIFF"), 0);
    EXPECT_EQ(Find_Byte_Array(list, "AVI "), 5);
    EXPECT_EQ(Find_Byte_Array(list, "IFF"), 1);
    // Lower bound 1: index 1 is the first byte.
    EXPECT_EQ(Find_Byte_Array(list, "RIFF", 1), 1);
    // A pattern that no longer fits is not there: no box, no read past the end.
    test_env::dialogs().clear();
    // "LIST" would start at the final 'L', index 9, and run past the end.
    EXPECT_EQ(Find_Byte_Array(list, "LIST"), 0);
    EXPECT_EQ(Find_Byte_Array(list, "XYZ"), 0);
    EXPECT_TRUE(test_env::dialogs().shown.empty());
    EXPECT_EQ(Find_Byte_Array({}, "A"), 0);

    std::vector<uint8_t> field(8, 0xEE);
    // An empty string leaves the field untouched. A shorter string is padded with zeros, and a
    // string of exactly the field's length is stored with no terminator.
    String_to_Bytes("", field);
    EXPECT_EQ(field, std::vector<uint8_t>(8, 0xEE));
    String_to_Bytes("QFN3", field);
    EXPECT_EQ(field, (std::vector<uint8_t>{'Q', 'F', 'N', '3', 0, 0, 0, 0}));
    EXPECT_EQ(Bytes_to_String(field), "QFN3");
    String_to_Bytes("12345678", field);
    EXPECT_EQ(Bytes_to_String(field), "12345678");
    // Too long: an error, and the field is left as it was.
    EXPECT_THROW(String_to_Bytes("123456789", field), vb::VbError);
    EXPECT_EQ(Bytes_to_String(field), "12345678");
    const uint8_t id[4] = {'h', 'd', 'r', 'l'};
    EXPECT_EQ(Bytes4_to_String(id), "hdrl");
    // The lowest byte comes first in the text.
    EXPECT_EQ(Long_to_String4(0x46464952), "RIFF");
}

TEST(Colour, RgbToHsl) {
    struct Case {
        int32_t colour; // red in the lowest byte
        int32_t h, s, l;
    };
    // The h value is in degrees, and s and l are percentages. l follows the largest channel, so
    // pure red has l 100, and 0x7F red in 0x00407F gives 50.
    for (const Case c : {Case{0x000000, 0, 0, 0},
                         {0xFFFFFF, 0, 0, 100},
                         {0x808080, 0, 0, 50},
                         {0x0000FF, 0, 100, 100},   // red
                         {0x00FF00, 120, 100, 100}, // green
                         {0xFF0000, 240, 100, 100}, // blue
                         {0x00FFFF, 60, 100, 100},  // yellow
                         {0xFFFF00, 180, 100, 100}, // cyan
                         {0xFF00FF, 300, 100, 100}, // magenta: red largest, blue above green
                         {0x00407F, 30, 100, 50}}) {
        // Each output starts at -9, so an output the function never writes fails the check.
        int32_t h = -9, s = -9, l = -9;
        RGB_to_HSL(c.colour, h, s, l);
        EXPECT_EQ(h, c.h) << std::hex << c.colour;
        EXPECT_EQ(s, c.s) << std::hex << c.colour;
        EXPECT_EQ(l, c.l) << std::hex << c.colour;
    }
}

TEST(Waits, DoSleepCrossesTheTimerWrap) {
    // The timer starts 16 ms before its 32-bit wrap. Because the elapsed time is measured with
    // unsigned subtraction, it stays correct across the wrap.
    win::FakeClock clock(0xFFFFFFF0u);
    win::set_clock(&clock);
    int pumped = 0;
    const int pump = vb::AddEventPump([&] { ++pumped; });
    Do_Sleep(50, false);
    const uint32_t after = win::timeGetTime();
    EXPECT_GE(static_cast<uint32_t>(after - 0xFFFFFFF0u), 50u);
    EXPECT_LT(static_cast<uint32_t>(after - 0xFFFFFFF0u), 60u);
    EXPECT_EQ(pumped, 0);
    Do_Sleep(30, true);
    EXPECT_EQ(pumped, 10); // 3 ms rounds with events
    // Only returning matters for a negative wait; nothing else is checked.
    Do_Sleep(-5, true);
    vb::RemoveEventPump(pump);
    win::set_clock(nullptr);
}

TEST(Keys, StatesFromTheKeyTable) {
    win::clear_keys();
    EXPECT_EQ(First_Key_Down(), 0);
    // Codes 17, 65, 27 and 16 are the Windows virtual keys for Ctrl, 'A', Escape and Shift.
    // First_Key_Down returns the lowest pressed code, so 17 is reported before 65.
    win::set_key_down(17, true);
    win::set_key_down(65, true);
    EXPECT_TRUE(Ctrl_Is_Down());
    EXPECT_FALSE(Alt_Is_Down());
    EXPECT_EQ(First_Key_Down(), 17);
    win::set_key_down(27, true);
    EXPECT_TRUE(Escape_Is_Down());
    win::clear_keys();
    Press_Shift_Key();
    EXPECT_FALSE(Key_Is_Down(16));
}

TEST(Files, SizesDeletesAndNewestFiles) {
    namespace fs = std::filesystem;
    const std::string dir = test_env::make_dir("files");
    EXPECT_EQ(Get_File_Size(""), 0);
    EXPECT_THROW(Get_File_Size(dir + "/missing"), vb::VbError);
    test_env::write_file(dir + "/small.qf2", "x");
    // Each file is 1048577 bytes, one byte over 1 MiB. small.qf2 is under that size, and big.QF2
    // has an uppercase extension; neither is listed.
    test_env::write_file(dir + "/big_old.qf2", std::string(1048577, 'a'));
    test_env::write_file(dir + "/big_new.qf2", std::string(1048577, 'b'));
    test_env::write_file(dir + "/big.QF2", std::string(1048577, 'c'));
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir + "/big_old.qf2", now - std::chrono::hours(48));
    fs::last_write_time(dir + "/big_new.qf2", now - std::chrono::hours(1));
    EXPECT_EQ(Get_File_Size(dir + "/big_old.qf2"), 1048577);

    // The four-entry list is filled from the end with the files ordered oldest to newest, which
    // leaves the two unused entries empty. Each name follows a 19-character prefix.
    const auto list = fso_Youngest_files(dir);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "");
    EXPECT_EQ(list[1], "");
    EXPECT_EQ(list[2].substr(19), "big_old.qf2");
    EXPECT_EQ(list[3].substr(19), "big_new.qf2");
    EXPECT_TRUE(fso_Youngest_files(dir + "/nope").empty());
    EXPECT_TRUE(fso_Youngest_files("").empty());

    // The file is made read-only, so the check below also shows that Kill_File deletes a read-only
    // file.
    fs::permissions(dir + "/small.qf2", fs::perms::owner_read);
    Kill_File(dir + "/small.qf2");
    EXPECT_FALSE(FileExists(dir + "/small.qf2"));
    EXPECT_TRUE(FolderExists(dir));
    EXPECT_FALSE(FolderExists(""));

    // A failed delete goes to the error report in the normal mode.
    g_Compiled = true;
    Install_Error_Trap();
    test_env::dialogs().clear();
    // This second delete targets a file that is already gone. With the trap installed, the failure
    // goes to the error form rather than to a dialog box.
    Kill_File(dir + "/small.qf2");
    EXPECT_TRUE(test_env::dialogs().shown.empty());
    EXPECT_NE(QFN_error_form().err_lbl.Text().find("Location of error: Kill_File of Module Module_dependant"),
              std::string::npos);
}

TEST(Other, SortAndDvHeader) {
    std::vector<std::string> v = {"b", "", "a", "B", "c"};
    Bubble_Sort(v);
    // The sort compares bytes, so uppercase comes before lowercase and the empty string comes
    // first.
    EXPECT_EQ(v, (std::vector<std::string>{"", "B", "a", "b", "c"}));
    const uint8_t dv[10] = {0x1F, 0x07, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t other[10] = {0x1F, 0x06};
    EXPECT_TRUE(Check_DV_Header(dv));
    EXPECT_FALSE(Check_DV_Header(other));
    g_Compiled = false;
    EXPECT_EQ(Get_Exe_Date(), "Not compiled");
    g_Compiled = true;
    EXPECT_EQ(Get_Exe_Date().size(), 19u);
}

// A station whose program file is replaced while it runs (a rebuild, an
// update) keeps its name and the date of what it runs: a copy of this test
// program deletes its own file and asks.
TEST(Other, AProgramWhoseFileWasReplacedKeepsItsNameAndDate) {
    // The variable is set only in the child run started below. The child deletes its own program
    // file, then writes its name and date, joined by '|', to the report file.
    if (const char* out = std::getenv("TIDEWICK_EXE_GONE_REPORT")) {
        std::filesystem::remove(win::ProgramPath());
        g_Compiled = true;
        test_env::write_file(out, win::ProgramName() + "|" + Get_Exe_Date());
        return;
    }
    const std::string dir = test_env::make_dir("exe-gone");
    const std::string copy = dir + "/test_foundation_copy";
    std::filesystem::copy_file("/proc/self/exe", copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    const std::string report = dir + "/report";
    // The filter makes the child run only this test, so the child takes the branch above and does
    // nothing else.
    ASSERT_EQ(
        test_env::run("TIDEWICK_EXE_GONE_REPORT=" + report + " " + copy +
                      " --gtest_filter=Other.AProgramWhoseFileWasReplacedKeepsItsNameAndDate >/dev/null"),
        0);
    EXPECT_FALSE(std::filesystem::exists(copy));
    const std::string got = test_env::read_file(report);
    // The '|' must sit right after the copy's name, and a 19-character date must follow it.
    ASSERT_EQ(got.find('|'), std::string("test_foundation_copy").size()) << got;
    EXPECT_EQ(got.substr(0, got.find('|')), "test_foundation_copy");
    EXPECT_EQ(got.size() - got.find('|') - 1, 19u) << got;
}

} // namespace
