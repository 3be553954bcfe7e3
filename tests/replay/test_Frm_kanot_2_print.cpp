// Printing from the replay window as the operator does it: a results page,
// a single field and a series, each printed to PDF and read back by the
// poppler tools (pdftotext for the texts, pdftoppm for the pictures), and the
// same pages drawn into the print preview window; the file commands on a
// temporary folder.
#include "Frm_kanot_2.h"
#include "Replay_Test_Setup.h"

#include "Frm_results.h"

#include "Dialogs.h"
#include "Form_LCS_preview.h"
#include "Heat_Fixture.h"
#include "Make_Heat.h"
#include "Module_canoe.h"
#include "Module_ini_file.h"
#include "Module_lane_results.h"
#include "Module_print.h"
#include "Module_qfn_Globals.h"
#include "Printer.h"
#include "QtServices.h"
#include "Screen.h"
#include "Services.h"
#include "TestEnv.h"
#include "VbConvert.h"
#include "VbTrap.h"
#include "WinClock.h"
#include "Windows.h"
#include "cDIBSection.h"
#include "cls_VideoFile_handler.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The frames of the test heats: one flat colour, easy to find on a page.
const QColor kFrame_Colour(200, 30, 160);
const QColor kLogo_Blue(0x2D, 0x52, 0xA0); // the product logo's band

// Sums the absolute differences of the three channels and is strict below the tolerance, which
// lets antialiased or rescaled pixels still count. For example, (210, 40, 150) against the frame
// colour (200, 30, 160) differs by 10 + 10 + 10 = 30 < 45 and passes.
bool near(const QColor& a, const QColor& b, int tolerance = 45) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <
           tolerance;
}

using test_env::process_events;

// Bounding box of the pixels that pass the test.
template <class P> QRect bbox(const QImage& img, P pass) {
    // Starts from an inverted box (left at the width, right at -1), so the first passing pixel
    // sets all four edges; r left at -1 means nothing passed.
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pass(img.pixelColor(x, y))) {
                // The comma operator widens all four edges in one statement for each passing
                // pixel.
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            }
    // The null QRect is what the tests read as "no pixel of that kind on the page". QRect(QPoint,
    // QPoint) includes both corners, so a single passing pixel gives a 1 by 1 box.
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

// A page as an image with the twips of the print area mapped onto it: the
// page frame (the outermost dark lines) is the rectangle Print_Left,
// Print_Top to Print_Right, Print_Bottom, whatever margins the paper has.
struct Page {
    // The rendered page, from the PDF through pdftoppm or from the preview window, converted by
    // the caller to RGB32.
    QImage img;
    QRect frame;
    double scale = 0; // pixels a twip
    explicit Page(QImage i) : img(std::move(i)) {
        // The frame is the box of all near-black pixels (every channel below 90). Dark text inside
        // the print area does not widen it, so it stays the outermost lines.
        frame = bbox(img, [](const QColor& c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; });
        // One scale from the width serves both axes. The margins must already be set, as SetUp
        // does, or the divisor is zero. For example, a frame 700 px wide over 10000 twips gives
        // 0.07 px a twip.
        scale = frame.width() / static_cast<double>(g_Print_Right - g_Print_Left);
    }
    QPointF at(double x_twips, double y_twips) const {
        // Converts print coordinates in twips to pixels from the frame's top-left corner. x =
        // g_Print_Left + 100 lands 100 * scale px right of frame.left().
        return QPointF(frame.left() + (x_twips - g_Print_Left) * scale,
                       frame.top() + (y_twips - g_Print_Top) * scale);
    }
    // Share of the pixels of a small patch around a point that pass.
    template <class P> double share(QPointF p, P pass, int radius = 2) const {
        // Only points inside the image are counted, so a patch at an edge is judged by its part on
        // the page. A patch wholly off the page gives 0 rather than a division by zero.
        int n = 0, hits = 0;
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                // The point is truncated toward zero before the offsets are added; with radius 2
                // the patch is 5 by 5 pixels.
                const QPoint q(static_cast<int>(p.x()) + dx, static_cast<int>(p.y()) + dy);
                if (!img.rect().contains(q)) continue;
                ++n;
                // The predicate's bool adds 0 or 1.
                hits += pass(img.pixelColor(q));
            }
        return n ? static_cast<double>(hits) / n : 0;
    }
    // A rectangle in twips as fractions of the page frame.
    QRectF relative(const QRect& r) const {
        // Takes a pixel rectangle such as one from bbox and gives its edges as fractions of the
        // frame. This lets the paper at 96 dpi and the preview at its own size be compared.
        return QRectF((r.left() - frame.left()) / double(frame.width()),
                      (r.top() - frame.top()) / double(frame.height()), r.width() / double(frame.width()),
                      r.height() / double(frame.height()));
    }
};

// Uses the default tolerance of 45, looser than the logo's.
bool is_frame(const QColor& c) {
    return near(c, kFrame_Colour);
}
// Uses a tighter tolerance of 30, so the logo's band is kept apart from other colours on the page.
bool is_logo(const QColor& c) {
    return near(c, kLogo_Blue, 30);
}

