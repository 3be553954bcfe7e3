/*
 * Implements a capture object that builds one filter graph per run, from a video device, an audio
 * device or a DV file, and delivers the samples of three grabber callbacks to advised sinks on the
 * thread that owns its message target. SetSource finds and records a device and also publishes it
 * process-wide. SetProperty sets flags that the graph builders and GetProperty read. Run tears
 * down earlier graphs, then builds, optionally registers or saves, and runs a new graph; Stop
 * hands the graph to the message thread, which stops it on WM_STOPGRAPH. Grabber callbacks call
 * PostFrameMessage, and OnFrame on the message thread takes the next sample from the matching
 * callback and fans it out to a snapshot of the sinks. m_graphLock guards the current and stopping
 * graphs, m_mediaTypeLock the connected media type, and m_errorLock the last error text that
 * failures write.
 */
#include "CVideoCap.h"

#include "CaptureFilter.h"
#include "CxException.h"
#include "Filters.h"
#include "SampleGrabber.h"
#include "SystemDeviceEnum.h"
#include "VbString.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

using namespace dshow;
using com::HRESULT;

namespace {

// The capture device of the process: every object's SetSource replaces it,
// the video graph and the format keys use it.
std::mutex g_captureFilterLock;
std::shared_ptr<BaseFilter> g_captureFilter;

// Returns a copy of the shared pointer taken under the lock, so the caller keeps the filter alive
// even if a SetSource on another thread replaces the global meanwhile.
std::shared_ptr<BaseFilter> CaptureFilterOfProcess() {
    std::lock_guard g(g_captureFilterLock);
    return g_captureFilter;
}

const std::string kNoVideoDevice = "No video capture device was detected on your system.\r\n\r\n"
                                   "This sample requires a functional video capture device, such\r\n"
                                   "as a USB web camera.";

using vb::EqualsNoCase;

// The leading decimal integer of a text (optional sign, after blanks or
// tabs), 0 when it does not start with one.
long LeadingInteger(const std::string& s) {
    // Worked case: " -12x" skips one blank, passes the sign, sees '1' and hands the whole text to
    // strtol, giving -12. "abc" and a lone "+" give 0.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return 0;
    // strtol parses from the start of the text, skipping the same leading blanks and sign, and
    // stops at the first non-digit.
    return std::strtol(s.c_str(), nullptr, 10);
}

// Decimal text of a pointer value, for clients that read a structure by its address; a null
// pointer gives "0".
std::string Address(const void* p) {
    return std::to_string(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
}

// The index after the six letters of a "getAMT" key: every digit that
// follows them, up to the end of the key; 0 when none follows. An index too
// large for any device reads as -1, which no device lists.
int CapabilityIndex(const std::string& key) {
    // Worked case: "getAMT12" gives 12, "getAMT" gives 0, and "getAMTx3" gives 0 because the scan
    // stops at 'x'.
    int64_t index = 0;
    for (size_t i = 6; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
        index = index * 10 + (key[i] - '0');
        // The bound is checked after each digit, so the 64-bit accumulator can never overflow
        // before the function returns -1.
        if (index > 1000000) return -1;
    }
    return static_cast<int>(index);
}

// Returns the first pin in EnumPins order that has the wanted direction, or nullptr if there is
// none. The raw pointer is only usable while its filter lives.
IPin* FirstPin(const BaseFilter& f, PIN_DIRECTION dir) {
    for (IPin* p : f.EnumPins())
        if (p->QueryDirection() == dir) return p;
    return nullptr;
}

// The first output pin of upstream to the first input pin of downstream.
HRESULT ConnectFilters(FilterGraph& graph, BaseFilter& upstream, BaseFilter& downstream) {
    // Only the first pin of each direction is tried, so a filter whose wanted pin is not the first
    // one cannot be connected this way.
    IPin* out = FirstPin(upstream, PINDIR_OUTPUT);
    IPin* in = FirstPin(downstream, PINDIR_INPUT);
    // A missing pin on either side gives E_FAIL without touching the graph.
    if (!out || !in) return com::E_FAIL;
    return graph.Connect(out, in);
}

// Fills SourceRecord::kind; any category other than these two gives an empty kind.
std::string CategoryName(const com::GUID& category) {
    if (category == CLSID_VideoInputDeviceCategory) return "video";
    if (category == CLSID_AudioInputDeviceCategory) return "audio";
    return "";
}

std::string GraphFilePath() {
    // The graph file of old lay in the root of the system drive; here it lies
    // in the user's application-data folder.
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A non-empty XDG_DATA_HOME wins. Otherwise the folder is HOME plus "/.local/share", so the
    // file becomes "$HOME/.local/share/MyGraph.grf".
    const std::string dir = data && *data ? data : std::string(home ? home : "") + "/.local/share";
    return dir + "/MyGraph.grf";
}

} // namespace

CVideoCap::CVideoCap(com::ServerModule& module)
    : m_module(module), m_dvCB(this, CxSampleGrabberCB::DV), m_rgbCB(this, CxSampleGrabberCB::RGB),
      m_audioCB(this, CxSampleGrabberCB::Audio) {
    // Held for the object's lifetime and released as the last step of the destructor.
    m_module.lock();
    // The message target belongs to the constructing thread; OnMessage, and so every sink event,
    // runs there.
    m_window = std::make_unique<msgqueue::MessageTarget>(
        [this](uint32_t msg, uint64_t w, uint64_t l) { OnMessage(msg, w, l); });
    // A copy of the id kept in an atomic, so streaming threads can post without touching m_window;
    // zero means "no target".
    m_windowId = m_window->id();
}

CVideoCap::~CVideoCap() {
    // A graph still running stops here, before anything it calls into goes:
    // once the graphs have stopped, no streaming thread is inside a callback.
    m_running = false;
    // Wake lets any streaming thread waiting inside a callback return before the graph is stopped
    // below.
    for (CxSampleGrabberCB* c : {&m_dvCB, &m_rgbCB, &m_audioCB})
        c->Wake();
    std::vector<std::shared_ptr<FilterGraph>> graphs;
    {
        std::lock_guard g(m_graphLock);
        // Graphs that Stop queued for the message thread are stopped here too, since that thread's
        // WM_STOPGRAPH will no longer be handled.
        graphs.swap(m_stopping);
        if (m_graph) graphs.push_back(std::move(m_graph));
    }
    // The graphs are stopped outside m_graphLock so that a callback needing the lock cannot
    // deadlock with Stop.
    for (auto& graph : graphs)
        graph->Stop();
    graphs.clear();
    if (m_rotRegister) RemoveGraphFromRot(m_rotRegister);
    // Zeroed before the target is destroyed, so a late PostFrameMessage returns false instead of
    // posting to a dead target.
    m_windowId = 0;
    m_window.reset(); // pending frame messages go with it
    // The media type and the handed-out record are freed only after every graph has stopped, so no
    // grabber still reads them.
    FreeConnectedMediaType();
    FreeHandedOut();
    m_sinks.Clear();
    // Balances the lock taken in the constructor.
    m_module.unlock();
}

HRESULT CVideoCap::QueryInterface(com::REFIID riid, void** ppv) {
    if (!ppv) return com::E_POINTER;
    // IUnknown and IVideoCap resolve to the same pointer, and each successful query adds a
    // reference.
    if (riid == com::IUnknown::kIID || riid == IVideoCap::kIID) {
        *ppv = static_cast<IVideoCap*>(this);
        AddRef();
        return com::S_OK;
    }
    *ppv = nullptr;
    return com::E_NOINTERFACE;
}

com::ULONG CVideoCap::AddRef() {
    return m_refs.add();
}

com::ULONG CVideoCap::Release() {
    const com::ULONG n = m_refs.release();
    // The destructor is private, so this release is the only path that deletes the object.
    if (n == 0) delete this;
    return n;
}

// ---- last error -----------------------------------------------------------

void CVideoCap::SetLastErrorText(const std::string& text) {
    std::lock_guard g(m_errorLock);
    m_lastError = text;
}

void CVideoCap::SetErrorIfEmpty(const std::string& text) {
    std::lock_guard g(m_errorLock);
    // Keeps the first, most specific failure text: a builder's message is not overwritten by Run's
    // generic one.
    if (m_lastError.empty()) m_lastError = text;
}

std::string CVideoCap::LastErrorText() const {
    std::lock_guard g(m_errorLock);
    return m_lastError;
}

HRESULT CVideoCap::GetLastError(com::BSTR* pbstrLastError) {
    if (!pbstrLastError) return com::E_POINTER;
    *pbstrLastError = com::ToBSTR(LastErrorText());
    return com::S_OK;
}

// ---- sinks and delivery -----------------------------------------------------

HRESULT CVideoCap::Advise(IVideoCapEvent* pVideoCapEvent, com::DWORD* pdwCookie) {
    if (!pVideoCapEvent || !pdwCookie) return com::E_POINTER;
    const com::DWORD cookie = m_sinks.Add(pVideoCapEvent);
    // A zero cookie from the sink list counts as failure, and pdwCookie is left untouched.
    if (!cookie) return com::E_FAIL;
    *pdwCookie = cookie;
    return com::S_OK;
}

HRESULT CVideoCap::Unadvise(com::DWORD dwCookie) {
    // Returns S_OK whether or not the cookie was known.
    m_sinks.Remove(dwCookie);
    return com::S_OK;
}

bool CVideoCap::PostFrameMessage(CxSampleGrabberCB::Kind kind) {
    const msgqueue::TargetId id = m_windowId.load();
    // The kind travels in lParam, and OnMessage uses it to choose the callback. Returns false when
    // no target exists or the post fails.
    return id && msgqueue::PostMessage(id, WM_FRAME, 0, kind);
}

void CVideoCap::OnMessage(uint32_t msg, uint64_t, uint64_t lParam) {
    if (msg == WM_FRAME) {
        // An lParam matching no kind leaves cb null, and the message is ignored.
        CxSampleGrabberCB* cb = lParam == CxSampleGrabberCB::DV      ? &m_dvCB
                                : lParam == CxSampleGrabberCB::RGB   ? &m_rgbCB
                                : lParam == CxSampleGrabberCB::Audio ? &m_audioCB
                                                                     : nullptr;
        if (cb) OnFrame(*cb);
    } else if (msg == WM_STOPGRAPH) {
        OnStopGraph();
    }
}

void CVideoCap::OnFrame(CxSampleGrabberCB& cb) {
    // m_delivering is touched only on the message thread, so it needs no lock.
    if (m_delivering) {
        // A sink let messages run inside its call: no nested event. The
        // sample stays queued and is offered again once the call returns.
        cb.MessageDropped();
        return;
    }
    // TakeNext is called before the running check, so after Stop the pending sample is still taken
    // out of the callback but goes to no sink.
    if (!cb.TakeNext() || !m_running) return;
    // A sink may release this object from inside its call.
    com::ComPtr<IVideoCap> self(this);
    m_delivering = true;
    FanOut(cb.kind(), cb.Lent());
    m_delivering = false;
    // A nested drop may have hit any kind while the sinks ran, so all three callbacks get the
    // chance to repost their waiting sample.
    for (CxSampleGrabberCB* c : {&m_dvCB, &m_rgbCB, &m_audioCB})
        c->RepostIfWaiting();
}

void CVideoCap::FanOut(CxSampleGrabberCB::Kind kind, const CxSampleGrabberCB::CxEventInfo& info) {
    if (!m_running) return;
    const uint8_t* buffer = info.data.get();
    const int32_t size = static_cast<int32_t>(info.length);
    // The source number is read once, so every sink of this sample sees the same value even if a
    // sink calls SetSource.
    const int32_t number = m_source.number;
    // A snapshot is iterated, so Advise or Unadvise inside a sink cannot invalidate the loop; the
    // Contains check then skips any sink unadvised mid-delivery.
    for (const auto& entry : m_sinks.Snapshot()) {
        if (!m_running) break;                         // Stop inside an earlier sink
        if (!m_sinks.Contains(entry.cookie)) continue; // unadvised inside an earlier sink
        IVideoCapEvent* sink = entry.item.get();
        // The delivery age is republished before each sink, so a sink reading it through the
        // "DeliveryAge" address sees the current sample's capture time, frame and timing flag.
        m_deliveryAge.taken_us.store(
            std::chrono::duration_cast<std::chrono::microseconds>(info.taken.time_since_epoch()).count(),
            std::memory_order_relaxed);
        m_deliveryAge.frame.store(info.frame, std::memory_order_relaxed);
        m_deliveryAge.source_timed.store(info.sourceTimed, std::memory_order_relaxed);
        switch (kind) {
        case CxSampleGrabberCB::DV:
            sink->OnDVEvent(this, info.time, buffer, size, number);
            break;
        case CxSampleGrabberCB::RGB:
            sink->OnRGBEvent(this, info.time, buffer, size, number);
            break;
        case CxSampleGrabberCB::Audio:
            sink->OnAudioEvent(this, info.time, buffer, size, number);
            break;
        }
    }
    // Zeroing after the loop marks "no delivery in progress" for readers of the address between
    // samples.
    m_deliveryAge.taken_us.store(0, std::memory_order_relaxed);
    m_deliveryAge.frame.store(0, std::memory_order_relaxed);
    m_deliveryAge.source_timed.store(false, std::memory_order_relaxed);
}

// ---- run and stop -------------------------------------------------------------

HRESULT CVideoCap::Pause() {
    // Does nothing and reports success; the graph keeps running.
    return com::S_OK;
}

HRESULT CVideoCap::Stop() {
    // Cleared first, so a FanOut in progress stops at its next sink and any sample taken
    // afterwards is dropped in OnFrame.
    m_running = false;
    for (CxSampleGrabberCB* c : {&m_dvCB, &m_rgbCB, &m_audioCB})
        c->Wake();
    {
        // The graph goes to the window thread; a Run before that thread gets
        // to it builds a new graph that the teardown leaves alone.
        std::lock_guard g(m_graphLock);
        // Only the graph is moved here; stopping it and freeing buffers happen later on the
        // message thread in OnStopGraph, so Stop never waits on the graph.
        if (m_graph) m_stopping.push_back(std::move(m_graph));
    }
    const msgqueue::TargetId id = m_windowId.load();
    // Without a target, for example during destruction, the queued graph is stopped by the
    // destructor or by the next Run instead.
    if (id) msgqueue::PostMessage(id, WM_STOPGRAPH, 0, 0);
    return com::S_OK;
}

// Takes the graphs by value, so the caller's list is empty once this returns and the graphs are
// released when it ends.
void CVideoCap::TearDown(std::vector<std::shared_ptr<FilterGraph>> graphs) {
    for (auto& graph : graphs)
        graph->Stop();
    // The ROT registration is only undone when some graph was actually stopped, so a TearDown with
    // an empty list keeps the current registration.
    if (!graphs.empty() && m_rotRegister) {
        RemoveGraphFromRot(m_rotRegister);
        m_rotRegister = 0;
    }
}

void CVideoCap::FreeSampleBuffers() {
    for (CxSampleGrabberCB* c : {&m_dvCB, &m_rgbCB, &m_audioCB})
        c->FreeBuffers();
}

// Runs on the message thread for WM_STOPGRAPH; exceptions are turned into the last error text
// because nothing here returns to a caller.
void CVideoCap::OnStopGraph() {
    try {
        std::vector<std::shared_ptr<FilterGraph>> graphs;
        bool current;
        {
            std::lock_guard g(m_graphLock);
            graphs.swap(m_stopping);
            // current is true when a Run installed a new graph after the Stop; then the media type
            // and buffers belong to that graph and are kept.
            current = m_graph != nullptr;
        }
        TearDown(std::move(graphs));
        if (!current) {
            FreeConnectedMediaType();
            FreeSampleBuffers();
        }
    } catch (const CxException& e) {
        SetLastErrorText(e.text());
    } catch (...) {
        SetLastErrorText("OrvelCap::Stop, unhandled exception!");
    }
}

HRESULT CVideoCap::Run() {
    // A second Run while running returns S_FALSE and changes nothing.
    if (m_running.exchange(true)) return com::S_FALSE;
    try {
        std::vector<std::shared_ptr<FilterGraph>> old;
        {
            std::lock_guard g(m_graphLock);
            // Every earlier graph, queued or current, is taken under the lock and stopped before
            // the new graph is built.
            old.swap(m_stopping);
            if (m_graph) old.push_back(std::move(m_graph));
        }
        TearDown(std::move(old)); // the device serves one graph at a time
        FreeSampleBuffers();      // made again for this run's samples
        // Any kind other than empty, "video" or "audio" counts as a file here; SetSource only sets
        // "file".
        const bool file = !m_source.kind.empty() && m_source.kind != "video" && m_source.kind != "audio";
        for (CxSampleGrabberCB* c : {&m_dvCB, &m_rgbCB, &m_audioCB}) {
            c->Reset();
            // Hold-back is switched on for file sources only, before the graph starts feeding the
            // callbacks.
            c->SetHoldBack(file);
        }

        std::shared_ptr<FilterGraph> graph;
        if (com::FAILED(CreateFilterGraph(graph)) || !graph) {
            SetErrorIfEmpty("Could not create filter graph");
            return com::E_FAIL;
        }
        HRESULT hr;
        // An empty kind, as left by a SetSource that found nothing, builds a video graph on
        // whatever device BuildVideoGraph resolves.
        if (m_source.kind.empty() || m_source.kind == "video")
            hr = BuildVideoGraph(*graph);
        else if (m_source.kind == "audio")
            hr = BuildAudioGraph(*graph);
        else
            hr = BuildFileGraph(*graph);
        if (com::FAILED(hr)) {
            SetErrorIfEmpty("Could not build filter graph");
            return com::E_FAIL;
        }
        // A ROT failure is recorded but does not stop the run; m_rotRegister is reset so TearDown
        // will not remove a registration that was never made.
        if (m_addToRot && com::FAILED(AddGraphToRot(graph.get(), &m_rotRegister))) {
            SetErrorIfEmpty("Failed to register filter graph with ROT!");
            m_rotRegister = 0;
        }
        // Saving the graph file is optional, and its result is not checked.
        if (m_saveGrf) SaveGraphFile(*graph, GraphFilePath());
        {
            std::lock_guard g(m_graphLock);
            // Published before graph->Run, so a Stop arriving while the graph starts still finds
            // it and queues it for teardown.
            m_graph = graph;
        }
        hr = graph->Run();
        if (com::FAILED(hr)) {
            SetErrorIfEmpty("Could not run graph");
            return hr;
        }
        // Set again after a successful start because a Stop during the start may have cleared it.
        m_running = true;
        return com::S_OK;
    } catch (const CxException& e) {
        SetLastErrorText(e.text());
    } catch (...) {
        SetLastErrorText("OrvelCap::Run, unhandled exception!");
    }
    return com::S_OK;
}

// ---- graphs -------------------------------------------------------------------

std::shared_ptr<BaseFilter> CVideoCap::AddBaseFilter(FilterGraph& graph, BaseFilter& upstream,
                                                     const com::GUID& clsid, const std::string& name) {
    std::shared_ptr<BaseFilter> filter;
    // Each step throws a CxException carrying the HRESULT, so the graph builders can chain calls
    // without checking each one.
    HRESULT hr = CoCreateFilter(clsid, filter);
    if (com::FAILED(hr)) throw CxException(hr, "AddBaseFilter: Could not create filter");
    hr = graph.AddFilter(filter, name);
    if (com::FAILED(hr)) throw CxException(hr, "AddBaseFilter: Could not put filter in graph");
    hr = ConnectFilters(graph, upstream, *filter);
    if (com::FAILED(hr)) throw CxException(hr, "AddBaseFilter: Could not connect source with filter");
    return filter;
}

void CVideoCap::FreeConnectedMediaType() {
    std::lock_guard g(m_mediaTypeLock);
    // Also clears m_pVih, which points into the format block that is freed here.
    dshow::FreeMediaType(m_connectedMT);
    m_pVih = nullptr;
}

void CVideoCap::ReadConnectedMediaType(BaseFilter& grabber, const char* failText) {
    AM_MEDIA_TYPE mt;
    // The grabber is reached by static_cast, so the caller must pass a filter created as a sample
    // grabber.
    const HRESULT hr = static_cast<SampleGrabber&>(grabber).GetConnectedMediaType(&mt);
    if (com::FAILED(hr)) throw CxException(hr, failText);
    std::lock_guard g(m_mediaTypeLock);
    dshow::FreeMediaType(m_connectedMT);
    // m_connectedMT takes ownership of mt's format block, and the old one is freed first, so only
    // one block is ever held.
    m_connectedMT = mt; // takes the format block
    // m_pVih is set only for a VideoInfo format whose block is large enough for a VIDEOINFOHEADER;
    // otherwise Width and Height read as "0".
    m_pVih = mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)
                 ? reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)
                 : nullptr;
}

