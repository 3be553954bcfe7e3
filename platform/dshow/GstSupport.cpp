/*
 * GStreamer helpers for the filters: a start that runs once per process, the translation between
 * stream formats and caps in both directions, element making and chaining, and probes that carry
 * camera frame numbers across a codec. CapsFromFormat and FormatsFromCaps share one table of raw
 * video formats, so a raw format maps back to the subtype it came from. FrameNumbersKept pairs two
 * buffer probes: the input-side probe stores the offset and a missing time as metas, and the
 * output-side probe reads them back and removes them.
 */
#include "GstSupport.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <algorithm>
#include <mutex>

namespace dshow::gst {

// A function-local static's initialiser runs once, even when threads race to call this. A failed
// start is therefore not retried, and every later call gets the same answer.
bool Ensure() {
    static bool ok = [] { return gst_init_check(nullptr, nullptr, nullptr) == TRUE; }();
    return ok;
}

namespace {

struct RawVideo {
    const char* gstFormat;
    GUID subtype;
};
// Used in both directions. A raw format not listed here gives no caps, and it is dropped when caps
// are read.
const RawVideo kRaw[] = {
    {"BGR", MEDIASUBTYPE_RGB24}, {"BGRx", MEDIASUBTYPE_RGB32}, {"YUY2", MEDIASUBTYPE_YUY2},
    {"I420", MEDIASUBTYPE_I420}, {"NV12", MEDIASUBTYPE_NV12},
};

// Only 8-bit samples are unsigned. Any other depth yields null, and then CapsFromFormat gives no
// caps.
const char* audioFormatName(int bits) {
    switch (bits) {
    case 8:
        return "U8";
    case 16:
        return "S16LE";
    case 24:
        return "S24LE";
    case 32:
        return "S32LE";
    }
    return nullptr;
}

// Collects the integers a caps field allows: a single value, the top of a range (a width of 160 to
// 1920 gives 1920), or each entry of a list, recursively. Any other type adds nothing.
void expandInts(const GValue* v, std::vector<int>& out) {
    if (!v) return;
    if (G_VALUE_HOLDS_INT(v))
        out.push_back(g_value_get_int(v));
    else if (GST_VALUE_HOLDS_INT_RANGE(v))
        out.push_back(gst_value_get_int_range_max(v));
    else if (GST_VALUE_HOLDS_LIST(v))
        for (guint i = 0; i < gst_value_list_get_size(v); ++i)
            expandInts(gst_value_list_get_value(v, i), out);
}

// Works like expandInts for fractions. A range's top is itself a fraction value, so it goes
// through this same function.
void expandFractions(const GValue* v, std::vector<std::pair<int, int>>& out) {
    if (!v) return;
    if (GST_VALUE_HOLDS_FRACTION(v))
        out.emplace_back(gst_value_get_fraction_numerator(v), gst_value_get_fraction_denominator(v));
    else if (GST_VALUE_HOLDS_FRACTION_RANGE(v))
        expandFractions(gst_value_get_fraction_range_max(v), out);
    else if (GST_VALUE_HOLDS_LIST(v))
        for (guint i = 0; i < gst_value_list_get_size(v); ++i)
            expandFractions(gst_value_list_get_value(v, i), out);
}

void expandStrings(const GValue* v, std::vector<std::string>& out) {
    if (!v) return;
    if (G_VALUE_HOLDS_STRING(v))
        out.emplace_back(g_value_get_string(v));
    else if (GST_VALUE_HOLDS_LIST(v))
        for (guint i = 0; i < gst_value_list_get_size(v); ++i)
            expandStrings(gst_value_list_get_value(v, i), out);
}

} // namespace

// Audio becomes interleaved raw audio with its sample format, rate and channels. Video takes its
// caps name from the subtype, and a subtype that is neither MJPG, DV nor in kRaw gives null. The
// size is set only when the width is positive, with the height going along, and the rate only when
// its numerator is positive. The caller owns the returned caps.
GstCaps* CapsFromFormat(const StreamFormat& f) {
    if (f.isAudio()) {
        const char* fmt = audioFormatName(f.bits);
        if (!fmt) return nullptr;
        return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, fmt, "rate", G_TYPE_INT, f.rate,
                                   "channels", G_TYPE_INT, f.channels, "layout", G_TYPE_STRING, "interleaved",
                                   nullptr);
    }
    GstCaps* caps = nullptr;
    if (f.subtype == MEDIASUBTYPE_MJPG)
        caps = gst_caps_new_empty_simple("image/jpeg");
    else if (f.subtype == MEDIASUBTYPE_dvsd)
        caps = gst_caps_new_simple("video/x-dv", "systemstream", G_TYPE_BOOLEAN, f.dvSystemStream, nullptr);
    else
        for (const auto& r : kRaw)
            if (r.subtype == f.subtype)
                caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, r.gstFormat, nullptr);
    if (!caps) return nullptr;
    GstStructure* s = gst_caps_get_structure(caps, 0);
    if (f.width > 0)
        gst_structure_set(s, "width", G_TYPE_INT, f.width, "height", G_TYPE_INT, f.height, nullptr);
    if (f.fpsNum > 0) gst_structure_set(s, "framerate", GST_TYPE_FRACTION, f.fpsNum, f.fpsDen, nullptr);
    return caps;
}

