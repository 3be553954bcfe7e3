#include "cls_Capture_HDMI.h"

#include "ComCreate.h"
#include "Dialogs.h"
#include "Form_Tidewick_HDMI_debug.h"
#include "MediaType.h"
#include "Module_HDMI_Support.h"
#include "Module_OrvelGraphics.h"
#include "Module_canoe.h"
#include "Module_dependant.h"
#include "Module_ini_file.h"
#include "Module_qfn_Globals.h"
#include "Module_trace.h"
#include "PictureBox.h"
#include "VbConvert.h"
#include "VbError.h"
#include "VbTrap.h"
#include "WinClock.h"
#include "cls_VideoFile_handler.h"
#include "mIntelJPEGLibrary.h"
#include "modAPIDraw.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr int16_t kLearning_Quality = 80;
// Room below which a JPEG's own headers would not fit a tiny crop.
constexpr int32_t kMin_JPG_Capacity = 65536;

int64_t Address_From_Text(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

// The time per frame (100 ns) of the media type at `address`; 0 when it
// names none.
int64_t Time_Per_Frame_Of(int64_t address) {
    if (address == 0) return 0;
    dshow::AM_MEDIA_TYPE amt;
    std::memcpy(&amt, reinterpret_cast<const void*>(address), sizeof amt);
    if (amt.pbFormat == nullptr || amt.cbFormat < sizeof(dshow::VIDEOINFOHEADER)) return 0;
    dshow::VIDEOINFOHEADER vih;
    std::memcpy(&vih, amt.pbFormat, sizeof vih);
    return vih.AvgTimePerFrame > 0 ? vih.AvgTimePerFrame : 0;
}

// The rate a time per frame names: a whole one, or one of the 1000/1001
// family as a heat file keeps it (to the hundredth: 59.94), each within the
// 100 ns the time is given in; else the rate as it is.
double Named_Rate(int64_t time_per_frame) {
    if (time_per_frame <= 0) return 0;
    const double t = static_cast<double>(time_per_frame);
    const double rate = 1e7 / t;
    const double whole = std::nearbyint(rate);
    if (whole > 0 && std::abs(1e7 / whole - t) <= 1) return whole;
    const double family = std::nearbyint(rate * 1.001);
    if (family > 0 && std::abs(1.001e7 / family - t) <= 1)
        return vb::RoundHalfEven(family / 1.001 * 100) / 100;
    return rate;
}

// How far a measured rate may stray from the one its format names and
// still be taken for it: half the step from a rate to its 1000/1001
// neighbour (60 and 59.94), so that a camera is never taken for the other
// member of its family. The measurement is a least-squares line through
// the hundred and one frame times of a run's probes: a driver's time stamps
// that jitter by up to 0.5 ms move its slope by some 0.005 % (a tenth of
// this), and even 2 ms of jitter stays well inside it.
constexpr double kRate_Tolerance = 0.0005;
// The camera's frames a measurement of its rate spans: those of frame events
// 31 to 131 of a run.
constexpr int32_t kRate_Frames = 100;

} // namespace

com::ComPtr<cls_Capture_HDMI> cls_Capture_HDMI::Create() {
    com::ComPtr<cls_Capture_HDMI> made;
    auto* object = new cls_Capture_HDMI();
    object->m_counted = true;
    made.attach(object); // takes over the reference the object is made with
    return made;
}

com::ULONG cls_Capture_HDMI::Release() {
    const com::ULONG left = --m_refs;
    if (left == 0 && m_counted) delete this;
    return left;
}

cls_Capture_HDMI::cls_Capture_HDMI() {
    Send_Trace("*Cls_Capture_HDMI Initialize ");
    if (!oCapture) {
        Check(com::CreateInstance(CLSID_VideoCap5, oCapture), "CreateObject VideoCap5");
        Check(oCapture->Advise(this, &m_advise_cookie), "Advise");
    }
    Event_to_Send = 1;
    Stop_Captures_And_Flush = [] {
        g_Captures_Stopped = true;
        ::Stop_Captures_And_Flush();
    };
}

cls_Capture_HDMI::~cls_Capture_HDMI() {
    try {
        Send_Trace("*cls_Capture_HDMI Class_Terminate begin, index = ", 0, " ID_string = ", m_ID_string);
        Stop_Capture();
        Send_Trace("*cls_Capture,oCapture Unadvise");
        if (m_advise_cookie != 0 && oCapture) {
            oCapture->Unadvise(m_advise_cookie);
            m_advise_cookie = 0;
        }
    } catch (...) {
        // A destructor reports nothing; the library's object goes regardless.
    }
    // The board may outlive the library's object it reads from: it lets go
    // of the library's record, and no contact reads it any more, before the
    // object goes.
    m_frame_count.Board()->Watch(nullptr);
    oCapture.reset();
}

void cls_Capture_HDMI::Check(com::HRESULT hr, const char* what) {
    if (com::FAILED(hr)) vb::Raise(static_cast<int32_t>(hr), std::string(what) + " failed");
}

std::string cls_Capture_HDMI::Get_Property(const std::string& name) {
    com::Bstr key(name), value;
    Check(oCapture->GetProperty(key.get(), value.put()), "GetProperty");
    return value.str();
}

void cls_Capture_HDMI::Set_Property(const std::string& name, const std::string& value) {
    com::Bstr key(name), val(value);
    Check(oCapture->SetProperty(key.get(), val.get()), "SetProperty");
}