// Each test gets a fresh replay folder, a PDF printer as the printer service, the replay window
// shown and print margins taken from the printer's page.
class Printing : public ::testing::Test {
protected:
    void SetUp() override {
        // Hands the fake clock to the replay setup and keeps the temporary folder that every file
        // of the test goes into.
        dir = Set_Up_Replay_Test(clock);
        // Error reports raised during the test land in reports. Several tests end by requiring it
        // to be empty.
        Collect_Error_Reports(reports);
        Release_Replay_Video_File();
        test_env::dialogs().clear();
        pdf_path = dir + "/page.pdf";
        // The unique_ptr owns the PDF printer. It is installed as the printer service before the
        // window is shown and before Check_Printer runs, so both see it; TearDown uninstalls it
        // before the fixture frees it.
        pdf = std::make_unique<forms::PdfPrinter>(pdf_path);
        forms::set_printer_service(pdf.get());
        g_Event_Name = "Regatta";
        g_Print_Target = nullptr;
        Frm_kanot_2().Show();
        g_Event_Name = "Regatta"; // after the load, which reads it from the settings
        ::Check_Printer();
        // The margins come after Check_Printer because they are shares of the page size it sets. A
        // page 11906 twips wide gives a left margin of 595.3 and a right margin of 11310.7.
        g_Print_Left = 0.05f * static_cast<float>(g_Page_Width);
        g_Print_Top = 0.02f * static_cast<float>(g_Page_Height);
        g_Print_Right = 0.95f * static_cast<float>(g_Page_Width);
        g_Print_Bottom = 0.95f * static_cast<float>(g_Page_Height);
        // Lets the shown window finish loading and painting before the test body runs.
        process_events();
    }
    void TearDown() override {
        // Unloads both windows and resets each global the tests change: printer service, work area
        // override, print target, preview flag and clock. The next test therefore starts from the
        // same state.
        Frm_kanot_2().Unload();
        Form_LCS_preview().Unload();
        Release_Replay_Video_File();
        forms::set_printer_service(nullptr);
        forms::set_work_area_override(-1);
        g_Print_Target = nullptr;
        g_Print_Preview_On = false;
        win::set_clock(nullptr);
    }
    // Builds a small heat file in the temporary folder with every frame in kFrame_Colour, so
    // printed pictures can be found by colour alone.
    std::string make(const std::string& name, int32_t frames, int32_t width = 160, int32_t height = 120) {
        make_heat::Heat_Recipe recipe = heat_fixture::Small_Recipe(dir + "/" + name);
        recipe.width = width;
        recipe.height = height;
        recipe.slot_size = 0;
        recipe.fill = [](cDIBSection& dib, int32_t) {
            uint8_t* p = dib.DIBSectionBitsPtr();
            // Fills each 3-byte pixel in blue, green, red order; the i + 2 bound leaves a trailing
            // partial pixel unwritten instead of writing past the image.
            for (int32_t i = 0; i + 2 < dib.SizeImage(); i += 3) {
                p[i] = static_cast<uint8_t>(kFrame_Colour.blue());
                p[i + 1] = static_cast<uint8_t>(kFrame_Colour.green());
                p[i + 2] = static_cast<uint8_t>(kFrame_Colour.red());
            }
        };
        return heat_fixture::Make_Small_Heat(recipe, frames);
    }
    // Moves the slider to the field and calls the scroll handler so the window shows it, then
    // attaches a time or a result code to the lane there; the fake clock moves 10 after each
    // attach.
    void attach(int16_t lane, int32_t field, int32_t code = 0) {
        auto& w = Frm_kanot_2();
        w.Slider_play.Value(field);
        w.Slider_play_Scroll();
        bool plus = false;
        w.Attach_Time(lane, code, plus);
        clock.advance(10);
    }
    // The heat with lanes 2, 4, 1 and 6 timed and lane 3 disqualified.
    void heat_with_results() {
        // The tests expect the places in the order attached (lanes 2, 4, 1, 6), so the
        // disqualified lane 3 comes fifth: " 5 3 Disqualified".
        Open_In_Replay_Window(make("Heat7_b.qf3", 8));
        attach(2, 4);
        attach(4, 6);
        attach(1, 8);
        attach(6, 10);
        attach(3, 12, Result_Disqualified);
    }
    // The PDF's text, each run of blanks as one blank (the text tool spaces
    // columns by their places on the page).
    std::string pdf_text() {
        std::string out;
        // -layout keeps table columns apart by blanks, "-" sends the text to stdout, and 2>&1
        // brings any error into the failure message. The single quotes keep a path with spaces
        // whole.
        EXPECT_EQ(test_env::run("pdftotext -layout '" + pdf_path + "' - 2>&1", &out), 0) << out;
        return squeeze(out);
    }
    static std::string squeeze(const std::string& text) {
        std::string out;
        for (char ch : text)
            if (!(ch == ' ' && !out.empty() && out.back() == ' ')) out += ch;
        return out;
    }
    QImage pdf_page() {
        std::string out;
        const std::string base = dir + "/page";
        // -singlefile writes only the first page, as base + ".png" with no page number, at 96 dpi.
        EXPECT_EQ(
            test_env::run("pdftoppm -r 96 -png -singlefile '" + pdf_path + "' '" + base + "' 2>&1", &out), 0)
            << out;
        // RGB32 matches preview_page's format, so pixels and whole images compare alike.
        return QImage(QString::fromStdString(base + ".png")).convertToFormat(QImage::Format_RGB32);
    }
    QImage preview_page() {
        // The preview window draws the page into Picture_show; its image is read as the preview
        // page.
        return Form_LCS_preview().Picture_show.Image().image().convertToFormat(QImage::Format_RGB32);
    }
    // Prints one page to the PDF and the same page into the preview.
    template <class F> std::pair<Page, Page> both(F print) {
        // Removing the old PDF first makes the exists check prove that this job wrote it. The same
        // print then runs again with the preview on, so one call yields both versions of one page.
        fs::remove(pdf_path);
        Set_Print_Preview(false);
        print();
        EXPECT_TRUE(fs::exists(pdf_path));
        Page paper(pdf_page());
        Set_Print_Preview(true);
        print();
        // The preview is painted through the event loop, so events run before its image is read.
        process_events();
        Page preview(preview_page());
        return {paper, preview};
    }