// The new caps take over the copy of the structure, and the first format is kept. A structure
// listing YUY2 and I420 at width 640 gives YUY2 at 640.
bool FormatFromStructure(const GstStructure* s, StreamFormat& out) {
    std::vector<StreamFormat> all;
    GstCaps* caps = gst_caps_new_full(gst_structure_copy(s), nullptr);
    all = FormatsFromCaps(caps);
    gst_caps_unref(caps);
    if (all.empty()) return false;
    out = all.front();
    return true;
}

std::vector<StreamFormat> FormatsFromCaps(const GstCaps* caps) {
    std::vector<StreamFormat> out;
    if (!caps) return out;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        const std::string name = gst_structure_get_name(s);
        // Every usable sample format is paired with every rate and every channel count. A
        // structure with no rate field or no channels field therefore yields no audio format.
        if (name == "audio/x-raw") {
            std::vector<std::string> fmts;
            std::vector<int> rates, chans;
            expandStrings(gst_structure_get_value(s, "format"), fmts);
            expandInts(gst_structure_get_value(s, "rate"), rates);
            expandInts(gst_structure_get_value(s, "channels"), chans);
            for (const auto& fm : fmts) {
                const int bits = fm == "U8"      ? 8
                                 : fm == "S16LE" ? 16
                                 : fm == "S24LE" ? 24
                                 : fm == "S32LE" ? 32
                                                 : 0;
                if (!bits) continue;
                for (int r : rates)
                    for (int c : chans) {
                        StreamFormat f;
                        f.majortype = MEDIATYPE_Audio;
                        f.subtype = MEDIASUBTYPE_PCM;
                        f.bits = bits, f.rate = r, f.channels = c;
                        out.push_back(f);
                    }
            }
            continue;
        }
        // Any other caps name leaves subtypes empty, so the loops below add nothing for it. A DV
        // structure without systemstream counts as no system stream.
        std::vector<GUID> subtypes;
        bool system = false;
        if (name == "video/x-raw") {
            std::vector<std::string> fmts;
            expandStrings(gst_structure_get_value(s, "format"), fmts);
            for (const auto& fm : fmts)
                for (const auto& r : kRaw)
                    if (fm == r.gstFormat) subtypes.push_back(r.subtype);
        } else if (name == "image/jpeg") {
            subtypes.push_back(MEDIASUBTYPE_MJPG);
        } else if (name == "video/x-dv") {
            gboolean sys = FALSE;
            if (gst_structure_get_boolean(s, "systemstream", &sys)) system = sys;
            subtypes.push_back(MEDIASUBTYPE_dvsd);
        }
        std::vector<int> widths, heights;
        std::vector<std::pair<int, int>> rates;
        expandInts(gst_structure_get_value(s, "width"), widths);
        expandInts(gst_structure_get_value(s, "height"), heights);
        expandFractions(gst_structure_get_value(s, "framerate"), rates);
        // A missing field stands as one placeholder (size 0, rate 0/1), so the product below still
        // gives one format per subtype.
        if (widths.empty()) widths.push_back(0);
        if (heights.empty()) heights.push_back(0);
        if (rates.empty()) rates.emplace_back(0, 1);
        // Width and height combine independently: widths 640 and 320 with heights 480 and 240 give
        // four sizes, 640x240 among them. A format equal to one already found, in this structure
        // or an earlier one, is not added again.
        for (const GUID& st : subtypes)
            for (int w : widths)
                for (int h : heights)
                    for (auto [n, d] : rates) {
                        StreamFormat f;
                        f.majortype = MEDIATYPE_Video;
                        f.subtype = st;
                        f.width = w, f.height = h, f.fpsNum = n, f.fpsDen = d > 0 ? d : 1;
                        f.dvSystemStream = system;
                        if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
                    }
    }
    return out;
}

