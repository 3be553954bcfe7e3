// The header fields the windows read and write through the video file
// object, and the facts of the open file. Header members pass straight
// through to the header object and trap nothing unless said so; the members
// that write back rewrite the header in the file after setting the field.
#include "cls_VideoFile_handler.h"

#include "Cls_XML_header.h"
#include "Module_dependant.h"
#include "Module_trace.h"
#include "QFN_Error_Handler.h"
#include "VbConvert.h"
#include "VbTrap.h"
#include "WinClock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// ---- Heat records ----

void cls_VideoFile_handler::Heat_result(int16_t heat, int16_t lane, int32_t value) {
    Header().Heat_result(heat, lane, value);
}
int32_t cls_VideoFile_handler::Heat_result(int16_t heat, int16_t lane) {
    return Header().Heat_result(heat, lane);
}

int32_t cls_VideoFile_handler::Heat_time(int16_t heat, int16_t lane) {
    // Header() runs before the name check, so it is still called when no file is named; with an
    // empty name the result is 0 instead of the header's value. Heat_time reads and writes the
    // same header field as Heat_result.
    Header();
    if (m_File_Name.empty()) return 0;
    return Header().Heat_result(heat, lane);
}

void cls_VideoFile_handler::Heat_time(int16_t heat, int16_t lane, int32_t value) {
    Header().Heat_result(heat, lane, value);
}
void cls_VideoFile_handler::Heat_Clicktime(int16_t heat, int16_t lane, int32_t value) {
    Header().Heat_Click_time(heat, lane, value);
}
int32_t cls_VideoFile_handler::Heat_Clicktime(int16_t heat, int16_t lane) {
    return Header().Heat_Click_time(heat, lane);
}
void cls_VideoFile_handler::Heat_Goalfield(int16_t heat, int16_t lane, int32_t value) {
    Header().Heat_Goal_Field(heat, lane, value);
}
int32_t cls_VideoFile_handler::Heat_Goalfield(int16_t heat, int16_t lane) {
    return Header().Heat_Goal_Field(heat, lane);
}
void cls_VideoFile_handler::Heat_ID(int16_t heat, const std::string& value) {
    Header().Heat_ID(heat, value);
}

std::string cls_VideoFile_handler::Heat_ID(int16_t heat) {
    // A stored single space reads back as an empty string. Any other value, an empty one included,
    // comes back unchanged.
    const std::string id = Header().Heat_ID(heat);
    return id == " " ? std::string() : id;
}

void cls_VideoFile_handler::Update_Heat_ID(int16_t heat, const std::string& value) {
    // Unlike the plain Heat_ID setter, this one also rewrites the header in the file.
    Header().Heat_ID(heat, value);
    Write_XML_Header();
}

std::string cls_VideoFile_handler::Heat_comment(int16_t heat) {
    return Header().Heat_comment(heat);
}
void cls_VideoFile_handler::Heat_comment(int16_t heat, const std::string& value) {
    Header().Heat_comment(heat, value);
}

void cls_VideoFile_handler::Heat_Start_Correction(int16_t heat, int32_t value) {
    // The start correction is stored in the header's Heat_Correction_mill field and written to the
    // file at once.
    Header().Heat_Correction_mill(heat, value);
    Write_XML_Header();
}

int32_t cls_VideoFile_handler::Heat_Start_Correction(int16_t heat) {
    return Header().Heat_Correction_mill(heat);
}
void cls_VideoFile_handler::Start_local_mill(int16_t heat, int32_t value) {
    Header().Start_local_mill(heat, value);
}
void cls_VideoFile_handler::Start_PC_mill(int16_t heat, int32_t value) {
    Header().Start_PC_mill(heat, value);
}
void cls_VideoFile_handler::Start_PC_Mill_time(int16_t heat, int32_t value) {
    // This writes the same header field as Start_PC_mill, so the two setters can be used
    // interchangeably.
    Header().Start_PC_mill(heat, value);
}

int32_t cls_VideoFile_handler::Start_local_Mill_Time(int16_t heat) {
    // As in Heat_time, the header is touched first, and an unnamed file yields 0.
    Header();
    if (m_File_Name.empty()) return 0;
    return Header().Start_local_mill(heat);
}

int32_t cls_VideoFile_handler::Start_PC_Mill_time(int16_t heat) {
    Header();
    if (m_File_Name.empty()) return 0;
    return Header().Start_PC_mill(heat);
}

void cls_VideoFile_handler::Start_HDMI_events(int16_t heat, int32_t value) {
    Header().Start_HDMI_events(heat, value);
}
int32_t cls_VideoFile_handler::Start_HDMI_events(int16_t heat) {
    return Header().Start_HDMI_events(heat);
}
int32_t cls_VideoFile_handler::RGB_startmill() {
    // Heat 1 supplies the PC start that RGB_TimeStamp also measures from.
    return Header().Start_PC_mill(1);
}