std::string cls_Capture_HDMI::Library_Last_Error() {
    com::Bstr text;
    Check(oCapture->GetLastError(text.put()), "GetLastError");
    return text.str();
}

com::HRESULT cls_Capture_HDMI::QueryInterface(com::REFIID riid, void** ppv) {
    if (!ppv) return com::E_POINTER;
    if (riid == com::IUnknown::kIID || riid == IVideoCapEvent::kIID) {
        *ppv = static_cast<IVideoCapEvent*>(this);
        AddRef();
        return com::S_OK;
    }
    *ppv = nullptr;
    return com::E_NOINTERFACE;
}

// ---- Source, run and stop ---------------------------------------------------

bool cls_Capture_HDMI::Set_Source_from_Saved() {
    Send_Trace("*Set_Source_from_Saved, begin");
    m_saved_Friendly_name = Read_Ini("capturesettings", "friendlyname", g_Ini_File_Path, "noname");
    m_saved_Video_prop_num = Read_Ini("capturesettings", "videoproperty", g_Ini_File_Path, "-1");
    Send_Trace("*Set_Source_from_Saved: ", "m_saved_Friendly_name = ", m_saved_Friendly_name,
               "m_saved_Video_prop_num= ", m_saved_Video_prop_num);

    const int32_t n = Source_Numbered(*oCapture, m_saved_Friendly_name);
    const bool found = n != 0;
    const std::string& name = m_saved_Friendly_name;
    if (found) {
        g_Current_Friendly_Name = name;
        Set_Property("SetFormat", m_saved_Video_prop_num);
        const int64_t amt = Address_From_Text(Get_Property("GetProp"));
        g_Current_Property_String = Process_AMT(amt);
        m_format_time_per_frame = Time_Per_Frame_Of(amt);
        // A rate measured of another format (or, for all this object knows,
        // another camera) is forgotten: a heat made before this format's
        // first run has taken its probes takes the format's own rate and
        // interlace. The same camera and format set up again (the capture
        // window back from the replay) keep it: the frames the camera took
        // while it stood are reckoned by its own rate, not the format's.
        const std::string chosen = name + '\n' + m_saved_Video_prop_num + '\n' + g_Current_Property_String;
        if (chosen != m_rate_chosen) {
            m_camera_fps = 0;
            m_rate_reach = 0;
            // So is its ten frames' time, which the performance window
            // shows: until this one's are timed there is none.
            m_10_mill = 0;
        }
        m_rate_chosen = chosen;
        Send_Trace("*Sourcenum = ", n, " Property = ", g_Current_Property_String);
        // Another camera or format sends frames of another size: the size
        // is read again, at the next frame, from the graph that sends it.
        m_header_read = false;
        m_SourcePropFound = true;
    }
    Send_Trace("*Found_Friendly = ", found ? "True" : "False");
    if (!found) {
        Report_Missing_Source();
        m_SourcePropFound = false;
        return false;
    }
    return true;
}

bool cls_Capture_HDMI::Saved_Source_There() {
    // Looked up through a library object of its own: a search on this one
    // would set the device its graph is built on at every run. Each device
    // found here becomes the library's capture filter of the whole process,
    // which serves only the format keys ("numProps", "GetProp",
    // "SetFormat"); this object uses them only in Set_Source_from_Saved,
    // after its own search has set that filter to its device again.
    com::ComPtr<IVideoCap> lookup;
    Check(com::CreateInstance(CLSID_VideoCap5, lookup), "CreateObject VideoCap5");
    const std::string wanted = Read_Ini("capturesettings", "friendlyname", g_Ini_File_Path, "noname");
    const bool found = Source_Numbered(*lookup, wanted) != 0;
    Send_Trace("*Saved_Source_There: ", wanted, found ? " found" : " not found");
    if (!found) Report_Missing_Source();
    return found;
}

int32_t cls_Capture_HDMI::Source_Numbered(IVideoCap& library, const std::string& friendly_name) {
    for (int32_t n = 1; n <= 10; ++n) {
        int32_t exists = 0;
        com::Bstr source("video:" + std::to_string(n));
        Check(library.SetSource(source.get(), &exists), "SetSource");
        if (exists == 0) return 0;
        com::Bstr key("sourceFriendlyName"), name;
        Check(library.GetProperty(key.get(), name.put()), "GetProperty");
        if (name.str() == friendly_name) return n;
    }
    return 0;
}

void cls_Capture_HDMI::Report_Missing_Source() {
    forms::MsgBox("Could not find the saved Video source! Please re-select Video source!", forms::vbOKOnly);
}

