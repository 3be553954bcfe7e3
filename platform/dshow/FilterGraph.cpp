/*
 * Turns a graph of filters and pin connections into a GStreamer pipeline. AddFilter, RemoveFilter
 * and Connect only edit the lists of filters and connections, and only while stopped. Run asks
 * every filter for an element, links each connection's elements, and sets a fresh pipeline
 * playing; Stop tears it down again. A bus sync handler records end of stream and the first
 * streaming error. The file also writes the graph out as text and keeps a process-wide table of
 * registered graph names.
 */
#include "FilterGraph.h"

#include "GstSupport.h"
#include "Scheduling.h"

#include <cstdio>
#include <fstream>
#include <map>

#include <unistd.h>

namespace dshow {

// The pointers stay owned by pins_ and are valid only while the filter lives.
std::vector<IPin*> BaseFilter::EnumPins() const {
    std::vector<IPin*> out;
    for (const auto& p : pins_)
        out.push_back(p.get());
    return out;
}

namespace {

// Returns the first pin of that direction in EnumPins order, or null; Connect accepts no other pin
// on either side.
IPin* firstPin(const BaseFilter& f, PIN_DIRECTION dir) {
    for (IPin* p : f.EnumPins())
        if (p->QueryDirection() == dir) return p;
    return nullptr;
}

} // namespace

struct FilterGraph::Impl {
    // Links the first video output of a splitter that appears while running to
    // the next filter; any other output ends in a sink of its own.
    struct DynamicLink {
        // Neither pointer is owned: both live as long as the pipeline, and links is cleared
        // whenever the pipeline goes.
        GstElement* pipeline;
        GstElement* downstream;
        bool linked = false;

        static void onPad(GstElement*, GstPad* pad, gpointer data) {
            link(pad, static_cast<DynamicLink*>(data));
        }

        // Caps come from the pad's current caps, else from a caps query. For example, a splitter
        // adding a video pad and then an audio pad links the video pad downstream and gives the
        // audio pad a fake sink. A second video pad also gets a fake sink, so no new pad is left
        // unlinked.
        static void link(GstPad* pad, DynamicLink* d) {
            GstCaps* caps = gst_pad_get_current_caps(pad);
            if (!caps) caps = gst_pad_query_caps(pad, nullptr);
            const bool video =
                caps && gst_caps_get_size(caps) > 0 &&
                g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
            if (caps) gst_caps_unref(caps);
            // linked stays true after the first success, so at most one pad ever reaches
            // downstream.
            if (video && !d->linked) {
                GstPad* sink = gst_element_get_static_pad(d->downstream, "sink");
                if (sink && gst_pad_link(pad, sink) == GST_PAD_LINK_OK) d->linked = true;
                if (sink) gst_object_unref(sink);
                if (d->linked) return;
            }
            gst::LinkToNewFakeSink(d->pipeline, pad);
        }
    };
    struct Entry {
        std::shared_ptr<BaseFilter> filter;
        std::string name;
    };
    std::vector<Entry> filters;
    // Each pair is (output pin, input pin); both pins' peer_ point at each other for as long as
    // the pair is listed.
    std::vector<std::pair<IPin*, IPin*>> connections;
    GstElement* pipeline = nullptr;
    std::vector<std::unique_ptr<DynamicLink>> links;
    // The bus handler writes error from streaming threads while streamingError reads it from the
    // caller's thread.
    mutable std::mutex errorMutex;
    std::string error;