void cls_VideoFile_handler::Set_Multi_Start(int16_t heat) {
    // This stamps the heat with both clocks at one moment: the local millisecond count and
    // timeGetTime narrowed to 32 signed bits. Both are then written to the file, so a later read
    // of the heat sees the pair.
    Header().Start_local_mill(heat, Get_Local_Mill());
    Header().Start_PC_mill(heat, static_cast<int32_t>(win::timeGetTime()));
    Write_XML_Header();
}

void cls_VideoFile_handler::Clear_Multi_Start(int16_t heat) {
    // Both clocks are zeroed and the header is rewritten.
    Header().Start_local_mill(heat, 0);
    Header().Start_PC_mill(heat, 0);
    Write_XML_Header();
}

void cls_VideoFile_handler::Clear_Heats() {
    // Heats are numbered from 1 to heats_num, and only their local start is zeroed. The PC start
    // stays, and the file is not rewritten. A count of zero or less clears nothing.
    const int16_t heats = Header().heats_num();
    for (int16_t heat = 1; heat <= heats; ++heat)
        Header().Start_local_mill(heat, 0);
}

// ---- Lanes, goal line and display flags ----

int16_t cls_VideoFile_handler::Lane_count() {
    return Header().Num_Lanes();
}

void cls_VideoFile_handler::Lane_count(int16_t value) {
    // Lane_count writes the file after setting the field, while Num_Lanes only sets it.
    Header().Num_Lanes(value);
    Write_XML_Header();
}

void cls_VideoFile_handler::Num_Lanes(int16_t value) {
    Header().Num_Lanes(value);
}
int16_t cls_VideoFile_handler::Start_lane() {
    return Header().Start_lane();
}
void cls_VideoFile_handler::File_Lane_Pos(int16_t lane, int32_t x, int32_t y) {
    Header().Lane_pos(lane, x, y);
}
int16_t cls_VideoFile_handler::LaneX(int16_t lane) {
    // The header's X position is converted to 16 bits by vb::CInt. LaneY does the same with Y.
    return vb::CInt(Header().Lane_pos_X(lane));
}
int16_t cls_VideoFile_handler::LaneY(int16_t lane) {
    return vb::CInt(Header().Lane_pos_Y(lane));
}

void cls_VideoFile_handler::Get_Goalline(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2) {
    // The four coordinates are filled in through the references by the header.
    Header().Get_Goalline(x1, y1, x2, y2);
}

void cls_VideoFile_handler::Set_Goal_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Header().Set_Goalline(x1, y1, x2, y2);
}

void cls_VideoFile_handler::Fix_Goal_Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Set_Goal_Line only sets the line; Fix_Goal_Line also writes it to the file.
    Header().Set_Goalline(x1, y1, x2, y2);
    Write_XML_Header();
}

void cls_VideoFile_handler::Show_goalline(bool value) {
    Header().Show_goalline(value);
}
bool cls_VideoFile_handler::Show_goalline() {
    return Header().Show_goalline();
}
void cls_VideoFile_handler::Lanes_Visible(bool value) {
    Header().Lanes_Visible(value);
}
bool cls_VideoFile_handler::Lanes_Visible() {
    return Header().Lanes_Visible();
}
void cls_VideoFile_handler::Lanes_flipped(bool value) {
    Header().Lanes_flipped(value);
}
bool cls_VideoFile_handler::Lanes_flipped() {
    return Header().Lanes_flipped();
}
bool cls_VideoFile_handler::Lanes_locked() {
    return Header().Lanes_locked();
}

void cls_VideoFile_handler::Lanes_locked(bool value) {
    // Locking is the one lane flag that is written to the file when set.
    Header().Lanes_locked(value);
    Write_XML_Header();
}

void cls_VideoFile_handler::Lanes_reversed(bool value) {
    Header().Lanes_reversed(value);
}
bool cls_VideoFile_handler::Lanes_reversed() {
    return Header().Lanes_reversed();
}

void cls_VideoFile_handler::rotated(bool value) {
    // The setter stores the flag for stream 1 in the header and the file. The getter below does
    // not read it back from the header.
    Header().Stream_rotated(1, value);
    Write_XML_Header();
}

bool cls_VideoFile_handler::rotated() const {
    // The getter reads the cached first stream entry, and only the lower-case "avi" suffix forces
    // false. A file with an "AVI" suffix still reads m_Streams[0].
    if (m_file_suffix == "avi") return false;
    return m_Streams[0].Rotated;
}

bool cls_VideoFile_handler::RGB_Rotated() {
    return Header().RGB_Rotated();
}

void cls_VideoFile_handler::Stream_rotated(int16_t stream, bool value) {
    Header().Stream_rotated(stream, value);
    Write_XML_Header();
}

