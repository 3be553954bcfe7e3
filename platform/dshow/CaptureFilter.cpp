#include "CaptureFilter.h"

#include "FilterGraph.h"
#include "GstSupport.h"
#include "SyntheticCameraClock.h"

#include <optional>

namespace dshow {

namespace {

// A source whose frames carry no time: the times are taken off as they leave.
GstPadProbeReturn TakeTimesOff(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf) return GST_PAD_PROBE_OK;
    buf = gst_buffer_make_writable(buf);
    GST_BUFFER_PTS(buf) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buf) = GST_CLOCK_TIME_NONE;
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    return GST_PAD_PROBE_OK;
}

GstElement* Untimed(GstElement* bin) {
    if (!bin) return bin;
    if (GstPad* src = gst_element_get_static_pad(bin, "src")) {
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, &TakeTimesOff, nullptr, nullptr);
        gst_object_unref(src);
    }
    return bin;
}

// Where the stream stands on its clock now, in its buffers' times; none
// before it has a clock to run by.
std::optional<GstClockTime> StreamNow(GstPad* pad) {
    GstClockTime base = 0;
    GstClock* clock = gst::PadClock(pad, base);
    if (!clock) return std::nullopt;
    const GstClockTime at = gst_clock_get_time(clock);
    gst_object_unref(clock);
    GstEvent* ev = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!ev || at < base) {
        if (ev) gst_event_unref(ev);
        return std::nullopt;
    }
    const GstSegment* seg = nullptr;
    gst_event_parse_segment(ev, &seg);
    const GstClockTime now = gst_segment_position_from_running_time(seg, GST_FORMAT_TIME, at - base);
    gst_event_unref(ev);
    return now == GST_CLOCK_TIME_NONE ? std::nullopt : std::optional<GstClockTime>(now);
}

// The still picture's frames taken on the camera's own grid (its drift and
// jitter) before the clock paces them out, so each still goes out at its own
// time, never before it. Whether a frame is lost is judged here, once: one
// the streaming thread comes for later than its driver could have held it
// is dropped before the work of the way out (a JPEG encode) is spent on it,
// and one kept goes out however long that work takes. Judged again after a
// slow encode, every frame kept would be lost, each the oldest still within
// the camera's buffers, and the camera would fall silent rather than send
// the frames it can.
GstPadProbeReturn TakeFrame(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& camera = *static_cast<SyntheticCameraClock*>(data);
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf || !GST_BUFFER_PTS_IS_VALID(buf) || !GST_BUFFER_OFFSET_IS_VALID(buf)) return GST_PAD_PROBE_OK;
    const auto taken = camera.Take(GST_BUFFER_OFFSET(buf), GST_BUFFER_PTS(buf), StreamNow(pad));
    if (!taken) return GST_PAD_PROBE_DROP;
    buf = gst_buffer_make_writable(buf);
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    GST_BUFFER_PTS(buf) = *taken;
    if (GST_BUFFER_DURATION_IS_VALID(buf)) GST_BUFFER_DURATION(buf) = camera.Period();
    return GST_PAD_PROBE_OK;
}

// One frame in `every` (numbered from 1) held up `ms` on its way out, as by
// a streaming thread that another thread kept from its processor.
struct LateFrames {
    double ms;
    int32_t every;
};
GstPadProbeReturn HoldLate(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const auto& late = *static_cast<const LateFrames*>(data);
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (buf && GST_BUFFER_OFFSET_IS_VALID(buf) && (GST_BUFFER_OFFSET(buf) + 1) % uint64_t(late.every) == 0)
        g_usleep(gulong(late.ms * 1000));
    return GST_PAD_PROBE_OK;
}

// A filter that lets only `caps` through; it takes them over.
GstElement* CapsFilter(GstCaps* caps) {
    GstElement* filter = gst::Make("capsfilter");
    if (filter && caps) g_object_set(filter, "caps", caps, nullptr);
    if (caps) gst_caps_unref(caps);
    return filter;
}

// `data` is the probe's own, deleted with it.
template <class Data> void AddProbe(GstElement* element, GstPadProbeCallback probe, Data* data) {
    GstPad* src = element ? gst_element_get_static_pad(element, "src") : nullptr;
    if (!src) {
        delete data;
        return;
    }
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, probe, data,
                      [](gpointer d) { delete static_cast<Data*>(d); });
    gst_object_unref(src);
}

} // namespace

