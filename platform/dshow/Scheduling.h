#pragma once
// The threads a capture wakes for every frame: the graph's streaming threads
// (the layer marks its own as they start) and the thread a client hands the
// samples to. Each sleeps most of the time and then has a short piece of work
// whose delay is the capture's lag. On a busy processor the scheduler lets
// the thread running there finish a slice of its own (3 ms with eight
// processors) before it runs a woken one, unless the woken one asks for
// short slices: it then runs at once and gets no more processor time than
// before, only in shorter pieces.
//
// How short is a balance. The woken thread goes first when its slice ends
// before the busy thread's does, so the shorter the slice, the more often it
// runs at once. But a thread still running when its slice ends, as the tick
// finds it, is put behind the busy thread until the next tick (4 ms at
// 250 Hz): a slice must hold the work the thread does once woken.
namespace dshow {

// The work a thread does each time it is woken.
enum class WokenWork {
    // Takes the next sample and hands it on (0.5 ms slices).
    HandOver,
    // A streaming thread: copies a whole frame, 0.3 ms for a 1080p one and
    // mostly under 1 ms while other work keeps the memory busy (1 ms slices).
    FrameCopy,
};

// Asks the scheduler for short slices for the calling thread (Linux 6.12
// and later honour it; elsewhere nothing changes). A thread with a policy
// other than the normal one, or a nice value, keeps it.
void RequestPromptWakeUps(WokenWork work);

// Short slices for the calling thread while the object lives: made, it asks
// as RequestPromptWakeUps does; gone, that thread has the scheduler's
// default slice again and starts threads as it did before. For a thread that
// outlives the work, such as a program's window thread that takes a
// capture's samples only while the capture object exists.
class PromptWakeUps {
public:
    explicit PromptWakeUps(WokenWork work);
    ~PromptWakeUps();
    PromptWakeUps(const PromptWakeUps&) = delete;
    PromptWakeUps& operator=(const PromptWakeUps&) = delete;

private:
    int m_thread = 0;           // the thread asked for, 0 when nothing was changed
    bool m_resetOnFork = false; // what that thread's new threads had before
};

} // namespace dshow
