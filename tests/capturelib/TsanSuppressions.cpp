// Linked into every test in a ThreadSanitizer build (TIDEWICK_TSAN).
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
// Qt is not instrumented either. Its thread pool (Qt converts, scales and
// saves large images in bands on pooled threads, for a screenshot too) makes
// each band's task on the calling thread and frees it on the pooled one,
// grows its own arrays there, and its idle threads wait on a condition Qt
// destroys at exit, all under Qt's futex-based QMutex: the reports that name
// these functions of Qt's pool are left out. The pool's own tasks and the
// strings its threads copy carry no names to match, so what Qt Core and Qt
// Gui themselves do through the interceptors is left out too (their own
// allocations and copies; a copy Qt makes of a picture of ours goes unseen
// with them). Nothing else of Qt's is: Qt Widgets' calls are seen.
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
           "called_from_lib:libswscale.so\n"
           "race:QRunnable::create\n"
           "race:QThreadPoolPrivate::enqueueTask\n"
           "race:QWaitCondition::~QWaitCondition\n"
           "race:QArrayData::reallocateUnaligned\n"
           "race:QArrayData::allocate\n"
           "called_from_lib:libQt6Core.so\n"
           "called_from_lib:libQt6Gui.so\n";
}
