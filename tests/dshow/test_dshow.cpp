#include "CaptureFilter.h"
#include "FilterGraph.h"
#include "Filters.h"
#include "GstSupport.h"
#include "SampleGrabber.h"
#include "Scheduling.h"
#include "SyntheticCameraClock.h"
#include "SyntheticDevices.h"
#include "SystemDeviceEnum.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace dshow;

namespace {

const char* kDevices = "only;"
                       "video|Cam A|Pattern A|/synthetic/a|1a2b:3c|RGB24 322x240@25,YUY2 640x480@30000/1001;"
                       "video|Cam B|Pattern B|/synthetic/b||MJPG 320x240@25;"
                       "audio|Tone|Test tone|/synthetic/tone||PCM 44100 2 16";

struct DshowTest : ::testing::Test {
    void SetUp() override { setenv("TIDEWICK_SYNTHETIC_DEVICES", kDevices, 1); }
};

std::vector<std::shared_ptr<Moniker>> devices(const GUID& category, HRESULT* hr = nullptr) {
    std::shared_ptr<SystemDeviceEnum> e;
    EXPECT_EQ(CreateSystemDeviceEnum(e), com::S_OK);
    std::vector<std::shared_ptr<Moniker>> out;
    const HRESULT r = e->CreateClassEnumerator(category, out);
    if (hr) *hr = r;
    return out;
}

std::shared_ptr<CaptureFilter> bind(const Moniker& m) {
    std::shared_ptr<BaseFilter> f;
    EXPECT_EQ(m.BindToObject(f), com::S_OK);
    return std::dynamic_pointer_cast<CaptureFilter>(f);
}

TEST_F(DshowTest, SyntheticDevicesAreListedInTheirOrderWithTheirProperties) {
    HRESULT hr;
    auto video = devices(CLSID_VideoInputDeviceCategory, &hr);
    EXPECT_EQ(hr, com::S_OK);
    ASSERT_EQ(video.size(), 2u);
    std::string v;
    EXPECT_EQ(video[0]->Read("FriendlyName", v), com::S_OK);
    EXPECT_EQ(v, "Cam A");
    EXPECT_EQ(video[0]->Read("Description", v), com::S_OK);
    EXPECT_EQ(v, "Pattern A");
    EXPECT_EQ(video[1]->Read("DevicePath", v), com::S_OK);
    EXPECT_EQ(v, "/synthetic/b");
    EXPECT_EQ(video[1]->Read("Nothing", v), com::E_FAIL);

    std::array<uint32_t, 2> id{};
    EXPECT_EQ(bind(*video[0])->get_ExternalDeviceID(id), com::S_OK);
    EXPECT_EQ(id, (std::array<uint32_t, 2>{0x1a2b, 0x3c}));
    EXPECT_EQ(bind(*video[1])->get_ExternalDeviceID(id), com::E_NOINTERFACE);

    EXPECT_EQ(devices(CLSID_AudioInputDeviceCategory).size(), 1u);
    EXPECT_TRUE(devices(com::GUID_NULL, &hr).empty());
    EXPECT_EQ(hr, com::S_FALSE);

    setenv("TIDEWICK_SYNTHETIC_DEVICES", "only", 1);
    EXPECT_TRUE(devices(CLSID_VideoInputDeviceCategory, &hr).empty());
    EXPECT_EQ(hr, com::S_FALSE);
}

// Without "only" the machine's own devices (found by the device monitor, if
// any) follow the synthetic ones, so the synthetic numbers stay put.
TEST_F(DshowTest, RealDevicesFollowTheSyntheticOnes) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES", "video|Synthetic|||", 1);
    for (const GUID& category : {CLSID_VideoInputDeviceCategory, CLSID_AudioInputDeviceCategory}) {
        const auto first = devices(category);
        const auto again = devices(category);
        ASSERT_EQ(first.size(), again.size());
        for (size_t i = 0; i < first.size(); ++i)
            EXPECT_EQ(first[i]->description().devicePath, again[i]->description().devicePath)
                << "stable order";
        if (category == CLSID_VideoInputDeviceCategory) {
            ASSERT_GE(first.size(), 1u);
            EXPECT_EQ(first[0]->description().friendlyName, "Synthetic");
        }
    }
}

TEST_F(DshowTest, StreamConfigurationListsFormatsAndRefusesOthers) {
    auto cam = bind(*devices(CLSID_VideoInputDeviceCategory)[0]);
    IAMStreamConfig* cfg = cam->EnumPins()[0]->QueryStreamConfig();
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cam->EnumPins()[0]->QueryDirection(), PINDIR_OUTPUT);
    int count = 0, size = 0;
    EXPECT_EQ(cfg->GetNumberOfCapabilities(&count, &size), com::S_OK);
    EXPECT_EQ(count, 2);

    AM_MEDIA_TYPE* mt = nullptr;
    ASSERT_EQ(cfg->GetStreamCaps(1, &mt, nullptr), com::S_OK);
    EXPECT_TRUE(mt->majortype == MEDIATYPE_Video);
    EXPECT_TRUE(mt->subtype == MEDIASUBTYPE_YUY2);
    const VIDEOINFOHEADER* vih = VideoInfo(*mt);
    ASSERT_TRUE(vih);
    EXPECT_EQ(vih->bmiHeader.biWidth, 640);
    EXPECT_EQ(vih->bmiHeader.biHeight, 480);
    EXPECT_EQ(vih->AvgTimePerFrame, 333667);
    // The byte offsets the program reads through the address.
    const auto* raw = reinterpret_cast<const uint8_t*>(vih);
    EXPECT_EQ(*reinterpret_cast<const int32_t*>(raw + 52), 640);
    EXPECT_EQ(*reinterpret_cast<const int64_t*>(raw + 40), 333667);

    EXPECT_EQ(cfg->SetFormat(mt), com::S_OK);
    AM_MEDIA_TYPE* cur = nullptr;
    ASSERT_EQ(cfg->GetFormat(&cur), com::S_OK);
    EXPECT_EQ(VideoInfo(*cur)->bmiHeader.biWidth, 640);
    DeleteMediaType(cur);

    // Another size than the device offers: refused, the format stays.
    reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biWidth = 800;
    EXPECT_EQ(cfg->SetFormat(mt), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(cfg->SetFormat(nullptr), com::E_POINTER);
    ASSERT_EQ(cfg->GetFormat(&cur), com::S_OK);
    EXPECT_EQ(VideoInfo(*cur)->bmiHeader.biWidth, 640);
    DeleteMediaType(cur);
    DeleteMediaType(mt);

    EXPECT_EQ(cfg->GetStreamCaps(2, &mt, nullptr), com::S_FALSE);
    EXPECT_EQ(mt, nullptr);
}

