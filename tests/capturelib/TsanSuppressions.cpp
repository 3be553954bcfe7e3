// Linked into every test in a ThreadSanitizer build (TIDEWICK_TSAN).
#include <QThreadPool>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdint>

// GLib and GStreamer (its core, base libraries and the plugins the capture
// graphs load, libav's DV decoder and the FFmpeg libraries under it among
// them) are not instrumented: the sanitizer sees only what they do through its
// interceptors (malloc and free, memcpy, pthread calls). Nothing of theirs is
// left out wholesale: a GStreamer or FFmpeg copy into or out of memory another
// thread reads or writes is reported, ours and theirs alike. What they hand
// from thread to thread under GLib's own futex-based locks is made visible
// instead: the GLib lock calls below tell the sanitizer what those locks do.
// The one report left out is named in the suppressions, with its reason.
// Qt is not instrumented either, and nothing of Qt's is left out: Qt
// reading or writing our frame buffers through the interceptors (its copies
// of a picture of ours) is seen. What Qt would otherwise bring is its global
// thread pool, on which Qt Gui fills long spans, converts and scales large
// pictures in bands (a paint of a window, a screenshot): each band's task is
// made on the painting thread and freed on a pooled one, and the pooled
// threads copy Qt's own strings, all handed over under Qt's futex-based
// QMutex, which the sanitizer does not see. Those tasks carry no names to
// match (Debian's Qt has no symbols for them), so the test programs keep Qt
// Gui off the pool instead: Qt Gui asks for it through
// QThreadPool::globalInstance(), which is defined below, in the test program,
// and so answers in place of Qt Core's: no pool. Qt Gui checks for one and,
// with none, does that work on the painting thread itself, the thread that
// waits for the bands in a normal run; the sanitizer then sees the same
// accesses to our memory, made by the thread that owns it. Qt Core's own
// calls are bound inside Qt Core and keep the pool; the program uses none.
extern "C" const char* __tsan_default_suppressions() {
    return
        // GLib's slice allocator carves its slabs (posix_memalign) on one
        // thread and hands their chunks to another through its own lock, which
        // GLib takes inside itself, out of the sanitizer's and our sight: the
        // first use of such a chunk (a GStreamer message read on the bus) is
        // reported against the slab's allocation. Only a race with a block's
        // allocation is left out: one with any later write to it still
        // reports. Nothing of ours calls posix_memalign (FFmpeg's av_malloc
        // does, for pictures GStreamer hands over the same way).
        "race:posix_memalign\n";
}

QThreadPool* QThreadPool::globalInstance() {
    return nullptr;
}

// GLib's GMutex is a futex of its own, not a pthread mutex, so the sanitizer
// sees none of the locking GStreamer does with it (every object's lock, the
// bus, the clock waits): what one thread wrote under an object's lock and
// another read under the same lock is reported as a race. The calls GStreamer
// and its plugins make to GLib come through here, and tell the sanitizer what
// the mutex does, as its own pthread interceptors do: the unlock releases,
// the lock acquires, a wait on a condition unlocks and locks again. Nothing is
// left out by this: an access outside the lock is still reported. GLib's calls
// to itself (its thread pool's queue, its slice allocator) do not pass here.
namespace {
template <typename F> F* nextDefinition(const char* name) {
    return reinterpret_cast<F*>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {
void g_mutex_lock(void* mutex) {
    static auto* real = nextDefinition<void(void*)>("g_mutex_lock");
    real(mutex);
    __tsan_acquire(mutex);
}

int g_mutex_trylock(void* mutex) {
    static auto* real = nextDefinition<int(void*)>("g_mutex_trylock");
    const int locked = real(mutex);
    if (locked) __tsan_acquire(mutex);
    return locked;
}

void g_mutex_unlock(void* mutex) {
    static auto* real = nextDefinition<void(void*)>("g_mutex_unlock");
    __tsan_release(mutex);
    real(mutex);
}

void g_cond_wait(void* cond, void* mutex) {
    static auto* real = nextDefinition<void(void*, void*)>("g_cond_wait");
    __tsan_release(mutex);
    real(cond, mutex);
    __tsan_acquire(mutex);
}

int g_cond_wait_until(void* cond, void* mutex, int64_t endTime) {
    static auto* real = nextDefinition<int(void*, void*, int64_t)>("g_cond_wait_until");
    __tsan_release(mutex);
    const int signalled = real(cond, mutex, endTime);
    __tsan_acquire(mutex);
    return signalled;
}

// A GRecMutex is a pthread mutex the sanitizer sees, but GLib makes it at
// g_rec_mutex_init and GStreamer hands it to its streaming threads under its
// own futexes: that making is told to come before any lock of it, as it
// must.
void g_rec_mutex_init(void* mutex) {
    static auto* real = nextDefinition<void(void*)>("g_rec_mutex_init");
    real(mutex);
    __tsan_release(mutex);
}

void g_rec_mutex_lock(void* mutex) {
    static auto* real = nextDefinition<void(void*)>("g_rec_mutex_lock");
    __tsan_acquire(mutex);
    real(mutex);
}

int g_rec_mutex_trylock(void* mutex) {
    static auto* real = nextDefinition<int(void*)>("g_rec_mutex_trylock");
    __tsan_acquire(mutex);
    return real(mutex);
}
}
