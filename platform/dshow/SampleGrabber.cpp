#include "SampleGrabber.h"

#include "GstSupport.h"

#include <gst/video/video.h>

#include <cstring>

namespace dshow {

void MediaSample::CopyTo(uint8_t* dst) const {
    if (!flip_) {
        std::memcpy(dst, data_, length_);
        return;
    }
    const size_t n = rowBytes_ < dstStride_ ? rowBytes_ : dstStride_;
    for (size_t r = 0; r < rows_; ++r) {
        uint8_t* out = dst + (rows_ - 1 - r) * dstStride_;
        std::memcpy(out, data_ + r * srcStride_, n);
        if (dstStride_ > n) std::memset(out + n, 0, dstStride_ - n);
    }
}

namespace {

// A sample that came with no time is stamped as it reaches the grabber, and
// the stamp rides on it through the grabber's own decode and conversion: on
// a busy machine a 1280x720 JPEG's decode alone may take a frame period or
// more, and a frame timed after it would look held up on its way.
GstCaps* ArrivalReference() {
    static GstCaps* const reference = gst_caps_new_empty_simple("timestamp/x-grabber-arrival");
    return reference;
}

GstPadProbeReturn StampArrival(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf || GST_BUFFER_PTS_IS_VALID(buf)) return GST_PAD_PROBE_OK;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    buf = gst_buffer_make_writable(buf);
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    gst_buffer_add_reference_timestamp_meta(
        buf, ArrivalReference(),
        GstClockTime(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()), GST_CLOCK_TIME_NONE);
    return GST_PAD_PROBE_OK;
}

} // namespace

// What the streaming thread keeps between buffers: the picture layout of the
// caps in force.
struct SampleGrabber::Probe {
    SampleGrabber* owner;
    GstCaps* caps = nullptr;
    GstVideoInfo info;
    bool rgb = false;
    GstClock* clock = nullptr; // the pipeline's clock as last seen (held)
    bool monotonic = false;    // that clock is the system's monotonic clock itself

    ~Probe() {
        if (caps) gst_caps_unref(caps);
        if (clock) gst_object_unref(clock);
    }

    // A buffer's time on the pipeline clock is its running time plus the
    // pipeline's base time: the moment the source gave it (a camera's
    // driver stamps its capture there; a source that waits for the clock
    // sends each frame at that moment). A pipeline without a clock of its
    // own element's runs on the system clock, which by default reads the
    // monotonic clock itself; any other clock is mapped by how long ago the
    // time was on it.
    std::optional<std::chrono::steady_clock::time_point> captureTime(GstPad* pad, guint64 running) {
        using namespace std::chrono;
        GstClockTime base = 0;
        GstClock* c = gst::PadClock(pad, base);
        if (!c) return std::nullopt;
        if (c != clock) {
            if (clock) gst_object_unref(clock);
            clock = GST_CLOCK(gst_object_ref(c));
            GstClockType type = GST_CLOCK_TYPE_REALTIME;
            if (GST_IS_SYSTEM_CLOCK(c)) g_object_get(c, "clock-type", &type, nullptr);
            monotonic = GST_IS_SYSTEM_CLOCK(c) && type == GST_CLOCK_TYPE_MONOTONIC;
        }
        const auto now = steady_clock::now();
        steady_clock::time_point taken;
        if (monotonic) {
            taken =
                steady_clock::time_point(duration_cast<steady_clock::duration>(nanoseconds(base + running)));
        } else {
            const auto ago =
                static_cast<int64_t>(gst_clock_get_time(c)) - static_cast<int64_t>(base + running);
            taken = now - duration_cast<steady_clock::duration>(nanoseconds(ago));
        }
        gst_object_unref(c);
        // Taken before it came; a clock that says otherwise is read as now.
        return taken < now ? taken : now;
    }

    static GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo* pi, gpointer data) {
        const GstPadProbeReturn r = handle(pad, pi, static_cast<Probe*>(data));
        return r;
    }

    static GstPadProbeReturn handle(GstPad* pad, GstPadProbeInfo* pi, Probe* self) {
        SampleGrabber& g = *self->owner;
        ISampleGrabberCB* cb = g.cb_.load();
        GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(pi);
        if (!cb || !buf) return GST_PAD_PROBE_OK;
        if (g.oneShot_.load() && g.shotDone_.exchange(true)) return GST_PAD_PROBE_OK;

        double time = 0;
        std::optional<std::chrono::steady_clock::time_point> taken;
        if (GST_BUFFER_PTS_IS_VALID(buf)) {
            guint64 rt = GST_BUFFER_PTS(buf);
            bool running = false;
            if (GstEvent* ev = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
                const GstSegment* seg = nullptr;
                gst_event_parse_segment(ev, &seg);
                const guint64 r = gst_segment_to_running_time(seg, GST_FORMAT_TIME, GST_BUFFER_PTS(buf));
                if (r != GST_CLOCK_TIME_NONE) {
                    rt = r;
                    running = true;
                }
                gst_event_unref(ev);
            }
            time = double(rt) / GST_SECOND;
            if (running) taken = self->captureTime(pad, rt);
        }
        std::optional<std::chrono::steady_clock::time_point> arrived;
        if (!taken)
            if (const GstReferenceTimestampMeta* meta =
                    gst_buffer_get_reference_timestamp_meta(buf, ArrivalReference()))
                arrived = std::chrono::steady_clock::time_point(
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::nanoseconds(meta->timestamp)));
        auto stamp = [&](MediaSample& sample) {
            if (GST_BUFFER_OFFSET_IS_VALID(buf)) sample.SetSequence(int64_t(GST_BUFFER_OFFSET(buf)));
            if (taken) sample.SetCaptureTime(*taken);
            if (arrived) sample.SetArrivalTime(*arrived);
        };
        if (self->rgb) {
            GstCaps* caps = gst_pad_get_current_caps(pad);
            if (caps && caps != self->caps) {
                if (self->caps) gst_caps_unref(self->caps);
                self->caps = gst_caps_ref(caps);
                gst_video_info_from_caps(&self->info, caps);
            }
            if (caps) gst_caps_unref(caps);
            GstVideoFrame frame;
            if (!self->caps || !gst_video_frame_map(&frame, &self->info, buf, GST_MAP_READ))
                return GST_PAD_PROBE_OK;
            const size_t width = size_t(GST_VIDEO_FRAME_WIDTH(&frame)),
                         height = size_t(GST_VIDEO_FRAME_HEIGHT(&frame));
            MediaSample sample(static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                               size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0)),
                               size_t(Rgb24Stride(int64_t(width))), width * 3, height);
            stamp(sample);
            g.which_ == 0 ? cb->SampleCB(time, sample) : cb->BufferCB(time, sample);
            gst_video_frame_unmap(&frame);
            return GST_PAD_PROBE_OK;
        }
        GstMapInfo map;
        if (!gst_buffer_map(buf, &map, GST_MAP_READ)) return GST_PAD_PROBE_OK;
        MediaSample sample(map.data, map.size);
        stamp(sample);
        g.which_ == 0 ? cb->SampleCB(time, sample) : cb->BufferCB(time, sample);
        gst_buffer_unmap(buf, &map);
        return GST_PAD_PROBE_OK;
    }
};