void cls_Capture_HDMI::Capture_Run() {
    vb::TrapAlways(
        [&] {
            Send_Trace("Capture_run begin ", "Post-hit_frames = ", 0, "Max_frames = ", m_MaxFrames);
            vb::DoEvents();
            // The count goes on from the last frame: a heat started before
            // and captured after this run keeps one count of the camera's
            // frames. Until this run's first frame is counted, a start
            // contact reckons its frames from the camera's clock.
            // This run's rate is measured from this run's probes only: none
            // of the last run's stands in for one this run has not taken.
            m_run_events_21 = m_run_events_31 = 0;
            m_run_us_21 = m_run_us_31 = 0;
            m_run_131_taken = false;
            m_fit_n = m_fit_x = m_fit_y = m_fit_xx = m_fit_xy = 0;
            m_arrival_rate.Clear();
            m_frame_count.Begin_Run(m_last_Capture_mill, Camera_Period_ms() * 1000);
            m_frames_lost = m_frames_overwritten = m_frames_never_delivered = 0;
            m_lost_before_last = 0;
            m_lost_logged = 0;
            m_lost_log.Begin_Run();
            m_arm_phase = 0;
            m_run_mill_21 = 0;
            m_frame_error_told = false;
            m_is_Running = true;
            Advise();
            const com::HRESULT run = oCapture->Run();
            Check(run, "Run");
            // Already running, the library goes on numbering the frames of
            // its run, and the count with it: this run's probes count from
            // the next one taken.
            if (run == com::S_FALSE) m_frame_count.Library_Still_Running();
            // Before the first frame is taken: a start contact while the
            // window thread is held up stamps the frames that came meanwhile.
            if (!m_library_records_read) Read_Library_Records();
            m_LastError = Library_Last_Error();
            Send_Trace("*Capture_Run end ");
        },
        [&](const vb::VbError& err) {
            forms::MsgBox("Capture_run error at " + vb::CStr(err.line()) +
                              " description = " + err.description(),
                          forms::vbOKOnly);
        });
}

void cls_Capture_HDMI::Stop_Capture() {
    if (m_is_Running) {
        Send_Trace(" *cls_capture Stop, object =  ", 0, " ", g_Current_Friendly_Name);
        Check(oCapture->Stop(), "Stop");
        m_is_Running = false;
        m_frame_count.Camera_Stopped();
        if (m_lost_log.Unwritten() > 0) Log_Lost_Frames();
        // Frames lost after the last one handed over leave no gap before it.
        m_frames_lost = std::max(m_frames_lost, m_frames_overwritten + m_frames_never_delivered);
        if (m_frames_lost > m_lost_logged) {
            Write_Event_Log("Frames lost: " + vb::CStr(m_frames_lost - m_lost_logged) +
                            " at the end of the run, " + vb::CStr(m_frames_lost) + " this run (overwritten " +
                            vb::CStr(m_frames_overwritten) + ", never delivered " +
                            vb::CStr(m_frames_never_delivered) + ")");
            m_lost_logged = m_frames_lost;
        }
    } else {
        Send_Trace(" *cls_capture m_is_Running = False  ID = ", m_ID_string);
    }
}

void cls_Capture_HDMI::Pause_Capture() {
    Send_Trace("*Pause_Capture, index = ", 0);
    if (m_is_Running) {
        Check(oCapture->Stop(), "Stop");
        m_frame_count.Camera_Stopped();
        m_paused = true;
    }
}

void cls_Capture_HDMI::UnPause_Capture() {
    if (!m_paused) return;
    // Until its first frame is counted, a start contact reckons the frames
    // of the pause from the camera's clock.
    m_frame_count.Resume(Camera_Period_ms() * 1000);
    Check(oCapture->Run(), "Run");
    m_paused = false;
}

void cls_Capture_HDMI::Advise() {
    if (m_advise_cookie != 0) return;
    Check(oCapture->Advise(this, &m_advise_cookie), "Advise");
    m_LastError = Library_Last_Error();
}

void cls_Capture_HDMI::UnAdvise() {
    Send_Trace("*UnAdvise, cookie = ", static_cast<int64_t>(m_advise_cookie));
    if (m_advise_cookie == 0) return;
    Send_Trace("*cls_Capture_HDMI UnAdvise");
    Check(oCapture->Unadvise(m_advise_cookie), "Unadvise");
    m_advise_cookie = 0;
}

std::string cls_Capture_HDMI::Current_FriendlyName() const {
    return g_Current_Friendly_Name;
}
std::string cls_Capture_HDMI::Current_PropertyString() const {
    return g_Current_Property_String;
}
float cls_Capture_HDMI::Format_fps() const {
    if (m_format_time_per_frame > 0) return static_cast<float>(Named_Rate(m_format_time_per_frame));
    const size_t slash = g_Current_Property_String.rfind('/');
    return slash == std::string::npos
               ? 0.0f
               : static_cast<float>(vb::Val(g_Current_Property_String.substr(slash + 1)));
}
void cls_Capture_HDMI::Direct_Compress(bool v) {
    g_Direct_Compression = v;
}
void cls_Capture_HDMI::Post_linear(int16_t v) {
    Send_Trace("*Post_linear = ", v);
    m_Post_linear = v;
}
void cls_Capture_HDMI::MaxFrames(int32_t v) {
    Send_Trace("*MaxFrames = ", v);
    m_MaxFrames = v;
}

// ---- Frame road -------------------------------------------------------------

com::HRESULT cls_Capture_HDMI::OnDVEvent(IVideoCap* pSource, double, const uint8_t*, int32_t, int32_t) {
    com::ComPtr<IVideoCap> hold(pSource);
    return com::S_OK;
}

com::HRESULT cls_Capture_HDMI::OnAudioEvent(IVideoCap* pSource, double, const uint8_t*, int32_t, int32_t) {
    com::ComPtr<IVideoCap> hold(pSource);
    return com::S_OK;
}