struct Collector : ISampleGrabberCB {
    std::mutex m;
    std::vector<std::vector<uint8_t>> samples;
    std::vector<double> times;
    std::vector<int64_t> sequences;
    std::atomic<int> count{0};
    size_t keep = 3;
    HRESULT SampleCB(double, const MediaSample&) override { return com::S_OK; }
    HRESULT BufferCB(double t, const MediaSample& s) override {
        std::lock_guard g(m);
        times.push_back(t);
        sequences.push_back(s.Sequence());
        if (samples.size() < keep) {
            samples.emplace_back(size_t(s.GetActualDataLength()));
            s.CopyTo(samples.back().data());
        }
        ++count;
        return com::S_OK;
    }
};

std::shared_ptr<SampleGrabber> makeGrabber(const GUID& major, const GUID& sub) {
    std::shared_ptr<BaseFilter> f;
    EXPECT_EQ(CoCreateFilter(CLSID_SampleGrabber, f), com::S_OK);
    auto g = std::dynamic_pointer_cast<SampleGrabber>(f);
    AM_MEDIA_TYPE mt;
    mt.majortype = major;
    mt.subtype = sub;
    EXPECT_EQ(g->SetMediaType(&mt), com::S_OK);
    return g;
}

HRESULT connect(FilterGraph& g, BaseFilter& a, BaseFilter& b) {
    IPin* out = nullptr;
    IPin* in = nullptr;
    for (IPin* p : a.EnumPins())
        if (!out && p->QueryDirection() == PINDIR_OUTPUT) out = p;
    for (IPin* p : b.EnumPins())
        if (!in && p->QueryDirection() == PINDIR_INPUT) in = p;
    return g.Connect(out, in);
}

// Camera, RGB grabber and null renderer in a row, as a capture stands.
HRESULT addCameraRow(FilterGraph& g, const std::shared_ptr<BaseFilter>& cam,
                     const std::shared_ptr<SampleGrabber>& rgb) {
    std::shared_ptr<BaseFilter> null;
    HRESULT hr = CoCreateFilter(CLSID_NullRenderer, null);
    if (com::SUCCEEDED(hr)) hr = g.AddFilter(cam, "Capturing Device");
    if (com::SUCCEEDED(hr)) hr = g.AddFilter(rgb, "Grabber RGB");
    if (com::SUCCEEDED(hr)) hr = g.AddFilter(null, "NullRenderer");
    if (com::SUCCEEDED(hr)) hr = connect(g, *cam, *rgb);
    if (com::SUCCEEDED(hr)) hr = connect(g, *rgb, *null);
    return hr;
}

// The device's camera set to its format number `format` (nullptr: refused).
std::shared_ptr<CaptureFilter> cameraWithFormat(size_t device, int format) {
    auto cam = bind(*devices(CLSID_VideoInputDeviceCategory)[device]);
    AM_MEDIA_TYPE* mt = nullptr;
    const bool set = cam->GetStreamCaps(format, &mt, nullptr) == com::S_OK && cam->SetFormat(mt) == com::S_OK;
    if (mt) DeleteMediaType(mt);
    return set ? cam : nullptr;
}