bool cls_VideoFile_handler::Stream_rotated(int16_t stream) {
    return Header().Stream_rotated(stream);
}
std::string cls_VideoFile_handler::Event_name() {
    return Header().Event_name();
}

void cls_VideoFile_handler::Event_name(const std::string& value) {
    Header().Event_name(value);
    Write_XML_Header();
}

void cls_VideoFile_handler::Tidewick_Marathon_Class_Name(int32_t n, const std::string& value) {
    // The 32-bit class number is narrowed by vb::CInt before it reaches the header, and the class
    // start does the same.
    Header().Tidewick_Marathon_Class_Name(vb::CInt(n), value);
}
std::string cls_VideoFile_handler::Tidewick_Marathon_Class_Name(int32_t n) {
    return Header().Tidewick_Marathon_Class_Name(vb::CInt(n));
}
void cls_VideoFile_handler::Tidewick_Marathon_Class_Start(int32_t n, const std::string& value) {
    Header().Tidewick_Marathon_Class_Start(vb::CInt(n), value);
}
std::string cls_VideoFile_handler::Tidewick_Marathon_Class_Start(int32_t n) {
    return Header().Tidewick_Marathon_Class_Start(vb::CInt(n));
}

// ---- File facts, counts and times ----

void cls_VideoFile_handler::File_name(const std::string& value) {
    m_File_Name = value;
    // The suffix is refreshed together with the name, so every suffix test in this class matches
    // the current name.
    m_file_suffix = Get_File_Extension(value);
}

int64_t cls_VideoFile_handler::File_size() const {
    return Get_File_Size(m_File_Name);
}

bool cls_VideoFile_handler::Has_XML_header() {
    // The suffix is recomputed from the name before the tests. A qf1, qf2 or qf3 file always
    // counts as having the header.
    m_file_suffix = Get_File_Extension(m_File_Name);
    if (Is_Suffix("qf1") || Is_Suffix("qf2") || Is_Suffix("qf3")) return true;
    // An AVI file has a header only when its XML chunk position is 1 or more. Every other suffix,
    // sdv included, returns false.
    if (Is_Suffix("avi") || Is_Suffix("AVI")) return m_avi->XML_chunk_pos >= 1;
    return false;
}

bool cls_VideoFile_handler::is_DV() const {
    // The suffix decides first. Otherwise the AVI codec name must be one of the three DV codes,
    // compared case by case exactly as written.
    if (m_file_suffix == "sdv" || m_file_suffix == "qf1" || m_file_suffix == "qf2") return true;
    const std::string codec = AVI_Video_Codec();
    return codec == "msdv" || codec == "dvsd" || codec == "CDVC";
}

int32_t cls_VideoFile_handler::QF3_Num_Frames() {
    return Header_Frames();
}
// Field counts are 32-bit: a heat of more than 16383 frames has more fields
// than 16 bits hold.
int32_t cls_VideoFile_handler::Num_fields() const {
    return m_Num_fields;
}
int32_t cls_VideoFile_handler::QF3_Num_fields() {
    // Twice the header's frame count, one field each for the two halves of every frame.
    return vb::CLng(2.0 * Header_Frames());
}
int32_t cls_VideoFile_handler::num_Fields_Gross() const {
    return m_Gross_fields;
}
int16_t cls_VideoFile_handler::Seconds() {
    // This assumes 25 frames a second: 1500 frames give 60.
    return vb::CInt(Header_Frames() / 25.0);
}

int16_t cls_VideoFile_handler::mill_per_frame() const {
    // The stored time per frame is first converted to 16 bits. For example, 40 gives 20 for a
    // non-deinterlaced AVI and for sdv, qf1 and qf2 files, and 40 for a deinterlaced AVI or any
    // other suffix.
    const int16_t d = vb::CInt(m_mill_per_frame);
    const auto half = [d] { return vb::CInt(d / 2.0); };
    if (m_file_suffix == "avi" || m_file_suffix == "AVI") return m_Is_Deinterlaced ? d : half();
    if (m_file_suffix == "sdv" || m_file_suffix == "qf1" || m_file_suffix == "qf2") return half();
    return d;
}

bool cls_VideoFile_handler::Wide_Screen() {
    // A raw DV file holds nothing but DV frames, though no AVI codec names them.
    if (!is_DV() && !(m_dv->Raw_DV && File_open())) return false;
    // The frame in store must be one this file's reader holds: the parser
    // reads the reader's buffer, and an open starts with a fresh, empty one.
    if (m_Frame_in_store == 0 || !m_dv->Frame_Data) Read_Frame(1);
    // The answer comes only from the DV header in the buffer that the preceding steps ensured is
    // filled.
    return Parse_DV_header();
}

int16_t cls_VideoFile_handler::eff_frameno() const {
    return vb::CInt(m_eff_frameno);
}

