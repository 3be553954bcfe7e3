// Built only under ThreadSanitizer: what it sees of GLib, under the capture
// graph, where GLib touches memory a thread of ours uses.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" {
void* g_memdup2(const void* mem, size_t size);
void g_free(void* mem);
void g_mutex_lock(void* mutex);
void g_mutex_unlock(void* mutex);
}

namespace {

// A thread of ours fills a buffer; once a relaxed flag (which orders nothing
// for the sanitizer) says it has, GLib copies it on this thread, as
// GStreamer's copies of a frame do. `locked`: both under one GMutex (two
// words, all zero when unlocked).
[[noreturn]] void glibCopiesWhatAnotherThreadWrote(bool locked) {
    static char buffer[64];
    alignas(8) static unsigned mutex[2];
    std::atomic<bool> written{false};
    std::thread writer([&] {
        if (locked) g_mutex_lock(mutex);
        std::memset(buffer, 'x', sizeof buffer);
        if (locked) g_mutex_unlock(mutex);
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed))
        std::this_thread::yield();
    if (locked) g_mutex_lock(mutex);
    void* copy = g_memdup2(buffer, sizeof buffer);
    if (locked) g_mutex_unlock(mutex);
    g_free(copy);
    writer.join();
    std::exit(0);
}

} // namespace

// A copy GLib makes of our memory is a race with our unordered write (none of
// GLib's own calls are left out), and is ordered by GLib's futex lock, which
// the sanitizer learns of; the sanitizer's exit code for a report is 66.
TEST(ThreadSanitizerSees, GLibCopiesOfOurMemoryAndTheLocksThatOrderThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(glibCopiesWhatAnotherThreadWrote(false), testing::ExitedWithCode(66), "data race");
    EXPECT_EXIT(glibCopiesWhatAnotherThreadWrote(true), testing::ExitedWithCode(0), "");
}
