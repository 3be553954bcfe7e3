#include "CaptureTestSupport.h"
#include "CxSampleGrabberCB.h"
#include "FilterGraph.h"
#include "MediaType.h"

#include <cmath>
#include <regex>

#include <sys/resource.h>
#include <unistd.h>

using namespace capture_test;
using com::HRESULT;

namespace {

const std::string kClsid = "{A2E04531-98BB-43B2-96EE-28D0CE80CE3A}";
const std::string kAppId = "{18FA2EAB-B764-4526-9A99-6E60617D704C}";

std::string reg_text(const std::string& path, const std::string& name) {
    std::string v;
    if (registry::ReadString(registry::HKEY_CLASSES_ROOT, path, name, v) != registry::ERROR_SUCCESS)
        return "<missing>";
    return v;
}

// The frames of a 25 Hz camera skipped between the first `count` events,
// from the samples' own times: each event a whole number of frame periods
// after the one before, at least one.
int64_t Frames_Skipped(const std::vector<Event>& events, size_t count) {
    int64_t skipped = 0;
    for (size_t i = 1; i < count; ++i) {
        const double frames = (events[i].time - events[i - 1].time) / 0.04;
        EXPECT_NEAR(frames, std::round(frames), 0.1) << "event " << i;
        EXPECT_GE(std::lround(frames), 1) << "event " << i;
        skipped += std::lround(frames) - 1;
    }
    return skipped;
}

// First: the process's capture device is still unset.
TEST_F(CaptureTest, RunWithoutAVideoDevice) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES", "only", 1);
    auto cap = create();
    EXPECT_EQ(cap->Run(), com::E_FAIL);
    EXPECT_EQ(last_error(cap.get()),
              "No video capture device was detected on your system.\r\n\r\nThis sample requires a "
              "functional video capture device, such\r\nas a USB web camera.");
    EXPECT_EQ(cap->Run(), com::S_FALSE); // until Stop
    cap->Stop();
    pump_for(20);
}