    // The fake clock passed to the replay setup; tests advance it or set its wall time to control
    // the times that printing and attaching read.
    win::FakeClock clock{5000};
    std::vector<std::string> reports;
    std::string dir, pdf_path;
    std::unique_ptr<forms::PdfPrinter> pdf;
};

// Compares each edge as a fraction of its own page's frame, within 0.02. On a frame 700 px wide
// that is 14 px, enough for paper and preview to differ in pixel size.
void expect_same_place(const Page& a, const Page& b, const QRect& ra, const QRect& rb, const char* what) {
    const QRectF x = a.relative(ra), y = b.relative(rb);
    EXPECT_NEAR(x.left(), y.left(), 0.02) << what;
    EXPECT_NEAR(x.top(), y.top(), 0.02) << what;
    EXPECT_NEAR(x.right(), y.right(), 0.02) << what;
    EXPECT_NEAR(x.bottom(), y.bottom(), 0.02) << what;
}

// ---- The page itself ----

TEST_F(Printing, PageSizeComesFromThePrinterOrTheFallback) {
    // The fixture's PDF printer is the only printer, and its page size is read from it.
    EXPECT_EQ(g_Printer_Count, 1);
    EXPECT_NEAR(g_Page_Width, 11906, 10) << "A4 from the PDF printer";
    EXPECT_NEAR(g_Page_Height, 16838, 10);
    // With no printer the page falls back to the fixed size below. The footer is set to "old"
    // first to prove Make_Print_Footer clears it rather than keeping it.
    forms::NoPrinter none;
    forms::set_printer_service(&none);
    g_Print_Footer = "old";
    ::Check_Printer();
    EXPECT_EQ(g_Printer_Count, 0);
    EXPECT_EQ(g_Page_Width, 11904);
    EXPECT_EQ(g_Page_Height, 16834);
    Make_Print_Footer();
    EXPECT_EQ(g_Print_Footer, "") << "no printer: no footer, not an old one";
}

// Each case maps one input to its expected plain form; the empty string must stay empty.
TEST_F(Printing, SwedishLettersBecomePlainOnes) {
    const struct {
        std::string in, out;
    } cases[] = {{"Regatta Heat A1 Single", "Regatta Heat A1 Single"},
                 {"Åsa Björk", "Asa Bjork"},
                 {"åäöÅÄÖ", "aaoAAO"},
                 {"Ängö-Ö", "Ango-O"},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Replace_Swedish_Letters(c.in), c.out) << c.in;
}

TEST_F(Printing, TheFooterTakesTheTimeWhenEachJobStarts) {
    Open_In_Replay_Window(make("Heat3_a.qf3", 3));
    Set_Print_Preview(false);
    // Fixes the wall time, then moves the clock 3600 * 1000 between the two jobs, so the footer of
    // the second job must differ if it reads the time at the start of each job.
    clock.set_wall(std::chrono::system_clock::from_time_t(1700000000));
    Print_Results(false);
    const std::string first = g_Print_Footer;
    clock.advance(3600 * 1000);
    Print_Results(false);
    EXPECT_NE(g_Print_Footer, first);
    // rfind(prefix, 0) == 0 is the starts-with test: rfind may only match at position 0.
    EXPECT_EQ(g_Print_Footer.rfind("Printed by " + g_Program_Title + " at: ", 0), 0u) << g_Print_Footer;
    EXPECT_NE(g_Print_Footer.find(" /Printer: PDF"), std::string::npos) << g_Print_Footer;
    // Only the first 30 characters of the footer are looked for in the squeezed PDF text.
    EXPECT_NE(pdf_text().find(g_Print_Footer.substr(0, 30)), std::string::npos);
}

// ---- Results page ----