// One set of failure texts per grabber kind, so AddVideoGrabber can serve both the DV and the RGB
// grabber.
struct CVideoCap::GrabberTexts {
    const char* create;
    const char* setType;
    const char* add;
    const char* connect;
    const char* read;
};

std::shared_ptr<BaseFilter> CVideoCap::AddVideoGrabber(FilterGraph& graph, BaseFilter& upstream,
                                                       const com::GUID& subtype, const char* name,
                                                       CxSampleGrabberCB& callback,
                                                       const GrabberTexts& texts) {
    std::shared_ptr<BaseFilter> filter;
    HRESULT hr = CoCreateFilter(CLSID_SampleGrabber, filter);
    if (com::FAILED(hr)) throw CxException(hr, texts.create);
    auto& grabber = static_cast<SampleGrabber&>(*filter);
    AM_MEDIA_TYPE mt;
    // Only the major type and subtype are set, so the grabber accepts any format with that
    // subtype.
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = subtype;
    hr = grabber.SetMediaType(&mt);
    if (com::FAILED(hr)) throw CxException(hr, texts.setType);
    hr = graph.AddFilter(filter, name);
    if (com::FAILED(hr)) throw CxException(hr, texts.add);
    hr = ConnectFilters(graph, upstream, grabber);
    if (com::FAILED(hr)) {
        // The unconnected grabber is removed before throwing, so the RGB fallback in
        // BuildVideoGraph works on a graph free of the failed DV grabber.
        graph.RemoveFilter(filter.get());
        throw CxException(hr, texts.connect);
    }
    // No buffering and no one-shot: every sample goes to the callback, which copies it.
    grabber.SetBufferSamples(false);
    grabber.SetOneShot(false);
    // The argument 1 selects the buffer-style callback of the sample grabber.
    grabber.SetCallback(&callback, 1);
    ReadConnectedMediaType(grabber, texts.read);
    {
        std::lock_guard g(m_mediaTypeLock);
        // The callback sizes its buffers from the connected sample size, read under the same lock
        // that guards the media type.
        callback.Reserve(m_connectedMT.lSampleSize);
    }
    return filter;
}

