// Linked into every executable and library of the sanitizer build, so that a
// plain `ctest` (or a run of the program) uses the project's leak
// suppressions without any environment set up by hand.
// Plain C calls only: the image library links no C++ run-time.
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

extern "C" {

// The sanitizer allocator's own calls (GCC ships no header for them).
int __sanitizer_get_ownership(const volatile void* p);
size_t __sanitizer_get_allocated_size(const volatile void* p);

// intercept_tls_get_addr=0: the leak check's tracer otherwise dies ("Tracer
// caught signal 11") whenever a block of dynamic thread-local storage happens
// to start 16 bytes past a page. GCC 12's runtime takes such a block for one
// of glibc 2.19 to 2.24, which kept the block's place and size in the 16
// bytes before it, and reads them; since glibc 2.25 the block is a plain
// malloc block and those bytes are the allocator's own header, so the tracer
// scans a range that is not memory. The program has such a block: the
// message queue's library keeps its thread-local queue there, loaded with
// the capture library at run time. Where the block lands depends on every
// allocation before it, which a desktop's environment changes (the xcb
// platform, Qt's GTK theme), so the tests failed at every run on one machine
// and never on another. Nothing is lost without the interceptor: each block
// is a heap block that the thread's own TLS points to, and the leak check
// scans it from there (tests/sanitizers checks both).
const char* __lsan_default_options() {
    return "suppressions=" TIDEWICK_LSAN_SUPPRESSIONS ":print_suppressions=0:intercept_tls_get_addr=0";
}

// Reports stop the process at once and name the faulty frame.
const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

} // extern "C"

namespace {

// GLib keeps its quark names in an array that it replaces, and never frees,
// each time 2048 more quarks exist, so that lookups need no lock. The first
// array is made by GLib's own start-up; loading the GStreamer libav plugin
// (the capture graph's DV decoder), whose hundreds of element types bring
// the count past 2048, leaves it behind unreferenced. GLib is built without
// frame pointers and without the names of its own static functions, so the
// report names g_malloc and nothing else: no suppression can tell this array
// from any other leak through GLib's allocator. The array itself is found
// instead, while GLib still points at it: a 2048-entry block of our heap
// held in GLib's own data whose entries are the quark names, and only it is
// left out of the leak check.
using Quark_Name = const char* (*)(uint32_t);
constexpr size_t kQuark_Block = 2048;

bool is_quark_array(uintptr_t word, Quark_Name name_of) {
    const void* p = reinterpret_cast<const void*>(word);
    if (!__sanitizer_get_ownership(p) || __sanitizer_get_allocated_size(p) != kQuark_Block * sizeof(char*))
        return false;
    const char* const* names = static_cast<const char* const*>(p);
    return names[0] == nullptr && names[1] != nullptr && names[1] == name_of(1) && names[2] == name_of(2);
}

int find_quark_array(dl_phdr_info* info, size_t, void* data) {
    if (!info->dlpi_name || !strstr(info->dlpi_name, "libglib-2.0.so")) return 0;
    const Quark_Name name_of = reinterpret_cast<Quark_Name>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W)) continue;
        const uintptr_t* words = reinterpret_cast<const uintptr_t*>(info->dlpi_addr + segment.p_vaddr);
        for (size_t w = 0; w < segment.p_memsz / sizeof(uintptr_t); ++w)
            if (is_quark_array(words[w], name_of)) {
                __lsan_ignore_object(reinterpret_cast<const void*>(words[w]));
                return 1;
            }
    }
    return 1;
}

// After GLib's start-up (a library this program loads starts before it) and
// before any plugin is loaded.
__attribute__((constructor)) void leave_out_glib_quark_array() {
    static bool done = false;
    if (done) return;
    void* name_of = dlsym(RTLD_DEFAULT, "g_quark_to_string");
    if (!name_of) return;
    done = true;
    dl_iterate_phdr(find_quark_array, name_of);
}

} // namespace