com::HRESULT cls_Capture_HDMI::OnRGBEvent(IVideoCap* pSource, double, const uint8_t* pBuffer,
                                          int32_t lBufferSize, int32_t) {
    com::ComPtr<IVideoCap> hold(pSource);
    // Released after the handler: it may drop the owner's reference, and the
    // object then goes only when its own event is over.
    com::ComPtr<cls_Capture_HDMI> self(this);
    try {
        if (!m_library_records_read) Read_Library_Records();
        // Counted before it is stamped: a frame of a source that gives no
        // time of its own joins its arrivals' cadence, and is stamped on it.
        const bool first_of_run = !m_frame_count.Run_Counted();
        Count_Frame_Event();
        // The local time at the frame's own moment on the timer, both clocks
        // read together (a thread held up between two readings would put
        // the local time that much late).
        const int32_t now = static_cast<int32_t>(win::timeGetTime());
        m_last_Capture_mill = Came_Mill(now, first_of_run);
        m_last_Capture_local = win::LocalMillisecondsOfDayAt(static_cast<uint32_t>(m_last_Capture_mill));
        m_last_Capture_delta = win::Mill_Between(m_prev_Capture_mill, m_last_Capture_mill);
        m_prev_Capture_mill = m_last_Capture_mill;
        m_frame_count.Publish(m_last_Capture_mill);
        Count_Lost_Frames();

        if (++m_fps_count >= 50) {
            // The timer's milliseconds since the mark, on its unsigned values:
            // it only runs forward, and passes its sign every 24.8 days. The
            // first mark is 0, not a reading: the time since the timer's start
            // may be more than a signed difference holds.
            const uint32_t t = win::timeGetTime();
            const uint32_t dt = t - static_cast<uint32_t>(m_fps_mark);
            if (dt > 0) {
                m_Running_fps = static_cast<float>(vb::RoundHalfEven(50000.0 / dt));
                m_fps_mark = static_cast<int32_t>(t);
                m_fps_count = 0;
            }
        }
        // Each measurement takes both of its probes from one run: the first
        // probe waits until the run has taken the second. The probes are the
        // frames' own times, so a window thread held up between them
        // measures the camera, not the delay; a frame lost at a probe's
        // event number leaves it to the next one taken, and the rate counts
        // the camera's frames between the two.
        const int32_t run_events = win::Count_Between(m_frame_count.Run_Base(), m_frame_count.Events());
        if (m_run_events_21 == 0 && run_events >= 21) {
            m_run_events_21 = run_events;
            m_run_mill_21 = m_last_Capture_mill;
            m_run_us_21 = Taken_Us();
        }
        // Two frames apart: where the camera lost the frames around both
        // probes, one frame reaches them both, and the second probe waits
        // for the next frame.
        if (m_run_events_31 == 0 && run_events >= 31 && run_events > m_run_events_21) {
            m_run_events_31 = run_events;
            m_run_us_31 = Taken_Us();
            // Ten of the camera's frames however many it lost around the
            // probes (on a crowded machine the probes may lie 8 or 11 frames
            // apart), on its own times where it gave them: scaled from the
            // timer's whole milliseconds, a few frames would be some
            // milliseconds off.
            const double ms = m_run_us_21 != 0 && m_run_us_31 != 0
                                  ? static_cast<double>(m_run_us_31 - m_run_us_21) / 1000
                                  : win::Mill_Between(m_run_mill_21, m_last_Capture_mill);
            m_10_mill = static_cast<int32_t>(vb::RoundHalfEven(ms * 10 / (run_events - m_run_events_21)));
            m_mill_31 = m_last_Capture_mill;
        }
        if (m_run_events_31 != 0 && !m_run_131_taken && m_run_us_31 != 0 && Taken_Us() != 0) {
            const double x = run_events - m_run_events_31;
            const double y = static_cast<double>(Taken_Us() - m_run_us_31);
            m_fit_n += 1;
            m_fit_x += x;
            m_fit_y += y;
            m_fit_xx += x * x;
            m_fit_xy += x * y;
            m_arrival_rate.Add(run_events - m_run_events_31, Taken_Us() - m_run_us_31);
        }
        // A hundred of the camera's frames after this run's probe at event
        // 31, however late that came: where the frames around the probes
        // were lost (a window thread held up at the run's start), all three
        // would fall on the first frames after the loss, and the rate would
        // be measured over no frames at all.
        if (m_run_events_31 != 0 && !m_run_131_taken && run_events - m_run_events_31 >= kRate_Frames) {
            m_run_131_taken = true;
            m_fps_mill_31 = m_mill_31;
            m_fps_frames = run_events - m_run_events_31;
            m_mill_131 = m_last_Capture_mill;
            Take_Camera_Rate();
        } else if (m_run_131_taken && m_run_us_31 != 0 && Taken_Us() != 0 && !Source_Timed()) {
            // Frames timed as they arrived are measured on over later
            // stretches of the run (Arrival_Rate::Settle).
            const int32_t frames = run_events - m_run_events_31;
            m_arrival_rate.Add(frames, Taken_Us() - m_run_us_31);
            if (m_arrival_rate.Spanned(frames)) Take_Later_Arrival_Rate();
        }

        m_arm_phase += 1;
        if (m_arm_phase > 100) m_arm_phase = 1;

        if (!m_header_read) Get_VideoHeader();
        if (m_Do_Crop) {
            Crop_RGB_picture(pBuffer, lBufferSize, m_src_width, m_src_height, m_crop_width, m_crop_height);
            if (g_Rotated_Crop) Rotate_Crop();
        }
        if (Event_to_Send == 1 && HDMIreceived) HDMIreceived();
    } catch (...) {
        // The library ignores what a sink answers; a failed frame is simply not announced.
        vb::ReportError(vb::ToVbError(std::current_exception()),
                        "OnRGBEvent of Class Module cls_Capture_HDMI");
    }
    return com::S_OK;
}