std::shared_ptr<BaseFilter> CVideoCap::AddDvGrabber(FilterGraph& graph, BaseFilter& upstream) {
    static const GrabberTexts texts{
        "AddDvGrabber: Could not create SampleGrabber DV", "AddDvGrabber: Could not set media type",
        "AddDvGrabber: Could not put sample grabber DV in graph",
        "AddDvGrabber: Could not connect source to grabber", "Could not read the connected media type"};
    // The DV grabber's read-failure text has no function prefix, unlike the other four texts.
    return AddVideoGrabber(graph, upstream, MEDIASUBTYPE_dvsd, "GrabberDV", m_dvCB, texts);
}

std::shared_ptr<BaseFilter> CVideoCap::AddRgbGrabber(FilterGraph& graph, BaseFilter& upstream) {
    static const GrabberTexts texts{"AddRgbGrabber: Could not create SampleGrabber",
                                    "AddRgbGrabber: Could not set media type",
                                    "AddRgbGrabber: Could not put sample grabber RGB in graph",
                                    "AddRgbGrabber: Could not connect sample grabber to source",
                                    "AddRgbGrabber: Could not read the connected media type"};
    auto filter = AddVideoGrabber(graph, upstream, MEDIASUBTYPE_RGB24, "Grabber RGB", m_rgbCB, texts);
    // Set only after the grabber succeeds; from then on GetProperty's frame queries use the RGB
    // callback, and later file graphs add the codec and RGB grabber.
    m_rgb = true;
    return filter;
}