// Null when no element of that factory is installed. The element comes back floating, to be taken
// by the bin it joins.
GstElement* Make(const char* factory, const char* name) {
    return gst_element_factory_make(factory, name);
}

// sync is off so the sink drops data without waiting for the clock. async is off so the pipeline's
// change of state does not wait for this sink to preroll. The sink joins a pipeline that may
// already be changing state, so it is then brought to its parent's state.
void LinkToNewFakeSink(GstElement* pipeline, GstPad* pad) {
    GstElement* drop = Make("fakesink");
    if (!drop) return;
    g_object_set(drop, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline), drop);
    GstPad* sp = gst_element_get_static_pad(drop, "sink");
    gst_pad_link(pad, sp);
    gst_object_unref(sp);
    gst_element_sync_state_with_parent(drop);
}

namespace {

// The number travels as a reference timestamp on a reference of its own: a
// codec hands on every meta that names no tags from a frame's input to its
// output, whichever buffer it makes.
GstCaps* FrameNumberReference() {
    // Made once and kept for the life of the process. Both probes look the meta up by these same
    // caps.
    static GstCaps* const reference = gst_caps_new_empty_simple("timestamp/x-camera-frame-number");
    return reference;
}

// A frame that came with no time rides through the codec marked so: a
// decoder makes up a time for each frame that has none (the stream's start
// and the frame rate, counting the frames it decodes), and a frame so timed
// would pass for one its camera timed. Frames lost before the decoder, or a
// stream that began late, would put every later one off by as much.
GstCaps* UntimedReference() {
    static GstCaps* const reference = gst_caps_new_empty_simple("timestamp/x-camera-frame-untimed");
    return reference;
}

// Runs on the codec's input. A buffer with a valid offset gets the offset stored as a meta's
// timestamp, and one with no PTS gets the untimed marker. Writing needs a writable buffer, which
// may be a copy, so the probe puts it back into info to travel on. A buffer that needs neither
// passes untouched.
GstPadProbeReturn NumberIn(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf) return GST_PAD_PROBE_OK;
    const bool numbered = GST_BUFFER_OFFSET_IS_VALID(buf), untimed = !GST_BUFFER_PTS_IS_VALID(buf);
    if (!numbered && !untimed) return GST_PAD_PROBE_OK;
    buf = gst_buffer_make_writable(buf);
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    if (numbered)
        gst_buffer_add_reference_timestamp_meta(buf, FrameNumberReference(), GST_BUFFER_OFFSET(buf),
                                                GST_CLOCK_TIME_NONE);
    if (untimed) gst_buffer_add_reference_timestamp_meta(buf, UntimedReference(), 0, GST_CLOCK_TIME_NONE);
    return GST_PAD_PROBE_OK;
}