const uint8_t* cls_VideoFile_handler::Frame_address() const {
    // m_Frame_Data_1 is tested first, so it wins when both flags are set, and an empty buffer
    // gives a null pointer.
    if (m_Frame_Data_1) return m_dv->Frame_Buffer.empty() ? nullptr : m_dv->Frame_Buffer.data();
    if (m_Frame_Data_2) return m_dv->Streams_Buffer.empty() ? nullptr : m_dv->Streams_Buffer.data();
    // With neither flag set, the data starts 8 bytes into the frame buffer. A buffer of 8 bytes or
    // fewer gives null.
    return m_dv->Frame_Buffer.size() > 8 ? m_dv->Frame_Buffer.data() + 8 : nullptr;
}

int32_t cls_VideoFile_handler::Timestamp_long() const {
    // qf1 and qf2 files take the DV extra data's stamp, and qf3 files take the read head's capture
    // time. Any other suffix gives 0.
    if (m_file_suffix == "qf1" || m_file_suffix == "qf2") return m_dv->DV_Extra.Time_Stamp;
    if (m_file_suffix == "qf3") return m_qf3->Read_Head.Capture_Mill;
    return 0;
}

std::string cls_VideoFile_handler::Timestamp_formatted() const {
    if (m_file_suffix == "qf1" || m_file_suffix == "qf2")
        return Display_Mill_Time(m_dv->DV_Extra.Time_Stamp, false);
    if (m_file_suffix == "qf3") {
        // For qf3 files the formatted time is read from the Capture_Mill slot of m_Write_Record,
        // found at that field's offset in Sample_Head. Timestamp_long uses the read head instead.
        return Display_Mill_Time(
            video_file_io::Get32(m_Write_Record.data() + offsetof(qf3::Sample_Head, Capture_Mill)), false);
    }
    return {};
}

std::string cls_VideoFile_handler::Timestamp_string() const {
    // Built from the DV extra data whatever the suffix is.
    return "\r\nDV frame timestamp = " + std::to_string(m_dv->DV_Extra.Time_Stamp);
}

int32_t cls_VideoFile_handler::RGB_TimeStamp() {
    const int32_t start = Header().Start_PC_mill(1);
    // In the 25 frames/s interlaced branch, take a start of 1000 and a capture of 2240, already a
    // multiple of 40. That gives 2240 − 10 − 1000 = 1230, and 1250 when field 2 is shown.
    const int32_t capture = m_qf3->Read_Head.Capture_Mill;
    // A 25 frames/s interlaced heat keeps the time it has always shown, from
    // the capture time rounded to 40 ms less 10; every other heat takes the
    // record's own time on its own frame grid.
    if (!Progressive_QF3() && Frame_Period() == 40)
        return Clamped_Mill(
            static_cast<double>(Rounded_Mill_Since(start, capture) + (m_Field_To_Show == 2 ? 20 : 0)));
    // In the other branch, the elapsed time is snapped to whole frames and then timed on that
    // grid. At 50 frames/s, 1013 ms is 50.65 periods, so 51 frames, which is 1020 ms for a
    // progressive field.
    return Field_Time(Nearest_Frame(win::Mill_Between(start, capture)), m_Field_To_Show);
}

bool cls_VideoFile_handler::Progressive_QF3() const {
    // All four must hold: a qf3 suffix, an open file, a record that is not interlaced and a known
    // positive period.
    return Is_Suffix("qf3") && File_open() && !m_qf3->QF3_Interlaced && m_Frame_Period > 0;
}

double cls_VideoFile_handler::Frame_Period() const {
    // An open qf3 file with a positive period uses it, whether interlaced or not. Everything else
    // falls back to 40 ms.
    return Is_Suffix("qf3") && File_open() && m_Frame_Period > 0 ? m_Frame_Period : 40.0;
}

double cls_VideoFile_handler::Second_Field_Offset() const {
    // The second field of an interlaced or non-qf3 heat lies half a period later, 20 ms at 40. A
    // progressive heat has no offset.
    return Progressive_QF3() ? 0.0 : Frame_Period() / 2;
}

double cls_VideoFile_handler::Field_Exact_Mill(int64_t frames, int16_t field) const {
    // Frame 10 of a 40 ms heat is 400 ms for field 1 and 420 ms for field 2.
    return static_cast<double>(frames) * Frame_Period() + (field == 2 ? Second_Field_Offset() : 0.0);
}

int32_t cls_VideoFile_handler::Field_Mill(int64_t frames, int16_t field) const {
    // The exact time is rounded to a whole millisecond by std::nearbyint under the current
    // rounding mode, then saturated to 32 bits.
    return Clamped_Mill(std::nearbyint(Field_Exact_Mill(frames, field)));
}