// Ends each graph so that the grabber's output pin is connected and samples flow.
void CVideoCap::AddNullRenderer(FilterGraph& graph, BaseFilter& grabber) {
    std::shared_ptr<BaseFilter> filter;
    HRESULT hr = CoCreateFilter(CLSID_NullRenderer, filter);
    if (com::FAILED(hr)) throw CxException(hr, "AddNullRenderer: Could not create Null Renderer");
    hr = graph.AddFilter(filter, "NullRenderer");
    if (com::FAILED(hr)) throw CxException(hr, "AddNullRenderer: Could not add NullRender");
    hr = ConnectFilters(graph, grabber, *filter);
    if (com::FAILED(hr))
        throw CxException(hr, "AddNullRenderer: Could not connect SampleGrabber with NullRender");
}

HRESULT CVideoCap::BuildVideoGraph(FilterGraph& graph) {
    // Precedence: this object's own SetSource device, then the process-wide device, and only then
    // a fresh enumeration with m_source.
    std::shared_ptr<BaseFilter> capture = m_sourceFilter ? m_sourceFilter : CaptureFilterOfProcess();
    if (!capture) {
        try {
            // An enumeration failure is swallowed, so a missing device is reported through
            // kNoVideoDevice rather than an enumerator text.
            capture = EnumerateDevice(CLSID_VideoInputDeviceCategory, m_source);
        } catch (const CxException&) {
            // no device at all: the text below says so
        }
        if (capture) {
            std::lock_guard g(g_captureFilterLock);
            // A device found here becomes the process-wide device, and later numProps, GetProp and
            // SetFormat queries use it.
            g_captureFilter = capture;
        }
    }
    if (!capture) {
        SetErrorIfEmpty(kNoVideoDevice);
        return com::E_FAIL;
    }
    if (com::FAILED(graph.AddFilter(capture, "Capturing Device"))) {
        SetErrorIfEmpty("Could not put capture device in graph");
        return com::E_FAIL;
    }
    std::shared_ptr<BaseFilter> grabber;
    try {
        // The DV grabber is tried first; if it throws, the RGB grabber is tried, and an exception
        // from that one reaches Run's catch.
        grabber = AddDvGrabber(graph, *capture);
    } catch (const CxException&) {
        grabber = AddRgbGrabber(graph, *capture); // a device without DV delivers RGB
    }
    AddNullRenderer(graph, *grabber);
    return com::S_OK;
}