void cls_Capture_HDMI::Read_Library_Records() {
    m_library_records_read = true;
    m_lost_counts =
        reinterpret_cast<const VideoCapFramesLost*>(Address_From_Text(Get_Property("FramesLost")));
    if (m_lost_counts) {
        m_overwritten_seen = m_lost_counts->overwritten.load(std::memory_order_relaxed);
        m_never_delivered_seen = m_lost_counts->never_delivered.load(std::memory_order_relaxed);
    }
    m_delivery_age =
        reinterpret_cast<const VideoCapDeliveryAge*>(Address_From_Text(Get_Property("DeliveryAge")));
    m_frame_count.Board()->Watch(
        reinterpret_cast<const VideoCapNewestArrival*>(Address_From_Text(Get_Property("NewestArrival"))));
    m_queue_memory =
        reinterpret_cast<const VideoCapQueueMemory*>(Address_From_Text(Get_Property("QueueMemory")));
}

void cls_Capture_HDMI::Count_Frame_Event() {
    Camera_Frame_Count::Frame frame;
    if (m_delivery_age) frame.number = m_delivery_age->frame.load(std::memory_order_relaxed);
    frame.source_timed = Source_Timed();
    frame.taken_us = Taken_Us();
    m_frame_count.Count(frame, Camera_Period_ms() * 1000, Camera_Period_Reach_us());
    if (frame.number != 0 && !frame.source_timed && !m_arrival_time_told) {
        m_arrival_time_told = true;
        Write_Event_Log("Frame times: the video source gives no capture time of its own; each frame is "
                        "timed as it arrives");
    }
}

bool cls_Capture_HDMI::Source_Timed() const {
    return m_delivery_age && m_delivery_age->source_timed.load(std::memory_order_relaxed);
}

int64_t cls_Capture_HDMI::Taken_Us() const {
    return m_delivery_age ? m_delivery_age->taken_us.load(std::memory_order_relaxed) : 0;
}

int32_t cls_Capture_HDMI::Came_Mill(int32_t now, bool first_of_run) const {
    // Frames that waited in the library's queue while this thread was held
    // up are delivered close together; each is stamped when its camera
    // took it. Where the camera tells nothing, a frame came when the way
    // let it: one held up on the way (and those that then came right
    // behind it, or every frame of a machine that starves the way) is
    // stamped where it lies on its arrivals' cadence, with the ordinary
    // delay of the frames around it that came at once, as a heat's start is.
    const int64_t taken_us = Taken_Us();
    if (taken_us == 0) return now;
    const auto arrived = static_cast<int32_t>(win::timeGetTimeAt(
        std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::microseconds(taken_us)))));
    const int32_t came = m_frame_count.Board()->On_Cadence({arrived, m_frame_count.Events()}).capture_mill;
    // Capture times rise through a heat file: a frame that came within the
    // same millisecond as the one before (a camera catching up) still
    // follows it, unless the timer itself has not moved since.
    auto after = [](int32_t a, int32_t b) { return win::Mill_Between(b, a) > 0; };
    if (first_of_run || after(came, m_prev_Capture_mill)) return came;
    const int32_t next = static_cast<int32_t>(uint32_t(m_prev_Capture_mill) + 1);
    return after(next, now) ? now : next;
}

void cls_Capture_HDMI::Count_Lost_Frames() {
    // The library's counts run over its object's life, and count a frame
    // lost as soon as its streaming thread knows of it, while frames before
    // it may still wait in its queue: they say how the frames went missing,
    // the gap in the camera's numbers says before which frame.
    int64_t new_over = 0, new_never = 0;
    if (m_lost_counts) {
        const uint32_t over = m_lost_counts->overwritten.load(std::memory_order_relaxed);
        const uint32_t never = m_lost_counts->never_delivered.load(std::memory_order_relaxed);
        new_over = uint32_t(over - m_overwritten_seen);
        new_never = uint32_t(never - m_never_delivered_seen);
        m_overwritten_seen = over;
        m_never_delivered_seen = never;
        m_frames_overwritten += new_over;
        m_frames_never_delivered += new_never;
    }
    const int32_t gap = m_frame_count.Gap_Before_Last();
    m_lost_before_last = gap >= 0 ? gap : Saturated(new_over + new_never);
    if (m_lost_before_last > 0) {
        m_frames_lost += m_lost_before_last;
        m_lost_log.Gap(m_lost_before_last, m_frame_count.Events());
    }
    if (m_lost_log.Unwritten() > 0 && m_lost_log.Due(win::timeGetTime())) Log_Lost_Frames();
}

void cls_Capture_HDMI::Log_Lost_Frames() {
    Write_Event_Log("Frames lost: " + m_lost_log.Take(win::timeGetTime()) + ", " + vb::CStr(m_frames_lost) +
                    " this run (overwritten " + vb::CStr(m_frames_overwritten) + ", never delivered " +
                    vb::CStr(m_frames_never_delivered) + ")");
    m_lost_logged = m_frames_lost;
}