SampleGrabber::SampleGrabber() {
    addPin(std::make_unique<IPin>(this, PINDIR_INPUT, "Input"));
    addPin(std::make_unique<IPin>(this, PINDIR_OUTPUT, "Output"));
}

SampleGrabber::~SampleGrabber() = default;

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return com::E_POINTER;
    if (output_) return VFW_E_ALREADY_CONNECTED;
    major_ = pmt->majortype == com::GUID_NULL ? std::nullopt : std::optional<GUID>(pmt->majortype);
    sub_ = pmt->subtype == com::GUID_NULL ? std::nullopt : std::optional<GUID>(pmt->subtype);
    return com::S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* pmt) const {
    if (!pmt) return com::E_POINTER;
    if (!output_) return VFW_E_NOT_CONNECTED;
    *pmt = MakeMediaType(*output_);
    return pmt->pbFormat ? com::S_OK : com::E_OUTOFMEMORY;
}

HRESULT SampleGrabber::SetBufferSamples(bool buffer) {
    bufferSamples_ = buffer;
    return com::S_OK;
}

HRESULT SampleGrabber::SetOneShot(bool oneShot) {
    oneShot_ = oneShot;
    shotDone_ = false;
    return com::S_OK;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* cb, long which) {
    if (which != 0 && which != 1) return com::E_INVALIDARG;
    which_ = which;
    cb_ = cb;
    return com::S_OK;
}

HRESULT SampleGrabber::acceptInput(const StreamFormat& up) {
    if (major_ && *major_ != up.majortype) return VFW_E_CANNOT_CONNECT;
    StreamFormat out = up;
    if (sub_ && *sub_ != up.subtype) {
        // The one conversion on offer: any picture to RGB24 (decoded first when compressed).
        if (*sub_ != MEDIASUBTYPE_RGB24 || !up.isVideo() || up.width <= 0 || up.height <= 0)
            return VFW_E_CANNOT_CONNECT;
        out.subtype = MEDIASUBTYPE_RGB24;
        out.dvSystemStream = false;
    }
    upstream_ = up;
    output_ = out;
    return com::S_OK;
}

GstElement* SampleGrabber::makeElement(bool liveGraph) {
    if (!gst::Ensure() || !output_) return nullptr;
    std::vector<GstElement*> chain;
    // A file is read as fast as the renderer takes it: the renderer waits for
    // each sample's time, but only after the grabber has seen the next one.
    // Waiting here hands the samples over at their pace, as a camera would.
    if (!liveGraph) chain.push_back(gst::Make("clocksync"));
    const bool rgb = output_->subtype == MEDIASUBTYPE_RGB24;
    if (rgb && upstream_.subtype != MEDIASUBTYPE_RGB24) {
        if (upstream_.subtype == MEDIASUBTYPE_MJPG)
            chain.push_back(gst::FrameNumbersKept(gst::Make("jpegdec")));
        if (upstream_.subtype == MEDIASUBTYPE_dvsd)
            chain.push_back(gst::FrameNumbersKept(gst::Make("avdec_dvvideo")));
        chain.push_back(gst::Make("videoconvert"));
        GstElement* filter = gst::Make("capsfilter");
        if (filter) {
            GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
            g_object_set(filter, "caps", caps, nullptr);
            gst_caps_unref(caps);
        }
        chain.push_back(filter);
    }
    GstElement* core = gst::Make("identity");
    chain.push_back(core);
    GstElement* first = chain.front();
    GstElement* bin = gst::Chain(name().c_str(), chain);
    if (!bin) return nullptr;
    if (GstPad* in = gst_element_get_static_pad(first, "sink")) {
        gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, &StampArrival, nullptr, nullptr);
        gst_object_unref(in);
    }
    probe_ = std::make_unique<Probe>();
    probe_->owner = this;
    probe_->rgb = rgb;
    GstPad* src = gst_element_get_static_pad(core, "src");
    gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, &Probe::onBuffer, probe_.get(), nullptr);
    gst_object_unref(src);
    shotDone_ = false;
    return bin;
}

} // namespace dshow