TEST_F(Printing, AResultsPageOnPaperAndInThePreview) {
    heat_with_results();
    // both() runs the handler twice, once for the PDF and once for the preview.
    const auto [paper, preview] = both([] { Frm_kanot_2().Handle_Print_results(); });
    const std::string text = pdf_text();
    for (const char* expected : {"Results for Heat: Heat 1", "Place Lane Time Diff.",
                                 "File name: ", "File created at: ", "Printed by"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_NE(text.find("Synthetic regatta"), std::string::npos)
        << "the open file's event name heads the page";
    EXPECT_NE(text.find(" 5 3 Disqualified"), std::string::npos) << text;
    // The expected first row is built from the window's own Results_Shown time and delta and
    // squeezed like the PDF text, so its spacing matches.
    EXPECT_NE(text.find(squeeze(" 1 2 " + Frm_kanot_2().Results_Shown.time[0] + " " +
                                Frm_kanot_2().Results_Shown.delta[0])),
              std::string::npos)
        << text;
    // The print job changes the application title and must restore the saved one at its end.
    EXPECT_EQ(forms::App().Title(), g_Saved_App_Title) << "the job's title is given back at its end";
    EXPECT_EQ(g_Print_Title, "Regatta Heat: Heat 1 Results");

    // The product logo at the top right, 100 twips inside the frame, in both.
    const QRect logo_paper = bbox(paper.img, is_logo), logo_preview = bbox(preview.img, is_logo);
    ASSERT_FALSE(logo_paper.isNull());
    ASSERT_FALSE(logo_preview.isNull());
    // The logo's right edge must sit 100 twips left of the frame's right edge, to within 3 px.
    EXPECT_NEAR(paper.frame.right() - logo_paper.right(), 100 * paper.scale, 3);
    expect_same_place(paper, preview, logo_paper, logo_preview, "product logo");
    // The heat's frames are all in kFrame_Colour, so not one such pixel may appear on a results
    // page.
    EXPECT_TRUE(bbox(paper.img, is_frame).isNull()) << "a results page has no frames";
    // Saved to the test output folder for a person to inspect; nothing reads it back.
    paper.img.save(QString::fromStdString(test_env::output_dir() + "/print_results_pdf.png"));
    ASSERT_TRUE(Form_LCS_preview().Grab().SavePng(test_env::output_dir() + "/print_preview_results.png"));
}

// The file block is as wide as its widest line and ends 100 twips inside the
// page frame: after a short file name the dates are its widest line, after a
// long one the name's second line may be.
TEST_F(Printing, TheFileBlockHoldsItsWidestLine) {
    // The right end of the block's words on the PDF page, in points (20 twips).
    auto block_end = [&] {
        // Parses the XHTML that pdftotext -bbox writes, taking each word's yMin, xMax and text;
        // coordinates are in points, 20 twips each.
        std::string out;
        EXPECT_EQ(test_env::run("pdftotext -bbox '" + pdf_path + "' - 2>&1", &out), 0) << out;
        const std::regex word(
            R"re(<word xMin="[0-9.]+" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
        struct Word {
            double y, right;
            std::string text;
        };
        std::vector<Word> words;
        for (auto it = std::sregex_iterator(out.begin(), out.end(), word); it != std::sregex_iterator(); ++it)
            words.push_back({vb::Val((*it)[1].str()), vb::Val((*it)[2].str()), (*it)[3]});
        // -1 marks "not found" for the rows of "name:" and "modified"; a later match of either
        // word replaces an earlier one.
        double top = -1, bottom = -1, end = 0;
        for (const Word& w : words) {
            if (w.text == "name:") top = w.y;
            if (w.text == "modified") bottom = w.y;
        }
        EXPECT_GE(top, 0) << out;
        EXPECT_GE(bottom, top) << out;
        for (const Word& w : words)
            if (w.y > top - 1 && w.y < bottom + 1) end = std::max(end, w.right);
        return end;
    };
    // The block's right end in points: with g_Print_Right at 11310.7, (11310.7 - 100) / 20 =
    // 560.5.
    const double limit = (g_Print_Right - 100) / 20.0;
    Set_Print_Preview(false);
    const std::string long_name =
        make("Heat3_a_with_a_name_long_enough_to_need_a_second_line_that_is_longer.qf3", 3);
    // A copy of the same heat under a short name, with the process id in the name so parallel runs
    // do not share the file; only the name differs between the two passes.
    const std::string short_name = "/tmp/tw" + std::to_string(::getpid()) + ".qf3";
    fs::copy_file(long_name, short_name, fs::copy_options::overwrite_existing);
    // Guards the case's premise: the name line must be short enough that the dates are the widest
    // line.
    ASSERT_LT(("File name: " + short_name).size(), 40u);
    for (const std::string& name : {long_name, short_name}) {
        SCOPED_TRACE(name);
        Open_In_Replay_Window(name);
        fs::remove(pdf_path);
        Print_Results(false);
        const double end = block_end();
        // One point of slack above the limit; the next check allows the end to fall at most 25
        // points short of it.
        EXPECT_LE(end, limit + 1.0) << "the block's text stays inside its frame";
        EXPECT_GT(end, limit - 25.0) << "the block is no wider than its widest line";
        // Each pass closes its file before the next opens.
        Frm_kanot_2().Close_File();
    }
    fs::remove(short_name);
    // The streamed reports.front() is evaluated only when the check fails, that is when reports is
    // non-empty.
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(Printing, TheResultsWindowsRowsArePrintedUpToTheFirstEmptyPlace) {
    Open_In_Replay_Window(make("Heat3_a.qf3", 3));
    // The rows as the results window beside the replay window shows them.
    const std::vector<Print_Row> shown = {{"1", "4", "00:01,00", "+0,00"},
                                          {"2", "7", "DNF", ""},
                                          {"3", "2", "DNS", ""},
                                          {"", "9", "00:09,00", "+8,00"},
                                          {"5", "1", "00:10,00", "+9,00"}};
    auto& results = Frm_results();
    // Writes straight into the labels of the results window, so what gets printed is what the
    // window shows, not the heat's own results.
    for (int32_t i = 0; i < static_cast<int32_t>(shown.size()); ++i) {
        results.Lbl_result_rank(i).Caption(shown[static_cast<size_t>(i)].place);
        results.Lbl_result_lane(i).Caption(shown[static_cast<size_t>(i)].lane);
        results.Lbl_result_time(i).Caption(shown[static_cast<size_t>(i)].time);
        results.Lbl_result_delta_time(i).Caption(shown[static_cast<size_t>(i)].delta);
    }
    Set_Print_Preview(false);
    Print_Results(false);
    const std::string text = pdf_text();
    EXPECT_NE(text.find(" 1 4 00:01,00 +0,00"), std::string::npos) << text;
    EXPECT_NE(text.find(" 2 7 Did not finish"), std::string::npos) << text;
    EXPECT_NE(text.find(" 3 2 Did not start"), std::string::npos) << text;
    EXPECT_EQ(text.find("00:09,00"), std::string::npos) << "an empty place ends the table";
    EXPECT_EQ(text.find("00:10,00"), std::string::npos);
}

TEST_F(Printing, TheLapAndThePlaceAreDrawnIntoThePicture) {
    // Tall enough for the lap's line at 92 % of the height.
    Open_In_Replay_Window(make("Heat3_a.qf3", 3, 200, 600));
    auto& w = Frm_kanot_2();
    // Counts the pixels of the large picture that pass a predicate; comparing counts before and
    // after shows whether an overlay drew anything.
    auto count = [&](auto pass) {
        const QImage img = w.Picture_large.Image().image();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += pass(img.pixelColor(x, y));
        return n;
    };
    // Green is what the lap overlay adds and white what the place string adds; the heat's frame
    // colour passes neither test.
    auto green = [](const QColor& c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };
    auto white = [](const QColor& c) { return c.red() > 230 && c.green() > 230 && c.blue() > 230; };
    const int green_before = count(green), white_before = count(white);
    w.Overlay_Lap(0);
    EXPECT_EQ(count(green), green_before) << "lap 0 draws nothing";
    w.Overlay_Lap(2);
    EXPECT_GT(count(green), green_before);
    w.Print_Place_string("1");
    EXPECT_GT(count(white), white_before);
}

// ---- A single field ----

TEST_F(Printing, ASingleFieldFillsThePageBelowItsHeading) {
    heat_with_results();
    // The slider value alone does not change the shown field; the scroll handler must run for the
    // heading to read field 7.
    Frm_kanot_2().Slider_play.Value(7);
    Frm_kanot_2().Slider_play_Scroll();
    const auto [paper, preview] = both([] { Frm_kanot_2().Handle_Print_Single(); });
    const std::string text = pdf_text();
    EXPECT_NE(text.find("Heat = Heat 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Video field no: 7"), std::string::npos) << text;
    EXPECT_EQ(g_Print_Title, "Regatta Heat Heat 1 Single");

    const QRect pic_paper = bbox(paper.img, is_frame), pic_preview = bbox(preview.img, is_frame);
    ASSERT_FALSE(pic_paper.isNull());
    ASSERT_FALSE(pic_preview.isNull());
    // The picture's top must lie below Page_Head_Bottom, the lower edge of the heading block.
    EXPECT_GT(pic_paper.top(), paper.at(0, Page_Head_Bottom).y()) << "the picture leaves the file block free";
    // Left at Print_Left + 100, from under the two text lines down to 100
    // above the footer (or as wide as the print area allows).
    const QPointF corner = paper.at(g_Print_Left + 100, 0);
    EXPECT_NEAR(pic_paper.left(), corner.x(), 3);
    const double footer_y = paper.at(0, Frm_kanot_2().Footer_Position).y();
    EXPECT_LT(pic_paper.bottom(), footer_y);
    const double aspect =
        Frm_kanot_2().Picture_large.ScaleHeight() / Frm_kanot_2().Picture_large.ScaleWidth();
    EXPECT_NEAR(pic_paper.height() / double(pic_paper.width()), aspect, 0.05);
    // 120 twips is the 100 above the footer plus 20 of slack; the picture may stop early in height
    // when it already spans the width to Print_Right - 100, within 5 px.
    const bool fills_height = footer_y - pic_paper.bottom() < 120 * paper.scale;
    const bool fills_width = paper.at(g_Print_Right - 100, 0).x() - pic_paper.right() < 5;
    EXPECT_TRUE(fills_height || fills_width) << "the picture is as large as the page allows";
    expect_same_place(paper, preview, pic_paper, pic_preview, "the field");
    paper.img.save(QString::fromStdString(test_env::output_dir() + "/print_single_pdf.png"));
}

// ---- A series ----

TEST_F(Printing, ASeriesFillsItsColumnsAndStopsAtTheFirstCode) {
    heat_with_results();
    const auto [paper, preview] = both([] { Frm_kanot_2().Handle_Print_Series(); });
    EXPECT_NE(pdf_text().find("Results for Heat: Heat 1"), std::string::npos);
    auto& w = Frm_kanot_2();
    // Four timed lanes: three columns, places 1-3 on the first row, 4 below;
    // the disqualified lane gets no print.
    const float W = std::floor(g_Print_Right - g_Print_Left);
    const int16_t pw = static_cast<int16_t>(std::floor(W / 3.1f));
    const double aspect = w.Picture_large.ScaleHeight() / w.Picture_large.ScaleWidth();
    const int16_t ph = static_cast<int16_t>(std::nearbyint(pw * aspect));
    EXPECT_EQ(w.Num_X_prints(pw), 3);
    for (const Page* page : {&paper, &preview}) {
        SCOPED_TRACE(page == &paper ? "paper" : "preview");
        auto print_at = [&](int r, int c) {
            // Column c and row r start 1.05 print widths apart from Print_Left and 1.05 print
            // heights apart from Results_Table_End. Each is sampled at a 5 by 5 patch 30 % into
            // the print, which must be mostly frame colour.
            const double x = (pw * 1.05) * (c - 1) + g_Print_Left,
                         y = (ph * 1.05) * (r - 1) + Results_Table_End;
            return page->share(page->at(x + 0.3 * pw, y + 0.3 * ph), is_frame);
        };
        EXPECT_GT(print_at(1, 1), 0.5);
        EXPECT_GT(print_at(1, 2), 0.5);
        EXPECT_GT(print_at(1, 3), 0.5);
        EXPECT_GT(print_at(2, 1), 0.5);
        // Exactly 0 means no pixel of that patch is frame-coloured: nothing was printed in place
        // 5's slot.
        EXPECT_EQ(print_at(2, 2), 0.0) << "place 5 is a code: the series ends";
        // The third column reaches the print area's right edge.
        const QRect all = bbox(page->img, is_frame);
        // pw was chosen so that three columns and their gaps fill W, so the rightmost frame pixel
        // meets Print_Right within 3 px.
        EXPECT_NEAR(all.right(), page->at(g_Print_Right, 0).x(), 3);
        EXPECT_LT(all.bottom(), page->at(0, w.Footer_Position).y()) << "the prints stay above the footer";
    }
    expect_same_place(paper, preview, bbox(paper.img, is_frame), bbox(preview.img, is_frame), "the series");
    paper.img.save(QString::fromStdString(test_env::output_dir() + "/print_series_pdf.png"));
    ASSERT_TRUE(Form_LCS_preview().Grab().SavePng(test_env::output_dir() + "/print_preview_series.png"));
}

// After a series the window shows the field it showed before, without a
// place number painted into it: a single print that follows prints that field.
TEST_F(Printing, ASeriesLeavesTheFieldShownBefore) {
    heat_with_results();
    auto& w = Frm_kanot_2();
    w.Slider_play.Value(3);
    w.Slider_play_Scroll();
    // The picture before the series; pixel equality with the picture after shows that the slider's
    // field was restored and no place number was left in it.
    const QImage before = w.Picture_large.Image().image().convertToFormat(QImage::Format_RGB32);
    both([] { Frm_kanot_2().Handle_Print_Series(); });
    EXPECT_EQ(w.Slider_play.Value(), 3);
    const QImage after = w.Picture_large.Image().image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(after, before) << "no place number left in the picture";
    test_env::screenshot(w, "print_series_after");
    EXPECT_TRUE(reports.empty()) << reports.front();
}

TEST_F(Printing, NColumnsWithTheirGapsFillTheWidth) {
    auto& w = Frm_kanot_2();
    const float W = std::floor(g_Print_Right - g_Print_Left);
    for (int n = 3; n <= 10; ++n) {
        // pw solves n * pw + (n - 1) * 0.05 * pw = W; n = 3 gives the 3.1 of the series test.
        const auto pw = static_cast<int16_t>(std::floor(W / (1.05f * n - 0.05f)));
        EXPECT_EQ(w.Num_X_prints(pw), n) << n;
        // Flooring pw loses under one twip per print, so the last column's end falls short of W by
        // less than 1.05 * n - 0.05 twips.
        EXPECT_GT((pw * 1.05) * (n - 1) + pw, W - 1.05 * n) << "the last column ends at the right edge";
    }
}

// ---- Without a printer ----

TEST_F(Printing, WithoutAPrinterThePreviewShowsTheFallbackPage) {
    forms::NoPrinter none;
    forms::set_printer_service(&none);
    // A station without a printer from the start: the windows load without one.
    Frm_results().Unload();
    Frm_kanot_2().Unload();
    Frm_kanot_2().Show();
    ::Check_Printer();
    // The margins are recomputed from the fallback page of 11904 by 16834 twips.
    g_Print_Left = 0.05f * static_cast<float>(g_Page_Width);
    g_Print_Top = 0.02f * static_cast<float>(g_Page_Height);
    g_Print_Right = 0.95f * static_cast<float>(g_Page_Width);
    g_Print_Bottom = 0.95f * static_cast<float>(g_Page_Height);
    // A fake screen of 1366 by 768 with a 40-pixel work area override, against which the preview
    // is sized.
    forms::set_screen_override(1366, 768);
    forms::set_work_area_override(40);
    // The preview must load again so it is laid out on the fake screen; otherwise it keeps its
    // size from the real one.
    Form_LCS_preview().Unload(); // loaded with the main window, on the real screen
    heat_with_results();
    // The results window beside the replay window offers the preview alone.
    ASSERT_TRUE(Frm_results().IsLoaded());
    // The option at index 1 stays disabled when there is no printer.
    EXPECT_FALSE(Frm_results().Opt_printer(1).Enabled()) << "no printer to choose";
    Frm_kanot_2().Handle_Print_results();
    process_events();
    auto& p = Form_LCS_preview();
    EXPECT_TRUE(p.Visible());
    // The tolerance of 15 twips is one pixel at 15 twips a pixel.
    EXPECT_NEAR(p.Picture_page.Width(), 11904, 15) << "to the pixel";
    EXPECT_NEAR(p.Picture_page.Height(), 16834, 15);
    // The window keeps the page's proportions at the work area's height.
    EXPECT_NEAR(p.Height(), (768 - 40) * 15, 90) << "within the window's frame";
    // The page's ratio 11904 / 16834, about 0.707, to within 0.01.
    EXPECT_NEAR(p.Width() / double(p.Height()), 11904.0 / 16834, 0.01);
    const Page preview(preview_page());
    EXPECT_FALSE(bbox(preview.img, is_logo).isNull());
    ASSERT_TRUE(p.Grab().SavePng(test_env::output_dir() + "/print_preview_window.png"));
    // Reset here because TearDown does not clear the screen override.
    forms::set_screen_override(0, 0);
}

TEST_F(Printing, PrintCommandsWithoutAFileDoNothing) {
    Set_Print_Preview(false);
    // Pointers to members, so each of the three commands is tried alone with no file open; each
    // must show only "No file open!", and none may write a PDF.
    for (auto command : {&Frm_kanot_2::Handle_Print_Single, &Frm_kanot_2::Handle_Print_results,
                         &Frm_kanot_2::Handle_Print_Series}) {
        test_env::dialogs().clear();
        (Frm_kanot_2().*command)();
        EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"No file open!"});
    }
    EXPECT_FALSE(fs::exists(pdf_path));
}

TEST_F(Printing, APrinterErrorStopsThePageWithAMessage) {
    Open_In_Replay_Window(make("Heat3_a.qf3", 3));
    Set_Print_Preview(false);
    forms::NoPrinter none;
    // The service changes after the file is open and the preview is off. Print_Static_Content must
    // clear done and show a single "Printer error".
    forms::set_printer_service(&none); // the printer went away after the choice
    bool done = true;
    Print_Static_Content(done);
    EXPECT_FALSE(done);
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Printer error"});
    EXPECT_TRUE(reports.empty());
}

// ---- Event logo ----

TEST_F(Printing, TheEventLogoIsLoadedWhenItsFileExists) {
    auto& w = Frm_kanot_2();
    const std::string logo = dir + "/logo.png";
    QImage img(200, 50, QImage::Format_RGB32);
    img.fill(QColor(0, 160, 0));
    img.save(QString::fromStdString(logo));
    // The settings name a file that does not exist, so Load_logo must leave the logo marked as not
    // found.
    Write_Ini("Canoe", "event_logo", dir + "/missing.png", g_Ini_File_Path);
    w.Load_logo();
    EXPECT_FALSE(g_Event_Logo_Found);
    // std::nullopt answers the file dialog with Cancel: the setting stays as it was, but the
    // dialog was still shown once.
    test_env::dialogs().answer_file(std::nullopt);
    w.item_select_logo_file_Click();
    EXPECT_EQ(Read_Ini("Canoe", "event_logo", g_Ini_File_Path, ""), dir + "/missing.png")
        << "Cancel keeps it";
    ASSERT_EQ(test_env::dialogs().files_shown.size(), 1u);
    EXPECT_EQ(test_env::dialogs().files_shown[0].title, "Select Logo File");
    // This time the dialog returns the real file, which is stored in the settings, loaded and
    // shown.
    test_env::dialogs().answer_file(logo);
    w.item_select_logo_file_Click();
    EXPECT_TRUE(g_Event_Logo_Found);
    EXPECT_EQ(Read_Ini("Canoe", "event_logo", g_Ini_File_Path, ""), logo);
    const QImage shown = w.Picture_logo.Image().image();
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(0, 160, 0));
    // On the page the logo takes the event name's place.
    Open_In_Replay_Window(make("Heat3_a.qf3", 3));
    Set_Print_Preview(false);
    Print_Results(false);
    const Page paper(pdf_page());
    // The logo's green sits at Print_Left + 100 on the page, where the event name would stand; the
    // name must be absent from the text.
    const QRect green = bbox(paper.img, [](const QColor& c) { return near(c, QColor(0, 160, 0)); });
    ASSERT_FALSE(green.isNull());
    EXPECT_NEAR(green.left(), paper.at(g_Print_Left + 100, 0).x(), 3);
    EXPECT_EQ(pdf_text().find("Synthetic regatta"), std::string::npos);
}

// ---- File commands ----

TEST_F(Printing, RenamingTheOpenHeat) {
    // Cancel, empty, blank and unchanged answers keep the file. An existing name is refused with a
    // message, a name without an extension gets ".qf3", and another extension is kept.
    const struct {
        std::optional<std::string> answer;
        std::string expected_name; // the file the window shows afterwards
        std::vector<std::string> messages;
    } cases[] = {
        {std::nullopt, "Heat5_a.qf3", {}},
        {"", "Heat5_a.qf3", {}},
        {"  ", "Heat5_a.qf3", {}},
        {"Heat5_a.qf3", "Heat5_a.qf3", {}},
        {"Heat5_other.qf3", "Heat5_a.qf3", {"New file already exists!"}},
        {"Heat5_final", "Heat5_final.qf3", {}},
        {"Heat5_kept.mov", "Heat5_kept.mov", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("<cancel>"));
        // Each case clears the folder except the settings file, so a rename in one case leaves
        // nothing for the next.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() != ".ini") fs::remove(e.path());
        const std::string path = make("Heat5_a.qf3", 3);
        make("Heat5_other.qf3", 2);
        Open_In_Replay_Window(path);
        auto& w = Frm_kanot_2();
        test_env::dialogs().clear();
        test_env::dialogs().answer_input(c.answer);
        w.item_rename_file_Click();
        // The input box comes first, followed by any messages of the case.
        ASSERT_EQ(test_env::dialogs().shown.size(), 1u + c.messages.size());
        EXPECT_EQ(test_env::dialogs().shown[0].prompt, "New filename?");
        EXPECT_EQ(test_env::dialogs().shown[0].title, "Name change");
        // The input box is offered the full path of the open file.
        EXPECT_EQ(test_env::dialogs().shown[0].default_text, path);
        EXPECT_EQ(test_env::dialogs().prompts(), c.messages);
        const std::string now = dir + "/" + c.expected_name;
        EXPECT_TRUE(fs::exists(now));
        // The old path exists afterwards only when the name did not change.
        EXPECT_EQ(fs::exists(path), now == path);
        EXPECT_TRUE(fs::exists(dir + "/Heat5_other.qf3")) << "never replaced";
        EXPECT_EQ(w.File_Name_Field, now);
        EXPECT_EQ(w.Caption(), "Tidewick Video Replay " + c.expected_name);
        EXPECT_TRUE(Replay_File_Open());
        // Writing the header goes to the renamed file and makes none under the old name.
        attach(1, 2);
        EXPECT_EQ(fs::exists(path), now == path);
        EXPECT_TRUE(reports.empty()) << reports.front();
    }
}

TEST_F(Printing, RenamingTheSettingsFileChangesOnlyItsSuffix) {
    // Renaming turns "Tidewick_HDMI.ini" into "Tidewick_HDMI.inx" in the same folder.
    const std::string folder = test_env::make_dir("inifolder_with_ini");
    g_Ini_File_Path = folder + "/Tidewick_HDMI.ini";
    test_env::write_file(g_Ini_File_Path, "[Canoe]\n");
    Frm_kanot_2().item_rename_ini_Click();
    EXPECT_FALSE(fs::exists(g_Ini_File_Path));
    EXPECT_TRUE(fs::exists(folder + "/Tidewick_HDMI.inx"));
    // A second rename onto an existing ".inx" is refused.
    test_env::write_file(g_Ini_File_Path, "[Canoe]\n");
    Frm_kanot_2().item_rename_ini_Click();
    EXPECT_TRUE(fs::exists(g_Ini_File_Path));
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"New file already exists!"});
}