void cls_Capture_HDMI::Get_VideoHeader() {
    const int64_t address = Address_From_Text(Get_Property("VIDEOINFOHEADER"));
    if (address == 0) vb::Raise(91, "No video header");
    dshow::VIDEOINFOHEADER vih;
    std::memcpy(&vih, reinterpret_cast<const void*>(address), sizeof vih);
    m_src_width = vih.bmiHeader.biWidth;
    m_src_height = vih.bmiHeader.biHeight;
    m_header_read = true;
}

int32_t cls_Capture_HDMI::last_Capture_delta() const {
    return (m_last_Capture_delta >= 0 && m_last_Capture_delta <= 10000) ? m_last_Capture_delta : 0;
}

void cls_Capture_HDMI::Continue_Frame_Count(const Frame_Stamp_Board::Camera_Count& count) {
    m_frame_count.Continue(count.events, count.taken_us, m_last_Capture_mill, count.first_us);
    // Kept where this object sets up the same camera and format again.
    m_camera_fps = count.fps;
    m_rate_reach = 0;
    m_rate_chosen = count.fps_of;
}

float cls_Capture_HDMI::Measured_fps() const {
    return m_camera_fps;
}

void cls_Capture_HDMI::Take_Camera_Rate() {
    const double named = Named_Rate(m_format_time_per_frame);
    // The rate that stands where the frames agree with it.
    double standing = named;
    double measured = 0;
    bool agrees = false;
    const double spread = m_fit_n * m_fit_xx - m_fit_x * m_fit_x;
    const double slope_us = spread > 0 ? (m_fit_n * m_fit_xy - m_fit_x * m_fit_y) / spread : 0;
    // Frames timed as they arrived tell a rate only as finely as they
    // scatter: within that, the rate kept of this camera and format (a run
    // after a visit to the replay measures no other), else the format's,
    // stands, and a measurement is the roundest rate it lies by
    // (Arrival_Rate::Settled_Rate); later stretches of the run may tell it
    // more finely.
    if (m_camera_fps > 0 && m_camera_fps != static_cast<float>(named))
        m_rate_standing = vb::RoundHalfEven(m_camera_fps * 100.0) / 100;
    else
        m_rate_standing = named;
    const Arrival_Rate::Settled arrivals =
        Source_Timed() ? Arrival_Rate::Settled{} : m_arrival_rate.Settle(m_rate_standing, kRate_Tolerance);
    if (arrivals.rate > 0) {
        standing = m_rate_standing;
        measured = arrivals.rate;
        agrees = measured == standing;
        m_rate_reach = arrivals.reach;
    } else if (!Source_Timed() && m_fit_n > 0) {
        // Frames timed as they arrived, too few of them on time to tell a
        // period (a starved machine's camera loses most of its frames, and
        // holds up the rest): a line through their arrivals would be the
        // machine's lag, not the camera. Nothing is measured; later stretches
        // of the run measure on.
    } else if (m_fit_n >= 2 && slope_us > 0) {
        // To the hundredth where the camera timed its frames: a 59.94
        // frames/s camera stored as 60 would have its heat timed 60 ms a
        // minute off. The named rate is compared as the camera runs it.
        measured = vb::RoundHalfEven(1e8 / slope_us) / 100;
        const double period = cls_VideoFile_handler::Frame_Period_Of_Rate(named) * 1000;
        agrees = period > 0 && std::abs(slope_us - period) <= period * kRate_Tolerance;
    } else {
        // Only the timer's whole milliseconds: a whole rate, which cannot
        // tell a camera from its 1000/1001 neighbour.
        const float s = static_cast<float>(win::Mill_Between(m_fps_mill_31, m_mill_131)) / 1000.0f;
        measured = s > 0 ? vb::RoundHalfEven(m_fps_frames / s) : 0;
        agrees = named > 0 && std::nearbyint(named) == measured;
    }
    // Frames of no time tell no rate: it stays as it was, the format's
    // standing in until one is measured.
    if (!(measured > 0)) return;
    const double rate = agrees ? standing : measured;
    m_camera_fps = static_cast<float>(rate);
    if (m_camera_fps == static_cast<float>(named)) return;
    Tell_Camera_Rate(rate, named);
}

void cls_Capture_HDMI::Take_Later_Arrival_Rate() {
    const Arrival_Rate::Settled arrivals = m_arrival_rate.Settle(m_rate_standing, kRate_Tolerance);
    if (!(arrivals.rate > 0)) return;
    m_rate_reach = arrivals.reach;
    const float before = m_camera_fps;
    m_camera_fps = static_cast<float>(arrivals.rate);
    if (m_camera_fps == before) return;
    const double named = Named_Rate(m_format_time_per_frame);
    if (m_camera_fps != static_cast<float>(named)) {
        Tell_Camera_Rate(arrivals.rate, named);
        return;
    }
    // Told otherwise before: the event log says the format's stands again.
    if (before != 0)
        Write_Event_Log("Frame rate: the camera's frames come at " + vb::CStr(named) +
                        " frames/s, the rate its video format names; heats are timed by it");
}

void cls_Capture_HDMI::Tell_Camera_Rate(double rate, double named) {
    Write_Event_Log(
        "Frame rate: the camera's frames come at " + vb::CStr(rate) + " frames/s" +
        (named > 0 ? " where its video format names " + vb::CStr(named) : ", its video format names none") +
        "; heats are timed by the measured rate");
}

