#pragma once
// The program's live-capture object: wraps one VideoCap5 object of the
// capture library, is its frame sink, chooses the saved source, and turns
// each delivered frame into a time-stamped, centre-cropped JPEG announced by
// HDMIreceived. Everything runs on the thread that created the object; the
// library delivers its frames there when that thread's queue is pumped.
#include "Arrival_Rate.h"
#include "Camera_Frame_Count.h"
#include "ComPtr.h"
#include "Frame_Stamp_Board.h"
#include "IVideoCap.h"
#include "Lost_Frame_Log.h"
#include "WinClock.h"
#include "cDIBSection.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace forms {
class PictureBox;
}

class cls_Capture_HDMI final : public IVideoCapEvent {
public:
    // An object owned by its references: it goes when the last one is
    // released, and holds one itself while its frame event runs, so a
    // handler may drop its owner's reference there.
    static com::ComPtr<cls_Capture_HDMI> Create();
    // An object owned by its maker (as a member or on the stack); the
    // reference count then only mirrors the library's references.
    cls_Capture_HDMI();
    ~cls_Capture_HDMI();
    cls_Capture_HDMI(const cls_Capture_HDMI&) = delete;
    cls_Capture_HDMI& operator=(const cls_Capture_HDMI&) = delete;

    // The frame event, raised on the object's thread. The JPEG and the time
    // stamps of a frame are valid only during it.
    std::function<void()> HDMIreceived;

    // What stops every capture when the road cannot go on (a failed crop, a
    // size target locked before any frame): by default the captures-stopped
    // flag is set and the program's Stop_Captures_And_Flush runs.
    std::function<void()> Stop_Captures_And_Flush;

    bool Set_Source_from_Saved();
    // Whether the saved source is among the devices now (reported where it
    // is not, as Set_Source_from_Saved reports it). The camera this object
    // runs, also once stopped and run again, its frames and all it tells of
    // them stay as they were.
    bool Saved_Source_There();
    void Capture_Run();
    void Stop_Capture();
    void Pause_Capture();
    void UnPause_Capture();
    void Advise();
    void UnAdvise();

    std::string Current_FriendlyName() const;
    std::string Current_PropertyString() const;
    // The frames a second the chosen format promises: its own rate, whole or
    // of the 1000/1001 family kept to the hundredth (59.94), else the figure
    // after "/" of the property string; 0 when none is chosen.
    float Format_fps() const;
    bool SourcePropFound() const { return m_SourcePropFound; }
    std::string Last_Error() const { return m_LastError; }
    bool Running() const { return m_is_Running; }
    // Paused (Running stays true): the library's graph stands, and frames
    // that waited in it are dropped.
    bool Paused() const { return m_paused; }
    void ID_string(const std::string& id) { m_ID_string = id; }
    void Capture_Rotate_RGB(bool rotate) { m_Rotate_RGB = rotate; }
    bool Capture_Rotate_RGB() const { return m_Rotate_RGB; }
    void Do_CROP(bool crop) { m_Do_Crop = crop; }
    void Direct_Compress(bool v);
    void Post_linear(int16_t v);
    void MaxFrames(int32_t v);
    void Do_log_time(int16_t v) { m_Do_log_time = v; }
    template <class T> void NoEvent(const T&) {}

