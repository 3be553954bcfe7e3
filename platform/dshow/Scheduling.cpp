#include "Scheduling.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace dshow {

namespace {

// The kernel's scheduling attributes as its first version laid them out
// (glibc names no call for them before 2.41, and the kernel's own header
// clashes with glibc's).
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime; // for the normal policy: the slice asked for (ns)
    uint64_t deadline;
    uint64_t period;
};
static_assert(sizeof(SchedAttr) == 48);
constexpr uint32_t kPolicyNormal = 0;
constexpr uint64_t kResetOnFork = 1;

// The kernel takes 0.1 to 100 ms.
constexpr uint64_t kHandOverSliceNs = 500000;
constexpr uint64_t kFrameCopySliceNs = 1000000;

// Gives the thread (0: the calling one) the slice asked for, 0 for the
// scheduler's default, and the reset-on-fork flag; false when the thread has
// another policy or the kernel refused. The nice value is kept.
bool SetSlice(pid_t thread, uint64_t slice, bool resetOnFork, bool* hadResetOnFork = nullptr) {
    SchedAttr attr{};
    if (syscall(SYS_sched_getattr, thread, &attr, sizeof attr, 0) != 0) return false;
    if (attr.policy != kPolicyNormal) return false;
    if (hadResetOnFork) *hadResetOnFork = (attr.flags & kResetOnFork) != 0;
    attr.size = sizeof attr;
    attr.flags = resetOnFork ? kResetOnFork : 0;
    attr.runtime = slice;
    return syscall(SYS_sched_setattr, thread, &attr, 0) == 0;
}

uint64_t SliceFor(WokenWork work) {
    return work == WokenWork::FrameCopy ? kFrameCopySliceNs : kHandOverSliceNs;
}

} // namespace

void RequestPromptWakeUps(WokenWork work) {
    // Threads this one starts later get the scheduler's defaults, not its
    // short slices.
    SetSlice(0, SliceFor(work), true);
}

PromptWakeUps::PromptWakeUps(WokenWork work) {
    if (SetSlice(0, SliceFor(work), true, &m_resetOnFork)) m_thread = static_cast<int>(gettid());
}

PromptWakeUps::~PromptWakeUps() {
    // Named by its id, the thread is set back even when the object goes on
    // another one; a thread that has ended meanwhile is simply not found.
    if (m_thread != 0) SetSlice(m_thread, 0, m_resetOnFork);
}

} // namespace dshow