class CaptureFilter::CapturePin : public IPin, public IAMStreamConfig, public IAMBufferNegotiation {
public:
    explicit CapturePin(CaptureFilter* f) : IPin(f, PINDIR_OUTPUT, "Capture"), f_(f) {}
    IAMStreamConfig* QueryStreamConfig() override { return this; }
    IAMBufferNegotiation* QueryBufferNegotiation() override { return f_->device_.audio ? this : nullptr; }
    HRESULT GetNumberOfCapabilities(int* count, int* size) override {
        return f_->GetNumberOfCapabilities(count, size);
    }
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, uint8_t* caps) override {
        return f_->GetStreamCaps(index, pmt, caps);
    }
    HRESULT GetFormat(AM_MEDIA_TYPE** pmt) override { return f_->GetFormat(pmt); }
    HRESULT SetFormat(const AM_MEDIA_TYPE* pmt) override { return f_->SetFormat(pmt); }
    HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) override {
        return f_->SuggestAllocatorProperties(props);
    }

private:
    CaptureFilter* f_;
};

CaptureFilter::CaptureFilter(DeviceDescription device) : device_(std::move(device)) {
    if (!device_.formats.empty()) current_ = device_.formats.front();
    addPin(std::make_unique<CapturePin>(this));
}

HRESULT CaptureFilter::get_ExternalDeviceID(std::array<uint32_t, 2>& id) const {
    if (!device_.externalId) return com::E_NOINTERFACE;
    id = *device_.externalId;
    return com::S_OK;
}

std::optional<StreamFormat> CaptureFilter::outputFormat() const {
    std::lock_guard g(mutex_);
    if (device_.formats.empty()) return std::nullopt;
    return current_;
}

HRESULT CaptureFilter::GetNumberOfCapabilities(int* count, int* size) {
    if (!count || !size) return com::E_POINTER;
    *count = int(device_.formats.size());
    *size = 0;
    return com::S_OK;
}

HRESULT CaptureFilter::GetStreamCaps(int index, AM_MEDIA_TYPE** pmt, uint8_t*) {
    if (!pmt) return com::E_POINTER;
    *pmt = nullptr;
    if (index < 0 || size_t(index) >= device_.formats.size()) return com::S_FALSE;
    AM_MEDIA_TYPE mt = MakeMediaType(device_.formats[size_t(index)]);
    *pmt = CreateMediaType(mt);
    FreeMediaType(mt);
    return *pmt ? com::S_OK : com::E_OUTOFMEMORY;
}

HRESULT CaptureFilter::GetFormat(AM_MEDIA_TYPE** pmt) {
    if (!pmt) return com::E_POINTER;
    *pmt = nullptr;
    const auto f = outputFormat();
    if (!f) return VFW_E_NOT_CONNECTED;
    AM_MEDIA_TYPE mt = MakeMediaType(*f);
    *pmt = CreateMediaType(mt);
    FreeMediaType(mt);
    return *pmt ? com::S_OK : com::E_OUTOFMEMORY;
}

HRESULT CaptureFilter::SetFormat(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return com::E_POINTER;
    if (graph() && graph()->isRunning()) return VFW_E_NOT_STOPPED;
    StreamFormat wanted;
    if (!FormatFromMediaType(*pmt, wanted)) return VFW_E_INVALIDMEDIATYPE;
    const VIDEOINFOHEADER* want_vih = VideoInfo(*pmt);
    for (const StreamFormat& f : device_.formats) {
        if (f.majortype != wanted.majortype || f.subtype != wanted.subtype) continue;
        bool match;
        StreamFormat chosen = wanted;
        if (f.isAudio()) {
            // The device delivers either sample width; rate and channels are its own.
            match = f.rate == wanted.rate && f.channels == wanted.channels &&
                    (wanted.bits == 8 || wanted.bits == 16);
        } else {
            AM_MEDIA_TYPE cap = MakeMediaType(f);
            const VIDEOINFOHEADER* vih = VideoInfo(cap);
            match = vih && want_vih && f.width == wanted.width && f.height == wanted.height &&
                    vih->AvgTimePerFrame == want_vih->AvgTimePerFrame;
            FreeMediaType(cap);
            chosen = f;
        }
        if (match) {
            std::lock_guard g(mutex_);
            current_ = chosen;
            return com::S_OK;
        }
    }
    return VFW_E_INVALIDMEDIATYPE;
}