    // Frame road.
    int32_t last_Capture_mill() const { return m_last_Capture_mill; }
    int32_t last_Capture_local() const { return m_last_Capture_local; }
    // A stall (or the first frame after creation) reads as 0.
    int32_t last_Capture_delta() const;
    // The camera's frames counted on across a pause, a new Capture_Run and
    // a restart of the camera: the frames of such a gap are reckoned from
    // the camera's clock and its period.
    int32_t HDMI_events() const { return m_frame_count.Events(); }
    // Where the camera's count stands, for a new capture object to go on
    // from (before its first Capture_Run).
    Frame_Stamp_Board::Camera_Count Camera_Frame_Count() const {
        return {m_frame_count.Events(), m_frame_count.Last_Taken_us(), m_camera_fps,
                m_frame_count.First_Taken_us(), m_rate_chosen};
    }
    void Continue_Frame_Count(const Frame_Stamp_Board::Camera_Count& count);
    float Running_fps() const { return m_Running_fps; }
    // The camera's rate from the probes of the last run that took them, all
    // from its own frames (frame event 31 and a hundred frames on): the
    // format's own rate where the camera's frame times agree with it, else
    // the measurement (and the event log says so); 0 from the choice of a
    // format until a run of it has taken them. A source that gives no time
    // of its own is measured on its frames' arrivals, which the way holds
    // up now and then: a rate kept of the same camera and format (back
    // from the replay), else the format's, stands where they agree with it
    // as far as their scatter can tell, and the run measures on over later
    // stretches of its frames, taking each that tells the rate more finely.
    float Measured_fps() const;
    // From the probes of one run: those of the run before stand until this
    // run has taken its own (frame events 31 and 131). Another camera or
    // format chosen reads 0 until its run has.
    int32_t HDMI_10_mill() const { return m_10_mill; }
    std::string HDMI_Sample_Dimensions() const;
    // The last frame's capture time and count, readable from any thread at
    // once (the control box's start contact); shared so that a reader may
    // outlive this object.
    std::shared_ptr<const Frame_Stamp_Board> Stamp_Board() const { return m_frame_count.Board(); }
    // Frames of the source that never reached this object (overwritten in
    // the library before they were taken, or never delivered by the source):
    // those just before the last frame, and those since the last Capture_Run.
    int32_t Frames_Lost_Before_Last() const { return m_lost_before_last; }
    // Summed in 64 bits, as one damaged frame number may leave a gap of
    // 2^31 - 1; a sum beyond that reads as 2^31 - 1 here (the event log
    // has it whole).
    int32_t Frames_Lost() const { return Saturated(m_frames_lost); }
    int32_t Frames_Overwritten() const { return Saturated(m_frames_overwritten); }
    int32_t Frames_Never_Delivered() const { return Saturated(m_frames_never_delivered); }
    // What the library's sample buffers hold (its queue, the one filled and
    // the one lent), in bytes; 0 before the first run.
    uint64_t Queue_Memory() const { return m_queue_memory ? m_queue_memory->bytes.load() : 0; }
    void Draw_Cropped_DIB(forms::PictureBox& picture);
    // A clock hand that turns once per 100 frame events, up at the start of a run.
    void Draw_Running_Arm_2(forms::PictureBox& picture, int32_t colour);
    const cDIBSection& Cropped_DIB() const { return m_crop_dib; }
    const cDIBSection& Rotated_DIB() const { return m_rotated_dib; }

    // Compression.
    void set_HDMI_Crop(int16_t width, int16_t height);
    void Reset_Compression_Counters();
    void Lock_Max_Direct_Compressed_size();
    // A hard upper bound for every JPEG (the record slot of the file being
    // written); 0 for none.
    void JPG_Size_Cap(int32_t bytes) { m_JPG_Size_Cap = bytes; }
    const uint8_t* Last_JPG_addr() const { return m_Last_JPG_addr; }
    int32_t Last_JPG_Compressed_Size() const { return m_Last_JPG_Compressed_Size; }
    int16_t Last_used_JPG_quality() const { return m_Last_used_JPG_quality; }
    int32_t JPG_Compression_Threshold() const { return m_JPG_Compression_Threshold; }
    int32_t Max_Seen_Compressed_Size() const { return m_Max_Seen_Compressed_Size; }
    int32_t Min_Seen_Compressed_Size() const { return m_min_seen_size; }
    int32_t Direct_Compressed_Num() const { return m_Direct_Compressed_Num; }
    int32_t Reduced_Quality_Num() const { return m_Reduced_Quality_Num; }
    int32_t Dropped_Frames_Num() const { return m_dropped_frames; }
    int32_t Max_Direct_Compressed_size() const { return 0; }
    int32_t JPG_Buffer_Size() const { return static_cast<int32_t>(m_jpg_buffer.size()); }

    // Crops and compresses one frame of the lent buffer.
    void Crop_RGB_picture(const uint8_t* pBuffer, int32_t lBufferSize, int32_t src_width, int32_t src_height,
                          int32_t crop_width, int32_t crop_height);
    void Compress_RGB();