    bool contains(const BaseFilter* f) const {
        for (const auto& e : filters)
            if (e.filter.get() == f) return true;
        return false;
    }
};

FilterGraph::FilterGraph() : impl_(std::make_unique<Impl>()) {}

// Stop runs first so no streaming thread still calls into the graph; then the back pointers are
// cleared, because filters and pins are shared and may outlive it.
FilterGraph::~FilterGraph() {
    Stop();
    for (auto& e : impl_->filters)
        e.filter->graph_ = nullptr;
    for (auto& [o, i] : impl_->connections)
        o->peer_ = i->peer_ = nullptr;
}

// Adding a filter already in the graph returns S_OK and keeps its old name; only a different
// filter with the same name is refused.
HRESULT FilterGraph::AddFilter(const std::shared_ptr<BaseFilter>& filter, const std::string& name) {
    if (!filter) return com::E_POINTER;
    if (running_) return VFW_E_NOT_STOPPED;
    if (filter->graph_ && filter->graph_ != this)
        return com::E_INVALIDARG; // a filter serves one graph at a time
    if (impl_->contains(filter.get())) return com::S_OK;
    for (const auto& e : impl_->filters)
        if (e.name == name) return VFW_E_DUPLICATE_NAME;
    filter->graph_ = this;
    filter->name_ = name;
    impl_->filters.push_back({filter, name});
    return com::S_OK;
}

// Every connection that touches the filter on either side is broken first: both peers are cleared
// and the input side's filter is told, even when the removed filter is the output.
HRESULT FilterGraph::RemoveFilter(BaseFilter* filter) {
    if (!filter) return com::E_POINTER;
    if (running_) return VFW_E_NOT_STOPPED;
    auto& c = impl_->connections;
    for (auto it = c.begin(); it != c.end();) {
        if (it->first->filter() == filter || it->second->filter() == filter) {
            it->first->peer_ = it->second->peer_ = nullptr;
            it->second->filter()->disconnected();
            it = c.erase(it);
        } else {
            ++it;
        }
    }
    auto& f = impl_->filters;
    // The loop returns right after erase, so the invalidated iterator is never advanced.
    for (auto it = f.begin(); it != f.end(); ++it)
        if (it->filter.get() == filter) {
            filter->graph_ = nullptr;
            f.erase(it);
            return com::S_OK;
        }
    return VFW_E_NOT_FOUND;
}

HRESULT FilterGraph::Connect(IPin* out, IPin* in) {
    if (!out || !in) return com::E_POINTER;
    if (running_) return VFW_E_NOT_STOPPED;
    if (!impl_->contains(out->filter()) || !impl_->contains(in->filter())) return VFW_E_NOT_IN_GRAPH;
    if (out->QueryDirection() != PINDIR_OUTPUT || in->QueryDirection() != PINDIR_INPUT)
        return com::E_INVALIDARG;
    if (out->peer_ || in->peer_) return VFW_E_ALREADY_CONNECTED;
    if (out != firstPin(*out->filter(), PINDIR_OUTPUT) || in != firstPin(*in->filter(), PINDIR_INPUT))
        return VFW_E_CANNOT_CONNECT; // only the main streams are modelled
    // A filter with no format to offer, such as a device that lists none, fails here before the
    // input filter is asked.
    const auto format = out->filter()->outputFormat();
    if (!format) return VFW_E_NOT_CONNECTED;
    const HRESULT hr = in->filter()->acceptInput(*format);
    if (com::FAILED(hr)) return hr;
    out->peer_ = in;
    in->peer_ = out;
    impl_->connections.emplace_back(out, in);
    return com::S_OK;
}

// Runs synchronously on whichever thread posts the message, often a streaming thread.
int FilterGraph::onBusMessage(GstBus*, GstMessage* msg, void* data) {
    auto* self = static_cast<FilterGraph*>(data);
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_STREAM_STATUS) {
        // Posted by a streaming thread as it starts, on that thread.
        GstStreamStatusType type;
        gst_message_parse_stream_status(msg, &type, nullptr);
        if (type == GST_STREAM_STATUS_TYPE_ENTER) RequestPromptWakeUps(WokenWork::FrameCopy);
    }
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) self->ended_ = true;
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        std::lock_guard g(self->impl_->errorMutex);
        // Only the first error is kept; later ones are dropped until the next Run clears it.
        if (self->impl_->error.empty()) self->impl_->error = err ? err->message : "streaming error";
        if (err) g_error_free(err);
    }
    return GST_BUS_DROP; // nobody reads the bus: keep it from filling up
}

