#include "CaptureFilter.h"
#include "FilterGraph.h"
#include "Filters.h"
#include "SampleGrabber.h"
#include "Scheduling.h"
#include "SyntheticDevices.h"
#include "SystemDeviceEnum.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    std::atomic<int> count{0};
    size_t keep = 3;
    HRESULT SampleCB(double, const MediaSample&) override { return com::S_OK; }
    HRESULT BufferCB(double t, const MediaSample& s) override {
        std::lock_guard g(m);
        times.push_back(t);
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
    for (size_t i = 1; i < c.times.size(); ++i)
        EXPECT_GT(c.times[i], c.times[i - 1]);
    EXPECT_NEAR(c.times[1] - c.times[0], 0.04, 0.005);
}

// A camera that sends MJPEG or YUY2: the connection decodes and converts,
// and the callback still gets 24-bit bottom-up pictures of the camera's size.
TEST_F(DshowTest, RgbGrabberConvertsOtherCameraFormats) {
    struct Case {
        size_t device;
        int format;
        size_t bytes;
    };
    for (const Case c : {Case{1, 0, 960 * 240}, Case{0, 1, 1920 * 480}}) {
        auto cam = cameraWithFormat(c.device, c.format);
        ASSERT_TRUE(cam);
        auto rgb = makeGrabber(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
        FilterGraph graph;
        ASSERT_EQ(addCameraRow(graph, cam, rgb), com::S_OK);
        Collector col;
        rgb->SetCallback(&col, 1);
        ASSERT_EQ(graph.Run(), com::S_OK);
        EXPECT_TRUE(waitFor([&] { return col.count >= 3; })) << graph.streamingError();
        graph.Stop();
        ASSERT_FALSE(col.samples.empty());
        EXPECT_EQ(col.samples[0].size(), c.bytes);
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

// A synthetic camera takes its frames on its own grid: each sample carries
// the moment it was taken on the monotonic clock, its number, and its place
// on the grid, however late the streaming thread hands it on. The callback
// holds the streaming thread up once, until the camera is five frames on, as a busy
// machine would: the frames after it come late and close together, and
// still carry the times they were taken.
TEST_F(DshowTest, SyntheticCameraTimesItsFramesOnItsOwnGrid) {
    setenv("TIDEWICK_SYNTHETIC_DEVICES",
           "only;video|Grid|g|/synthetic/grid||RGB24 160x120@50,RGB24 160x120@60,YUY2 160x120@60000/1001", 1);
    struct Taken {
        int64_t sequence;
        std::optional<std::chrono::steady_clock::time_point> taken;
        std::chrono::steady_clock::time_point came;
    };
    struct GridCollector : ISampleGrabberCB {
        std::mutex m;
        std::vector<Taken> seen;
        std::atomic<int> count{0};
        double period_ms = 0;
        HRESULT SampleCB(double, const MediaSample&) override { return com::S_OK; }
        HRESULT BufferCB(double, const MediaSample& s) override {
            const auto came = std::chrono::steady_clock::now();
            {
                std::lock_guard g(m);
                seen.push_back({s.Sequence(), s.CaptureTime(), came});
            }
            // Held until the camera's grid has gone five frames past this
            // one: the time the frames are taken by, not a time of our own.
            if (++count == 5 && s.CaptureTime())
                std::this_thread::sleep_until(*s.CaptureTime() +
                                              std::chrono::microseconds(int64_t(period_ms * 5000)));
            return com::S_OK;
        }
    };
    const struct {
        int format;
        double period_ms;
    } cases[] = {{0, 20.0}, {1, 1000.0 / 60}, {2, 1001.0 / 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period_ms);
        auto cam = cameraWithFormat(0, c.format);
        ASSERT_TRUE(cam);
        auto rgb = makeGrabber(MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
        FilterGraph graph;
        ASSERT_EQ(addCameraRow(graph, cam, rgb), com::S_OK);
        GridCollector col;
        col.period_ms = c.period_ms;
        rgb->SetCallback(&col, 1);
        const auto before = std::chrono::steady_clock::now();
        ASSERT_EQ(graph.Run(), com::S_OK);
        EXPECT_TRUE(waitFor([&] { return col.count >= 20; })) << graph.streamingError();
        graph.Stop();
        std::lock_guard g(col.m);
        ASSERT_GE(col.seen.size(), 20u);
        const Taken& first = col.seen.front();
        ASSERT_TRUE(first.taken.has_value());
        EXPECT_GE(*first.taken, before);
        int late = 0;
        for (size_t i = 1; i < col.seen.size(); ++i) {
            const Taken& t = col.seen[i];
            ASSERT_TRUE(t.taken.has_value()) << "frame " << i;
            EXPECT_EQ(t.sequence, col.seen[i - 1].sequence + 1) << "frame " << i;
            EXPECT_LE(*t.taken, t.came) << "frame " << i;
            const double since_first =
                std::chrono::duration<double, std::milli>(*t.taken - *first.taken).count();
            EXPECT_NEAR(since_first, double(t.sequence - first.sequence) * c.period_ms, 0.01)
                << "frame " << i;
            late += t.came - *t.taken > std::chrono::microseconds(int64_t(c.period_ms * 2000));
        }
        EXPECT_GE(late, 2) << "the frames after the hold came late";
    }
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

    // The flags, several at once; a jitter of a second or more is none.
    cfg = ParseSyntheticDevices("video|J||||RGB24 8x8@50|untimed jitter=0.5;video|B||||RGB24 8x8@50|busy;"
                                "video|K||||RGB24 8x8@50|jitter=1000;audio|L|||||jitter=1");
    ASSERT_EQ(cfg.devices.size(), 4u);
    EXPECT_TRUE(cfg.devices[0].untimed);
    EXPECT_FALSE(cfg.devices[0].busy);
    EXPECT_DOUBLE_EQ(cfg.devices[0].jitterMs, 0.5);
    EXPECT_TRUE(cfg.devices[1].busy);
    EXPECT_EQ(cfg.devices[2].jitterMs, 0);
    EXPECT_EQ(cfg.devices[3].jitterMs, 0);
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
}

} // namespace