template <class Pred> bool waitFor(Pred p, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!p()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The camera `device` in its format `format`, run into an RGB grabber that
// calls `col` back, until `col.count` reaches `frames` (or 10 s pass), then
// stopped; a failure says what went wrong.
template <class Callback>
testing::AssertionResult runCameraIntoRgb(size_t device, int format, Callback& col, int frames) {
    auto cam = cameraWithFormat(device, format);
    if (!cam) return testing::AssertionFailure() << "the camera takes no such format";
    auto rgb = makeGrabber(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
    FilterGraph graph;
    if (addCameraRow(graph, cam, rgb) != com::S_OK) return testing::AssertionFailure() << "no row";
    rgb->SetCallback(&col, 1);
    if (graph.Run() != com::S_OK) return testing::AssertionFailure() << "the graph did not run";
    const bool came = waitFor([&] { return col.count >= frames; });
    const std::string error = graph.streamingError();
    graph.Stop();
    return came ? testing::AssertionSuccess()
                : testing::AssertionFailure() << "fewer than " << frames << " frames: " << error;
}

// The RGB grabber hands out the picture bottom-up with rows padded to 4
// bytes: checked against the same test pattern written top-down by
// GStreamer's own command-line tool.
TEST_F(DshowTest, RgbGrabberDeliversBottomUpPaddedRows) {
    ASSERT_TRUE(test_env::have_tool("gst-launch-1.0"));
    const std::string ref = test_env::make_dir("rgb") + "/ref.raw";
    ASSERT_EQ(
        test_env::run(
            "gst-launch-1.0 -q videotestsrc num-buffers=1 ! video/x-raw,format=BGR,width=322,height=240 ! "
            "filesink location=" +
            ref),
        0);
    const std::string top_down = test_env::read_file(ref);
    const size_t stride = 968, rows = 240; // 322 * 3 = 966, padded
    ASSERT_EQ(top_down.size(), stride * rows);

    auto cam = bind(*devices(CLSID_VideoInputDeviceCategory)[0]);
    auto dv = makeGrabber(MEDIATYPE_Video, MEDIASUBTYPE_dvsd);
    auto rgb = makeGrabber(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
    std::shared_ptr<BaseFilter> null;
    ASSERT_EQ(CoCreateFilter(CLSID_NullRenderer, null), com::S_OK);
    FilterGraph graph;
    ASSERT_EQ(graph.AddFilter(cam, "Capturing Device"), com::S_OK);
    ASSERT_EQ(graph.AddFilter(dv, "GrabberDV"), com::S_OK);
    EXPECT_EQ(connect(graph, *cam, *dv), VFW_E_CANNOT_CONNECT); // a pattern is no DV
    ASSERT_EQ(graph.RemoveFilter(dv.get()), com::S_OK);
    ASSERT_EQ(graph.AddFilter(rgb, "Grabber RGB"), com::S_OK);
    ASSERT_EQ(connect(graph, *cam, *rgb), com::S_OK);
    ASSERT_EQ(graph.AddFilter(null, "NullRenderer"), com::S_OK);
    ASSERT_EQ(connect(graph, *rgb, *null), com::S_OK);

    AM_MEDIA_TYPE mt;
    ASSERT_EQ(rgb->GetConnectedMediaType(&mt), com::S_OK);
    EXPECT_TRUE(mt.subtype == MEDIASUBTYPE_RGB24);
    EXPECT_EQ(VideoInfo(mt)->bmiHeader.biSizeImage, stride * rows);
    FreeMediaType(mt);

    Collector c;
    rgb->SetCallback(&c, 1);
    ASSERT_EQ(graph.Run(), com::S_OK);
    EXPECT_TRUE(graph.isRunning());
    EXPECT_TRUE(waitFor([&] { return c.count >= 5; }));
    EXPECT_EQ(graph.Stop(), com::S_OK);
    const int after_stop = c.count;
    // Nothing arrives once Stop returned, in the time of several more frames.
    EXPECT_FALSE(waitFor([&] { return c.count != after_stop; }, 200));

    ASSERT_FALSE(c.samples.empty());
    const auto& s = c.samples.front();
    ASSERT_EQ(s.size(), stride * rows);
    for (size_t r = 0; r < rows; ++r) {
        ASSERT_EQ(0, memcmp(&s[(rows - 1 - r) * stride], &top_down[r * stride], 966)) << "row " << r;
        EXPECT_EQ(s[(rows - 1 - r) * stride + 966], 0);
    }
    // On the camera's grid, 40 ms apart: a frame the camera lost while a
    // crowded machine kept the graph from fetching it leaves a gap of whole
    // periods.
    for (size_t i = 1; i < c.times.size(); ++i) {
        const double apart = c.times[i] - c.times[i - 1];
        EXPECT_GE(std::lround(apart / 0.04), 1) << "sample " << i;
        EXPECT_NEAR(apart, std::lround(apart / 0.04) * 0.04, 0.005) << "sample " << i;
    }
}

// A camera that sends MJPEG or YUY2: the connection decodes and converts,
// and the callback still gets 24-bit bottom-up pictures of the camera's size
// in the test pattern's own colours (a JPEG's are full-range BT.601, as any
// decoder reads them), bar by bar as GStreamer draws the pattern itself.
TEST_F(DshowTest, RgbGrabberConvertsOtherCameraFormats) {
    ASSERT_TRUE(test_env::have_tool("gst-launch-1.0"));
    struct Case {
        size_t device;
        int format;
        int width, height;
    };
    for (const Case c : {Case{1, 0, 320, 240}, Case{0, 1, 640, 480}}) {
        SCOPED_TRACE("device " + std::to_string(c.device));
        const size_t stride = (size_t(c.width) * 3 + 3) & ~size_t(3);
        const std::string ref = test_env::make_dir("bars") + "/ref.raw";
        ASSERT_EQ(
            test_env::run("gst-launch-1.0 -q videotestsrc num-buffers=1 ! video/x-raw,format=BGR,width=" +
                          std::to_string(c.width) + ",height=" + std::to_string(c.height) +
                          " ! filesink location=" + ref),
            0);
        const std::string top_down = test_env::read_file(ref);
        Collector col;
        EXPECT_TRUE(runCameraIntoRgb(c.device, c.format, col, 3));
        ASSERT_FALSE(col.samples.empty());
        const auto& picture = col.samples[0];
        ASSERT_EQ(picture.size(), stride * size_t(c.height));
        // The middle of each of the seven upper bars, some rows down.
        const size_t row = 10;
        for (int bar = 0; bar < 7; ++bar) {
            const size_t x = size_t(c.width) * (2 * bar + 1) / 14;
            const size_t ours = (size_t(c.height) - 1 - row) * stride + x * 3;
            const size_t theirs = row * size_t(c.width) * 3 + x * 3;
            for (size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(uint8_t(picture[ours + k]), uint8_t(top_down[theirs + k]), 8)
                    << "bar " << bar << ", byte " << k << " of BGR";
        }
    }
}

// A DV AVI file made by ffmpeg: the DV grabber, the DV decoder and the RGB
// grabber stand in a row and each grabber sees every frame.
TEST_F(DshowTest, DvFileGraphFeedsBothGrabbersEveryFrame) {
    ASSERT_TRUE(test_env::have_tool("ffmpeg"));
    const std::string file = test_env::make_dir("dv") + "/clip.avi";
    ASSERT_EQ(test_env::run(
                  "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i "
                  "sine=frequency=440:sample_rate=48000 -t 0.4 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le "
                  "-ar 48000 " +
                  file),
              0);
    std::shared_ptr<BaseFilter> reader, avi, dvs, codec, null;
    ASSERT_EQ(CoCreateFilter(CLSID_AsyncReader, reader), com::S_OK);
    ASSERT_EQ(std::dynamic_pointer_cast<AsyncReader>(reader)->Load(file, nullptr), com::S_OK);
    EXPECT_EQ(AsyncReader().Load(file + ".none", nullptr), com::HRESULT_FROM_WIN32(2));
    ASSERT_EQ(CoCreateFilter(CLSID_AviSplitter, avi), com::S_OK);
    ASSERT_EQ(CoCreateFilter(CLSID_DVSplitter, dvs), com::S_OK);
    ASSERT_EQ(CoCreateFilter(CLSID_DVVideoCodec, codec), com::S_OK);
    ASSERT_EQ(CoCreateFilter(CLSID_NullRenderer, null), com::S_OK);
    auto dv = makeGrabber(MEDIATYPE_Video, MEDIASUBTYPE_dvsd);
    auto rgb = makeGrabber(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
    FilterGraph graph;
    std::vector<std::pair<std::shared_ptr<BaseFilter>, const char*>> chain = {
        {reader, "File Source Reader"}, {avi, "AVI Splitter"}, {dvs, "DV Splitter"},  {dv, "GrabberDV"},
        {codec, "DV Video Codec"},      {rgb, "Grabber RGB"},  {null, "NullRenderer"}};
    for (size_t i = 0; i < chain.size(); ++i) {
        ASSERT_EQ(graph.AddFilter(chain[i].first, chain[i].second), com::S_OK);
        if (i) {
            ASSERT_EQ(connect(graph, *chain[i - 1].first, *chain[i].first), com::S_OK) << chain[i].second;
        }
    }
    Collector dvc, rgbc;
    dv->SetCallback(&dvc, 1);
    rgb->SetCallback(&rgbc, 1);
    ASSERT_EQ(graph.Run(), com::S_OK);
    EXPECT_TRUE(waitFor([&] { return graph.streamEnded(); })) << graph.streamingError();
    graph.Stop();
    EXPECT_EQ(dvc.count, 10);
    EXPECT_EQ(rgbc.count, 10);
    ASSERT_FALSE(dvc.samples.empty());
    EXPECT_EQ(dvc.samples[0].size(), 144000u);
    ASSERT_FALSE(rgbc.samples.empty());
    EXPECT_EQ(rgbc.samples[0].size(), 720u * 576 * 3);
}

// A synthetic camera takes its frames on its own grid, whether or not they
// are fetched: each sample carries the moment it was taken on the monotonic
// clock, its number, and its place on the grid (of the format's period, or
// of the camera's own where its clock drifts), however late the streaming
// thread hands it on. The callback holds the streaming thread up once, until
// the camera is ten frames on, as a busy machine would: the frames a
// driver's buffers could not have held meanwhile are lost, their numbers a
// gap, and the frames after come late and close together, still carrying
// the times they were taken. A frame goes out when the streaming thread is
// free again, so the moment the callback before it returned is when it went
// out at the earliest: none was taken longer than the buffers hold before
// that, and none was lost that could still have gone out when the next one
// came.
TEST_F(DshowTest, SyntheticCameraTakesItsFramesOnItsOwnGridAndLosesThoseNobodyFetched) {
    using namespace std::chrono;
    setenv("TIDEWICK_SYNTHETIC_DEVICES",
           "only;video|Grid|g|/synthetic/grid||RGB24 160x120@50,RGB24 160x120@60,YUY2 160x120@60000/1001,"
           "MJPG 160x120@50;"
           "video|Fast|f|/synthetic/fast||RGB24 160x120@50|drift=400;"
           "video|Slow|s|/synthetic/slow||YUY2 160x120@60000/1001|jitter=0.5 drift=-100000",
           1);
    struct Taken {
        int64_t sequence;
        std::optional<steady_clock::time_point> taken;
        steady_clock::time_point came, left;
    };
    static constexpr size_t kFrames = 20;
    struct GridCollector : ISampleGrabberCB {
        std::mutex m;
        std::vector<Taken> seen;
        std::atomic<int> count{0};
        double period_ms = 0;
        HRESULT SampleCB(double, const MediaSample&) override { return com::S_OK; }
        HRESULT BufferCB(double, const MediaSample& s) override {
            const auto came = steady_clock::now();
            // Held until the camera's grid has gone ten frames past this
            // one: the time the frames are taken by, not a time of our own.
            if (++count == 5 && s.CaptureTime())
                std::this_thread::sleep_until(*s.CaptureTime() + microseconds(int64_t(period_ms * 10000)));
            std::lock_guard g(m);
            if (seen.size() >= kFrames) return com::S_OK; // the graph is stopping
            seen.push_back({s.Sequence(), s.CaptureTime(), came, steady_clock::now()});
            return com::S_OK;
        }
    };
    const struct {
        size_t device;
        int format;
        double period_ms, jitter_ms;
    } cases[] = {{0, 0, 20.0, 0},
                 {0, 1, 1000.0 / 60, 0},
                 {0, 2, 1001.0 / 60, 0},
                 {0, 3, 20.0, 0}, // sent as JPEG: the numbers pass the camera's encoder and our decoder
                 {1, 0, 20.0 / (1 + 400e-6), 0},
                 {2, 0, 1001.0 / 60 / (1 - 0.1), 0.5}};
    constexpr int kHeld = SyntheticCameraClock::kPeriodsHeld;
    for (const auto& c : cases) {
        SCOPED_TRACE("device " + std::to_string(c.device) + ", format " + std::to_string(c.format));
        GridCollector col;
        col.period_ms = c.period_ms;
        const auto before = steady_clock::now();
        EXPECT_TRUE(runCameraIntoRgb(c.device, c.format, col, int(kFrames)));
        std::lock_guard g(col.m);
        ASSERT_EQ(col.seen.size(), kFrames);
        const Taken& first = col.seen.front();
        ASSERT_TRUE(first.taken.has_value());
        EXPECT_GE(*first.taken, before);
        const auto ms = [](steady_clock::duration d) { return duration<double, std::milli>(d).count(); };
        int late = 0;
        int64_t lost = 0;
        for (size_t i = 1; i < col.seen.size(); ++i) {
            const Taken& t = col.seen[i];
            const Taken& ahead = col.seen[i - 1];
            ASSERT_TRUE(t.taken.has_value()) << "frame " << i;
            ASSERT_GT(t.sequence, ahead.sequence) << "frame " << i;
            EXPECT_LE(*t.taken, t.came) << "frame " << i;
            EXPECT_NEAR(ms(*t.taken - *first.taken), double(t.sequence - first.sequence) * c.period_ms,
                        0.01 + 2 * c.jitter_ms)
                << "frame " << i;
            EXPECT_LE(ms(ahead.left - *t.taken), kHeld * c.period_ms + 0.001)
                << "frame " << i << " went out later than a driver's buffers hold it";
            if (const int64_t gap = t.sequence - ahead.sequence - 1; gap > 0) {
                lost += gap;
                // The last one lost, had it gone out when this one came.
                const double its_lateness = ms(t.came - *t.taken) + c.period_ms;
                EXPECT_GT(its_lateness, kHeld * c.period_ms - 2 * c.jitter_ms)
                    << "frame " << t.sequence - 1 << " lost, though it could still have gone out";
            }
            late += t.came - *t.taken > microseconds(int64_t(c.period_ms * 2000));
        }
        EXPECT_GE(lost, 1) << "the hold lost no frame";
        EXPECT_GE(late, 2) << "the frames after the hold came late";
    }
}

// A camera whose frames carry no time (a driver that gives none) sends none
// through the connection's decoder: a decoder makes up a time for each frame
// from the stream's start and the frame rate, and frames so timed would pass
// for frames their camera timed, every one after a lost frame a period off.
// Its frames keep their numbers, and the moment each reached the grabber,
// before the grabber's own decode and conversion; a camera that times its
// frames keeps its times.
TEST_F(DshowTest, FramesThatCameWithNoTimeLeaveTheDecoderWithNone) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES",
           "only;video|Untimed|u|/synthetic/u||MJPG 160x120@50,YUY2 160x120@50|untimed;"
           "video|Timed|t|/synthetic/t||MJPG 160x120@50",
           1);
    static constexpr size_t kFrames = 5;
    struct TimeCollector : ISampleGrabberCB {
        std::mutex m;
        struct Seen {
            int64_t number;
            bool timed, arrived, before; // an arrival, before the callback
        };
        std::vector<Seen> seen;
        std::atomic<int> count{0};
        HRESULT SampleCB(double, const MediaSample&) override { return com::S_OK; }
        HRESULT BufferCB(double, const MediaSample& s) override {
            const auto now = std::chrono::steady_clock::now();
            std::lock_guard g(m);
            // Only frames that came while the graph ran: one that passes the
            // grabber while the graph stops has left the clock's time behind
            // (the capture drops those before it reads a time).
            if (seen.size() >= kFrames) return com::S_OK;
            seen.push_back({s.Sequence(), s.CaptureTime().has_value(), s.ArrivalTime().has_value(),
                            s.ArrivalTime() && *s.ArrivalTime() <= now});
            ++count;
            return com::S_OK;
        }
    };
    const struct {
        size_t device;
        int format;
        bool timed;
    } cases[] = {{0, 0, false}, {0, 1, false}, {1, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE("device " + std::to_string(c.device) + ", format " + std::to_string(c.format));
        TimeCollector col;
        EXPECT_TRUE(runCameraIntoRgb(c.device, c.format, col, int(kFrames)));
        std::lock_guard g(col.m);
        ASSERT_EQ(col.seen.size(), kFrames);
        for (size_t i = 0; i < col.seen.size(); ++i) {
            const auto& f = col.seen[i];
            EXPECT_EQ(f.timed, c.timed) << "frame " << i;
            EXPECT_EQ(f.arrived, !c.timed) << "frame " << i;
            EXPECT_EQ(f.before, !c.timed) << "frame " << i;
            EXPECT_GE(f.number, 0) << "frame " << i << " has no number";
            if (i > 0) {
                EXPECT_GT(f.number, col.seen[i - 1].number) << "frame " << i;
            }
        }
    }
}

// A camera whose JPEG encoder takes two of its frame periods over each frame
// (a large picture on a busy machine) cannot send every frame: it sends
// those it can, at its own pace, the others lost at the camera as gaps in
// its numbers. Judged lost again once encoded, every frame kept would be
// one taken late and none would go out.
TEST_F(DshowTest, ACameraWhoseEncodeOutlastsItsFramePeriodSendsFewerFramesNotNone) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES", "only;video|Slow JPEG|j|/synthetic/slow||MJPG 160x120@50", 1);
    struct SlowEncoder : CaptureFilter {
        using CaptureFilter::CaptureFilter;
        GstElement* makeElement(bool live) override {
            GstElement* bin = CaptureFilter::makeElement(live);
            GstIterator* it =
                bin ? gst_bin_iterate_all_by_element_factory_name(GST_BIN(bin), "jpegenc") : nullptr;
            GValue item = G_VALUE_INIT;
            if (it && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
                GstPad* out = gst_element_get_static_pad(GST_ELEMENT(g_value_get_object(&item)), "src");
                gst_pad_add_probe(
                    out, GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad* pad, GstPadProbeInfo*, gpointer) {
                        // The encode ends two of the camera's frame periods
                        // after it began, by the pipeline's own clock: the
                        // clock's moment is the event waited for.
                        GstElement* encoder = gst_pad_get_parent_element(pad);
                        GstClock* clock = encoder ? gst_element_get_clock(encoder) : nullptr;
                        if (clock) {
                            GstClockID done = gst_clock_new_single_shot_id(clock, gst_clock_get_time(clock) +
                                                                                      40 * GST_MSECOND);
                            gst_clock_id_wait(done, nullptr);
                            gst_clock_id_unref(done);
                            gst_object_unref(clock);
                        }
                        if (encoder) gst_object_unref(encoder);
                        return GST_PAD_PROBE_OK;
                    },
                    nullptr, nullptr);
                gst_object_unref(out);
                g_value_unset(&item);
                encoderSlowed = true;
            }
            if (it) gst_iterator_free(it);
            return bin;
        }
        bool encoderSlowed = false;
    };
    auto cam = std::make_shared<SlowEncoder>(devices(CLSID_VideoInputDeviceCategory)[0]->description());
    auto rgb = makeGrabber(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
    FilterGraph graph;
    ASSERT_EQ(addCameraRow(graph, cam, rgb), com::S_OK);
    Collector c;
    rgb->SetCallback(&c, 1);
    ASSERT_EQ(graph.Run(), com::S_OK);
    EXPECT_TRUE(waitFor([&] { return c.count >= 20; })) << c.count << " frames " << graph.streamingError();
    graph.Stop();
    ASSERT_TRUE(cam->encoderSlowed);
    std::lock_guard g(c.m);
    ASSERT_GE(c.sequences.size(), 20u);
    for (size_t i = 1; i < c.sequences.size(); ++i)
        ASSERT_GT(c.sequences[i], c.sequences[i - 1]) << "frame " << i;
    EXPECT_GT(c.sequences.back() - c.sequences.front(), int64_t(c.sequences.size()))
        << "no frame lost: the camera fell behind its own pace";
}

// A streaming thread asks for a slice its copy of a frame fits in: run past
// its slice, it would wait a whole tick behind a busy neighbour. The thread
// that takes the samples keeps a shorter one, so it is woken at once.
TEST_F(DshowTest, ThreadsWokenForEachFrameAskForSlicesTheirWorkFitsIn) {
    long long handOver = -1;
    std::thread([&] {
        RequestPromptWakeUps(WokenWork::HandOver);
        handOver = test_env::scheduler_slice_of_this_thread();
    }).join();
    if (handOver != 500000) GTEST_SKIP() << "this kernel keeps no slice a thread asks for";

    struct SliceCollector : Collector {
        std::atomic<long long> slice{-1};
        HRESULT BufferCB(double t, const MediaSample& s) override {
            slice = test_env::scheduler_slice_of_this_thread();
            return Collector::BufferCB(t, s);
        }
    } c;
    auto cam = bind(*devices(CLSID_VideoInputDeviceCategory)[0]);
    auto rgb = makeGrabber(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
    FilterGraph graph;
    ASSERT_EQ(addCameraRow(graph, cam, rgb), com::S_OK);
    rgb->SetCallback(&c, 1);
    ASSERT_EQ(graph.Run(), com::S_OK);
    EXPECT_TRUE(waitFor([&] { return c.count >= 2; }));
    graph.Stop();
    EXPECT_EQ(c.slice, 1000000);
    EXPECT_NE(test_env::scheduler_slice_of_this_thread(), 1000000)
        << "the test's own thread is no streaming thread";
}

// A thread that asks for short slices only while some object of its work
// lives (a window thread while it takes a capture's samples) has its own
// slice back when the object goes, whichever thread drops it.
TEST(Scheduling, PromptWakeUpsLastAsLongAsTheirObject) {
    long long before = -1, during = -1, after = -1, droppedElsewhere = -1;
    std::unique_ptr<PromptWakeUps> handedOn;
    std::promise<void> made, dropped;
    std::thread worker([&] {
        before = test_env::scheduler_slice_of_this_thread();
        {
            PromptWakeUps slices(WokenWork::HandOver);
            during = test_env::scheduler_slice_of_this_thread();
        }
        after = test_env::scheduler_slice_of_this_thread();
        handedOn = std::make_unique<PromptWakeUps>(WokenWork::HandOver);
        made.set_value();
        dropped.get_future().wait();
        droppedElsewhere = test_env::scheduler_slice_of_this_thread();
    });
    made.get_future().wait();
    handedOn.reset();
    dropped.set_value();
    worker.join();
    if (during != 500000) GTEST_SKIP() << "this kernel keeps no slice a thread asks for";
    EXPECT_NE(before, during);
    EXPECT_EQ(after, before);
    EXPECT_EQ(droppedElsewhere, before);
}

// A synthetic camera's clock: its period as the computer's clock measures
// it (a camera whose clock runs fast takes its frames more often), its grid
// starting with its first frame when that is ready late, and a frame lost
// once it would go out later than its driver's buffers hold it.
TEST(SyntheticCameraClock, KeepsItsOwnGridAndLosesFramesLaterThanItsBuffersHold) {
    const struct {
        int32_t num, den;
        double ppm, period_ns;
    } rates[] = {{50, 1, 0, 20e6},
                 {50, 1, 400, 20e6 / (1 + 400e-6)},
                 {50, 1, -400, 20e6 / (1 - 400e-6)},
                 {60000, 1001, 100000, 1001e9 / 60000 / 1.1}};
    for (const auto& r : rates) {
        const SyntheticCameraClock camera(r.num, r.den, r.ppm, 0);
        EXPECT_NEAR(double(camera.Period()), r.period_ns, 0.5) << r.ppm;
        const auto nominal = uint64_t(std::llround(1000 * 1e9 * r.den / r.num));
        EXPECT_NEAR(double(camera.FrameTime(1000, nominal)), 1000 * r.period_ns, 1) << r.ppm;
    }

    constexpr uint64_t ms = 1000000;
    constexpr uint64_t held = SyntheticCameraClock::kPeriodsHeld * 20 * ms;
    SyntheticCameraClock late(50, 1, 0, 0);
    EXPECT_EQ(late.Take(0, 0, 250 * ms), 250 * ms) << "a late start starts the grid";
    EXPECT_EQ(late.Take(1, 20 * ms, 251 * ms), 270 * ms);
    EXPECT_EQ(late.Take(2, 40 * ms, 290 * ms + held), 290 * ms) << "as late as the buffers hold";
    EXPECT_EQ(late.Take(3, 60 * ms, 310 * ms + held + 1), std::nullopt) << "later";
    EXPECT_EQ(late.Take(4, 80 * ms, 311 * ms + held), 330 * ms) << "the grid goes on";

    SyntheticCameraClock waiting(50, 1, 0, 0);
    EXPECT_EQ(waiting.Take(0, 0, std::nullopt), 0u) << "the first frame waits for the clock";
    EXPECT_EQ(waiting.Take(1, 20 * ms, 5 * ms), 20 * ms);
    SyntheticCameraClock early(50, 1, 0, 0);
    EXPECT_EQ(early.Take(0, 0, 0), 0u);
    EXPECT_EQ(early.Take(1, 20 * ms, 3 * ms), 20 * ms);

    // Jitter: each frame off its place by up to the jitter, the same frame
    // alike whichever frames came before it.
    SyntheticCameraClock jittered(50, 1, 0, 0.5), again(50, 1, 0, 0.5);
    int off = 0;
    for (uint64_t n = 1; n < 50; ++n) {
        const auto t = jittered.FrameTime(n, n * 20 * ms);
        EXPECT_LE(std::llabs(int64_t(t) - int64_t(n * 20 * ms)), int64_t(ms / 2)) << n;
        EXPECT_EQ(t, again.FrameTime(n, n * 20 * ms));
        off += t != n * 20 * ms;
    }
    EXPECT_GT(off, 40);
}

// A pipeline going to playing gives its elements the clock before their
// base times: an element read in between has no clock to run by yet, or a
// synthetic camera's frames were stamped hours on and none went out.
TEST(GstSupport, AnElementGivenTheClockBeforeItPlaysHasNoClockToRunByYet) {
    ASSERT_TRUE(gst::Ensure());
    GstElement* element = gst::Make("identity");
    ASSERT_NE(element, nullptr);
    gst_object_ref_sink(element);
    GstPad* src = gst_element_get_static_pad(element, "src");
    GstClock* system = gst_system_clock_obtain();
    ASSERT_TRUE(gst_element_set_clock(element, system));
    GstClockTime base = 1;
    EXPECT_EQ(gst::PadClock(src, base), nullptr);

    gst_element_set_base_time(element, gst_clock_get_time(system));
    ASSERT_EQ(gst_element_set_state(element, GST_STATE_PLAYING), GST_STATE_CHANGE_SUCCESS);
    GstClock* clock = gst::PadClock(src, base);
    EXPECT_EQ(clock, system);
    EXPECT_EQ(base, gst_element_get_base_time(element));
    if (clock) gst_object_unref(clock);
    gst_element_set_state(element, GST_STATE_NULL);
    gst_object_unref(system);
    gst_object_unref(src);
    gst_object_unref(element);
}

// A record's header holds a format's numbers in fields of 16 and 32 bits,
// whatever a caller passes: a format whose numbers pass them gives no block
// rather than one cut to fit; its bit rate, only a figure, is held at the
// most its field holds.
TEST(MediaType, NumbersItsHeaderCannotHoldAreNotCutToFit) {
    const auto video = [](const GUID& subtype, int32_t w, int32_t h, int32_t num) {
        StreamFormat f;
        f.majortype = MEDIATYPE_Video;
        f.subtype = subtype;
        f.width = w, f.height = h, f.fpsNum = num;
        return f;
    };
    const struct {
        const char* what;
        StreamFormat format;
        uint32_t sampleSize; // 0: none 32 bits hold, and no block
    } pictures[] = {
        {"the largest side", video(MEDIASUBTYPE_RGB24, 16384, 16384, 25), 805306368},
        {"4K at 60 frames/s", video(MEDIASUBTYPE_RGB32, 3840, 2160, 60), 33177600},
        {"a bit rate past 64 bits", video(MEDIASUBTYPE_RGB32, 32768, 32767, INT32_MAX), 4294836224u},
        {"100000 a side", video(MEDIASUBTYPE_RGB24, 100000, 100000, 25), 0},
        {"31 bits a side", video(MEDIASUBTYPE_RGB32, INT32_MAX, INT32_MAX, 25), 0},
        {"31 bits a side of NV12", video(MEDIASUBTYPE_NV12, INT32_MAX, INT32_MAX, 25), 0},
    };
    for (const auto& c : pictures) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.format.sampleSize(), c.sampleSize);
        AM_MEDIA_TYPE mt = MakeMediaType(c.format);
        const VIDEOINFOHEADER* vih = VideoInfo(mt);
        EXPECT_EQ(vih != nullptr, c.sampleSize != 0);
        if (vih) {
            EXPECT_EQ(vih->bmiHeader.biSizeImage, c.sampleSize);
            EXPECT_EQ(mt.lSampleSize, c.sampleSize);
            EXPECT_EQ(vih->dwBitRate, UINT32_MAX);
        }
        FreeMediaType(mt);
    }

    const struct {
        int32_t rate, channels, bits;
    } sounds[] = {
        {44100, INT32_MAX, 16}, {44100, 65536, 8},  {44100, 32768, 16}, // a block past 16 bits
        {44100, -2, 16},        {INT32_MAX, 2, 16},                     // 8 GB a second
    };
    for (const auto& c : sounds) {
        StreamFormat f;
        f.majortype = MEDIATYPE_Audio;
        f.subtype = MEDIASUBTYPE_PCM;
        f.rate = c.rate, f.channels = c.channels, f.bits = c.bits;
        AM_MEDIA_TYPE mt = MakeMediaType(f);
        EXPECT_EQ(WaveFormat(mt), nullptr) << c.rate << " " << c.channels << " " << c.bits;
        FreeMediaType(mt);
    }

    // And back: the most negative height, of a top-down picture, has no
    // positive.
    AM_MEDIA_TYPE mt = MakeMediaType(video(MEDIASUBTYPE_RGB24, 640, 480, 25));
    ASSERT_NE(VideoInfo(mt), nullptr);
    reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biHeight = INT32_MIN;
    StreamFormat back;
    EXPECT_FALSE(FormatFromMediaType(mt, back));
    FreeMediaType(mt);
}

TEST(SyntheticDevices, DescriptionFormat) {
    auto cfg =
        ParseSyntheticDevices("# comment\nvideo|A|||ff:1|RGB24 1280x720@59.94, bogus, YUY2 8x8@60000/1001\n"
                              "audio|T\nwhatever|x\n");
    EXPECT_FALSE(cfg.only);
    ASSERT_EQ(cfg.devices.size(), 2u);
    ASSERT_EQ(cfg.devices[0].formats.size(), 2u);
    EXPECT_EQ(cfg.devices[0].formats[0].fpsNum, 59940);
    EXPECT_EQ(cfg.devices[0].formats[0].fpsDen, 1000);
    EXPECT_EQ(cfg.devices[0].formats[1].fpsNum, 60000);
    EXPECT_EQ((*cfg.devices[0].externalId)[0], 0xffu);
    EXPECT_TRUE(cfg.devices[1].audio);
    ASSERT_EQ(cfg.devices[1].formats.size(), 1u);
    EXPECT_EQ(cfg.devices[1].formats[0].rate, 44100);
    EXPECT_FALSE(cfg.devices[0].busy || cfg.devices[0].untimed);
    EXPECT_EQ(cfg.devices[0].jitterMs, 0);

    // The flags, several at once; a jitter just under half a frame period
    // is kept, a sound device's is none.
    cfg = ParseSyntheticDevices("video|J||||RGB24 8x8@50|untimed jitter=0.5;video|B||||RGB24 8x8@50|busy;"
                                "video|K||||RGB24 8x8@50|jitter=9.99;audio|L|||||jitter=1");
    ASSERT_EQ(cfg.devices.size(), 4u);
    EXPECT_TRUE(cfg.devices[0].untimed);
    EXPECT_FALSE(cfg.devices[0].busy);
    EXPECT_DOUBLE_EQ(cfg.devices[0].jitterMs, 0.5);
    EXPECT_TRUE(cfg.devices[1].busy);
    EXPECT_DOUBLE_EQ(cfg.devices[2].jitterMs, 9.99);
    EXPECT_EQ(cfg.devices[3].jitterMs, 0);

    // A drift either way with the other flags; none beyond a tenth, none
    // unread, none for a sound device.
    const struct {
        const char* flags;
        double ppm;
    } drifts[] = {{"drift=400", 400},       {"untimed jitter=0.5 drift=-12.5", -12.5},
                  {"drift=100000", 100000}, {"drift=-100000 busy", -100000},
                  {"drift=100001", 0},      {"drift=-1e9", 0},
                  {"drift=nan", 0},         {"drift=inf", 0},
                  {"drift=fast", 0},        {"drift=", 0}};
    for (const auto& d : drifts) {
        cfg = ParseSyntheticDevices(std::string("video|D||||RGB24 8x8@50|") + d.flags);
        ASSERT_EQ(cfg.devices.size(), 1u);
        EXPECT_EQ(cfg.devices[0].driftPpm, d.ppm) << d.flags;
        EXPECT_EQ(cfg.devices[0].formats[0].fpsNum, 50) << "the format keeps its nominal rate";
    }
    cfg =
        ParseSyntheticDevices("video|J||||RGB24 8x8@50|untimed jitter=0.5 drift=-12.5;audio|L|||||drift=40");
    ASSERT_EQ(cfg.devices.size(), 2u);
    EXPECT_TRUE(cfg.devices[0].untimed);
    EXPECT_DOUBLE_EQ(cfg.devices[0].jitterMs, 0.5);
    EXPECT_EQ(cfg.devices[1].driftPpm, 0);

    // One frame in N held up, for up to a second; none unread, none for a
    // sound device.
    cfg = ParseSyntheticDevices("video|L||||RGB24 8x8@50|untimed late=28/10;video|M||||RGB24 8x8@50|late=28;"
                                "video|N||||RGB24 8x8@50|late=1001/10;audio|A|||||late=5/2");
    ASSERT_EQ(cfg.devices.size(), 4u);
    EXPECT_DOUBLE_EQ(cfg.devices[0].lateMs, 28);
    EXPECT_EQ(cfg.devices[0].lateEvery, 10);
    for (size_t i = 1; i < cfg.devices.size(); ++i)
        EXPECT_EQ(cfg.devices[i].lateEvery, 0) << cfg.devices[i].friendlyName;
}

// A line whose rate is 0 or below, or faster than the program takes, whose
// jitter would reorder its frames, or none of whose formats reads within a
// sensor's size describes no camera: it is refused, and says why, as a line
// of no known kind does; a format that does not read is left out beside
// others and says so. The lines beside them are listed.
TEST(SyntheticDevices, LinesRefusedSayWhy) {
    const struct {
        const char* line;
        const char* why; // in its message
    } cases[] = {
        {"video|Z||||RGB24 8x8@0", "the rate of its format \"RGB24 8x8@0\" is not above 0"},
        {"video|Z||||RGB24 8x8@-25", "is not above 0"},
        // Within 1 to 1000 frames a second however the rate is written, and
        // on the camera's own clock too.
        {"video|Z||||RGB24 8x8@0.0005",
         "the rate of its format \"RGB24 8x8@0.0005\" is below 1 frame a second"},
        {"video|Z||||RGB24 8x8@1/2000", "is below 1 frame a second"},
        {"video|Z||||RGB24 8x8@1000|drift=100000", "the rate of its format \"RGB24 8x8@1000\" with its flag "
                                                   "\"drift=100000\" is above 1000 frames a second"},
        {"video|Z||||RGB24 8x8@50, RGB24 8x8@999.5|drift=1000",
         "\"RGB24 8x8@999.5\" with its flag \"drift=1000\" is above 1000 frames a second"},
        {"video|Z||||RGB24 8x8@1|drift=-20",
         "\"RGB24 8x8@1\" with its flag \"drift=-20\" is below 1 frame a second"},
        {"video|Z||||RGB24 8x8@0/1", "is not above 0"},
        {"video|Z||||RGB24 8x8@-50/1", "is not above 0"},
        {"video|Z||||RGB24 8x8@50/-1", "is not above 0"},
        {"video|Z||||RGB24 8x8@50, RGB24 8x8@0", "is not above 0"},
        {"audio|Z||||PCM 0 2 16", "the rate of its format \"PCM 0 2 16\" is not above 0"},
        {"video|Z||||RGB24 8x8@2147483647/1",
         "the rate of its format \"RGB24 8x8@2147483647/1\" is above 1000 frames a second"},
        {"video|Z||||RGB24 8x8@1000.5", "is above 1000 frames a second"},
        {"video|Z||||RGB24 8x8@50, RGB24 8x8@1001/1", "is above 1000 frames a second"},
        {"audio|Z||||PCM 384001 2 16",
         "the rate of its format \"PCM 384001 2 16\" is above 384000 samples a second"},
        // No format left: not the default one the line never named.
        {"video|Z||||RGB24 8x8@1/0", "none of its formats can be used: \"RGB24 8x8@1/0\" does not read"},
        {"video|Z||||RGB24 8x8@nan", "\"RGB24 8x8@nan\" does not read"},
        {"video|Z||||bogus, RGB24 8x8@inf",
         "none of its formats can be used: \"bogus\" does not read; \"RGB24 8x8@inf\" does not read"},
        {"video|Z||||RGB32 2147483647x2147483647@25",
         "none of its formats can be used: \"RGB32 2147483647x2147483647@25\" is larger than 16384x16384"},
        {"video|Z||||RGB24 100000x100000@25", "is larger than 16384x16384"},
        {"video|Z||||YUY2 8x16385@25", "is larger than 16384x16384"},
        // A frame no capture can keep.
        {"video|Z||||RGB32 16384x16384@1000",
         "none of its formats can be used: \"RGB32 16384x16384@1000\" has more pixels than 8192x8192"},
        {"audio|Z||||PCM 44100 2147483647 16",
         "none of its formats can be used: \"PCM 44100 2147483647 16\" has more than 32 channels"},
        // Neighbouring frames stray apart by up to twice the jitter: from
        // half a period of the camera's own clock, at its fastest format.
        {"video|Z||||RGB24 8x8@50|jitter=10",
         "its flag \"jitter=10\" is not under half its frame period of 20 ms"},
        {"video|Z||||RGB24 8x8@50|jitter=9.5 drift=100000", "half its frame period of 18.18 ms"},
        {"video|Z||||RGB24 8x8@25, RGB24 8x8@100|jitter=6", "half its frame period of 10 ms"},
        {"video|Z|||||busy jitter=20", "half its frame period of 40 ms"}, // the default 25 frames/s
        {"camera|Z||||RGB24 8x8@50", "its kind \"camera\" is neither video nor audio"},
        {"video", "a device line is kind|FriendlyName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto cfg = ParseSyntheticDevices(std::string("video|Before||||RGB24 8x8@50;") + c.line +
                                               ";video|After||||RGB24 8x8@30000/1001");
        ASSERT_EQ(cfg.devices.size(), 2u);
        EXPECT_EQ(cfg.devices[0].friendlyName, "Before");
        EXPECT_EQ(cfg.devices[1].friendlyName, "After");
        EXPECT_EQ(cfg.devices[1].formats[0].fpsNum, 30000);
        ASSERT_EQ(cfg.refused.size(), 1u);
        EXPECT_EQ(
            cfg.refused[0].find(std::string("TIDEWICK_SYNTHETIC_DEVICES: \"") + c.line + "\" refused: "), 0u)
            << cfg.refused[0];
        EXPECT_NE(cfg.refused[0].find(c.why), std::string::npos) << cfg.refused[0];
    }
    // Formats that do not read, or past a sensor's size: left out, the line
    // kept with those at the bounds, each told.
    const auto cfg =
        ParseSyntheticDevices("video|A||||bogus, RGB24 8x8@50/0, RGB24 8x8@99999999999/1, "
                              "RGB24 0x8@50, RGB24 8x8@50, RGB24 16385x8@50, RGB24 16384x4097@50, "
                              "RGB32 8192x8192@1000, RGB24 8x8@1;"
                              "audio|S||||PCM 44100 33 16, PCM 384000 32 16;"
                              "video|F||||RGB24 8x8@909.09|drift=100000;"
                              "video|L||||RGB24 8x8@10/9|drift=-100000");
    ASSERT_EQ(cfg.devices.size(), 4u);
    ASSERT_EQ(cfg.devices[0].formats.size(), 3u);
    EXPECT_EQ(cfg.devices[0].formats[0].fpsNum, 50);
    EXPECT_EQ(cfg.devices[0].formats[1].fpsNum, 1000);
    EXPECT_EQ(cfg.devices[0].formats[1].sampleSize(), 8192u * 8192 * 4);
    EXPECT_EQ(cfg.devices[0].formats[2].fpsNum, 1);
    ASSERT_EQ(cfg.devices[1].formats.size(), 1u);
    EXPECT_EQ(cfg.devices[1].formats[0].channels, 32);
    EXPECT_EQ(cfg.devices[2].formats.size(), 1u);
    EXPECT_EQ(cfg.devices[3].formats.size(), 1u);
    ASSERT_EQ(cfg.refused.size(), 7u);
    EXPECT_EQ(cfg.refused[1], "TIDEWICK_SYNTHETIC_DEVICES: the format \"RGB24 8x8@50/0\" of \"A\" does not "
                              "read and is left out");
    EXPECT_EQ(cfg.refused[4],
              "TIDEWICK_SYNTHETIC_DEVICES: the format \"RGB24 16385x8@50\" of \"A\" is larger "
              "than 16384x16384 and is left out");
    EXPECT_EQ(cfg.refused[5], "TIDEWICK_SYNTHETIC_DEVICES: the format \"RGB24 16384x4097@50\" of \"A\" has "
                              "more pixels than 8192x8192 and is left out");
    EXPECT_EQ(cfg.refused[6], "TIDEWICK_SYNTHETIC_DEVICES: the format \"PCM 44100 33 16\" of \"S\" has more "
                              "than 32 channels and is left out");
}

// The rates of a description read with a point under a desktop locale that
// writes a decimal comma: a 59.94 camera is not one of 59 frames/s.
TEST(SyntheticDevices, RatesReadWithAPointUnderADecimalComma) {
    const test_env::Comma_Locale comma;
    if (comma.name().empty()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
    const auto cfg = ParseSyntheticDevices("video|A|||ff:1|RGB24 1280x720@59.94, YUY2 8x8@29.97\n");
    ASSERT_EQ(cfg.devices.size(), 1u);
    ASSERT_EQ(cfg.devices[0].formats.size(), 2u);
    EXPECT_EQ(cfg.devices[0].formats[0].fpsNum, 59940);
    EXPECT_EQ(cfg.devices[0].formats[0].fpsDen, 1000);
    EXPECT_EQ(cfg.devices[0].formats[1].fpsNum, 29970);

    // And the flags' numbers: a drift of -12.5 ppm is not one of -12.
    const auto flags = ParseSyntheticDevices("video|A||||RGB24 8x8@50|jitter=0.25 drift=-12.5\n");
    ASSERT_EQ(flags.devices.size(), 1u);
    EXPECT_EQ(flags.devices[0].jitterMs, 0.25);
    EXPECT_EQ(flags.devices[0].driftPpm, -12.5);
}

} // namespace