HRESULT CaptureFilter::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* props) {
    if (!props) return com::E_POINTER;
    if (graph() && graph()->isRunning()) return VFW_E_NOT_STOPPED;
    std::lock_guard g(mutex_);
    bufferBytes_ = props->cbBuffer;
    return com::S_OK;
}

GstElement* CaptureFilter::makeElement(bool) {
    if (!gst::Ensure()) return nullptr;
    StreamFormat f;
    int32_t bufferBytes;
    {
        std::lock_guard g(mutex_);
        f = current_;
        bufferBytes = bufferBytes_;
    }
    GstCaps* caps = gst::CapsFromFormat(f);
    if (!caps) return nullptr;
    GstElement* filter = CapsFilter(caps);
    const int blockAlign = f.channels * f.bits / 8;
    const int samplesPerBuffer = bufferBytes > 0 && blockAlign > 0 ? bufferBytes / blockAlign : 0;

    if (device_.synthetic && device_.audio) {
        GstElement* src = gst::Make("audiotestsrc");
        if (src) {
            g_object_set(src, "is-live", TRUE, "freq", 440.0, "volume", 0.3, nullptr);
            if (samplesPerBuffer > 0) g_object_set(src, "samplesperbuffer", samplesPerBuffer, nullptr);
        }
        return gst::Chain("Audio Input", {src, gst::Make("audioconvert"), filter});
    }
    if (device_.synthetic) {
        // The pattern is drawn once and the same picture goes out at the
        // camera's rate: drawing a large picture for every frame costs
        // milliseconds of processor time, and on a busy machine the camera
        // itself would fall behind. The clock paces the frames on the
        // camera's own grid. A late streaming thread delays them, each with
        // its own time and number, as a driver's full buffers do; a frame
        // fetched later than those could hold it is lost, its number a gap,
        // and the camera goes on at its pace rather than handing on a burst
        // of old frames.
        GstElement* src = gst::Make("videotestsrc");
        if (src) g_object_set(src, "num-buffers", 1, nullptr);
        GstElement* still = gst::Make("imagefreeze");
        GstElement* paced = gst::Make("clocksync");
        AddProbe(still, &TakeFrame,
                 new SyntheticCameraClock(f.fpsNum, f.fpsDen, device_.driftPpm, device_.jitterMs));
        if (device_.lateEvery > 0)
            AddProbe(paced, &HoldLate, new LateFrames{device_.lateMs, device_.lateEvery});
        std::vector<GstElement*> chain = {src, still, filter, paced};
        if (f.subtype == MEDIASUBTYPE_MJPG) {
            // A JPEG's samples are full-range BT.601, as every decoder reads
            // them; the pattern painted straight into YUV is studio-range
            // (and BT.709 for an HD picture), and its colours would come back
            // washed out and tinted. So it is painted in RGB and converted,
            // once, before the picture is repeated.
            StreamFormat rgb = f, raw = f;
            rgb.subtype = MEDIASUBTYPE_RGB32;
            raw.subtype = MEDIASUBTYPE_I420;
            GstCaps* jpegSamples = gst::CapsFromFormat(raw);
            if (jpegSamples)
                gst_caps_set_simple(jpegSamples, "colorimetry", G_TYPE_STRING, "1:4:0:0", nullptr);
            // Numbered as a camera that sends JPEG numbers its frames.
            chain = {src,
                     CapsFilter(gst::CapsFromFormat(rgb)),
                     gst::Make("videoconvert"),
                     CapsFilter(jpegSamples),
                     still,
                     gst::FrameNumbersKept(gst::Make("jpegenc")),
                     filter,
                     paced};
        }
        GstElement* bin = gst::Chain("Capturing Device", chain);
        return device_.untimed ? Untimed(bin) : bin;
    }
    GstElement* src = gst_device_create_element(static_cast<GstDevice*>(device_.gstDevice.get()), nullptr);
    if (device_.audio) {
        if (src && samplesPerBuffer > 0 &&
            g_object_class_find_property(G_OBJECT_GET_CLASS(src), "latency-time")) {
            const gint64 us = gint64(samplesPerBuffer) * 1000000 / (f.rate > 0 ? f.rate : 1);
            g_object_set(src, "latency-time", us, "buffer-time", us * 4, nullptr);
        }
        return gst::Chain("Audio Input",
                          {src, gst::Make("audioconvert"), gst::Make("audioresample"), filter});
    }
    return gst::Chain("Capturing Device", {src, filter});
}

} // namespace dshow