HRESULT CVideoCap::BuildAudioGraph(FilterGraph& graph) {
    // Unlike the video path, an enumeration exception here is not caught and reaches Run's catch.
    std::shared_ptr<BaseFilter> input = EnumerateDevice(CLSID_AudioInputDeviceCategory, m_source);
    if (!input) {
        SetErrorIfEmpty("No audio capture device was detected on your system.");
        return com::E_FAIL;
    }
    IPin* pin = FirstPin(*input, PINDIR_OUTPUT);
    if (!pin) throw CxException(com::E_FAIL);
    uint32_t avgBytesPerSec = 0;
    if (IAMStreamConfig* config = pin->QueryStreamConfig()) {
        AM_MEDIA_TYPE* mt = nullptr;
        if (com::SUCCEEDED(config->GetFormat(&mt)) && mt) {
            // A 16-bit PCM format is turned into 8-bit. Worked case: 44100 Hz stereo, 176400 bytes
            // per second and block align 4, becomes 88200 bytes per second and block align 2.
            if (mt->formattype == FORMAT_WaveFormatEx && mt->cbFormat >= sizeof(WAVEFORMATEX)) {
                auto* wf = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
                if (wf->wBitsPerSample == 16) {
                    wf->wBitsPerSample = 8;
                    wf->nAvgBytesPerSec /= 2;
                    wf->nBlockAlign /= 2;
                    // On a SetFormat failure the media type is freed before throwing, since the
                    // throw skips the DeleteMediaType below.
                    if (com::FAILED(config->SetFormat(mt))) {
                        DeleteMediaType(mt);
                        throw CxException("Failed to SetFormat(WaveFormatEx)");
                    }
                }
                avgBytesPerSec = wf->nAvgBytesPerSec;
            }
            DeleteMediaType(mt);
        }
    }
    IAMBufferNegotiation* negotiation = pin->QueryBufferNegotiation();
    if (!negotiation) throw CxException("Failed to query IAMBufferNegotiation!");
    ALLOCATOR_PROPERTIES props;
    props.cBuffers = -1;
    // Bytes per buffer for m_audioSampleDuration milliseconds, computed in 64 bits. Worked case:
    // 88200 bytes/s for 40 ms gives 88200 × 40 / 1000 = 3528 bytes.
    props.cbBuffer = static_cast<int32_t>(uint64_t(avgBytesPerSec) * m_audioSampleDuration / 1000);
    props.cbAlign = -1;
    props.cbPrefix = -1;
    // The values of -1 leave those fields to the allocator; nothing is suggested when no byte rate
    // was read.
    if (avgBytesPerSec) negotiation->SuggestAllocatorProperties(&props);

    HRESULT hr = graph.AddFilter(input, "Audio Input");
    if (com::FAILED(hr)) throw CxException(hr, "Failed to add audio input device to graph!");
    std::shared_ptr<BaseFilter> filter;
    hr = CoCreateFilter(CLSID_SampleGrabber, filter);
    if (com::FAILED(hr)) throw CxException(hr, "Failed to create sample grabber!");
    auto& grabber = static_cast<SampleGrabber&>(*filter);
    AM_MEDIA_TYPE mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    // This path returns E_FAIL instead of throwing, so Run reports "Could not build filter graph"
    // unless an earlier text is set.
    if (com::FAILED(grabber.SetMediaType(&mt))) {
        SetErrorIfEmpty("Could not set media type");
        return com::E_FAIL;
    }
    hr = graph.AddFilter(filter, "AudioGrabber");
    if (com::FAILED(hr)) throw CxException(hr, "Could not add audio sample grabber to graph!");
    hr = ConnectFilters(graph, *input, grabber);
    if (com::FAILED(hr)) throw CxException(hr, "Could not connect audio grabber to input device!");
    grabber.SetBufferSamples(false);
    grabber.SetOneShot(false);
    // Audio samples go to m_audioCB, and OnMessage maps its posts to OnAudioEvent.
    grabber.SetCallback(&m_audioCB, 1);
    AddNullRenderer(graph, grabber);
    return com::S_OK;
}