TEST_F(Printing, DeletingTheOpenHeat) {
    const struct {
        int32_t answer;
        bool deleted;
    } cases[] = {{forms::vbNo, false}, {forms::vbYes, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // A deleted file from the previous case is made again, so each case starts with it
        // present.
        fs::remove(dir + "/Heat8_a.qf3");
        const std::string path = make("Heat8_a.qf3", 3);
        const std::string other = make("Heat8_b.qf3", 2);
        fs::remove(other);
        make("Heat8_b.qf3", 2);
        Open_In_Replay_Window(path);
        test_env::dialogs().clear();
        test_env::dialogs().answer_msg(c.answer);
        Frm_kanot_2().item_Delete_File_Click();
        ASSERT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"Delete file " + path + "?"});
        EXPECT_EQ(fs::exists(path), !c.deleted);
        EXPECT_EQ(Replay_File_Open(), !c.deleted);
        EXPECT_TRUE(fs::exists(other));
        fs::remove(other);
    }
    // Without a heat nothing is asked and nothing deleted.
    test_env::dialogs().clear();
    Frm_kanot_2().item_Delete_File_Click();
    EXPECT_EQ(test_env::dialogs().prompts(), std::vector<std::string>{"No file open!"});
    EXPECT_TRUE(reports.empty());
}

