/*
 * Builds a description of the machine (architecture, processor count and family, clock, operating
 * system name, vendor, model and free memory) from kernel text files under /proc, /sys and /etc.
 * Every path goes through path_of, which prefixes the directory given to set_root, so the readers
 * can be pointed at a tree laid out like a live system. Host fallbacks from uname and from
 * sysconf's processor count apply only at the real root; sysconf's page size is always taken from
 * the host. cpuinfo_blocks turns /proc/cpuinfo into one key/value map per processor, shared by
 * GetSystemInfo, ProcessorMHz and Processors. A missing file yields an empty string or zero, never
 * an error.
 */
#include "SysInfo.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>

namespace sysinfo {

namespace {

// Empty or "/" means the live filesystem; any other value is prepended verbatim, so "/tmp/t" turns
// "/proc/cpuinfo" into "/tmp/t/proc/cpuinfo".
std::string root_dir;

std::string path_of(const std::string& p) {
    return root_dir.empty() || root_dir == "/" ? p : root_dir + p;
}

// Reads the whole file; it returns false only when the file cannot be opened, so an empty file
// gives true with an empty out.
bool read_text(const std::string& p, std::string& out) {
    std::ifstream in(path_of(p));
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// A missing file and an empty file both give "", which callers treat as no answer.
std::string first_line(const std::string& p) {
    std::string t;
    if (!read_text(p, t)) return {};
    const auto nl = t.find('\n');
    if (nl != std::string::npos) t.resize(nl);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\r'))
        t.pop_back();
    return t;
}

// Only spaces and tabs are stripped at the front; at the back a carriage return is stripped too.
std::string trim(std::string s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// /proc/cpuinfo as a list of blocks, one per logical processor.
std::vector<std::map<std::string, std::string>> cpuinfo_blocks() {
    // Each "key : value" line becomes one entry with both sides trimmed. A repeated key keeps its
    // last value, and a last block without a closing blank line is still kept.
    std::vector<std::map<std::string, std::string>> blocks;
    std::string text;
    if (!read_text("/proc/cpuinfo", text)) return blocks;
    std::istringstream in(text);
    std::string line;
    std::map<std::string, std::string> cur;
    while (std::getline(in, line)) {
        // Runs of blank lines close the block only once, because an empty map is never pushed.
        if (trim(line).empty()) {
            if (!cur.empty()) blocks.push_back(cur);
            cur.clear();
            continue;
        }
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Splitting at the first colon leaves any later colons inside the value.
        cur[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
    }
    if (!cur.empty()) blocks.push_back(cur);
    return blocks;
}

std::string machine() {
    // The kernel's own word; a fake tree brings its own.
    const std::string arch = first_line("/proc/sys/kernel/arch");
    // Under a fake root an empty answer is returned as is, so the host's uname never leaks into
    // answers about the test tree.
    if (!arch.empty() || (!root_dir.empty() && root_dir != "/")) return arch;
    utsname u{};
    return ::uname(&u) == 0 ? u.machine : "";
}

// Compares whole space-separated words, so "lm" does not match inside "lahf_lm".
bool has_flag(const std::string& flags, const std::string& flag) {
    std::istringstream in(flags);
    std::string f;
    while (in >> f)
        if (f == flag) return true;
    return false;
}

} // namespace

void set_root(const std::string& r) {
    root_dir = r;
}
const std::string& root() {
    return root_dir;
}

SystemInfo GetSystemInfo() {
    SystemInfo s;
    const std::string m = machine();
    const bool x64 = m == "x86_64";
    // Any four-character name that starts with 'i' and ends in "86" counts as 32-bit x86, e.g.
    // "i386" or "i686"; the second character is not checked.
    const bool x86 = m.size() == 4 && m[0] == 'i' && m.substr(2) == "86";
    // Any other architecture, such as "aarch64", gets 0.
    s.processor_type = x64 ? 8664 : x86 ? 586 : 0;
    s.oem_id = x64 ? 9 : 0; // the architecture word: 9 for x64, 0 for x86
    const auto blocks = cpuinfo_blocks();
    s.number_of_processors = static_cast<int32_t>(blocks.size());
    // Under a fake root a tree without cpuinfo keeps a count of 0.
    if (s.number_of_processors == 0 && (root_dir.empty() || root_dir == "/"))
        s.number_of_processors = static_cast<int32_t>(::sysconf(_SC_NPROCESSORS_ONLN));
    s.page_size = static_cast<int32_t>(::sysconf(_SC_PAGESIZE));
    s.allocation_granularity = 65536;
    s.minimum_application_address = 0x10000;
    s.maximum_application_address = x64 ? 0x7FFFFFFEFFFFLL : 0x7FFEFFFF;
    // Sets one bit per processor: 4 gives 0xF. At 63 or more the mask is -1 (every bit), because
    // shifting 1LL by 63 or more does not fit a signed 64-bit value.
    s.active_processor_mask = s.number_of_processors >= 63 ? -1 : ((1LL << s.number_of_processors) - 1);
    if (!blocks.empty()) {
        const auto& b = blocks.front();
        const int level = b.count("cpu family") ? std::atoi(b.at("cpu family").c_str()) : 0;
        const int model = b.count("model") ? std::atoi(b.at("model").c_str()) : 0;
        const int stepping = b.count("stepping") ? std::atoi(b.at("stepping").c_str()) : 0;
        // The family goes in the low 16 bits, the stepping in bits 16 to 23 and the model above
        // it: family 6, model 158, stepping 10 gives the bit pattern 0x9E0A0006.
        s.level_and_revision = (level & 0xFFFF) | (((model << 8) | (stepping & 0xFF)) << 16);
    }
    return s;
}

int32_t ProcessorMHz() {
    // The nominal clock: the highest frequency the kernel offers, else what
    // the processor reported at boot.
    const std::string khz = first_line("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq");
    // The value is in kHz: "3400000" gives 3400. Text that atoll cannot read gives 0.
    if (!khz.empty()) return static_cast<int32_t>(std::atoll(khz.c_str()) / 1000);
    const auto blocks = cpuinfo_blocks();
    if (!blocks.empty() && blocks.front().count("cpu MHz")) {
        // The kernel writes "2399.998" with a point, whatever the locale.
        const std::string& text = blocks.front().at("cpu MHz");
        double mhz = 0;
        // from_chars ignores the locale. The value is rounded to nearest, so 2399.998 gives 2400.
        if (std::from_chars(text.data(), text.data() + text.size(), mhz).ec == std::errc{})
            return static_cast<int32_t>(mhz + 0.5);
    }
    return 0;
}

std::vector<Processor> Processors() {
    std::vector<Processor> out;
    // One entry per physical package, listed in the order each id first appears. A later block of
    // the same package replaces the earlier one, so the package's last block decides its widths.
    // Ids 0,0,1,1 give two entries.
    std::map<std::string, Processor> packages; // physical id -> its processor
    std::vector<std::string> order;
    const std::string m = machine();
    const int32_t os_width =
        (m == "x86_64" || m == "aarch64" || m == "ppc64le" || m == "s390x" || m == "riscv64")
            ? 64
            : (m.empty() ? 0 : 32);
    for (const auto& b : cpuinfo_blocks()) {
        // Blocks without a "physical id" line all fall into one package, "0".
        const std::string id = b.count("physical id") ? b.at("physical id") : "0";
        Processor p;
        p.address_width = os_width;
        const std::string flags = b.count("flags") ? b.at("flags") : "";
        // The "lm" flag means 64-bit data. A flags line without it means 32. No flags line at all
        // takes the operating system's width.
        p.data_width = has_flag(flags, "lm") ? 64 : (flags.empty() ? os_width : 32);
        if (!packages.count(id)) order.push_back(id);
        packages[id] = p;
    }
    for (const auto& id : order)
        out.push_back(packages[id]);
    return out;
}

std::string OperatingSystemCaption() {
    std::string text;
    if (!read_text("/etc/os-release", text)) return {};
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a starts-with test.
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string v = trim(line.substr(12));
        // Strips one pair of matching quotes: PRETTY_NAME="Some Linux" gives Some Linux. Escapes
        // inside are left as written.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return v;
    }
    return {};
}

std::string Manufacturer() {
    return first_line("/sys/class/dmi/id/sys_vendor");
}
std::string Model() {
    return first_line("/sys/class/dmi/id/product_name");
}

// Sets only dwAvailPhys, to 0 when /proc/meminfo or its MemAvailable line is missing.
void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    status->dwAvailPhys = 0;
    std::string text;
    if (!read_text("/proc/meminfo", text)) return;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) == 0) {
            // meminfo counts in kB. "MemAvailable:   8000000 kB" gives 8192000000 bytes, because
            // atoll skips the blanks and stops at " kB".
            status->dwAvailPhys = std::atoll(line.c_str() + 13) * 1024;
            return;
        }
    }
}

} // namespace sysinfo