double cls_Capture_HDMI::Camera_Period_ms() const {
    // The period a heat's frames are timed by, so that its frame count and
    // its frames' times name the same frame.
    const double period_ms = cls_VideoFile_handler::Frame_Period_Of_Rate(m_camera_fps);
    return period_ms > 0 ? period_ms
                         : cls_VideoFile_handler::Frame_Period_Of_Rate(Named_Rate(m_format_time_per_frame));
}

double cls_Capture_HDMI::Camera_Period_Reach_us() const {
    // A rate kept of this camera and format, or one that agreed with its
    // format, was measured to the tolerance at least.
    return m_camera_fps > 0 ? Camera_Period_ms() * 1000 * std::max(kRate_Tolerance, m_rate_reach) : 0;
}

std::string cls_Capture_HDMI::HDMI_Sample_Dimensions() const {
    return vb::CStr(m_src_width) + "*" + vb::CStr(m_src_height);
}

void cls_Capture_HDMI::Crop_RGB_picture(const uint8_t* pBuffer, int32_t lBufferSize, int32_t src_width,
                                        int32_t src_height, int32_t crop_width, int32_t crop_height) {
    // Cropping switched on before any crop was set: nothing to crop into.
    if (crop_width <= 0 || crop_height <= 0) return;
    const auto crop = [&] {
        const int32_t x_off = vb::CLng(src_width / 2.0 - crop_width / 2.0);
        const int32_t y_off = vb::CLng(src_height / 2.0 - crop_height / 2.0);
        if (m_crop_dib.Width() != crop_width || m_crop_dib.Height() != crop_height)
            m_crop_dib.Create(crop_width, crop_height);
        uint8_t* dst = m_crop_dib.DIBSectionBitsPtr();
        if (!dst) vb::Raise(7, "Out of memory");

        // A row-wise copy bounded by the frame and by the lent buffer's length:
        // a crop larger than the camera's frame keeps black borders, a buffer
        // shorter than its header says is never read past.
        const int64_t src_stride = dshow::Rgb24Stride(src_width);
        const int64_t dst_stride = m_crop_dib.BytesPerScanLine();
        const int32_t x0 = std::max(0, -x_off);
        const int32_t x1 = std::min(crop_width, src_width - x_off);
        const bool covers =
            x_off >= 0 && y_off >= 0 && x_off + crop_width <= src_width && y_off + crop_height <= src_height;
        bool short_buffer = false;
        if (!covers) std::memset(dst, 0, static_cast<size_t>(dst_stride * crop_height));
        if (pBuffer && x1 > x0) {
            for (int32_t r = 0; r < crop_height; ++r) {
                const int32_t sy = y_off + r; // counted from the top of the picture
                if (sy < 0 || sy >= src_height) continue;
                const int64_t src_row = src_height - 1 - sy; // the frame is bottom-up
                const int64_t from = src_row * src_stride + static_cast<int64_t>(x_off + x0) * 3;
                const int64_t bytes = static_cast<int64_t>(x1 - x0) * 3;
                if (from + bytes > lBufferSize) {
                    short_buffer = true;
                    continue;
                }
                std::memcpy(dst + (crop_height - 1 - r) * dst_stride + static_cast<int64_t>(x0) * 3,
                            pBuffer + from, static_cast<size_t>(bytes));
            }
        }
        if (short_buffer || !pBuffer) {
            Send_Trace("*Crop_RGB_picture: frame buffer shorter than its header, bytes = ", lBufferSize);
            Stop_Captures_And_Flush();
        }
        Compress_RGB();
    };
    try {
        crop();
    } catch (...) {
        // The frame is still announced, as one without a picture (length 0),
        // never with the last frame's; the operator hears of it once a run.
        m_Last_JPG_Compressed_Size = 0;
        const bool told = std::exchange(m_frame_error_told, true);
        if (!vb::TrappingEnabled()) throw;
        if (!told)
            vb::ReportError(vb::ToVbError(std::current_exception()),
                            "Crop_RGB_picture of Class Module cls_Capture_HDMI");
    }
}

void cls_Capture_HDMI::Rotate_Crop() {
    const int32_t w = m_crop_dib.Width(), h = m_crop_dib.Height();
    if (w <= 0 || h <= 0 || !m_crop_dib.DIBSectionBitsPtr()) return;
    // The rotated copy may not have been sized for this crop (rotation chosen
    // without Capture_Rotate_RGB); it is made to fit before it is written.
    if (m_rotated_dib.Width() != h || m_rotated_dib.Height() != w) m_rotated_dib.Create(h, w);
    if (!m_rotated_dib.DIBSectionBitsPtr()) return;
    Rotate90(m_crop_dib.DIBSectionBitsPtr(), m_rotated_dib.DIBSectionBitsPtr(), w, h, 0);
}

void cls_Capture_HDMI::Draw_Cropped_DIB(forms::PictureBox& picture) {
    cDIBSection& dib = g_Rotated_Crop ? m_rotated_dib : m_crop_dib;
    dib.DIB_PaintPicture(picture.hDC(), 0, 0, vb::CLng(picture.ScaleWidth()), vb::CLng(picture.ScaleHeight()),
                         0, 0, 13369376);
}

