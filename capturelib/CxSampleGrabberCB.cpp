#include "CxSampleGrabberCB.h"

#include "CVideoCap.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

CxSampleGrabberCB::CxSampleGrabberCB(CVideoCap* owner, Kind kind) : m_owner(owner), m_kind(kind) {
    // The top of the spare stack is buffer 0, then 1 and on: the ones
    // Reserve makes are the ones taken first.
    for (size_t i = 0; i < kMaxQueueDepth; ++i)
        m_spare[i] = static_cast<uint8_t>(kMaxQueueDepth - 1 - i);
    m_spareCount = kMaxQueueDepth;
}

bool CxSampleGrabberCB::Grow(CxEventInfo& info, size_t bytes) {
    if (info.capacity >= bytes) return true;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[bytes]);
    if (!grown) return false;
    m_memory.bytes.fetch_add(bytes - info.capacity, std::memory_order_relaxed);
    info.data = std::move(grown);
    info.capacity = bytes;
    return true;
}

void CxSampleGrabberCB::Free(CxEventInfo& info) {
    m_memory.bytes.fetch_sub(info.capacity, std::memory_order_relaxed);
    info.data.reset();
    info.capacity = 0;
}

void CxSampleGrabberCB::Reserve(size_t bytes) {
    if (!bytes) return;
    auto touch = [this, bytes](CxEventInfo& info) {
        const bool grown = info.capacity < bytes;
        if (Grow(info, bytes) && grown) std::memset(info.data.get(), 0, bytes);
    };
    {
        std::lock_guard fill(m_fillLock);
        touch(m_fill);
    }
    std::lock_guard g(m_lock);
    m_sampleBytes = std::max(m_sampleBytes, bytes);
    // The top of the spare stack: the buffers the first samples take.
    const size_t made = std::min(kReservedDepth, QueueDepth(m_sampleBytes));
    for (size_t i = 0; i < made && i < m_spareCount; ++i)
        touch(m_buffers[m_spare[m_spareCount - 1 - i]]);
}

void CxSampleGrabberCB::FreeBuffers() {
    {
        std::lock_guard fill(m_fillLock);
        Free(m_fill);
    }
    std::lock_guard g(m_lock);
    DropWaitingLocked();
    for (CxEventInfo& info : m_buffers)
        Free(info);
    m_sampleBytes = 0;
}

com::HRESULT CxSampleGrabberCB::BufferCB(double SampleTime, const dshow::MediaSample& sample) {
    if (!m_owner->IsRunning()) return com::S_OK;
    // Taken before the copy and any wait for room: the frame came now, or
    // when it reached the grabber, before the grabber decoded it.
    const auto arrived = sample.ArrivalTime().value_or(std::chrono::steady_clock::now());
    // The moment the camera took it, where its source says.
    const auto captured = sample.CaptureTime();
    const auto taken = captured ? std::min(*captured, arrived) : arrived;
    const long length = sample.GetActualDataLength();
    if (length <= 0) return com::S_OK;
    std::lock_guard fill(m_fillLock);
    if (m_fill.capacity < size_t(length)) {
        const bool first = !m_fill.data;
        if (!Grow(m_fill, size_t(length))) {
            // A sample that cannot be held is dropped; the graph goes on.
            m_owner->SetErrorIfEmpty(first ? "Failed to allocate buffer!" : "Failed to reallocate buffer!");
            return com::S_OK;
        }
    }
    // A live source numbers its frames: a gap is frames it took and never
    // handed on, and the frames are counted across it. A file is read, not
    // captured: nothing of it goes missing so, and its samples are counted
    // as they come.
    uint32_t step = 1;
    const int64_t seq = sample.Sequence();
    if (seq >= 0) {
        if (m_lastSequence >= 0 && seq > m_lastSequence + 1 && !m_holdBackSeen) {
            const auto gap =
                static_cast<uint32_t>(std::min<int64_t>(seq - m_lastSequence - 1, UINT32_MAX / 2));
            m_lost.never_delivered.fetch_add(gap, std::memory_order_relaxed);
            step += gap;
        }
        m_lastSequence = seq;
    }
    m_frames += step;
    // Told before the copy (a 1080p frame takes a millisecond or two): a
    // start contact from now on stamps this sample, however long the
    // creating thread is held up before it delivers it.
    Publish(taken, m_frames);
    sample.CopyTo(m_fill.data.get());
    m_fill.length = size_t(length);
    m_fill.time = SampleTime;
    m_fill.taken = taken;
    m_fill.sourceTimed = captured.has_value();
    m_fill.frame = m_frames;
    bool post;
    {
        std::unique_lock g(m_lock);
        m_sampleBytes = std::max(m_sampleBytes, size_t(length));
        const size_t depth = QueueDepth(m_sampleBytes);
        if (m_holdBack) // bounded, so a window thread that stops pumping cannot stall the graph for good
            m_taken.wait_for(g, std::chrono::seconds(2),
                             [&] { return m_count < depth || !m_owner->IsRunning(); });
        // Full: the oldest samples give way to the newest, and are counted;
        // their numbers stay gaps among the delivered ones. The buffer of the
        // last one given back is the next one filled.
        for (; m_count >= depth; --m_count) {
            m_lost.overwritten.fetch_add(1, std::memory_order_relaxed);
            m_spare[m_spareCount++] = m_ring[m_head];
            m_head = (m_head + 1) % kMaxQueueDepth;
        }
        const uint8_t spare = m_spare[--m_spareCount];
        std::swap(m_fill, m_buffers[spare]);
        m_ring[(m_head + m_count) % kMaxQueueDepth] = spare;
        ++m_count;
        post = ClaimPostLocked();
    }
    if (post) Post();
    return com::S_OK;
}