HRESULT CVideoCap::BuildFileGraph(FilterGraph& graph) {
    std::shared_ptr<BaseFilter> reader;
    if (com::FAILED(CoCreateFilter(CLSID_AsyncReader, reader))) {
        SetErrorIfEmpty("Could not create Async Reader");
        return com::E_FAIL;
    }
    // m_filePath is the text after "file:" that SetSource stored.
    if (com::FAILED(static_cast<AsyncReader&>(*reader).Load(m_filePath, nullptr))) {
        SetErrorIfEmpty("Could not load file!");
        return com::E_FAIL;
    }
    if (com::FAILED(graph.AddFilter(reader, "File Source Reader"))) {
        SetErrorIfEmpty("Could not put File Source Reader in graph");
        return com::E_FAIL;
    }
    // Chain: reader, AVI splitter, DV splitter, DV grabber, then, when m_rgb is set, a DV codec
    // and an RGB grabber, then the null renderer.
    auto avi = AddBaseFilter(graph, *reader, CLSID_AviSplitter, "AVI Splitter");
    auto dv = AddBaseFilter(graph, *avi, CLSID_DVSplitter, "DV Splitter");
    // Each step feeds the first output pin of the previous filter, so the splitters' first output
    // must carry the DV stream.
    std::shared_ptr<BaseFilter> last = AddDvGrabber(graph, *dv);
    if (m_rgb) {
        auto codec = AddBaseFilter(graph, *last, CLSID_DVVideoCodec, "DV Video Codec");
        last = AddRgbGrabber(graph, *codec);
    }
    AddNullRenderer(graph, *last);
    return com::S_OK;
}

// ---- sources --------------------------------------------------------------------

std::shared_ptr<BaseFilter> CVideoCap::EnumerateDevice(const com::GUID& category, SourceRecord& record) {
    std::shared_ptr<SystemDeviceEnum> devEnum;
    HRESULT hr = CreateSystemDeviceEnum(devEnum);
    // Having no enumerator, no class enumerator or an empty device list each throws.
    if (com::FAILED(hr) || !devEnum) throw CxException(hr, "Failed to create SystemDeviceEnum!");
    std::vector<std::shared_ptr<Moniker>> monikers;
    hr = devEnum->CreateClassEnumerator(category, monikers, 0);
    if (com::FAILED(hr)) throw CxException(hr, "Failed to create device class enumerator!");
    if (monikers.empty()) throw CxException("Device class enumerator is null!");
    // A number of 1 or more selects the device at that 1-based position; otherwise the device
    // whose external id equals record.SourceId is selected.
    const int32_t wanted = record.number;
    const std::string wantedId = record.SourceId;
    int32_t i = 1;
    for (const auto& moniker : monikers) {
        // Worked case: with wanted 2, moniker 1 is skipped; if binding moniker 2 fails, i moves
        // past 2, so no later device matches and nullptr is returned.
        if (wanted >= 1 && i != wanted) {
            ++i;
            continue;
        }
        std::shared_ptr<BaseFilter> filter;
        if (com::FAILED(moniker->BindToObject(filter)) || !filter) {
            ++i;
            continue;
        }
        std::string id;
        std::array<uint32_t, 2> words{};
        // Only devices that expose CaptureFilter get an id; for others id stays empty and can
        // match only by number.
        if (auto* capture = dynamic_cast<CaptureFilter*>(filter.get());
            capture && com::SUCCEEDED(capture->get_ExternalDeviceID(words))) {
            char text[32];
            // The two words are printed as unpadded hex, one after the other: words {0x1a, 0x2b}
            // give "1a2b".
            std::snprintf(text, sizeof text, "%x%x", words[0], words[1]);
            id = text;
        }
        if (!(wanted >= 1 || (!id.empty() && id == wantedId))) {
            ++i;
            continue;
        }
        // On a match the record is filled in place with the position, id, moniker strings and
        // kind, so the caller receives the resolved device.
        record.number = i;
        record.SourceId = id;
        moniker->Read("FriendlyName", record.FriendlyName);
        moniker->Read("Description", record.Description);
        moniker->Read("DevicePath", record.DevicePath);
        record.kind = CategoryName(category);
        return filter;
    }
    return nullptr;
}

