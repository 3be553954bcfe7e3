#include "TestEnv.h"

#include "WinSystem.h"

#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_env {

namespace {
std::string root_dir;
std::string root_prefix; // what only a folder made by init_root starts with
pid_t root_owner = 0;
forms::ScriptedDialogs scripted;

// Folders of test processes that ended without removing theirs (a crash, a
// kill at the time limit) go at the start of a later one. Each name carries
// its process number; a folder whose process still runs is left alone.
void remove_stale_roots(const std::string& base) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("tidewick-test-", 0) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + 14, &end, 10);
        if (pid <= 0 || end == name.c_str() + 14 || *end != '-') continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}
} // namespace

void remove_root();

void init_root() {
    const char* t = std::getenv("TMPDIR");
    const std::string base = t && *t == '/' ? t : "/tmp";
    if (!std::getenv("TIDEWICK_KEEP_TEST_DIRS")) remove_stale_roots(base);
    root_owner = ::getpid();
    root_prefix = base + "/tidewick-test-" + std::to_string(root_owner) + "-";
    std::string tmpl = root_prefix + "XXXXXX";
    const char* d = mkdtemp(tmpl.data());
    root_dir = d ? d : "/tmp";
    for (const char* sub : {"data", "config", "runtime", "home", "tmp"})
        std::filesystem::create_directories(root_dir + "/" + sub);
    std::filesystem::permissions(root_dir + "/runtime", std::filesystem::perms::owner_all);
    setenv("XDG_DATA_HOME", (root_dir + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_dir + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_dir + "/runtime").c_str(), 1);
    setenv("HOME", (root_dir + "/home").c_str(), 1);
    // Whatever the code under test or a tool it runs puts in the temporary
    // folder goes with the root.
    setenv("TMPDIR", (root_dir + "/tmp").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TIDEWICK_SOURCE_DIR", TIDEWICK_SOURCE_DIR_DEFAULT, 0);
    setenv("TIDEWICK_BIN_DIR", TIDEWICK_BIN_DIR_DEFAULT, 0);
    setenv("TIDEWICK_TEST_OUTPUT", TIDEWICK_TEST_OUTPUT_DEFAULT, 0);
    forms::set_dialog_service(&scripted);
    // Also when the code under test ends the process itself.
    std::atexit(remove_root);
}

void remove_root() {
    // A forked child shares the folder with its parent: only the process that made it removes it.
    if (::getpid() != root_owner) return;
    if (root_dir.rfind(root_prefix, 0) == 0 && !std::getenv("TIDEWICK_KEEP_TEST_DIRS")) {
        std::error_code ec;
        std::filesystem::remove_all(root_dir, ec);
    }
}

const std::string& root() {
    return root_dir;
}

std::string make_dir(const std::string& name) {
    const std::string d = root_dir + "/" + name;
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

forms::ScriptedDialogs& dialogs() {
    return scripted;
}

std::string output_dir() {
    const char* o = std::getenv("TIDEWICK_TEST_OUTPUT");
    const std::string d = o && *o ? o : root_dir + "/output";
    std::filesystem::create_directories(d);
    return d;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

int run(const std::string& command, std::string* out) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf{};
    std::string all;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        all.append(buf.data(), n);
    const int st = pclose(p);
    if (out) *out = all;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool have_tool(const std::string& name) {
    return run("command -v " + name + " >/dev/null 2>&1") == 0;
}

long long scheduler_slice_of_this_thread() {
    std::ifstream f("/proc/thread-self/sched");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("se.slice", 0) == 0) return std::stoll(line.substr(line.find(':') + 1));
    return -1;
}

Other_Instance::Other_Instance() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    runtime_ = runtime ? runtime : "";
    static int made = 0;
    const std::string dir = make_dir("other-runtime-" + std::to_string(++made));
    const std::string path = dir + "/" + win::ProgramName() + "-" + std::to_string(::getuid()) + ".instance";
    int to_child[2], to_parent[2];
    if (::pipe(to_child) != 0 || ::pipe(to_parent) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only what the lock needs: this is a copy of a process with threads.
        ::close(to_child[1]);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)!::write(to_parent[1], &held, 1);
        char go;
        (void)!::read(to_child[0], &go, 1);
        ::_exit(0);
    }
    // The child's ends close here, so a child that dies ends the read below
    // and the parent's close of `go_` ends the child's.
    ::close(to_child[0]);
    ::close(to_parent[1]);
    go_ = to_child[1];
    char held = 0;
    holds_ = pid_ > 0 && ::read(to_parent[0], &held, 1) == 1 && held == 'y';
    ::close(to_parent[0]);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
}

Other_Instance::~Other_Instance() {
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    if (go_ >= 0) ::close(go_);
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

Comma_Locale::Comma_Locale() : before_(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"sv_SE.UTF-8", "de_DE.UTF-8", "fi_FI.UTF-8", "fr_FR.UTF-8", "hu_HU.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point == std::string(",")) {
            name_ = name;
            return;
        }
    }
    std::setlocale(LC_ALL, before_.c_str());
}

Comma_Locale::~Comma_Locale() {
    std::setlocale(LC_ALL, before_.c_str());
}

} // namespace test_env