int32_t cls_VideoFile_handler::Clamped_Mill(double whole_ms) {
    // Values beyond the int32 range are pinned to its ends before the cast, so large frame counts
    // give INT32_MAX, not a wrapped number.
    return static_cast<int32_t>(
        std::clamp(whole_ms, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

int32_t cls_VideoFile_handler::Rounded_Timer_Mill(int32_t capture_mill) {
    // The capture time is put on the 40 ms grid, and the span from 10 to it is returned.
    return win::Mill_Between(10, static_cast<int32_t>(Round_To_Multiple(capture_mill, 40)));
}

int64_t cls_VideoFile_handler::Rounded_Mill_Since(int32_t start_mill, int32_t capture_mill) {
    // The capture time is rebuilt as the start plus the span Mill_Between reports. This is done in
    // 64 bits, so the sum does not overflow int32.
    const int64_t capture = static_cast<int64_t>(start_mill) + win::Mill_Between(start_mill, capture_mill);
    return Round_To_Multiple(capture, 40) - 10 - start_mill;
}

int32_t cls_VideoFile_handler::Field_Time(int64_t frames, int16_t field) const {
    const double hundredths = Field_Exact_Mill(frames, field) / 10;
    // A time half-way between two hundredths (frame 300 of a 59.94 frames/s
    // heat lies at exactly 5005 ms) goes to the even one, also where the
    // period's binary fraction put it a hair beside the half.
    const double below = std::floor(hundredths);
    // A fraction within 1e-7 of one half is snapped to exactly .5, so nearbyint's half-to-even
    // rule decides. 5005 ms is 500.5 hundredths, which becomes 500 and so 5000 ms.
    const double t = std::abs(hundredths - below - 0.5) < 1e-7 ? below + 0.5 : hundredths;
    return Clamped_Mill(std::nearbyint(t) * 10);
}

int64_t cls_VideoFile_handler::Nearest_Frame(double elapsed) const {
    // The elapsed milliseconds are divided by the period and rounded to the nearest whole frame in
    // 64 bits.
    return static_cast<int64_t>(std::nearbyint(elapsed / Frame_Period()));
}

double cls_VideoFile_handler::Frame_Period_Of_Rate(double fps) {
    // A rate outside the camera range gives a period of 0, and so does NaN, because the negated
    // test fails for it.
    if (!(fps >= kSlowest_Camera_Fps && fps <= kFastest_Camera_Fps)) return 0;
    // 59.94 is how a 60000/1001 camera's rate is written: over a long heat
    // the difference of the two periods grows past a millisecond. Only the
    // family's own rates, those of 24 and 30 frames a second and their
    // multiples, are read so: a rate measured beside a whole one (49.95 of a
    // slow 50 frames/s camera) is the camera's as measured. Where a heat's
    // records run at the other period, they say so (Take_Heat_Frame_Period).
    const double whole = std::nearbyint(fps * 1.001);
    const bool family = whole > 0 && (std::fmod(whole, 24) == 0 || std::fmod(whole, 30) == 0);
    // 59.94 gives whole = 60, a multiple of 30, and is not an integer. It then rounds back to
    // 59.94 at the hundredth and yields 1001/60, about 16.683 ms. 49.95 gives whole = 50, which is
    // not in the family, so it yields 1000/49.95. A whole 60 skips the branch and yields 1000/60.
    if (fps != std::nearbyint(fps) && family) {
        // exact is the true fractional rate of the family member, 60/1.001 ≈ 59.94006 for whole =
        // 60.
        const double exact = whole / 1.001;
        // As the station writes it, to the hundredth (and as a float carries that).
        if (std::abs(fps - exact) < 1e-6 || std::abs(fps - vb::RoundHalfEven(exact * 100) / 100) < 1e-4)
            return 1001.0 / whole;
    }
    return 1000.0 / fps;
}

int32_t cls_VideoFile_handler::Multi_TimeStamp(int32_t) const {
    // The argument is not used. The time comes from the DV extra data's heat start and capture
    // time on the same grid as Rounded_Mill_Since.
    int64_t t = Rounded_Mill_Since(m_dv->DV_Extra.Heat_Start, m_dv->DV_Extra.Capture_Mill);
    if (m_Field_To_Show == 2) t += 20;
    // Field 2 adds 20 ms. A camera offset below 500, negative ones included, is taken off, while
    // larger offsets are ignored.
    if (m_dv->DV_Extra.Camera_Offset < 500) t -= m_dv->DV_Extra.Camera_Offset;
    return Clamped_Mill(static_cast<double>(t));
}

// ---- Remaining header fields ----

std::string cls_VideoFile_handler::Creation_date() {
    return Header().Creation_date();
}
void cls_VideoFile_handler::Creation_date(const std::string& v) {
    Header().Creation_date(v);
}
std::string cls_VideoFile_handler::Last_Capture_time() {
    return Header().Last_Capture_time();
}
void cls_VideoFile_handler::Last_Capture_time(const std::string& v) {
    Header().Last_Capture_time(v);
}
std::string cls_VideoFile_handler::Hdr_spare1() {
    return Header().Hdr_spare1();
}
void cls_VideoFile_handler::Hdr_spare1(const std::string& v) {
    Header().Hdr_spare1(v);
}
std::string cls_VideoFile_handler::Computer_name() {
    return Header().Comp_Name();
}
std::string cls_VideoFile_handler::Computer_CPUInfo() {
    return Header().Comp_CPUInfo();
}
std::string cls_VideoFile_handler::OS_version() {
    return Header().OS_version();
}
std::string cls_VideoFile_handler::OS_bitness() {
    return Header().Comp_OSbitness();
}
std::string cls_VideoFile_handler::CPU_bitness() {
    return Header().Comp_CPUbitness();
}
std::string cls_VideoFile_handler::Capture_Info() {
    return Header().Comp_CaptureInfo();
}
void cls_VideoFile_handler::Capture_Info(const std::string& v) {
    Header().Comp_CaptureInfo(v);
}
std::string cls_VideoFile_handler::Phidget_serial() {
    return Header().Phidget_serial();
}
void cls_VideoFile_handler::Phidget_serial(const std::string& v) {
    // The setter writes the header's Reed_ph_serial, while the getter reads Phidget_serial.
    Header().Reed_ph_serial(v);
}
std::string cls_VideoFile_handler::Program_ID() {
    return Header().prog_id();
}
std::string cls_VideoFile_handler::Program_Major() {
    return Header().Prog_Major();
}
std::string cls_VideoFile_handler::Program_Minor() {
    return Header().Prog_Minor();
}
std::string cls_VideoFile_handler::Program_Revision() {
    return Header().Prog_Revision();
}
void cls_VideoFile_handler::RGB_Sample_Size(int32_t v) {
    Header().RGB_Sample_Size(v);
}
void cls_VideoFile_handler::Golfing(bool v) {
    Header().Golfing(v);
}
bool cls_VideoFile_handler::Has_weight_data() {
    return Header().Has_weight_data();
}
std::string cls_VideoFile_handler::Model_FileName() {
    // The model name, size factor and X and Y offsets are all read for model 1.
    return Header().Model_FileName(1);
}
float cls_VideoFile_handler::model_size_factor() {
    return static_cast<float>(Header().model_size_factor(1));
}
int16_t cls_VideoFile_handler::model_X_offset() {
    return Header().model_X_offset(1);
}
int16_t cls_VideoFile_handler::model_Y_offset() {
    return Header().model_Y_offset(1);
}
int16_t cls_VideoFile_handler::Stream_Offset(int16_t stream) {
    return Header().Offset_fields(stream);
}

void cls_VideoFile_handler::Stream_Offset(int16_t stream, int16_t value) {
    // Only streams 1 to 3 can be set; any other number is passed over without a change. The getter
    // passes any number through.
    if (stream >= 1 && stream <= 3) Header().Offset_fields(stream, value);
}

int16_t cls_VideoFile_handler::Camera_pos(int16_t stream) {
    return Header().Stream_CameraPos(stream);
}
void cls_VideoFile_handler::Camera_pos(int16_t stream, int16_t value) {
    Header().Stream_CameraPos(stream, value);
}

void cls_VideoFile_handler::Set_stream_active(int32_t file_pos, bool active) {
    // A file position that maps to no stream gives 0. The header field is then left alone, but the
    // header is still rewritten.
    const int16_t stream = stream_from_pos(vb::CInt(file_pos));
    if (stream != 0) Header().Stream_Active(stream, active);
    Write_XML_Header();
}

bool cls_VideoFile_handler::pos_Active(int32_t file_pos) {
    // Unlike the setter, a position that maps to no stream still reaches the header as stream 0.
    return Header().Stream_Active(stream_from_pos(vb::CInt(file_pos)));
}

int16_t cls_VideoFile_handler::Active_Streams() {
    const int16_t n = Header().Streams_no();
    int16_t count = 0;
    // Streams are numbered from 1 to Streams_no, and each one the header marks active is counted.
    for (int16_t s = 1; s <= n; ++s)
        if (Header().Stream_Active(s)) ++count;
    return count;
}

int32_t cls_VideoFile_handler::Selection_start() {
    // sdv files keep their selection apart from the header: false asks for the start and true for
    // the end. Other files without an XML header report 0.
    if (m_file_suffix == "sdv") return SDV_Selection(false);
    if (!Has_XML_header()) return 0;
    return Header().Selection_start(1);
}

void cls_VideoFile_handler::Selection_start(int32_t value) {
    // For sdv files the value is narrowed to 16 bits. Others set stream 1 in the header without
    // checking that a header exists, and nothing is written to the file.
    if (m_file_suffix == "sdv") return SDV_Selection(false, static_cast<int16_t>(value));
    Header().Selection_start(1, value);
}

int32_t cls_VideoFile_handler::Selection_end() {
    if (m_file_suffix == "sdv") return SDV_Selection(true);
    if (!Has_XML_header()) return 0;
    return Header().Selection_end(1);
}

void cls_VideoFile_handler::Selection_end(int32_t value) {
    if (m_file_suffix == "sdv") return SDV_Selection(true, static_cast<int16_t>(value));
    Header().Selection_end(1, value);
}

std::string cls_VideoFile_handler::Player_Comment() {
    return Header().Player_Comment();
}

void cls_VideoFile_handler::Update_Player_Comment(int16_t, const std::string& value) {
    // The first argument is not used. The comment is stored and written to the file.
    Header().Player_Comment(value);
    Write_XML_Header();
}

bool cls_VideoFile_handler::Start_Lane_Zero() {
    // True only when the start lane is exactly 0. The setter stores 0 or 1, replacing any other
    // start lane.
    return Header().Start_lane() == 0;
}
void cls_VideoFile_handler::Start_Lane_Zero(bool value) {
    Header().Start_lane(value ? 0 : 1);
}
std::string cls_VideoFile_handler::Reed_event() {
    return Header().Reed_event();
}
void cls_VideoFile_handler::Reed_event(const std::string& v) {
    Header().Reed_event(v);
}
std::string cls_VideoFile_handler::Reed_Heat_ID() {
    return Header().Reed_Heat_ID();
}
void cls_VideoFile_handler::Reed_Heat_ID(const std::string& v) {
    Header().Reed_Heat_ID(v);
}
std::string cls_VideoFile_handler::Reed_Heat_Name() {
    return Header().Reed_Heat_Name();
}
void cls_VideoFile_handler::Reed_Heat_Name(const std::string& v) {
    Header().Reed_Heat_Name(v);
}
std::string cls_VideoFile_handler::Reed_Heat_Length() {
    return Header().Reed_Heat_Length();
}
void cls_VideoFile_handler::Reed_Heat_Length(const std::string& v) {
    Header().Reed_Heat_Length(v);
}
std::string cls_VideoFile_handler::Reed_start_DateTime() {
    return Header().Reed_start_DateTime();
}
void cls_VideoFile_handler::Reed_start_DateTime(const std::string& v) {
    Header().Reed_start_DateTime(v);
}

int32_t cls_VideoFile_handler::Reed_start_PC_mill() {
    int32_t result = 0;
    // The header keeps this time as text. result stays 0 unless the conversion inside the lambda
    // completes.
    vb::Trap("Reed_start_PC_mill of Class Module cls_AVI_handler",
             [&] { result = vb::CLng(Header().Reed_heat_start_PC_mill()); });
    return result;
}

void cls_VideoFile_handler::Reed_start_PC_mill(int32_t v) {
    // The number is stored as text, the form the getter converts back.
    Header().Reed_heat_start_PC_mill(vb::CStr(v));
}

std::string cls_VideoFile_handler::Reed_box_delay() {
    std::string result;
    vb::Trap("Reed_Box_delay of Class Module cls_AVI_handler", [&] { result = Header().Reed_box_delay(); });
    return result;
}

void cls_VideoFile_handler::Reed_box_delay(const std::string& v) {
    Header().Reed_box_delay(v);
}

std::string cls_VideoFile_handler::Reed_Goal_compensation() {
    std::string result;
    vb::Trap("Reed_Goal_compensation of Class Module cls_AVI_handler", [&] {
        const std::string t = Header().Goal_Compensation();
        // A header compensation that reads as 0 is replaced by the DV camera offset, but only when
        // that offset is positive.
        if (vb::Val(t) == 0 && m_dv->DV_Extra.Camera_Offset > 0)
            result = std::to_string(m_dv->DV_Extra.Camera_Offset);
        else
            result = t;
    });
    return result;
}

void cls_VideoFile_handler::Reed_Goal_compensation(const std::string& v) {
    Header().Goal_Compensation(v);
}
std::string cls_VideoFile_handler::Reed_Split_compensation() {
    return Header().Split_Compensation();
}
void cls_VideoFile_handler::Reed_Split_compensation(const std::string& v) {
    Header().Split_Compensation(v);
}
std::string cls_VideoFile_handler::Reed_Goal_Finish() {
    return Header().Reed_Goal_Finish();
}
void cls_VideoFile_handler::Reed_Goal_Finish(const std::string& v) {
    Header().Reed_Goal_Finish(v);
}
std::string cls_VideoFile_handler::Reed_Goal_Split() {
    return Header().Reed_Goal_Split();
}

void cls_VideoFile_handler::Reed_Goal_Split(const std::string& v) {
    // The empty handler passes over any VbError, so a failed write leaves the header as it was and
    // the caller goes on.
    vb::TrapAlways([&] { Header().Reed_Goal_Split(v); }, [](const vb::VbError&) {});
}

void cls_VideoFile_handler::Reed_split_firewire_ID(const std::string& v) {
    Header().Reed_split_firewire_ID(v);
}
void cls_VideoFile_handler::Reed_goal_firewire_ID(const std::string& v) {
    Header().Reed_goal_firewire_ID(v);
}
std::string cls_VideoFile_handler::Reed_Dog_name(int32_t box) {
    return Header().Reed_Dog_name(vb::CInt(box));
}
void cls_VideoFile_handler::Reed_Dog_name(int32_t box, const std::string& v) {
    Header().Reed_Dog_name(vb::CInt(box), v);
}
bool cls_VideoFile_handler::Reed_dead_heat(int32_t box) {
    return Header().Reed_dead_heat(vb::CInt(box));
}
void cls_VideoFile_handler::Reed_dead_heat(int32_t box, bool v) {
    Header().Reed_dead_heat(vb::CInt(box), v);
}

int32_t cls_VideoFile_handler::Reed_Heat_Click_Time(int32_t box) {
    int32_t result = 0;
    // As in the other trapped getters, result keeps its starting 0 unless the header call
    // completes.
    vb::Trap("Reed_Heat_Click_Time of Class Module cls_AVI_handler",
             [&] { result = Header().Reed_Heat_Click_Time(vb::CInt(box)); });
    return result;
}

void cls_VideoFile_handler::Reed_Heat_Click_Time(int32_t box, int32_t v) {
    Header().Reed_Heat_Click_Time(vb::CInt(box), v);
}

int32_t cls_VideoFile_handler::Reed_Heat_time(int32_t box, bool split) {
    int32_t result = 0;
    vb::Trap("Reed_Heat_time of Class Module cls_AVI_handler",
             [&] { result = Header().Reed_Heat_time(vb::CInt(box), split); });
    return result;
}

void cls_VideoFile_handler::Reed_Heat_time(int32_t box, bool split, int32_t v) {
    Header().Reed_Heat_time(vb::CInt(box), split, v);
}

int16_t cls_VideoFile_handler::Reed_heat_frame(int32_t box) {
    int16_t result = 0;
    vb::Trap("Reed_heat_frame of Class Module cls_AVI_handler",
             [&] { result = Header().Reed_heat_frame(vb::CInt(box)); });
    return result;
}

void cls_VideoFile_handler::Reed_heat_frame(int32_t box, int16_t v) {
    Header().Reed_heat_frame(vb::CInt(box), v);
}
int16_t cls_VideoFile_handler::Reed_split_frame(int32_t box) {
    return Header().Reed_split_frame(vb::CInt(box));
}
void cls_VideoFile_handler::Reed_split_frame(int32_t box, int16_t v) {
    Header().Reed_split_frame(vb::CInt(box), v);
}

// ---- Stored settings ----

int16_t cls_VideoFile_handler::SelRect_left() const {
    return vb::CInt(m_SelRect_left);
}
int16_t cls_VideoFile_handler::SelRect_top() const {
    return vb::CInt(m_SelRect_top);
}
int16_t cls_VideoFile_handler::SelRect_right() const {
    return vb::CInt(m_SelRect_right);
}
int16_t cls_VideoFile_handler::SelRect_bottom() const {
    return vb::CInt(m_SelRect_bottom);
}
int16_t cls_VideoFile_handler::SelRect_width() const {
    // The subtraction is done in 64 bits, so extreme edges cannot overflow int32 before vb::CInt
    // narrows the result.
    return vb::CInt(static_cast<int64_t>(m_SelRect_right) - m_SelRect_left);
}
int16_t cls_VideoFile_handler::Selrect_Height() const {
    return vb::CInt(static_cast<int64_t>(m_SelRect_bottom) - m_SelRect_top);
}
double cls_VideoFile_handler::Frames_Mill(int64_t frames) const {
    // A heat's whole milliseconds (17 at 59.94) would add a third of a
    // millisecond a frame.
    const double period = m_Frame_Period > 0 ? m_Frame_Period : m_mill_per_frame;
    return std::nearbyint(static_cast<double>(frames) * period);
}

int16_t cls_VideoFile_handler::Impact_Time() const {
    // The impact position, a frame count, is turned into milliseconds and then narrowed to 16 bits
    // by vb::CInt.
    return vb::CInt(Frames_Mill(m_impact_pos));
}

int16_t cls_VideoFile_handler::Pos_In_File(int16_t index) const {
    // The index is 1-based from 1 to 6 and maps to slots 0 to 5; anything else raises a
    // subscript-out-of-range error.
    if (index < 1 || index > 6) vb::Raise(vb::errSubscriptOutOfRange);
    return m_Pos_In_File[static_cast<size_t>(index - 1)];
}
