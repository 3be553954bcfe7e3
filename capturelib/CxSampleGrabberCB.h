#pragma once
// The callback of one sample grabber (DV, RGB or audio), owned by its
// CVideoCap. The streaming thread copies each sample once, into a buffer of
// its own, then swaps it into a queue of samples and posts one frame message
// unless one is pending already. The window thread takes the oldest sample
// out (swapping it with the buffer it lends to the sinks), so the lent
// buffer never changes during a sink call, no lock is held while sinks run,
// each sample is delivered at most once and in order, and at most one message
// per grabber is ever pending. Buffers are kept once made and handed round
// while a graph runs: a window thread held up for a while catches up without
// a loss, and one that keeps falling behind loses the oldest samples,
// counted.
#include "IVideoCap.h"
#include "SampleGrabber.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class CVideoCap;

class CxSampleGrabberCB : public dshow::ISampleGrabberCB {
public:
    enum Kind : uint64_t { DV = 0, RGB = 1, Audio = 2 };
    // Samples waiting for the window thread at the most: as many as fit in
    // kQueueBytes beside the buffer being filled and the one lent to the
    // sinks, never more than kMaxQueueDepth, and one at the least (three
    // buffers in all: above kQueueBytes / 3 a frame, the only case the
    // ceiling gives way). On a two-processor virtual machine with nothing
    // else to do, the window thread was seen held up 100 to 270 ms now and
    // then (its processor taken from it, not busy with our work), and 250 to
    // 490 ms beside two busy threads: 1080p frames of 6.2 MB give 41
    // samples, 820 ms at 50 Hz. Only the first kReservedDepth buffers (fewer
    // where the queue is shallower) are made before a run; the others are
    // made as a hold-up first needs them, and kept until the run's graph is
    // torn down.
    static constexpr size_t kReservedDepth = 8;
    static constexpr size_t kMaxQueueDepth = 50;
    static constexpr size_t kQueueBytes = size_t(256) << 20;
    // The largest frame a camera gives fits in it, though not three of them.
    static_assert(kQueueBytes >= size_t(dshow::kLargestFrameBytes));
    static constexpr size_t QueueDepth(size_t sampleBytes) {
        const size_t buffers = kQueueBytes / (sampleBytes ? sampleBytes : 1);
        return buffers < 3 ? 1 : std::min(buffers - 2, kMaxQueueDepth);
    }

    CxSampleGrabberCB(CVideoCap* owner, Kind kind);
    CxSampleGrabberCB(const CxSampleGrabberCB&) = delete;
    CxSampleGrabberCB& operator=(const CxSampleGrabberCB&) = delete;

    com::HRESULT SampleCB(double, const dshow::MediaSample&) override { return com::S_OK; }
    com::HRESULT BufferCB(double SampleTime, const dshow::MediaSample& sample) override;

    // One sample: its stream time, when its source took it, its number
    // among the source's frames this run, and its bytes; the buffer grows to
    // the largest sample seen and never shrinks.
    struct CxEventInfo {
        double time = 0;
        // The source's capture time, or the arrival where it gave none.
        std::chrono::steady_clock::time_point taken;
        bool sourceTimed = false;
        uint32_t frame = 0;
        std::unique_ptr<uint8_t[]> data;
        size_t capacity = 0;
        size_t length = 0;
    };

    // Before a run: the streaming side's buffer and the first buffers of
    // the queue made (and their memory touched) for samples of `bytes`, so
    // that the streaming thread neither allocates nor faults pages in while
    // frames come at their pace. (The lent buffer may be in a sink's hands;
    // it joins the rotation as it is, and a larger one than this run's
    // samples is let go as it does.)
    void Reserve(size_t bytes);
    // Once no streaming thread can call in (the run's graph torn down): every
    // buffer but the lent one let go.
    void FreeBuffers();
    // Window thread: moves the oldest waiting sample into the lent buffer;
    // false when none waits. Clears the pending mark either way.
    bool TakeNext();
    const CxEventInfo& Lent() const { return m_lent; }
    // Window thread, after a delivery: samples that wait and have no message get one.
    void RepostIfWaiting();
    // Window thread: a frame message was consumed without a delivery.
    void MessageDropped();
    // Drops every sample not yet delivered (Stop, Run).
    void Reset();
    // A file graph is not live: its streaming thread may wait until the
    // window thread has made room in the queue, so no frame of a file is
    // skipped. Live sources never wait.
    void SetHoldBack(bool holdBack);
    // Ends any such wait (Stop, release).
    void Wake();
    Kind kind() const { return m_kind; }
    // Samples of this grabber that never reached the sinks (a live source's):
    // dropped from a full queue, or numbered by the source and never seen
    // here. Never reset.
    VideoCapFramesLost& FramesLost() { return m_lost; }
    VideoCapNewestArrival& NewestArrival() { return m_newest; }
    VideoCapQueueMemory& QueueMemory() { return m_memory; }

private:
    // Under m_lock: whether the caller is to post the frame message, which
    // it then does through Post once it has let go of m_lock.
    bool ClaimPostLocked();
    // The newest arrival: when its source took it and its frame number.
    void Publish(std::chrono::steady_clock::time_point taken, uint32_t frame);
    // Outside m_lock: the wake-up makes the window thread runnable at once,
    // and its first step takes m_lock; posting while holding it could leave
    // the window thread waiting for the streaming thread to run again.
    void Post();
    // A buffer made (larger) or let go, with its bytes counted.
    bool Grow(CxEventInfo& info, size_t bytes);
    void Free(CxEventInfo& info);
    // Under m_lock: every waiting sample's buffer back to the spare ones.
    void DropWaitingLocked();

    CVideoCap* m_owner;
    Kind m_kind;
    std::mutex m_fillLock; // the streaming side's buffer
    CxEventInfo m_fill;
    std::mutex m_lock; // the queue, its buffers and the pending mark
    // The buffers, reached by index: the queue is a ring of indices, oldest
    // first; the spare ones are a stack, so the buffer given back last is
    // the next one filled, and a queue that never grows past a few samples
    // keeps using the same few buffers.
    std::array<CxEventInfo, kMaxQueueDepth> m_buffers;
    std::array<uint8_t, kMaxQueueDepth> m_ring{};
    std::array<uint8_t, kMaxQueueDepth> m_spare{};
    size_t m_spareCount = 0;
    size_t m_head = 0;  // the ring's place of the oldest waiting sample
    size_t m_count = 0; // samples waiting
    bool m_pending = false;
    bool m_holdBack = false;
    std::condition_variable m_taken;
    CxEventInfo m_lent; // window thread only
    VideoCapFramesLost m_lost;
    VideoCapNewestArrival m_newest;
    VideoCapQueueMemory m_memory;
    size_t m_sampleBytes = 0;    // the largest sample this run (reserved or seen), under m_lock
    int64_t m_lastSequence = -1; // under m_fillLock; -1 after Reset
    uint32_t m_frames = 0;       // the source's frames this run, the lost ones too (under m_fillLock)
    bool m_holdBackSeen = false; // m_holdBack as the streaming side sees it (under m_fillLock)
};
