// Linked into every test in a ThreadSanitizer build (TIDEWICK_TSAN).
#include <QThreadPool>

// GLib and GStreamer (its core, base libraries and the plugins the capture
// graphs load, libav's DV decoder and the FFmpeg libraries under it among
// them) are not instrumented: they hand memory from thread to thread,
// and lock their mutexes on one thread and free them on another, under GLib's
// own futexes and atomics, which the sanitizer does not see. What they then
// do themselves through the sanitizer's interceptors (malloc and free, read,
// pthread_mutex_lock and unlock on memory GLib handed over) is reported as
// races with the thread that made it, as "unlock of an unlocked mutex" or as
// "double lock"; those calls, made by these libraries, are left out. Nothing
// else is: a race in which our code, or Qt reading or writing our frame
// buffers, makes an access is reported, also on a streaming thread that
// GStreamer runs.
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
    return "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgobject-2.0.so\n"
           "called_from_lib:libgstreamer-1.0.so\n"
           "called_from_lib:libgstbase-1.0.so\n"
           "called_from_lib:libgstvideo-1.0.so\n"
           "called_from_lib:libgstaudio-1.0.so\n"
           "called_from_lib:libgstcoreelements.so\n"
           "called_from_lib:libgstvideotestsrc.so\n"
           "called_from_lib:libgstimagefreeze.so\n"
           "called_from_lib:libgstaudiotestsrc.so\n"
           "called_from_lib:libgstvideoconvertscale.so\n"
           "called_from_lib:libgstaudioconvert.so\n"
           "called_from_lib:libgstavi.so\n"
           "called_from_lib:libgstdv.so\n"
           "called_from_lib:libgstjpeg.so\n"
           "called_from_lib:libgstvideo4linux2.so\n"
           "called_from_lib:libgstpulseaudio.so\n"
           "called_from_lib:libgstalsa.so\n"
           "called_from_lib:liborc-0.4.so\n"
           "called_from_lib:libgstlibav.so\n"
           "called_from_lib:libavcodec.so\n"
           "called_from_lib:libavutil.so\n"
           "called_from_lib:libswscale.so\n";
}

QThreadPool* QThreadPool::globalInstance() {
    return nullptr;
}