HRESULT CVideoCap::SetSource(com::BSTR strSource, int32_t* pbResult) {
    if (!pbResult) return com::E_POINTER;
    *pbResult = 0;
    // The source is cleared first, so any failure below leaves an empty kind and Run falls back to
    // a video graph.
    m_source = SourceRecord{};
    const std::string source = com::FromBSTR(strSource);
    const size_t colon = source.find(':');
    // Rejects text without a colon, text starting with a colon and any text containing a
    // backslash; pbResult stays 0 and the call still returns S_OK.
    if (colon == std::string::npos || colon == 0 || source.find('\\') != std::string::npos) return com::S_OK;
    const std::string kind = source.substr(0, colon);
    const std::string rest = source.substr(colon + 1);
    // Worked case: "video:2" gives kind "video" and number 2; "video:abc" gives number 0, so "abc"
    // is looked up as a device id.
    const long number = LeadingInteger(rest);
    try {
        // "file:" with a rest that does not start with a positive or negative integer is taken as
        // a file path, with no device lookup.
        if (kind == "file" && number == 0) {
            m_filePath = rest;
            m_source.kind = "file";
            *pbResult = 1;
            return com::S_OK;
        }
        SourceRecord wanted;
        if (number < 1)
            wanted.SourceId = rest;
        else
            wanted.number = static_cast<int32_t>(number);
        // Only "video" and "audio" map to device categories; any other kind is enumerated under
        // GUID_NULL.
        const com::GUID category = kind == "video"   ? CLSID_VideoInputDeviceCategory
                                   : kind == "audio" ? CLSID_AudioInputDeviceCategory
                                                     : com::GUID_NULL;
        std::shared_ptr<BaseFilter> filter = EnumerateDevice(category, wanted);
        if (filter) {
            // Only a found device replaces m_source and m_sourceFilter and is published
            // process-wide; a miss leaves m_sourceFilter as it was.
            m_source = wanted;
            m_sourceFilter = filter;
            std::lock_guard g(g_captureFilterLock);
            g_captureFilter = filter;
            *pbResult = 1;
        }
        return com::S_OK;
    } catch (const CxException& e) {
        // Enumeration failures leave their text as the last error, yet the call returns S_OK with
        // pbResult 0.
        SetLastErrorText(e.text());
        return com::S_OK;
    } catch (...) {
        SetLastErrorText("OrvelCap::Run, unhandled exception!");
        return com::E_FAIL;
    }
}

// ---- properties -----------------------------------------------------------------