void cls_Capture_HDMI::Draw_Running_Arm_2(forms::PictureBox& picture, int32_t colour) {
    picture.Cls();
    const float angle = (m_arm_phase / 100.0f) * 2.0f * 3.14159f - 1.570795f;
    const int32_t cx = vb::CLng(picture.ScaleWidth()) / 2;
    const int32_t cy = vb::CLng(picture.ScaleHeight()) / 2;
    int32_t width = vb::CLng(picture.ScaleWidth() / 8.0);
    if (width > 4) width = 4;
    const gdi::POINT from{cx, cy};
    const gdi::POINT to{vb::CLng(cx + cx * std::cos(angle)), vb::CLng(cy + cy * std::sin(angle))};
    Line_With_Pen(picture.hDC(), from, to, 0, width, colour);
    picture.Refresh();
}

// ---- Compression ------------------------------------------------------------

void cls_Capture_HDMI::set_HDMI_Crop(int16_t width, int16_t height) {
    Send_Trace("*HDMI_Crop X,Y = ", width, ",", height);
    m_crop_width = width;
    m_crop_height = height;
    m_crop_dib.Create(width, height);
    if (m_Rotate_RGB) m_rotated_dib.Create(height, width);
    m_rgb_size = static_cast<int32_t>(width) * height * 3;
    m_jpg_buffer.assign(static_cast<size_t>(std::max(m_rgb_size, kMin_JPG_Capacity)), 0);
    Reset_Compression_Counters();
    m_Last_JPG_addr = m_jpg_buffer.data();
    m_jpg_capacity = static_cast<int32_t>(m_jpg_buffer.size());
}

void cls_Capture_HDMI::Reset_Compression_Counters() {
    m_Last_JPG_addr = nullptr;
    m_jpg_capacity = 0;
    m_Direct_Compressed_Num = 0;
    m_Reduced_Quality_Num = 0;
    m_Max_Seen_Compressed_Size = 0;
    m_compressed_sum = 0;
    m_min_seen_size = 999999;
    m_JPG_Compression_Threshold = 0;
}

void cls_Capture_HDMI::Compress_RGB() {
    if (!m_Last_JPG_addr || m_jpg_capacity <= 0) vb::Raise(91, "No JPEG buffer: the crop is not set");
    int32_t size = 0;
    int32_t target = m_JPG_Compression_Threshold;
    if (m_JPG_Size_Cap > 0 && (target <= 0 || target > m_JPG_Size_Cap)) target = m_JPG_Size_Cap;
    if (target <= 0) {
        size = m_jpg_capacity;
        Save_JPG_To_Buffer(m_crop_dib, m_Last_JPG_addr, size, kLearning_Quality);
        m_Last_JPG_Compressed_Size = size;
        if (size > m_Max_Seen_Compressed_Size) m_Max_Seen_Compressed_Size = size;
        if (size < m_min_seen_size) m_min_seen_size = size;
    } else {
        int16_t quality = kLearning_Quality;
        for (;;) {
            ++m_reduce_passes;
            size = m_jpg_capacity;
            Save_JPG_To_Buffer(m_crop_dib, m_Last_JPG_addr, size, quality);
            if (size <= target) {
                m_Last_JPG_Compressed_Size = size;
                m_Last_used_JPG_quality = quality;
                break;
            }
            const int16_t lower = vb::CInt(quality * 0.8);
            if (lower >= quality) {
                // At the lowest quality nothing gets smaller: the frame is
                // dropped (length 0) rather than handed out over its target.
                ++m_dropped_frames;
                Send_Trace("*Frame dropped, over the target at quality = ", quality, " Size = ", size,
                           " Target = ", target);
                m_Last_JPG_Compressed_Size = 0;
                m_Last_used_JPG_quality = quality;
                return;
            }
            quality = lower;
            ++m_Reduced_Quality_Num;
            Send_Trace("*Reduced quality = ", quality, " Cnt = ", m_reduce_passes);
        }
    }
    ++m_Direct_Compressed_Num;
    m_compressed_sum += static_cast<float>(size);
    Show_Compression_Statistics();
}

void cls_Capture_HDMI::Show_Compression_Statistics() {
    class Form_Tidewick_HDMI_debug& debug = Form_Tidewick_HDMI_debug();
    // Reading Visible would load a window nobody asked for, once per frame.
    if (!debug.IsLoaded() || !debug.Visible()) return;
    debug.Label_max_dircomp_size.Caption(vb::CStr(m_Max_Seen_Compressed_Size));
    debug.Label_min_dircomp_size.Caption(vb::CStr(m_min_seen_size));
    debug.Label_num_direct_comp.Caption(vb::CStr(m_Direct_Compressed_Num));
    debug.Label_Average_JPG_size.Caption(
        vb::CStr(vb::RoundHalfEven(m_compressed_sum / static_cast<double>(m_Direct_Compressed_Num))));
    // The rate since frame event 21 of the run; before it, or with no time
    // passed, the label keeps what it shows.
    const int32_t elapsed = win::Mill_Between(m_run_mill_21, static_cast<int32_t>(win::timeGetTime()));
    if (m_run_mill_21 != 0 && elapsed > 0)
        debug.Label_fps.Caption(
            vb::CStr(vb::RoundHalfEven((m_Direct_Compressed_Num - 21) * 1000.0 / elapsed)));
}

void cls_Capture_HDMI::Lock_Max_Direct_Compressed_size() {
    if (m_Max_Seen_Compressed_Size == 0) Stop_Captures_And_Flush();
    m_JPG_Compression_Threshold = vb::CLng(m_Max_Seen_Compressed_Size * 1.2);
}