void CxSampleGrabberCB::Publish(std::chrono::steady_clock::time_point taken, uint32_t frame) {
    m_newest.word.store(static_cast<uint64_t>(VideoCapNewestArrival::Clock_Microseconds(taken)) << 32 | frame,
                        std::memory_order_release);
}

bool CxSampleGrabberCB::ClaimPostLocked() {
    if (m_pending || !m_owner->IsRunning()) return false;
    m_pending = true;
    return true;
}

void CxSampleGrabberCB::Post() {
    if (m_owner->PostFrameMessage(m_kind)) return;
    std::lock_guard g(m_lock);
    m_pending = false;
}

bool CxSampleGrabberCB::TakeNext() {
    std::unique_ptr<uint8_t[]> larger; // let go once the lock is
    std::lock_guard g(m_lock);
    m_pending = false;
    if (!m_count) return false;
    const uint8_t oldest = m_ring[m_head];
    std::swap(m_buffers[oldest], m_lent);
    // A buffer lent in an earlier run of larger samples would hold more
    // than the queue counts on.
    CxEventInfo& given_back = m_buffers[oldest];
    if (given_back.capacity > m_sampleBytes) {
        m_memory.bytes.fetch_sub(given_back.capacity, std::memory_order_relaxed);
        larger = std::move(given_back.data);
        given_back.capacity = 0;
    }
    m_spare[m_spareCount++] = oldest;
    m_head = (m_head + 1) % kMaxQueueDepth;
    --m_count;
    m_taken.notify_all();
    return true;
}

void CxSampleGrabberCB::RepostIfWaiting() {
    bool post;
    {
        std::lock_guard g(m_lock);
        post = m_count && ClaimPostLocked();
    }
    if (post) Post();
}

void CxSampleGrabberCB::Reset() {
    {
        // A new run numbers its frames afresh.
        std::lock_guard fill(m_fillLock);
        m_lastSequence = -1;
        m_frames = 0;
    }
    std::lock_guard g(m_lock);
    DropWaitingLocked();
    m_newest.word.store(0, std::memory_order_release);
    m_taken.notify_all();
}

void CxSampleGrabberCB::DropWaitingLocked() {
    for (; m_count; --m_count) {
        m_spare[m_spareCount++] = m_ring[m_head];
        m_head = (m_head + 1) % kMaxQueueDepth;
    }
}

void CxSampleGrabberCB::SetHoldBack(bool holdBack) {
    {
        std::lock_guard fill(m_fillLock);
        m_holdBackSeen = holdBack;
    }
    std::lock_guard g(m_lock);
    m_holdBack = holdBack;
}

void CxSampleGrabberCB::Wake() {
    std::lock_guard g(m_lock);
    m_taken.notify_all();
}

void CxSampleGrabberCB::MessageDropped() {
    std::lock_guard g(m_lock);
    m_pending = false;
}