std::string CVideoCap::PropertyValue(const std::string& key) {
    // Keys are matched case-insensitively and in this order; the capability keys below match by
    // substring and are case-sensitive.
    auto u = [](uint64_t v) { return std::to_string(v); };
    if (EqualsNoCase(key, "Source")) return std::to_string(m_source.number);
    if (EqualsNoCase(key, "SourceId")) return m_source.SourceId;
    if (EqualsNoCase(key, "SourceFriendlyName")) return m_source.FriendlyName;
    if (EqualsNoCase(key, "SourceDescription")) return m_source.Description;
    if (EqualsNoCase(key, "SourceDevicePath")) return m_source.DevicePath;
    if (EqualsNoCase(key, "AM_MEDIA_TYPE")) {
        std::lock_guard g(m_mediaTypeLock);
        // "0" when no type is connected (null major type); otherwise the address of m_connectedMT,
        // which stays valid only until the next run frees or replaces it.
        return m_connectedMT.majortype == com::GUID_NULL ? "0" : Address(&m_connectedMT);
    }
    if (EqualsNoCase(key, "VIDEOINFOHEADER")) {
        std::lock_guard g(m_mediaTypeLock);
        return Address(m_connectedMT.pbFormat);
    }
    if (EqualsNoCase(key, "Width") || EqualsNoCase(key, "Height")) {
        std::lock_guard g(m_mediaTypeLock);
        if (!m_pVih) return "0";
        // biWidth and biHeight are signed; casting to uint32_t turns a negative height such as
        // -480 into 4294966816.
        return u(static_cast<uint32_t>(EqualsNoCase(key, "Width") ? m_pVih->bmiHeader.biWidth
                                                                  : m_pVih->bmiHeader.biHeight));
    }
    // The callback is chosen by m_rgb, so these address keys follow whichever grabber kind was
    // added last.
    if (EqualsNoCase(key, "FramesLost")) return Address(&(m_rgb ? m_rgbCB : m_dvCB).FramesLost());
    if (EqualsNoCase(key, "DeliveryAge")) return Address(&m_deliveryAge);
    if (EqualsNoCase(key, "NewestArrival")) return Address(&(m_rgb ? m_rgbCB : m_dvCB).NewestArrival());
    if (EqualsNoCase(key, "QueueMemory")) return Address(&(m_rgb ? m_rgbCB : m_dvCB).QueueMemory());
    if (EqualsNoCase(key, "RGB")) return u(m_rgb);
    if (EqualsNoCase(key, "AddToROT")) return u(m_addToRot);
    if (EqualsNoCase(key, "SaveGrf")) return u(m_saveGrf);
    // "VIDCAPS" returns the same value as "AudioSampleDuration".
    if (EqualsNoCase(key, "AudioSampleDuration") || EqualsNoCase(key, "VIDCAPS"))
        return u(m_audioSampleDuration);
    // The compile date and time of this translation unit.
    if (EqualsNoCase(key, "BuildNumber")) return __DATE__ " " __TIME__;
    if (EqualsNoCase(key, "numProps")) {
        std::shared_ptr<BaseFilter> capture = CaptureFilterOfProcess();
        IPin* pin = capture ? FirstPin(*capture, PINDIR_OUTPUT) : nullptr;
        if (!pin) return "";
        // numProps and GetProp cache the process-wide device's first output pin; "getAMT" queries
        // read only this cache and return "" until one of them has run.
        m_capsFilter = capture;
        m_capsPin = pin;
        int count = 0, size = 0;
        IAMStreamConfig* config = pin->QueryStreamConfig();
        if (config) config->GetNumberOfCapabilities(&count, &size);
        return u(static_cast<uint32_t>(count));
    }
    // Checked before "getAMT", so a key containing both substrings returns "".
    if (key.find("GetFormat") != std::string::npos) return "";
    if (key.find("getAMT") != std::string::npos) {
        IAMStreamConfig* config = m_capsPin ? m_capsPin->QueryStreamConfig() : nullptr;
        if (!config) return "";
        AM_MEDIA_TYPE* mt = nullptr;
        // CapabilityIndex parses from the seventh character, so the key must start with "getAMT";
        // an unlisted index is left to GetStreamCaps.
        config->GetStreamCaps(CapabilityIndex(key), &mt, nullptr);
        // The record is owned here until the next GetProperty or the destructor frees it.
        return HandOut(mt);
    }
    if (key.find("GetProp") != std::string::npos) {
        std::shared_ptr<BaseFilter> capture = CaptureFilterOfProcess();
        IPin* pin = capture ? FirstPin(*capture, PINDIR_OUTPUT) : nullptr;
        if (!pin) return "";
        m_capsFilter = capture;
        m_capsPin = pin;
        IAMStreamConfig* config = pin->QueryStreamConfig();
        AM_MEDIA_TYPE* mt = nullptr;
        if (config) config->GetFormat(&mt);
        return HandOut(mt);
    }
    return "";
}

std::string CVideoCap::HandOut(AM_MEDIA_TYPE* mt) {
    // Any earlier record must already be freed; GetProperty does this by calling FreeHandedOut
    // before PropertyValue.
    m_handedOut = mt;
    return Address(mt);
}

void CVideoCap::FreeHandedOut() {
    DeleteMediaType(m_handedOut);
    m_handedOut = nullptr;
}

HRESULT CVideoCap::GetProperty(com::BSTR strProperty, com::BSTR* pstrValue) {
    if (!pstrValue) return com::E_POINTER;
    // The record the last query handed out is the client's until this call.
    FreeHandedOut();
    *pstrValue = com::ToBSTR(PropertyValue(com::FromBSTR(strProperty)));
    return com::S_OK;
}

HRESULT CVideoCap::SetProperty(com::BSTR strProperty, com::BSTR strValue) {
    const std::string key = com::FromBSTR(strProperty);
    const std::string value = com::FromBSTR(strValue);
    // Only "true" in any case counts as true; "1" or "yes" set the flag to false.
    const bool isTrue = EqualsNoCase(value, "true");
    if (EqualsNoCase(key, "RGB"))
        m_rgb = isTrue;
    else if (EqualsNoCase(key, "AddToROT"))
        m_addToRot = isTrue;
    else if (EqualsNoCase(key, "SaveGrf"))
        m_saveGrf = isTrue;
    else if (EqualsNoCase(key, "AudioSampleDuration"))
        m_audioSampleDuration = static_cast<uint32_t>(LeadingInteger(value));
    else if (EqualsNoCase(key, "SetFormat")) {
        // The capability index to apply to the process-wide device's first output pin, parsed like
        // the other numbers.
        const int index = static_cast<int>(LeadingInteger(value));
        std::shared_ptr<BaseFilter> capture = CaptureFilterOfProcess();
        IPin* pin = capture ? FirstPin(*capture, PINDIR_OUTPUT) : nullptr;
        IAMStreamConfig* config = pin ? pin->QueryStreamConfig() : nullptr;
        AM_MEDIA_TYPE* mt = nullptr;
        // A format the device does not list is refused before anything is set.
        bool ok = config && config->GetStreamCaps(index, &mt, nullptr) == com::S_OK && mt &&
                  config->SetFormat(mt) == com::S_OK;
        DeleteMediaType(mt);
        // The outcome is reported only through the last error text; SetProperty returns S_OK in
        // every case.
        SetLastErrorText(ok ? "SetFormat OK!" : "SetFormat fail!");
        if (config) {
            AM_MEDIA_TYPE* current = nullptr;
            config->GetFormat(&current);
            DeleteMediaType(current);
        }
    }
    return com::S_OK;
}

HRESULT CVideoCap::GetVCAP(int32_t Index) {
    // Reads the capability at Index from the cached pin and frees it at once; nothing is returned
    // but S_OK.
    IAMStreamConfig* config = m_capsPin ? m_capsPin->QueryStreamConfig() : nullptr;
    if (config) {
        AM_MEDIA_TYPE* mt = nullptr;
        config->GetStreamCaps(Index, &mt, nullptr);
        DeleteMediaType(mt);
    }
    return com::S_OK;
}
