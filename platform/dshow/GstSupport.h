#pragma once
// Inside the layer only: GStreamer set-up and the mapping between stream
// formats and caps.
#include "MediaType.h"

#include <gst/gst.h>

#include <string>
#include <vector>

namespace dshow::gst {

// Initialises GStreamer once per process; false when it cannot.
bool Ensure();
GstCaps* CapsFromFormat(const StreamFormat& f);
// Every discrete format a caps set describes, in its order (lists expanded,
// ranges taken at their largest value); formats this layer cannot name are left out.
std::vector<StreamFormat> FormatsFromCaps(const GstCaps* caps);
bool FormatFromStructure(const GstStructure* s, StreamFormat& out);
GstElement* Make(const char* factory, const char* name = nullptr);
// The clock the pad's element runs by (a reference the caller drops;
// nullptr while it has none or is not playing) and the element's base time.
GstClock* PadClock(GstPad* pad, GstClockTime& base);
// `codec` (an encoder or a decoder; may be null) with its buffers' offsets
// kept: a camera numbers its frames there (a V4L2 driver's sequence), and a
// codec gives its output buffers offsets of its own or none. Each number
// rides through the codec on its frame and is put back on the way out, so a
// frame lost before or inside the codec stays a gap. A frame that came
// with no time leaves with none, whatever time the codec made up for it.
// Returns `codec`.
GstElement* FrameNumbersKept(GstElement* codec);
// Wraps a chain of elements in a bin with ghost pads "sink" (when the first
// has one) and "src" (when the last has one); takes the elements.

// Ends a pad that nothing else takes in a sink of its own in `pipeline`.
void LinkToNewFakeSink(GstElement* pipeline, GstPad* pad);
GstElement* Chain(const char* name, std::vector<GstElement*> elements);

} // namespace dshow::gst