    com::HRESULT QueryInterface(com::REFIID riid, void** ppv) override;
    com::ULONG AddRef() override { return ++m_refs; }
    com::ULONG Release() override;
    // IVideoCapEvent
    com::HRESULT OnDVEvent(IVideoCap* pSource, double dSampleTime, const uint8_t* pBuffer,
                           int32_t lBufferSize, int32_t lDeviceNumber) override;
    com::HRESULT OnRGBEvent(IVideoCap* pSource, double dSampleTime, const uint8_t* pBuffer,
                            int32_t lBufferSize, int32_t lDeviceNumber) override;
    com::HRESULT OnAudioEvent(IVideoCap* pSource, double dSampleTime, const uint8_t* pBuffer,
                              int32_t lBufferSize, int32_t lDeviceNumber) override;

private:
    static int32_t Saturated(int64_t n) { return static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX)); }
    void Get_VideoHeader();
    // The library's lost-frame counts and delivery age, found at the first frame.
    void Read_Library_Records();
    // The timer's value when the camera took the frame being delivered,
    // counted already (where the camera gives no time, where it lies on its
    // arrivals' cadence, else when it reached the library; `now` when the
    // library tells nothing), after the frame before it in this run unless
    // it is the run's first.
    int32_t Came_Mill(int32_t now, bool first_of_run) const;
    // That moment in microseconds of the monotonic clock, 0 when the library
    // tells nothing.
    int64_t Taken_Us() const;
    // HDMI_events for the frame being delivered: its number among the
    // camera's frames.
    void Count_Frame_Event();
    // The frame being delivered carries its camera's own time.
    bool Source_Timed() const;
    // The camera's frame period in ms (its rate's, else its format's); 0
    // where neither is known.
    double Camera_Period_ms() const;
    // How far the camera's own period may lie from Camera_Period_ms, in
    // microseconds, where its rate was measured; 0 where that period is its
    // format's, not measured.
    double Camera_Period_Reach_us() const;
    // The camera's rate once a run has taken its probes: the format's or
    // the measured one, and an event-log line where it is the measured one.
    void Take_Camera_Rate();
    // The rate of frames timed as they arrived, as a later stretch of the
    // run tells it (Arrival_Rate::Settle), and an event-log line where it
    // changed.
    void Take_Later_Arrival_Rate();
    // The event-log line of a rate measured other than the format's.
    void Tell_Camera_Rate(double rate, double named);
    // Counts the frames lost since the previous one; an event-log line at
    // most once a second while frames go missing.
    void Count_Lost_Frames();
    // The event-log line of the gaps not yet written.
    void Log_Lost_Frames();
    // The running figures into the debug window, while it is shown.
    void Show_Compression_Statistics();
    void Rotate_Crop();
    std::string Get_Property(const std::string& name);
    void Set_Property(const std::string& name, const std::string& value);
    std::string Library_Last_Error();
    static void Check(com::HRESULT hr, const char* what);
    // The number n of the "video:n" source of that name, among the library's
    // sources 1 to 10 up to the first it refuses; 0 where none has it. The
    // library object is left on the last source it set.
    static int32_t Source_Numbered(IVideoCap& library, const std::string& friendly_name);
    static void Report_Missing_Source();

    com::ComPtr<IVideoCap> oCapture;
    std::atomic<com::ULONG> m_refs{1};
    bool m_counted = false; // made by Create: the last Release deletes it
    com::DWORD m_advise_cookie = 0;
    bool m_is_Running = false;
    bool m_paused = false;
    std::string m_LastError;
    bool m_SourcePropFound = false;
    bool m_Rotate_RGB = false;
    std::string m_ID_string;
    int16_t Event_to_Send = 0;
    int16_t m_Post_linear = 0;
    int32_t m_MaxFrames = 0;
    int16_t m_Do_log_time = 0;

    int32_t m_last_Capture_mill = 0;
    int32_t m_last_Capture_local = 0;
    int32_t m_last_Capture_delta = 0;
    int32_t m_prev_Capture_mill = 0;
    int32_t m_fps_count = 0;
    int32_t m_fps_mark = 0;
    float m_Running_fps = 0;
    ::Camera_Frame_Count m_frame_count{std::make_shared<Frame_Stamp_Board>()};
    bool m_library_records_read = false;
    const VideoCapFramesLost* m_lost_counts = nullptr;   // the library's, read at the first frame
    const VideoCapDeliveryAge* m_delivery_age = nullptr; // likewise
    const VideoCapQueueMemory* m_queue_memory = nullptr; // likewise
    uint32_t m_overwritten_seen = 0, m_never_delivered_seen = 0;
    int32_t m_lost_before_last = 0;
    int64_t m_frames_lost = 0, m_frames_overwritten = 0, m_frames_never_delivered = 0;
    int64_t m_lost_logged = 0; // of m_frames_lost, already in the event log
    Lost_Frame_Log m_lost_log; // the gaps of this run, and what of them is in the event log
    int32_t m_10_mill = 0;     // ten frame periods, from frame events 21 to 31 of a run
    int32_t m_mill_31 = 0, m_mill_131 = 0;
    int32_t m_fps_mill_31 = 0;  // the frame event 31 of the run that took m_mill_131
    int32_t m_fps_frames = 100; // the camera's frames between those two probes, at least 100
    // This run's probes at events 21 and 31 on the camera's clock in
    // microseconds (0: the library told no time): a rate to the hundredth
    // needs more than the timer's whole milliseconds over a hundred frames.
    int64_t m_run_us_21 = 0, m_run_us_31 = 0;
    // Least-squares sums of this run's frame times (microseconds after the
    // probe at event 31) over their events after it, up to event 131.
    double m_fit_n = 0, m_fit_x = 0, m_fit_y = 0, m_fit_xx = 0, m_fit_xy = 0;
    // The same frames, for a source that gives no time of its own.
    Arrival_Rate m_arrival_rate;
    float m_camera_fps = 0; // what Measured_fps reads, 0 before the chosen format's probes
    // How far the camera's own period may lie from m_camera_fps's, as a
    // share of it, as the probes that measured it tell (0: not told).
    double m_rate_reach = 0;
    // The rate that stands where this run's arrivals cannot tell it apart:
    // the one kept of this camera and format as the run took its probes,
    // else the format's.
    double m_rate_standing = 0;
    std::string m_rate_chosen;           // the source and format set up last: whose rate that is
    int64_t m_format_time_per_frame = 0; // the chosen format's, in 100 ns; 0: none named
    int32_t m_run_events_21 = 0;         // the frame events of this run's probes, 0 before them
    int32_t m_run_events_31 = 0;
    bool m_run_131_taken = false;
    bool m_arrival_time_told = false; // the event log says frames are timed as they arrive
    int32_t m_run_mill_21 = 0;        // frame event 21 of this run, 0 before it
    bool m_frame_error_told = false;  // a failed frame of this run was reported
    float m_arm_phase = 0;
    bool m_header_read = false;
    int32_t m_src_width = 0, m_src_height = 0;
    int32_t m_crop_width = 0, m_crop_height = 0;
    bool m_Do_Crop = false;
    cDIBSection m_crop_dib;
    cDIBSection m_rotated_dib;

    int32_t m_rgb_size = 0;
    std::vector<uint8_t> m_jpg_buffer;
    uint8_t* m_Last_JPG_addr = nullptr;
    int32_t m_jpg_capacity = 0;
    int32_t m_Last_JPG_Compressed_Size = 0;
    int16_t m_Last_used_JPG_quality = 0;
    int32_t m_Direct_Compressed_Num = 0;
    int32_t m_Reduced_Quality_Num = 0;
    int32_t m_Max_Seen_Compressed_Size = 0;
    int32_t m_min_seen_size = 999999;
    int32_t m_JPG_Compression_Threshold = 0;
    int32_t m_JPG_Size_Cap = 0;
    float m_compressed_sum = 0;
    int32_t m_reduce_passes = 0;
    int32_t m_dropped_frames = 0;
};