HRESULT FilterGraph::Run() {
    if (running_) return com::S_OK;
    if (!gst::Ensure()) return com::E_FAIL;
    Impl& m = *impl_;
    // If any filter is a live source, every element is made in live mode.
    bool live = false;
    for (const auto& e : m.filters)
        live = live || e.filter->isLiveSource();
    m.pipeline = gst_pipeline_new("FilterGraph");
    std::map<BaseFilter*, GstElement*> elements;
    // Setting the pipeline to NULL and unreferencing it also disposes of the elements already
    // added. The dynamic links are dropped with it, since they point into it.
    auto fail = [&] {
        gst_element_set_state(m.pipeline, GST_STATE_NULL);
        gst_object_unref(m.pipeline);
        m.pipeline = nullptr;
        m.links.clear();
        return com::E_FAIL;
    };
    for (const auto& e : m.filters) {
        GstElement* el = e.filter->makeElement(live);
        if (!el) return fail();
        gst_bin_add(GST_BIN(m.pipeline), el);
        elements[e.filter.get()] = el;
    }
    for (auto& [out, in] : m.connections) {
        GstElement* up = elements[out->filter()];
        GstElement* down = elements[in->filter()];
        // A dynamic output has no src pad yet, so linking waits for pad-added. The DynamicLink is
        // kept in links so the signal's data outlives the call.
        if (out->filter()->hasDynamicOutput()) {
            auto link = std::make_unique<Impl::DynamicLink>();
            link->pipeline = m.pipeline;
            link->downstream = down;
            g_signal_connect(up, "pad-added", G_CALLBACK(&Impl::DynamicLink::onPad), link.get());
            m.links.push_back(std::move(link));
        } else if (!gst_element_link_pads(up, "src", down, "sink")) {
            return fail();
        }
    }
    {
        std::lock_guard g(m.errorMutex);
        // Cleared before the handler is installed, so an error from an earlier run is never
        // reported for this one.
        m.error.clear();
    }
    ended_ = false;
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(m.pipeline));
    // The handler holds a raw this, so the graph must outlive the pipeline; the destructor's Stop
    // ensures that.
    gst_bus_set_sync_handler(bus, reinterpret_cast<GstBusSyncHandler>(&FilterGraph::onBusMessage), this,
                             nullptr);
    gst_object_unref(bus);
    if (gst_element_set_state(m.pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return fail();
    // Only an outright failure counts here; a state change still pending after five seconds is not
    // treated as an error.
    if (gst_element_get_state(m.pipeline, nullptr, nullptr, 5 * GST_SECOND) == GST_STATE_CHANGE_FAILURE)
        return fail();
    running_ = true;
    return com::S_OK;
}

HRESULT FilterGraph::Stop() {
    Impl& m = *impl_;
    // Stopping a graph that never ran, or already stopped, is a no-op that succeeds.
    if (!m.pipeline) return com::S_OK;
    // Returns once every streaming thread has left the pipeline.
    gst_element_set_state(m.pipeline, GST_STATE_NULL);
    gst_object_unref(m.pipeline);
    m.pipeline = nullptr;
    // Cleared only after the pipeline is gone, so no pad-added callback can reach a freed
    // DynamicLink.
    m.links.clear();
    running_ = false;
    return com::S_OK;
}

std::string FilterGraph::streamingError() const {
    std::lock_guard g(impl_->errorMutex);
    return impl_->error;
}

// For example, a filter "Cam" connected to "Out" gives the lines: filter "Cam", filter "Out", then
// connect "Cam" Capture -> "Out" followed by the input pin's name.
std::string FilterGraph::describe() const {
    std::string s;
    for (const auto& e : impl_->filters)
        s += "filter \"" + e.name + "\"\n";
    for (const auto& [o, i] : impl_->connections)
        s += "connect \"" + o->filter()->name() + "\" " + o->name() + " -> \"" + i->filter()->name() + "\" " +
             i->name() + "\n";
    return s;
}

HRESULT CreateFilterGraph(std::shared_ptr<FilterGraph>& out) {
    // GStreamer starts before anything the graph runs with is made: its first
    // start may fork a plugin scanner, and a fork write-protects every page
    // the process has written, so each page of the sample buffers a client
    // touched ahead of the run took a fault again at its first write, on the
    // streaming thread (copying a 4096x3456 frame then took 200 ms on an idle
    // machine and seconds on a busy one, while the camera lost its frames).
    // Run says so where GStreamer will not start.
    gst::Ensure();
    out = std::make_shared<FilterGraph>();
    return com::S_OK;
}

bool MediaFrameworkStarted() {
    return gst_is_initialized();
}

// The file is truncated first; a failed open or write returns E_FAIL.
HRESULT SaveGraphFile(const FilterGraph& graph, const std::string& path) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return com::E_FAIL;
    f << graph.describe();
    return f ? com::S_OK : com::E_FAIL;
}

namespace {
// Maps registration numbers to names. Numbers start at 1 and are never reused within the process.
std::mutex g_rotMutex;
std::map<uint32_t, std::string> g_rot;
uint32_t g_rotNext = 1;
} // namespace

HRESULT AddGraphToRot(const FilterGraph* graph, uint32_t* registration) {
    if (!graph || !registration) return com::E_POINTER;
    char name[64];
    // The name holds the low 32 bits of the graph's address and the process id, each as eight hex
    // digits, and is stored with a leading "!".
    std::snprintf(name, sizeof name, "FilterGraph %08x pid %08x",
                  unsigned(reinterpret_cast<uintptr_t>(graph)), unsigned(getpid()));
    std::lock_guard g(g_rotMutex);
    *registration = g_rotNext++;
    g_rot[*registration] = std::string("!") + name;
    return com::S_OK;
}

HRESULT RemoveGraphFromRot(uint32_t registration) {
    std::lock_guard g(g_rotMutex);
    // An unknown or already removed registration returns E_INVALIDARG.
    return g_rot.erase(registration) ? com::S_OK : com::E_INVALIDARG;
}

// The names come back in registration-number order, since g_rot is sorted by key.
std::vector<std::string> RotItemNames() {
    std::lock_guard g(g_rotMutex);
    std::vector<std::string> out;
    for (const auto& [k, v] : g_rot)
        out.push_back(v);
    return out;
}

} // namespace dshow
