#pragma once
// The capture library's interface, class and identifiers. Strings are BSTRs
// (UTF-8 here). Addresses handed out as text are 64-bit decimal numbers.
#include "Bstr.h"
#include "IVideoCapEvent.h"
#include "Unknown.h"

#include <atomic>
#include <chrono>
#include <cstdint>

inline constexpr com::CLSID CLSID_VideoCap5 = com::MakeGuid("A2E04531-98BB-43b2-96EE-28D0CE80CE3A");
inline constexpr com::GUID LIBID_OrvelCap5 = com::MakeGuid("54574CF2-1685-4E3B-9B30-6429BD022957");
inline constexpr com::GUID APPID_OrvelCap5 = com::MakeGuid("18FA2EAB-B764-4526-9A99-6E60617D704C");

// Frames of the video source that never reached the sinks, counted over the
// object's life: samples the grabber dropped because the creating thread let
// its short queue fill up ("overwritten"), and frames the source numbered but
// never handed to the grabber.
// GetProperty "FramesLost" gives its address (the grabber in use: RGB, else
// DV); a client reads the counts at any time, from any thread.
struct VideoCapFramesLost {
    std::atomic<uint32_t> overwritten{0};
    std::atomic<uint32_t> never_delivered{0};
};

// The sample a sink is being handed, set just before each OnDVEvent,
// OnRGBEvent and OnAudioEvent call and cleared (0) between deliveries. The
// creating thread may be held up while samples wait in the grabber's queue;
// a sink stamps a frame with the moment its source took it, not the moment
// it was delivered.
// GetProperty "DeliveryAge" gives its address; a sink reads it inside its
// event call.
// - `taken_us`: when the source took the sample, microseconds of the
//   monotonic clock (std::chrono::steady_clock) since its epoch: a camera's
//   capture time as its driver gave it, a synthetic camera's place on its
//   frame grid; where the source gives no time (`source_timed` false), the
//   moment the sample reached the grabber on the streaming thread.
// - `frame`: the sample's number among the frames the source took this run
//   (1 for the first): a frame lost on the way (never handed on by the
//   source, or overwritten in the grabber's queue) leaves a gap. A source
//   that numbers none is numbered as its samples reach the grabber.
struct VideoCapDeliveryAge {
    std::atomic<int64_t> taken_us{0};
    std::atomic<uint32_t> frame{0};
    std::atomic<bool> source_timed{false};
};

// The newest sample that reached the grabber, published by the streaming
// thread as it comes, however long the creating thread takes to deliver it:
// one word, read whole by any thread at any time. The high 32 bits are the
// moment its source took it on the monotonic clock (microseconds, modulo
// 2^32; as `taken_us` above); the low 32 bits its `frame` number, 0 while
// none has come since the run began.
// GetProperty "NewestArrival" gives its address (the grabber in use: RGB,
// else DV). The record lives as long as the object: a reader on another
// thread keeps the object, or stops reading before it lets it go.
struct VideoCapNewestArrival {
    std::atomic<uint64_t> word{0};
    static uint32_t Clock_Microseconds(std::chrono::steady_clock::time_point t) {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count());
    }
};

// The memory the grabber's sample buffers hold: the queue's, the one being
// filled and the one lent to the sinks, at most CxSampleGrabberCB's
// kQueueBytes but for frames above a third of it. It grows as a held-up
// creating thread first needs a buffer and falls when the graph is torn
// down (Stop, or the next Run).
// GetProperty "QueueMemory" gives its address (the grabber in use: RGB, else
// DV); a client reads it at any time, from any thread.
struct VideoCapQueueMemory {
    std::atomic<uint64_t> bytes{0};
};

class IVideoCap : public com::IUnknown {
public:
    static constexpr com::IID kIID = com::MakeGuid("739417F0-4668-4C75-A967-C7FA18188F50");
    virtual com::HRESULT Advise(IVideoCapEvent* pVideoCapEvent, com::DWORD* pdwCookie) = 0;
    virtual com::HRESULT Unadvise(com::DWORD dwCookie) = 0;
    // pbResult: 1 when the source was found or accepted, else 0.
    virtual com::HRESULT SetSource(com::BSTR strSource, int32_t* pbResult) = 0;
    virtual com::HRESULT SetProperty(com::BSTR strProperty, com::BSTR strValue) = 0;
    virtual com::HRESULT GetProperty(com::BSTR strProperty, com::BSTR* pstrValue) = 0;
    virtual com::HRESULT GetVCAP(int32_t Index) = 0;
    virtual com::HRESULT Run() = 0;
    virtual com::HRESULT Pause() = 0;
    virtual com::HRESULT Stop() = 0;
    virtual com::HRESULT GetLastError(com::BSTR* pbstrLastError) = 0;

protected:
    ~IVideoCap() = default;
};
