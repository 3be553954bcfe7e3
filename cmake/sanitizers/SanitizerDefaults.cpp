// Linked into every executable and library of the sanitizer build, so that a
// plain `ctest` (or a run of the program) uses the project's leak
// suppressions without any environment set up by hand.
extern "C" {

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