TEST_F(CaptureTest, RegistrationCreationAndUnloading) {
    struct Value {
        std::string key, name, text;
    };
    const Value values[] = {
        {"CLSID\\" + kClsid, "", "VideoCap5 Class"},
        {"CLSID\\" + kClsid + "\\ProgID", "", "OrvelCap.VideoCap5.1"},
        {"CLSID\\" + kClsid + "\\VersionIndependentProgID", "", "OrvelCap.VideoCap5"},
        {"CLSID\\" + kClsid + "\\InprocServer32", "", std::filesystem::canonical(library_path()).string()},
        {"CLSID\\" + kClsid + "\\InprocServer32", "ThreadingModel", "Both"},
        {"CLSID\\" + kClsid + "\\TypeLib", "", "{54574CF2-1685-4E3B-9B30-6429BD022957}"},
        {"OrvelCap.VideoCap5.1", "", "VideoCap5 Class"},
        {"OrvelCap.VideoCap5.1\\CLSID", "", kClsid},
        {"OrvelCap.VideoCap5", "", "VideoCap5 Class"},
        {"OrvelCap.VideoCap5\\CLSID", "", kClsid},
        {"OrvelCap.VideoCap5\\CurVer", "", "OrvelCap.VideoCap5.1"},
        {"AppID\\" + kAppId, "", "OrvelCap5"},
        {"AppID\\OrvelCap5.DLL", "AppID", kAppId},
    };
    for (const auto& v : values)
        EXPECT_EQ(reg_text(v.key, v.name), v.text) << v.key << " " << v.name;

    {
        com::ComPtr<IVideoCap> by_id = create();
        ASSERT_TRUE(by_id);
        com::ComPtr<IVideoCap> by_name, by_version;
        EXPECT_EQ(com::CreateInstance(std::string("OrvelCap.VideoCap5"), by_name), com::S_OK);
        EXPECT_EQ(com::CreateInstance(std::string("OrvelCap.VideoCap5.1"), by_version), com::S_OK);
        EXPECT_TRUE(by_name && by_version);
        EXPECT_EQ(last_error(by_id.get()), ""); // a fresh object has no last error
        EXPECT_EQ(by_id->GetLastError(nullptr), com::E_POINTER);
        void* loaded = ::dlopen(library_path().c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_TRUE(loaded);
        auto can_unload = reinterpret_cast<HRESULT (*)()>(::dlsym(loaded, "DllCanUnloadNow"));
        EXPECT_EQ(can_unload(), com::S_FALSE);
        by_id.reset();
        by_name.reset();
        by_version.reset();
        EXPECT_EQ(can_unload(), com::S_OK);
        ::dlclose(loaded);
    }

    // The library exports its four entry points and nothing else.
    std::string symbols;
    ASSERT_EQ(
        test_env::run("nm -D --defined-only " + library_path() + " | awk '{print $3}' | sort", &symbols), 0);
    EXPECT_EQ(symbols, "DllCanUnloadNow\nDllGetClassObject\nDllRegisterServer\nDllUnregisterServer\n");

    ASSERT_EQ(call_export("DllUnregisterServer"), com::S_OK);
    for (const auto& v : values)
        EXPECT_FALSE(registry::KeyExists(registry::HKEY_CLASSES_ROOT, v.key)) << v.key;
    com::ComPtr<IVideoCap> none;
    EXPECT_EQ(com::CreateInstance(CLSID_VideoCap5, none), com::REGDB_E_CLASSNOTREG);
}

TEST_F(CaptureTest, SourceStrings) {
    auto cap = create();
    struct Case {
        const char* source;
        int32_t found;
        const char* number;
        const char* friendly;
        const char* id;
    };
    const Case cases[] = {
        {"video:1", 1, "1", "HDMI Capture", "a1b2c3"},
        {"video:2", 1, "2", "Second Cam", ""},
        {"video:2 and more", 1, "2", "Second Cam", ""},
        {"video:3", 0, "0", "", ""},   // two video devices only
        {"video:0", 0, "0", "", ""},   // SourceId "0"
        {"video:abc", 0, "0", "", ""}, // SourceId "abc"
        {"video:a1b2c3", 1, "1", "HDMI Capture", "a1b2c3"},
        {"Video:1", 0, "0", "", ""}, // kinds are case-sensitive
        {"audio:1", 1, "1", "Line In", ""},
        {"audio:2", 0, "0", "", ""},
        {"file:clip.avi", 1, "0", "", ""},
        {"file:C:\\clip.avi", 0, "0", "", ""},
        {"video:1\\x", 0, "0", "", ""},
        {"video", 0, "0", "", ""},
        {":1", 0, "0", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set_source(cap.get(), c.source), c.found) << c.source;
        EXPECT_EQ(get(cap.get(), "Source"), c.number) << c.source;
        EXPECT_EQ(get(cap.get(), "SourceFriendlyName"), c.friendly) << c.source;
        EXPECT_EQ(get(cap.get(), "SourceId"), c.id) << c.source;
    }
    set_source(cap.get(), "Video:1");
    EXPECT_EQ(last_error(cap.get()), "Device class enumerator is null!");
    set_source(cap.get(), "video:1");
    EXPECT_EQ(get(cap.get(), "SourceDescription"), "USB3 HDMI grabber");
    EXPECT_EQ(get(cap.get(), "SourceDevicePath"), "/synthetic/hdmi");

    // A failed search keeps the device found last as the process's device.
    set_source(cap.get(), "video:2");
    set_source(cap.get(), "video:3");
    EXPECT_EQ(get(cap.get(), "numProps"), "1");
    EXPECT_EQ(cap->SetSource(com::Bstr("video:1").get(), nullptr), com::E_POINTER);
}

const dshow::VIDEOINFOHEADER* video_info_at(const std::string& address) {
    const auto* mt = reinterpret_cast<const dshow::AM_MEDIA_TYPE*>(std::stoull(address));
    return mt ? dshow::VideoInfo(*mt) : nullptr;
}

TEST_F(CaptureTest, PropertyKeys) {
    auto cap = create();
    ASSERT_EQ(set_source(cap.get(), "video:1"), 1);
    struct Case {
        const char* key;
        const char* value;
    };
    const Case before_run[] = {
        {"source", "1"},
        {"SOURCEID", "a1b2c3"},
        {"sourceFriendlyName", "HDMI Capture"},
        {"RGB", "0"},
        {"AddToROT", "0"},
        {"SaveGrf", "0"},
        {"AudioSampleDuration", "40"},
        {"VIDCAPS", "40"},
        {"AM_MEDIA_TYPE", "0"},
        {"VIDEOINFOHEADER", "0"},
        {"Width", "0"},
        {"Height", "0"},
        {"getAMT00", ""}, // no capability pin yet
        {"numprops", "3"},
        {"NUMPROPS", "3"},
        {"numProps", "3"},
        {"getamt01", ""},
        {"GetFormat", ""},
        {"xGetFormatx", ""},
        {"nothing", ""},
    };
    for (const Case& c : before_run)
        EXPECT_EQ(get(cap.get(), c.key), c.value) << c.key;
    for (const char* key : {"BuildNumber", "buildNumber", "BUILDNUMBER"})
        EXPECT_TRUE(std::regex_match(
            get(cap.get(), key), std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
            << get(cap.get(), key);
    EXPECT_EQ(cap->GetProperty(com::Bstr("Source").get(), nullptr), com::E_POINTER);

    const auto* hd = video_info_at(get(cap.get(), "getAMT01"));
    ASSERT_TRUE(hd);
    EXPECT_EQ(hd->bmiHeader.biWidth, 1280);
    EXPECT_EQ(hd->AvgTimePerFrame, 166667);
    EXPECT_EQ(video_info_at(get(cap.get(), "getAMT09")), nullptr);
    EXPECT_EQ(video_info_at(get(cap.get(), "GetProp"))->bmiHeader.biWidth, 1920);

    set(cap.get(), "SetFormat", "1");
    EXPECT_EQ(last_error(cap.get()), "SetFormat OK!");
    EXPECT_EQ(video_info_at(get(cap.get(), "GetProp"))->bmiHeader.biWidth, 1280);
    for (const char* rejected : {"7", "-1", "x"}) {
        set(cap.get(), "SetFormat", rejected);
        EXPECT_EQ(last_error(cap.get()), std::string(rejected) == "x" ? "SetFormat OK!" : "SetFormat fail!")
            << rejected;
        // "x" reads as 0, the first format; a rejected index changes nothing.
        EXPECT_EQ(video_info_at(get(cap.get(), "GetProp"))->bmiHeader.biWidth,
                  std::string(rejected) == "x" ? 1920 : 1280);
        set(cap.get(), "SetFormat", "1");
    }

    const Case sets[][3] = {
        {{"RGB", "TRUE"}, {"RGB", "1"}},
        {{"rgb", "1"}, {"RGB", "0"}},
        {{"AddToROT", "true"}, {"AddToROT", "1"}},
        {{"savegrf", "True"}, {"SaveGrf", "1"}},
        {{"AudioSampleDuration", "25ms"}, {"AudioSampleDuration", "25"}},
        {{"AudioSampleDuration", "x"}, {"AudioSampleDuration", "0"}},
        {{"Unknown", "1"}, {"Unknown", ""}},
    };
    for (const auto& s : sets) {
        set(cap.get(), s[0].key, s[0].value);
        EXPECT_EQ(get(cap.get(), s[1].key), s[1].value) << s[0].key << "=" << s[0].value;
    }
    EXPECT_EQ(cap->GetVCAP(0), com::S_OK);
    EXPECT_EQ(cap->GetVCAP(99), com::S_OK);
}

TEST_F(CaptureTest, CookiesAreUniqueAndNeverReused) {
    Sink a, b, c;
    auto cap = create();
    com::DWORD ca = 0, cb = 0, cc = 0, dummy = 0;
    EXPECT_EQ(cap->Advise(nullptr, &dummy), com::E_POINTER);
    EXPECT_EQ(cap->Advise(&a, nullptr), com::E_POINTER);
    EXPECT_EQ(a.refs, 1u);
    ASSERT_EQ(cap->Advise(&a, &ca), com::S_OK);
    ASSERT_EQ(cap->Advise(&b, &cb), com::S_OK);
    EXPECT_EQ(a.refs, 2u);
    EXPECT_NE(ca, 0u);
    EXPECT_NE(ca, cb);
    EXPECT_EQ(cap->Unadvise(ca), com::S_OK);
    EXPECT_EQ(a.refs, 1u);
    ASSERT_EQ(cap->Advise(&c, &cc), com::S_OK);
    EXPECT_NE(cc, ca); // the freed position is not handed out again
    EXPECT_NE(cc, cb);
    EXPECT_EQ(cap->Unadvise(ca), com::S_OK); // stale: nothing happens to c
    EXPECT_EQ(cap->Unadvise(12345), com::S_OK);
    EXPECT_EQ(c.refs, 2u);
    cap.reset();
    EXPECT_EQ(b.refs, 1u); // the object's references go with it
    EXPECT_EQ(c.refs, 1u);
}

// Two sinks on a small synthetic camera: both see every sample in the order
// of advising, on this thread; one may unadvise the other, or stop the
// object, from inside its call.
TEST_F(CaptureTest, DeliveryToSeveralSinksAndChangesFromInsideASink) {
    std::vector<std::string> order;
    Sink a, b;
    auto cap = create();
    ASSERT_EQ(set_source(cap.get(), "video:2"), 1);
    a.name = "a", b.name = "b";
    a.order = b.order = &order;
    com::DWORD ca, cb;
    cap->Advise(&a, &ca);
    cap->Advise(&b, &cb);
    ASSERT_EQ(cap->Run(), com::S_OK);
    EXPECT_EQ(cap->Run(), com::S_FALSE);
    EXPECT_EQ(cap->Pause(), com::S_OK);
    ASSERT_TRUE(pump_until([&] { return b.events.size() >= 3; }));
    EXPECT_EQ(get(cap.get(), "RGB"), "1"); // no DV from a pattern: the RGB grabber took its place
    EXPECT_EQ(get(cap.get(), "Width"), "320");
    EXPECT_EQ(get(cap.get(), "Height"), "240");
    EXPECT_NE(get(cap.get(), "VIDEOINFOHEADER"), "0");
    for (size_t i = 0; i + 1 < order.size(); i += 2) {
        EXPECT_EQ(order[i], "a");
        EXPECT_EQ(order[i + 1], "b");
    }
    for (const Event& e : a.events) {
        EXPECT_EQ(e.kind, Kind::RGB);
        EXPECT_EQ(e.size, 960 * 240);
        EXPECT_EQ(e.device, 2);
        EXPECT_EQ(e.thread, std::this_thread::get_id());
    }

    // a unadvises b inside its call: b hears nothing more, not even of that sample.
    a.on_event = [&](const Event&, IVideoCap* src) { src->Unadvise(cb); };
    const size_t b_before = b.events.size(), a_before = a.events.size();
    ASSERT_TRUE(pump_until([&] { return a.events.size() >= a_before + 3; }));
    EXPECT_EQ(b.events.size(), b_before);
    EXPECT_EQ(b.refs, 1u);

    // a stops the object inside its call: that was the last event.
    a.on_event = [&](const Event&, IVideoCap* src) { src->Stop(); };
    ASSERT_TRUE(pump_until([&] { return a.events.size() >= a_before + 4; }));
    const size_t stopped_at = a.events.size();
    EXPECT_FALSE(pump_until([&] { return a.events.size() != stopped_at; }, 300));
    EXPECT_EQ(get(cap.get(), "VIDEOINFOHEADER"), "0"); // freed by the teardown
    EXPECT_EQ(get(cap.get(), "Width"), "0");
}

// A sink that lets messages run inside its call (as DoEvents does) gets no
// nested event; the samples that came meanwhile follow once it returns,
// oldest first, each once.
TEST_F(CaptureTest, NoNestedEventWhenASinkRunsMessages) {
    Sink s;
    auto cap = create();
    ASSERT_EQ(set_source(cap.get(), "video:2"), 1);
    int depth = 0, deepest = 0;
    s.on_event = [&](const Event&, IVideoCap*) {
        deepest = std::max(deepest, ++depth);
        pump_for(100); // frames arrive every 40 ms meanwhile
        --depth;
    };
    com::DWORD cookie;
    cap->Advise(&s, &cookie);
    ASSERT_EQ(cap->Run(), com::S_OK);
    const auto* lost = reinterpret_cast<const VideoCapFramesLost*>(std::stoull(get(cap.get(), "FramesLost")));
    ASSERT_NE(lost, nullptr);
    ASSERT_TRUE(pump_until([&] { return s.events.size() >= 4; }));
    cap->Stop();
    pump_for(50);
    EXPECT_EQ(deepest, 1);
    ASSERT_GE(s.events.size(), 4u);
    // The samples' own times count the camera's frames: each event is a
    // later frame than the one before, and every frame skipped between two
    // events is one the library counted lost (a machine short of processor
    // time may hold this thread past the queue's depth). None lost, each
    // event is the frame after the one before: the next, not the latest.
    const int64_t skipped = Frames_Skipped(s.events, s.events.size());
    EXPECT_LE(skipped, int64_t(lost->overwritten.load() + lost->never_delivered.load()))
        << "the next frame, not the latest";
}

// A window thread held up for a few frames at a time (100 ms, two or three
// frames of a 25 Hz camera) loses none of them: they wait in the hand-over
// and come one after the other, in order, once it pumps again. Each is told
// when its camera took it, so the sink learns how long it waited, though
// the frames that waited are delivered together.
// The moment a frame came lies between the sink's own clock as its previous
// call returned and as this one began, less the wait. The checks of order
// use only those bounds, so a thread held up anywhere between them cannot
// turn them. Whether frames that waited are told apart depends on
// the camera keeping its pace, which a machine short of processor time
// (or ThreadSanitizer) may break at any hold: one hold that shows it is
// asked for, where a sink told nothing would see none.
TEST_F(CaptureTest, AWindowThreadHeldUpForAFewFramesLosesNoneAndLearnsWhenEachCame) {
    using namespace std::chrono;
    constexpr size_t kHolds = 8, kEvery = 5,
                     kEvents = kHolds * kEvery + 2; // and the frame after the last hold
    Sink s;
    auto cap = create();
    ASSERT_EQ(set_source(cap.get(), "video:2"), 1);
    const auto* age =
        reinterpret_cast<const VideoCapDeliveryAge*>(std::stoull(get(cap.get(), "DeliveryAge")));
    ASSERT_NE(age, nullptr);
    struct Call {
        steady_clock::time_point entered, left;
        microseconds waited;
    };
    std::vector<Call> calls;
    s.on_event = [&](const Event&, IVideoCap*) {
        const auto entered = steady_clock::now();
        const steady_clock::time_point taken{microseconds(age->taken_us.load())};
        calls.push_back({entered, entered, duration_cast<microseconds>(entered - taken)});
        if (s.events.size() % kEvery == 0) std::this_thread::sleep_for(milliseconds(100));
        calls.back().left = steady_clock::now();
    };
    com::DWORD cookie;
    cap->Advise(&s, &cookie);
    ASSERT_EQ(cap->Run(), com::S_OK);
    const auto* lost = reinterpret_cast<const VideoCapFramesLost*>(std::stoull(get(cap.get(), "FramesLost")));
    ASSERT_NE(lost, nullptr);
    ASSERT_TRUE(pump_until([&] { return s.events.size() >= kEvents; }));
    const uint32_t overwritten = lost->overwritten, never_delivered = lost->never_delivered;
    EXPECT_EQ(age->taken_us.load(), 0) << "between deliveries";
    cap->Stop();
    pump_for(50);
    ASSERT_GE(calls.size(), kEvents);
    // A hold stretched past the queue's depth (ThreadSanitizer on a busy
    // machine) loses frames; each is then counted, and only such a frame
    // is missing between two events.
    if (kRealTimeHolds) {
        EXPECT_EQ(overwritten, 0u);
        EXPECT_EQ(never_delivered, 0u);
    }
    const int64_t skipped = Frames_Skipped(s.events, kEvents);
    EXPECT_LE(skipped, int64_t(overwritten + never_delivered)) << "each event the next frame of the camera";
    // When frame i came, at the earliest and at the latest (its time is
    // whole microseconds, cut short).
    auto earliest = [&](size_t i) { return calls[i - 1].left - calls[i].waited - microseconds(1); };
    auto latest = [&](size_t i) { return calls[i].entered - calls[i].waited; };
    for (size_t i = 2; i < kEvents; ++i)
        EXPECT_GE(latest(i), earliest(i - 1)) << "event " << i << " came before the one ahead of it";
    // Frames delivered one straight after the other after a hold: told
    // nothing, the sink would see them come at one moment; told their ages,
    // at least the camera's frame time apart (less the slack of the bounds).
    size_t holds_told_apart = 0, waited_long = 0;
    for (size_t hold = kEvery; hold + 1 < kEvents; hold += kEvery) {
        waited_long += calls[hold].waited >= milliseconds(30);
        holds_told_apart += earliest(hold + 1) - latest(hold) >= milliseconds(20);
    }
    if (kRealTimeHolds) {
        EXPECT_GE(holds_told_apart, 1u) << "no hold's frames were told apart by their ages";
        EXPECT_GE(waited_long, 1u) << "no frame after a hold waited through it";
    }
}

// A window thread held up far longer than a few frames (here while thirty
// reach the library, more than the buffers made before the run) loses none
// either, as long as the queue has room for them: the library makes the
// buffers it had not made yet as the hold first needs them. Every frame
// that reached it then comes once, in order. The hold is counted in frames
// the library had, its own numbers less the frames the camera itself lost
// meanwhile (a machine short of processor time starves the camera's thread
// too): those never reached it, so they neither fill its queue nor are its
// loss.
TEST_F(CaptureTest, AWindowThreadHeldForThirtyFramesLosesNone) {
    constexpr uint32_t kHeld = 30;
    static_assert(kHeld > CxSampleGrabberCB::kReservedDepth &&
                  kHeld < CxSampleGrabberCB::QueueDepth(320 * 240 * 3));
    Sink s;
    auto cap = create();
    ASSERT_EQ(set_source(cap.get(), "video:2"), 1);
    // The running grabber's records, known once it runs.
    const VideoCapNewestArrival* newest = nullptr;
    const VideoCapFramesLost* lost = nullptr;
    // The frames that reached the library: its number of the newest less
    // the camera's own losses, read after it, so never more than came.
    const auto frames_had = [&] {
        const auto number = static_cast<uint32_t>(newest->word.load() & 0xffffffffu);
        return number - lost->never_delivered.load();
    };
    uint32_t held_at = 0;
    bool held_long_enough = false;
    s.on_event = [&](const Event&, IVideoCap*) {
        if (s.events.size() != 3) return;
        held_at = frames_had();
        held_long_enough = hold_until([&] { return frames_had() - held_at >= kHeld; });
    };
    com::DWORD cookie;
    cap->Advise(&s, &cookie);
    ASSERT_EQ(cap->Run(), com::S_OK);
    newest = reinterpret_cast<const VideoCapNewestArrival*>(std::stoull(get(cap.get(), "NewestArrival")));
    lost = reinterpret_cast<const VideoCapFramesLost*>(std::stoull(get(cap.get(), "FramesLost")));
    ASSERT_TRUE(newest && lost);
    ASSERT_TRUE(pump_until([&] { return held_at && s.events.size() >= 3 + kHeld + 2; }));
    cap->Stop();
    pump_for(50);
    ASSERT_TRUE(held_long_enough);
    if (kRealTimeHolds) {
        EXPECT_EQ(lost->overwritten.load(), 0u) << "frames the library had, lost";
    }
    const int64_t skipped = Frames_Skipped(s.events, s.events.size());
    EXPECT_LE(skipped, int64_t(lost->overwritten.load() + lost->never_delivered.load()));
}

// The queue's buffers, the one being filled and the one lent to the sinks
// fit in the queue's memory at every frame size up to a third of it; above,
// the three the hand-over needs. 1080p keeps 0.8 s at 50 Hz.
TEST_F(CaptureTest, QueueDepthKeepsEveryBufferWithinTheQueuesMemory) {
    using CB = CxSampleGrabberCB;
    const size_t sizes[] = {144000,          320 * 240 * 3,      1920 * 1080 * 3,     3840 * 2160 * 3,
                            4096 * 3456 * 3, 7680 * 4320 * 3,    CB::kQueueBytes / 3, CB::kQueueBytes / 3 + 1,
                            CB::kQueueBytes, 2 * CB::kQueueBytes};
    for (const size_t bytes : sizes) {
        const size_t depth = CB::QueueDepth(bytes);
        EXPECT_GE(depth, 1u) << bytes;
        if (bytes <= CB::kQueueBytes / 3)
            EXPECT_LE((depth + 2) * bytes, CB::kQueueBytes) << bytes;
        else
            EXPECT_EQ(depth, 1u) << bytes;
    }
    EXPECT_EQ(CB::QueueDepth(144000), CB::kMaxQueueDepth);
    EXPECT_GE(CB::QueueDepth(1920 * 1080 * 3), 40u);
}

// Frames of 42 MB: the buffers made before the run, and every buffer once a
// held-up window thread has overfilled the queue, stay within the queue's
// memory; they go when the graph is torn down, but for the one lent. The
// window thread is held until the queue has overfilled, not for a count of
// the camera's frames: the streaming thread making the queue's buffers on a
// busy machine may be held up longer than the camera keeps its frames, and
// those it then loses never reach the queue. The buffers made before the
// run keep their pages: meanwhile only the one the hold-up makes (the lent
// buffer joins the queue empty) faults its pages in. That check guards the
// order in which a graph starts GStreamer only where GStreamer's start forks
// after the buffers could have been made: where the test's graph is the
// process's first (run by itself, as ctest runs it) and GStreamer, starting
// with it, finds no registry of its plugins and forks its scanner to make
// one. A registry left by an earlier run, or shared through the cache
// folder, forks nothing: the test gives GStreamer an empty one of its own,
// which GStreamer reads only where it has not started yet in the process.
TEST_F(CaptureTest, LargeFramesKeepTheQueueWithinItsMemory) {
    ASSERT_FALSE(dshow::MediaFrameworkStarted())
        << "GStreamer started before this test in its process, and takes no registry of the test's own "
           "now: run the test in a process of its own, as ctest does";
    setenv("GST_REGISTRY", (test_env::make_dir("gstreamer-registry") + "/registry.bin").c_str(), 1);
    unsetenv("GST_REGISTRY_UPDATE");
    unsetenv("GST_REGISTRY_FORK");
    constexpr size_t kBytes = 4096 * 3456 * 3;
    const size_t depth = CxSampleGrabberCB::QueueDepth(kBytes);
    setenv("TIDEWICK_SYNTHETIC_DEVICES", "only;video|Large|Large frames|/synthetic/large||RGB24 4096x3456@10",
           1);
    Sink s;
    auto cap = create();
    ASSERT_EQ(set_source(cap.get(), "video:1"), 1);
    const VideoCapQueueMemory* memory = nullptr;
    uint64_t most = 0;
    const auto watch = [&] { most = std::max<uint64_t>(most, memory->bytes.load()); };
    const VideoCapFramesLost* lost = nullptr;
    bool overfilled = false;
    // The process's minor page faults, the streaming thread's copies' among them.
    const auto minor_faults = [] {
        rusage r{};
        getrusage(RUSAGE_SELF, &r);
        return r.ru_minflt;
    };
    long faulted_while_held = 0;
    s.on_event = [&](const Event&, IVideoCap*) {
        watch();
        if (s.events.size() != 1) return;
        const long faults_before = minor_faults();
        overfilled = hold_until([&] {
            watch();
            return lost->overwritten.load() >= 1;
        });
        faulted_while_held = minor_faults() - faults_before;
    };
    com::DWORD cookie;
    cap->Advise(&s, &cookie);
    ASSERT_EQ(cap->Run(), com::S_OK);
    memory = reinterpret_cast<const VideoCapQueueMemory*>(std::stoull(get(cap.get(), "QueueMemory")));
    lost = reinterpret_cast<const VideoCapFramesLost*>(std::stoull(get(cap.get(), "FramesLost")));
    ASSERT_TRUE(memory && lost);
    const uint64_t made_before = memory->bytes.load();
    EXPECT_GE(made_before, 2 * kBytes) << "the buffer filled and the first of the queue's";
    EXPECT_LE(made_before, CxSampleGrabberCB::kQueueBytes);
    // The first frame's handler holds the window thread on a time of its
    // own; the frames after it are waited for from the hold's end.
    ASSERT_TRUE(pump_until([&] { return !s.events.empty(); })) << last_error(cap.get());
    ASSERT_TRUE(overfilled) << "the queue never overfilled";
    ASSERT_TRUE(pump_until([&] { return s.events.size() >= 3; })) << last_error(cap.get());
    EXPECT_EQ(most, (depth + 2) * kBytes) << "the queue full, the buffer filled and the one lent";
    EXPECT_LE(most, CxSampleGrabberCB::kQueueBytes);
    if (kOwnPageFaults) {
        const long frame_pages = static_cast<long>(kBytes) / sysconf(_SC_PAGESIZE);
        EXPECT_LT(faulted_while_held, frame_pages * 3 / 2)
            << "the buffers made before the run lost their pages";
    }
    cap->Stop();
    EXPECT_TRUE(pump_until([&] { return memory->bytes.load() == kBytes; })) << memory->bytes.load();
}

TEST_F(CaptureTest, StopThenRunAtOnceGivesARunningGraph) {
    Sink s;
    auto cap = create();
    ASSERT_EQ(set_source(cap.get(), "video:2"), 1);
    com::DWORD cookie;
    cap->Advise(&s, &cookie);
    ASSERT_EQ(cap->Run(), com::S_OK);
    ASSERT_TRUE(pump_until([&] { return !s.events.empty(); }));
    EXPECT_EQ(cap->Stop(), com::S_OK);
    EXPECT_EQ(cap->Run(), com::S_OK); // before the teardown message has run
    const size_t before = s.events.size();
    ASSERT_TRUE(pump_until([&] { return s.events.size() >= before + 5; }, 5000)) << last_error(cap.get());
    EXPECT_EQ(last_error(cap.get()), "");
    cap->Stop();
    pump_for(100);
}

// The index of a "getAMT" key is every digit after its six letters.
TEST_F(CaptureTest, GetAmtReadsEveryDigitOfTheIndex) {
    std::string formats;
    for (int w = 100; w <= 111; ++w)
        formats += (formats.empty() ? "" : ",") + ("RGB24 " + std::to_string(w) + "x100@25");
    setenv("TIDEWICK_SYNTHETIC_DEVICES", ("only;video|Many|Formats|/synthetic/many||" + formats).c_str(), 1);
    auto cap = create();
    ASSERT_EQ(set_source(cap.get(), "video:1"), 1);
    ASSERT_EQ(get(cap.get(), "numprops"), "12");
    struct Case {
        const char* key;
        int width; // 0: no format
    };
    const Case cases[] = {
        {"getAMT", 100},    {"getAMT3", 103},    {"getAMT03", 103},        {"getAMT003", 103},
        {"getAMT11", 111},  {"getAMT011", 111},  {"getAMT110", 0},         {"getAMT12", 0},
        {"getAMT1x2", 101}, {"xxgetAMT05", 100}, {"getAMT99999999999", 0},
    };
    for (const Case& c : cases) {
        const auto* vih = video_info_at(get(cap.get(), c.key));
        EXPECT_EQ(vih ? vih->bmiHeader.biWidth : 0, c.width) << c.key;
    }
}

// A second object choosing sources (the source list being made) does not
// move a stopped capture to another device when it runs again.
TEST_F(CaptureTest, RunAgainStaysOnTheObjectsOwnDevice) {
    Sink s;
    auto cap = create();
    ASSERT_EQ(set_source(cap.get(), "video:1"), 1);
    set(cap.get(), "SetFormat", "1");
    com::DWORD cookie;
    cap->Advise(&s, &cookie);
    ASSERT_EQ(cap->Run(), com::S_OK);
    ASSERT_TRUE(pump_until([&] { return !s.events.empty(); }));
    EXPECT_EQ(get(cap.get(), "Width"), "1280");
    cap->Stop();
    pump_for(100);
    {
        auto lister = create();
        ASSERT_EQ(set_source(lister.get(), "video:2"), 1);
        EXPECT_EQ(get(lister.get(), "numprops"), "1");
    }
    s.events.clear();
    ASSERT_EQ(cap->Run(), com::S_OK);
    ASSERT_TRUE(pump_until([&] { return !s.events.empty(); })) << last_error(cap.get());
    EXPECT_EQ(get(cap.get(), "Width"), "1280");
    cap->Stop();
    pump_for(100);
}

// The inspection aids: the graph is registered for inspection and its
// description saved as "MyGraph.grf" in the application-data folder; the
// graph runs either way.
TEST_F(CaptureTest, AddToRotAndSaveGrf) {
    Sink s;
    auto cap = create();
    ASSERT_EQ(set_source(cap.get(), "video:2"), 1);
    set(cap.get(), "AddToROT", "true");
    set(cap.get(), "SaveGrf", "true");
    com::DWORD cookie;
    cap->Advise(&s, &cookie);
    ASSERT_EQ(cap->Run(), com::S_OK);
    ASSERT_TRUE(pump_until([&] { return s.events.size() >= 2; }));
    EXPECT_EQ(last_error(cap.get()), "");
    const std::string grf = test_env::read_file(std::string(std::getenv("XDG_DATA_HOME")) + "/MyGraph.grf");
    for (const char* name : {"Capturing Device", "Grabber RGB", "NullRenderer"})
        EXPECT_NE(grf.find(name), std::string::npos) << grf;
    cap->Stop();
    pump_for(50);
}

// The object released by its sink from inside the call, and an object
// released while its graph runs: both stop the graph first, deliver nothing
// more and give their sinks back.
TEST_F(CaptureTest, ReleaseFromInsideASinkAndWhileRunning) {
    Sink s;
    {
        IVideoCap* raw = nullptr;
        {
            auto cap = create();
            ASSERT_EQ(set_source(cap.get(), "video:2"), 1);
            com::DWORD cookie;
            cap->Advise(&s, &cookie);
            ASSERT_EQ(cap->Run(), com::S_OK);
            raw = cap.detach(); // the sink holds the only reference now
        }
        s.on_event = [&](const Event&, IVideoCap*) {
            if (raw) std::exchange(raw, nullptr)->Release();
        };
        ASSERT_TRUE(pump_until([&] { return raw == nullptr; }));
        const size_t n = s.events.size();
        EXPECT_FALSE(pump_until([&] { return s.events.size() != n; }, 200));
        EXPECT_EQ(s.refs, 1u);
    }
    Sink t;
    {
        auto cap = create();
        ASSERT_EQ(set_source(cap.get(), "video:2"), 1);
        com::DWORD cookie;
        cap->Advise(&t, &cookie);
        ASSERT_EQ(cap->Run(), com::S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // frames pile up unpumped
    }
    EXPECT_FALSE(pump_until([&] { return !t.events.empty(); }, 200));
    EXPECT_EQ(t.refs, 1u);
}

} // namespace