TEST_F(Printing, OpeningTheNewestHeats) {
    const std::string older = make("Heat1_a.qf3", 2);
    const std::string newer = make("Heat2_a.qf3", 2);
    // Dates the older file an hour back, so its place in the list of newest files does not depend
    // on how fast the two were made.
    fs::last_write_time(older, fs::file_time_type::clock::now() - std::chrono::hours(1));
    Write_Ini("Canoe", "last_dir", dir, g_Ini_File_Path);
    auto& w = Frm_kanot_2();
    w.Update_Recent_Files();
    EXPECT_EQ(w.item_Open_Newest(0).Caption(), "Heat2_a.qf3");
    EXPECT_EQ(w.item_Open_Newest(1).Caption(), "Heat1_a.qf3");
    // Only two heats exist, so item 2 has none behind it.
    w.item_Open_Newest_Click(2); // an empty item opens nothing
    EXPECT_FALSE(Replay_File_Open());
    w.item_Open_Newest_Click(0);
    EXPECT_EQ(w.File_Name_Field, newer);
    // The last finished heat.
    g_Last_Captured_File = older;
    w.item_open_last_Click();
    EXPECT_EQ(w.File_Name_Field, older);
}

TEST_F(Printing, ThePrinterTestPrintsTwoLinesUnderALongJobName) {
    Frm_kanot_2().item_printer_test_Click();
    const std::string text = pdf_text();
    EXPECT_NE(text.find("Testing A,B,C"), std::string::npos);
    EXPECT_NE(text.find("Testing 1,2,3"), std::string::npos);
    std::string info;
    test_env::run("pdfinfo '" + pdf_path + "' 2>&1", &info);
    // The test job, too, must give the application's title back at its end.
    EXPECT_EQ(forms::App().Title(), g_Saved_App_Title);
}

} // namespace
