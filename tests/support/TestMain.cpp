// The main of every test executable: a private temporary home, a headless
// Qt application, scripted dialogs, no real printer (a PDF file when
// TIDEWICK_PRINTER_PDF names one), and a check that no test leaves an
// unexpected "Run-time error" box behind.
#include "Printer.h"
#include "TestEnv.h"

#include <QApplication>
#include <QPrinter>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace test_env {
void init_root();
void remove_root();
} // namespace test_env

namespace {

class TestPrinter : public forms::PrinterService {
public:
    std::unique_ptr<QPrinter> make_printer() override {
        const std::string pdf = path();
        return pdf.empty() ? nullptr : forms::PdfFilesPrinter(pdf).make_printer();
    }
    int32_t count() override { return path().empty() ? 0 : 1; }
    std::string name() override { return path().empty() ? std::string() : "PDF"; }

private:
    static std::string path() {
        const char* p = std::getenv("TIDEWICK_PRINTER_PDF");
        return p && *p ? p : std::string();
    }
};

// A box of an error no procedure trapped means a fault; a test that expects
// one takes it out of the record (test_env::dialogs().clear()).
class RuntimeErrorCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { first_ = test_env::dialogs().shown.size(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        const auto& shown = test_env::dialogs().shown;
        for (size_t i = shown.size() < first_ ? 0 : first_; i < shown.size(); ++i)
            if (shown[i].prompt.rfind("Run-time error", 0) == 0)
                ADD_FAILURE() << "an untrapped error was shown: " << shown[i].prompt;
    }
    size_t first_ = 0;
};

// Qt ends its own threads (its thread pool's, the display connection's
// reader) when the application goes, and waits for their work to return, not
// for the threads to be gone: a thread still taking itself down holds its
// thread data (152 bytes of Qt Core) where the leak check no longer looks,
// and the check reported it lost (1 run in about 60 under load). The program
// goes on once no thread of those names is left; one still there after a
// minute is a thread that does not end, and fails the program.
const char* qt_thread_left() {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        for (const char* qt : {"Thread (pooled)", "QXcbEventQueue"})
            if (name == qt) return qt;
    }
    return nullptr;
}

bool qt_threads_left_within(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (const char* left = qt_thread_left()) {
        if (std::chrono::steady_clock::now() > until) {
            std::fprintf(stderr, "Qt's thread \"%s\" did not end\n", left);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    test_env::init_root();
    ::testing::InitGoogleTest(&argc, argv);
    int r = 0;
    {
        // Qt has set the environment's locale for the C library; unlike the
        // program, the tests keep it, so that a run under a decimal-comma
        // locale checks the conversions themselves.
        QApplication app(argc, argv);
        TestPrinter printer;
        forms::set_printer_service(&printer);
        ::testing::UnitTest::GetInstance()->listeners().Append(new RuntimeErrorCheck);
        r = RUN_ALL_TESTS();
        forms::set_printer_service(nullptr);
    }
    if (!qt_threads_left_within(std::chrono::seconds(60)) && r == 0) r = 1;
    test_env::remove_root();
#if defined(__SANITIZE_ADDRESS__)
    // The leak check runs here, once the tests are done and Qt's threads have
    // left, not at exit: Qt's D-Bus connection thread (on an X display) is
    // ended by a library's own static destructor, and takes itself down while
    // the check at exit would run.
    __lsan_do_leak_check();
#endif
    return r;
}