// Runs on the codec's output, where buffers carrying neither meta pass without a copy. The number
// goes back into the offset, and a marked frame loses its PTS and DTS. Each meta is removed so no
// later element sees it.
GstPadProbeReturn NumberOut(GstPad*, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf || (!gst_buffer_get_reference_timestamp_meta(buf, FrameNumberReference()) &&
                 !gst_buffer_get_reference_timestamp_meta(buf, UntimedReference())))
        return GST_PAD_PROBE_OK;
    buf = gst_buffer_make_writable(buf);
    GST_PAD_PROBE_INFO_DATA(info) = buf;
    if (GstReferenceTimestampMeta* number =
            gst_buffer_get_reference_timestamp_meta(buf, FrameNumberReference())) {
        GST_BUFFER_OFFSET(buf) = number->timestamp;
        gst_buffer_remove_meta(buf, &number->parent);
    }
    if (GstReferenceTimestampMeta* untimed =
            gst_buffer_get_reference_timestamp_meta(buf, UntimedReference())) {
        GST_BUFFER_PTS(buf) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(buf) = GST_CLOCK_TIME_NONE;
        gst_buffer_remove_meta(buf, &untimed->parent);
    }
    return GST_PAD_PROBE_OK;
}

// Only a static pad gets a probe; an element without a pad of that name gets none and reports no
// error. The probe stays for the pad's life, and the pad reference taken here is dropped.
void AddBufferProbe(GstElement* element, const char* pad_name, GstPadProbeCallback probe) {
    if (GstPad* pad = gst_element_get_static_pad(element, pad_name)) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, probe, nullptr, nullptr);
        gst_object_unref(pad);
    }
}

} // namespace

// A null codec is passed through, so the call can wrap a Make that failed.
GstElement* FrameNumbersKept(GstElement* codec) {
    if (!codec) return codec;
    AddBufferProbe(codec, "sink", &NumberIn);
    AddBufferProbe(codec, "src", &NumberOut);
    return codec;
}

// A pad with no parent element gives null and leaves base unchanged. The base time is read even
// while the element is not playing, and the clock is then null.
GstClock* PadClock(GstPad* pad, GstClockTime& base) {
    GstElement* element = gst_pad_get_parent_element(pad);
    if (!element) return nullptr;
    // A pipeline going to playing hands its clock to every element before
    // each gets its base time: read in between, the clock's time less the
    // old base is hours, and a frame stamped by it is lost or waits for
    // hours. The element is playing only once its base time is set.
    GST_OBJECT_LOCK(element);
    const bool playing = GST_STATE(element) == GST_STATE_PLAYING;
    GST_OBJECT_UNLOCK(element);
    GstClock* clock = playing ? gst_element_get_clock(element) : nullptr;
    base = gst_element_get_base_time(element);
    gst_object_unref(element);
    return clock;
}

// Takes every element. If any is null, the rest are released and nothing is made. The bin takes
// the elements over, so releasing it after a failed link frees them all.
GstElement* Chain(const char* name, std::vector<GstElement*> elements) {
    for (GstElement* e : elements)
        if (!e) {
            for (GstElement* x : elements)
                if (x) gst_object_unref(x);
            return nullptr;
        }
    GstElement* bin = gst_bin_new(name);
    for (GstElement* e : elements)
        gst_bin_add(GST_BIN(bin), e);
    for (size_t i = 1; i < elements.size(); ++i)
        if (!gst_element_link(elements[i - 1], elements[i])) {
            gst_object_unref(bin);
            return nullptr;
        }
    // Each ghost pad targets an element's own pad, so the reference taken to make it is dropped
    // afterwards.
    if (GstPad* p = gst_element_get_static_pad(elements.front(), "sink")) {
        gst_element_add_pad(bin, gst_ghost_pad_new("sink", p));
        gst_object_unref(p);
    }
    if (GstPad* p = gst_element_get_static_pad(elements.back(), "src")) {
        gst_element_add_pad(bin, gst_ghost_pad_new("src", p));
        gst_object_unref(p);
    }
    return bin;
}

} // namespace dshow::gst
