#pragma once
// What every test process gets from the test main: its own temporary home
// (application data, configuration, runtime folders), a headless Qt
// application and a scripted dialog service.
#include "Dialogs.h"

#include <string>

namespace test_env {

// The process's temporary root; the XDG folders lie inside it.
const std::string& root();
// A fresh empty folder under root() for one test.
std::string make_dir(const std::string& name);
// The scripted dialogs installed for this process.
forms::ScriptedDialogs& dialogs();
// Folder for pictures and files a person may want to look at after the run.
std::string output_dir();
// Reads a whole file; empty when missing.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
// Runs a shell command, returns its exit status; output in `out` when given.
int run(const std::string& command, std::string* out = nullptr);
// Whether an outside tool is on the PATH.
bool have_tool(const std::string& name);
// The slice the scheduler keeps for the calling thread (ns), as the kernel
// shows it; -1 where it shows none.
long long scheduler_slice_of_this_thread();

// Another process that holds the program's instance lock, in a runtime
// folder of its own: XDG_RUNTIME_DIR points there while the object lives.
// This process may hold the lock of its own runtime folder already.
class Other_Instance {
public:
    Other_Instance();
    ~Other_Instance();
    Other_Instance(const Other_Instance&) = delete;
    Other_Instance& operator=(const Other_Instance&) = delete;
    // Whether the other process took the lock.
    bool holds() const { return holds_; }

private:
    int pid_ = -1;
    int go_ = -1;
    bool holds_ = false;
    std::string runtime_;
};

// The process's locale, while the object lives, one that writes numbers with
// a decimal comma (as Qt sets it on a Swedish, German, Finnish, French or
// Hungarian desktop); the locale before comes back after. name() is empty
// when the machine has none (scripts/setup.sh makes sv_SE.UTF-8).
class Comma_Locale {
public:
    Comma_Locale();
    ~Comma_Locale();
    Comma_Locale(const Comma_Locale&) = delete;
    Comma_Locale& operator=(const Comma_Locale&) = delete;
    const std::string& name() const { return name_; }

private:
    std::string before_;
    std::string name_;
};

} // namespace test_env
