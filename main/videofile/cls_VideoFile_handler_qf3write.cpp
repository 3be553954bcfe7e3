// Writing heat files: creating them with their header block, appending one
// sample record per captured frame, and the settings a new header takes.
#include "cls_VideoFile_handler.h"

#include "Cls_XML_header.h"
#include "Dialogs.h"
#include "Module_dependant.h"
#include "Module_qfn_Globals.h"
#include "Module_trace.h"
#include "VbConvert.h"
#include "VbError.h"
#include "VbString.h"
#include "VbTrap.h"
#include "XmlDom.h"
#include "cDIBSection.h"
#include "mIntelJPEGLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Allocated once, on the first compression, and then reused; Compress_Frame offers the encoder one
// byte less than this.
constexpr size_t kJPEG_Buffer_Size = 1000000;

// Copies exactly four bytes and no terminator, so each record tag such as "RGBS" takes four bytes
// in the record.
void Put_Marker(uint8_t* at, const char* marker) {
    std::memcpy(at, marker, 4);
}
// Writes the value's bytes in native byte order at any offset, aligned or not; the explicit T
// fixes the width, so Put<int16_t> writes two bytes and Put<int32_t> four.
template <class T> void Put(uint8_t* record, size_t offset, T value) {
    std::memcpy(record + offset, &value, sizeof value);
}

} // namespace

// The per-file counters are reset together with the open, so the first record appended to this
// file sets the file's slot size again and the sample size is measured from records 1 and 2. If
// the open fails, the handler stops every capture, closes the file and shows the error number and
// text.
void cls_VideoFile_handler::Create_File() {
    vb::TrapAlways(
        [&] {
            m_File.Open(m_File_Name, video_file_io::Mode::Create_New);
            m_file_suffix = Get_File_Extension(m_File_Name);
            m_Segment_Num = 0;
            m_Appended = 0;
            m_Measured_Sample_Size = 0;
            m_File_Slot_Size = 0;
        },
        [&](const vb::VbError& e) {
            g_Captures_Stopped = true;
            m_File.Close();
            forms::MsgBox("File error! Check capture folder! \r\n" + std::to_string(e.number()) + " " +
                          e.description());
        });
}

// The bitmap is rebuilt at m_Cropped_X by the new height, so the width must be set before this
// call. The crop info then describes that bitmap as 24 bits per pixel in one plane, with its image
// size taken from the bitmap.
void cls_VideoFile_handler::Cropped_Y(int32_t height) {
    m_Cropped_Y = height;
    if (!m_Capture_Bitmap) m_Capture_Bitmap = std::make_unique<cDIBSection>();
    m_Capture_Bitmap->Create(m_Cropped_X, m_Cropped_Y);
    m_Crop_Info = gdi::BITMAPINFOHEADER{};
    m_Crop_Info.biWidth = m_Cropped_X;
    m_Crop_Info.biHeight = m_Cropped_Y;
    m_Crop_Info.biSize = 40;
    m_Crop_Info.biSizeImage = static_cast<uint32_t>(m_Capture_Bitmap->SizeImage());
    m_Crop_Info.biBitCount = 24;
    m_Crop_Info.biPlanes = 1;
}

// Pending settings go into the header. A compressed file records its codec: a codec text of
// "Intel" gets fourcc "IJL" and any other text gets "MJPG". An uncompressed file records its image
// size instead. The file is closed after the block is written, so later appends find it closed and
// reopen it.
void cls_VideoFile_handler::Create_QF3_header() {
    Send_Trace("*Create_QF3_header");
    Header().rgb(true);
    Header().Create_Header();
    Header().RGB_X(vb::CInt(static_cast<double>(m_Cropped_X)));
    Header().RGB_Y(vb::CInt(static_cast<double>(m_Cropped_Y)));
    Header().RGB_interlaced(m_New_Interlaced);
    Header().RGB_preview_on(m_New_Preview);
    Header().RGB_JPEG_Quality(vb::CStr(m_Base_Quality));
    Header().RGB_fps(m_New_fps);
    Header().RGB_Rotated(m_RGB_Rotated_Setting);
    Header().File_comment1(m_New_Comment);
    if (!m_Compressed) {
        Header().RGB_Image_Size(m_Image_Size);
    } else {
        Header().RGB_fourcc(m_Codec_Text == "Intel" ? "IJL" : "MJPG");
        Header().RGB_JPEG_Codec(m_Codec_Text);
    }
    Send_Trace("Write_QF3_Header m_File_Name = : ", m_File_Name);
    if (!m_File.Is_Open()) Open_Read_Write(m_File_Name);
    Write_QF3_header();
    m_File.Close();
}

// The slot is sized to 0 first, so the record template holds only its head and end marker until
// the compressed size is known.
void cls_VideoFile_handler::Initiate_QF3_File(int32_t) {
    Send_Trace("*Initiate_QF3_File");
    m_JPEG_Length = 0;
    Size_Write_Slot(0);
    Create_QF3_header();
}

// Without an open file nothing is written and false is returned; otherwise any error raised while
// writing is handled by vb::Trap, whose result is returned.
bool cls_VideoFile_handler::Write_QF3_header() {
    if (!m_File.Is_Open()) return false;
    return vb::Trap("Write_QF3_header of Class Module cls_VideoFile_handler",
                    [&] { Write_QF3_header_Body(); });
}

void cls_VideoFile_handler::Write_QF3_header_Body() {
    // The header is converted to Latin-1 text, so its size in bytes is its character count, which
    // is what the field limit is checked against.
    const std::string text = vb::ToLatin1(Header().XML_string());
    // A header that no longer fits its field is refused before anything is
    // written: the block on disk keeps the last header that did fit, with
    // every result in it.
    if (text.size() > static_cast<size_t>(qf3::kXML_Field_Size))
        vb::Raise(59, "The header of " + m_File_Name + " has grown to " + std::to_string(text.size()) +
                          " characters, more than the " + std::to_string(qf3::kXML_Field_Size) +
                          " its block holds; the header in the file is left as it was");
    // The block is zeroed before it is filled, so the unused tail of the XML field is written as
    // zero bytes. The whole fixed-size block is written at offset 0 each time, replacing the
    // previous header in place.
    auto block = std::make_unique<qf3::Header_Block>();
    std::memset(block.get(), 0, sizeof(qf3::Header_Block));
    std::memcpy(block->Magic, "QFN3", 4);
    block->Block_Length = qf3::kBlock_Size;
    block->XML_Length = static_cast<int32_t>(text.size());
    std::memcpy(block->XML_Text, text.data(), text.size());
    std::memcpy(block->End_Magic, "QFNX", 4);
    m_File.Write_At(0, block.get(), qf3::kBlock_Size);
    // Stored as the block length plus one, so a block of 4096 bytes gives 4097.
    m_qf3->After_XML_Pos = qf3::kBlock_Size + 1;
}

// Builds the zeroed template record that every append reuses: a head of kRecord_Head_Size bytes,
// then slot_size picture bytes, then the "RGBF" marker, kRecord_Overhead bytes more than the slot
// in all. The head describes the slot as one dimension of slot_size elements with lower bound 1.
// Appends overwrite only the per-frame fields, so the markers stay where they are put here. For a
// slot of 5000, "RGBF" sits at kRecord_Head_Size + 5000.
void cls_VideoFile_handler::Size_Write_Slot(int32_t slot_size) {
    if (slot_size < 0 || slot_size > qf3::kMax_Slot_Size)
        vb::Raise(vb::errInvalidProcedureCall, "Slot size " + std::to_string(slot_size) +
                                                   " is outside 0 to " + std::to_string(qf3::kMax_Slot_Size));
    m_Slot_Size = slot_size;
    m_Write_Record.assign(static_cast<size_t>(slot_size) + qf3::kRecord_Overhead, 0);
    uint8_t* r = m_Write_Record.data();
    Put_Marker(r, "RGBS");
    Put_Marker(r + offsetof(qf3::Sample_Head, Middle_Marker), "RGBE");
    Put<int16_t>(r, offsetof(qf3::Sample_Head, Slot_Dimensions), 1);
    Put<int32_t>(r, offsetof(qf3::Sample_Head, Slot_Count), slot_size);
    Put<int32_t>(r, offsetof(qf3::Sample_Head, Slot_Lower_Bound), 1);
    Put_Marker(r + qf3::kRecord_Head_Size + slot_size, "RGBF");
}

void cls_VideoFile_handler::Set_JPG_Maxsize(int32_t slot_size) {
    // A zero size stops the file's captures, but the size is still applied below.
    if (slot_size == 0) Stop_All_Captures_For_File();
    // Records appended later keep the size the file's records already have:
    // the reader finds record n by arithmetic.
    if (m_File_Slot_Size > 0 && slot_size != m_File_Slot_Size) {
        Send_Trace("*Set_JPG_Maxsize, the file's records keep their slot of ", m_File_Slot_Size,
                   " bytes, not ", slot_size);
        // For example, with a file slot of 6000 and a request of 8000, the trace names both sizes
        // and 6000 is used.
        slot_size = m_File_Slot_Size;
    }
    Size_Write_Slot(slot_size);
    // The header records the size actually applied, not the size requested.
    Header().RGB_Compressed_buffer_Size(slot_size);
}

void cls_VideoFile_handler::Append_Compressed_RGB_Frame(int32_t capture_local, int32_t capture_mill,
                                                        int32_t capture_delta, int16_t quality,
                                                        int32_t jpeg_length, const uint8_t* jpeg,
                                                        int32_t capture_events) {
    vb::Trap("Append_Compressed_RGB_Frame of Class Module cls_VideoFile_handler", [&] {
        // The raise is handled by the vb::Trap around this block, after captures have already been
        // stopped.
        if (!m_File.Is_Open()) {
            Stop_All_Captures_For_File();
            vb::Raise(vb::errBadFileNameOrNumber,
                      "Bad file name or number: no heat file is open for writing");
        }
        // The template can differ from the file's slot after Set_JPG_Maxsize or Size_Write_Slot,
        // so it is rebuilt before writing.
        if (m_File_Slot_Size > 0 && m_Slot_Size != m_File_Slot_Size) Size_Write_Slot(m_File_Slot_Size);
        // A picture longer than the slot would overrun the record and every
        // record after it; it is left out and said so.
        if (jpeg_length < 0 || jpeg_length > m_Slot_Size || (jpeg_length > 0 && !jpeg)) {
            Send_Trace("*Append_Compressed_RGB_Frame, JPEG of ", jpeg_length,
                       " bytes does not fit the slot of ", m_Slot_Size, " bytes, frame skipped");
            Write_Event_Log("Frame skipped in " + m_File_Name + ": JPEG of " + std::to_string(jpeg_length) +
                            " bytes, slot of " + std::to_string(m_Slot_Size));
            return;
        }
        // Only the per-frame head fields and the picture bytes are written; everything else in the
        // template stays as Size_Write_Slot left it.
        uint8_t* r = m_Write_Record.data();
        Put<int32_t>(r, offsetof(qf3::Sample_Head, Capture_Mill), capture_mill);
        Put<int32_t>(r, offsetof(qf3::Sample_Head, Capture_Delta), capture_delta);
        Put<int32_t>(r, offsetof(qf3::Sample_Head, Capture_Local), capture_local);
        Put<int16_t>(r, offsetof(qf3::Sample_Head, Quality), quality);
        Put<int32_t>(r, offsetof(qf3::Sample_Head, JPEG_Length), jpeg_length);
        Put<int32_t>(r, offsetof(qf3::Sample_Head, Capture_Events), capture_events);
        if (jpeg_length > 0) std::memcpy(r + qf3::kRecord_Head_Size, jpeg, static_cast<size_t>(jpeg_length));
        Write_Record();
    });
}

// Writes the template at the current position and moves the position past it, so records lie end
// to end. The first record written fixes the file's slot size if it is still 0. After the second
// record, the distance between the positions after records 1 and 2 is the record length: with a
// record of R bytes written from position P, this is (P+2R) - (P+R) = R, and it goes into the
// header.
void cls_VideoFile_handler::Write_Record() {
    m_File.Write_At(m_File.Position, m_Write_Record.data(), static_cast<int64_t>(m_Write_Record.size()));
    m_File.Position += static_cast<int64_t>(m_Write_Record.size());
    ++m_Appended;
    if (m_File_Slot_Size == 0) m_File_Slot_Size = m_Slot_Size;
    if (m_Appended == 1) {
        m_Pos_After_First = m_File.Position;
    } else if (m_Appended == 2) {
        m_Pos_After_Second = m_File.Position;
        m_Measured_Sample_Size = static_cast<int32_t>(m_Pos_After_Second - m_Pos_After_First);
        Header().RGB_Sample_Size(m_Measured_Sample_Size);
    }
}

// Only a pointer to frames is kept, so the vector must outlive the later Compress_Frame and
// Append_RGB_Frame calls. The sample frames are the last but one, the middle and the second: for
// 10 frames these are 9, 5 and 2, and indices outside 1 to count are skipped.
void cls_VideoFile_handler::Calculate_Compressed_Size(const std::vector<Captured_Frame>& frames) {
    m_Captured_Frames = &frames;
    const int32_t count = static_cast<int32_t>(frames.size());
    const int32_t items[3] = {count - 1, vb::CLng(count / 2.0), 2};
    m_Quality_In_Use = m_Base_Quality;
    // An uncompressed file gets no slot from here; only the quality in use is reset.
    if (!m_Compressed) return;
    int32_t largest = 0;
    if (m_Codec_Text == "Intel") {
        for (int32_t item : items) {
            if (item < 1 || item > count) continue;
            m_JPEG_Length = 0;
            Compress_Frame(item, m_Base_Quality);
            largest = std::max(largest, m_JPEG_Length);
        }
    }
    // Uses integer division, so the slot is the largest picture plus 4501 to 5500 bytes, in whole
    // thousands: 23456 + 5500 = 28956, which gives 28000. With no Intel codec, largest stays 0 and
    // the slot is 5000.
    const int32_t slot = static_cast<int32_t>((largest + 5500) / 1000) * 1000;
    // A file that already has records keeps its slot size.
    Size_Write_Slot(m_File_Slot_Size > 0 ? m_File_Slot_Size : slot);
    Header().RGB_Image_Size(m_Slot_Size);
    Write_XML_Header();
}

void cls_VideoFile_handler::Compress_Frame(int32_t item, int16_t quality) {
    // Errors raised here are handled by the trap and leave m_JPEG_Length unchanged, so callers set
    // it to 0 first and read 0 as failure.
    vb::Trap("Compress_Frame of Class Module Class_RGB_file_handler", [&] {
        m_Crop_Info.biSize = 40;
        m_Crop_Info.biWidth = m_Cropped_X;
        m_Crop_Info.biHeight = m_Cropped_Y;
        m_Crop_Info.biPlanes = 1;
        m_Crop_Info.biBitCount = 24;
        m_Crop_Info.biCompression = 0;
        // For any codec other than "Intel", only the crop info is refreshed and nothing is
        // compressed.
        if (m_Codec_Text != "Intel") return;
        // item counts from 1, so item 1 is frames[0].
        if (!m_Captured_Frames || item < 1 || item > static_cast<int32_t>(m_Captured_Frames->size()))
            vb::Raise(vb::errSubscriptOutOfRange, "No captured frame " + std::to_string(item));
        if (!m_Capture_Bitmap || !m_Capture_Bitmap->DIBSectionBitsPtr())
            vb::Raise(vb::errObjectNotSet, "The crop size was not set before compressing");
        const Captured_Frame& frame = (*m_Captured_Frames)[static_cast<size_t>(item - 1)];
        if (!frame.Video_Adress)
            vb::Raise(vb::errObjectNotSet, "Captured frame " + std::to_string(item) + " has no pixels");
        // The frame must hold at least the bitmap's image size, because exactly that many bytes
        // are copied from it below.
        if (frame.Video_Bytes < m_Capture_Bitmap->SizeImage())
            vb::Raise(vb::errBadRecordLength, "Captured frame " + std::to_string(item) + " holds " +
                                                  std::to_string(frame.Video_Bytes) +
                                                  " bytes, the crop needs " +
                                                  std::to_string(m_Capture_Bitmap->SizeImage()));
        m_DrawDib_Open = true;
        m_Crop_Info.biSizeImage = static_cast<uint32_t>(m_Capture_Bitmap->SizeImage());
        std::memcpy(m_Capture_Bitmap->DIBSectionBitsPtr(), frame.Video_Adress,
                    static_cast<size_t>(m_Capture_Bitmap->SizeImage()));
        if (m_JPEG_Buffer.empty()) m_JPEG_Buffer.resize(kJPEG_Buffer_Size);
        // size goes in as the buffer's capacity less one, and its value after the call becomes the
        // picture length.
        int32_t size = static_cast<int32_t>(m_JPEG_Buffer.size()) - 1;
        Save_JPG_To_Buffer(*m_Capture_Bitmap, m_JPEG_Buffer.data(), size, quality);
        m_JPEG_Length = size;
    });
}

void cls_VideoFile_handler::Append_RGB_Frame(int32_t item) {
    vb::Trap("append_RGB_frame of cls_avi_handler", [&] {
        // The file may have been closed by Create_QF3_header or after the first record below.
        // Reopening rereads the header and the file's slot size and moves the position to the end,
        // so the new record is appended.
        if (!m_File.Is_Open()) {
            Open_Read_Write(m_File_Name);
            Read_QF3_Headers_Body();
            m_File_Slot_Size = Read_File_Slot();
            m_File_Length = m_File.Length();
            m_File.Position = m_File_Length;
        }
        if (!m_Captured_Frames || item < 1 || item > static_cast<int32_t>(m_Captured_Frames->size()))
            vb::Raise(vb::errSubscriptOutOfRange, "No captured frame " + std::to_string(item));
        if (m_File_Slot_Size > 0 && m_Slot_Size != m_File_Slot_Size) Size_Write_Slot(m_File_Slot_Size);
        const Captured_Frame& frame = (*m_Captured_Frames)[static_cast<size_t>(item - 1)];
        uint8_t* r = m_Write_Record.data();
        Put<int32_t>(r, offsetof(qf3::Sample_Head, Capture_Local), frame.Capture_Local);
        Put<int32_t>(r, offsetof(qf3::Sample_Head, Capture_Mill), frame.Capture_Mill);
        Put<int32_t>(r, offsetof(qf3::Sample_Head, Capture_Delta), frame.Capture_Delta);
        // Quality drops by 15% until the picture fits the slot. From 75 the steps are 64, 54 and
        // 46, because CInt(63.75) = 64 and so on.
        int16_t q = m_Base_Quality;
        for (;;) {
            m_JPEG_Length = 0;
            Compress_Frame(item, q);
            if (m_JPEG_Length > 0 && m_JPEG_Length <= m_Slot_Size) break;
            Send_Trace("*Append_RGB_Frame, lowering quality");
            const int16_t lower = vb::CInt(q * 0.85);
            // From 3 on the next step is 3 again: a frame that does not fit
            // even there is left out rather than looped on for ever.
            if (lower == q || m_JPEG_Length <= 0) {
                Send_Trace("*Append_RGB_Frame, frame ", item, " does not fit the slot of ", m_Slot_Size,
                           " bytes even at quality ", q, ", frame skipped");
                return;
            }
            q = lower;
        }
        m_Quality_In_Use = q;
        Put<int16_t>(r, offsetof(qf3::Sample_Head, Quality), q);
        Put<int32_t>(r, offsetof(qf3::Sample_Head, JPEG_Length), m_JPEG_Length);
        std::memcpy(r + qf3::kRecord_Head_Size, m_JPEG_Buffer.data(), static_cast<size_t>(m_JPEG_Length));
        // The file length before the first record is kept so the record's size on disk can be
        // measured.
        if (m_Appended == 0) m_Length_Before_First = m_File.Length();
        Write_Record();
        // When only one record is written and no sample size is known yet, the file is closed and
        // its size on disk, less the earlier length, gives one record's size. The next call then
        // reopens the file through the branch above.
        if (m_Appended == 1 && m_Measured_Sample_Size == 0) {
            Close_File();
            m_Measured_Sample_Size = static_cast<int32_t>(Get_File_Size(m_File_Name) - m_Length_Before_First);
        }
    });
}

void cls_VideoFile_handler::Measured_fps(double fps) {
    // A camera of 59.94 frames a second is kept as such: its whole number
    // would time its frames on another camera's grid.
    // No camera runs at a million frames a second, nor at NaN.
    if (!(std::abs(fps) < 1e6)) fps = 0;
    // If reading the held rate raises an error, it counts as empty text and so as unusable.
    std::string held;
    try {
        held = Header().RGB_fps();
    } catch (const vb::VbError&) {
        // No rate held: the write below says what it says.
    }
    const bool held_usable = Frame_Period_Of_Rate(vb::Val(held)) > 0;
    // A run too short to measure the camera must not cost the heat the rate
    // it already holds: its frames are timed by it.
    if (Frame_Period_Of_Rate(fps) == 0 && held_usable) return;
    // Rounds half to even at two decimals, so 59.9401 becomes "59.94".
    const std::string text = vb::CStr(vb::RoundHalfEven(fps * 100) / 100);
    // The main rate is replaced only when a usable rate is held and no camera rate is recorded
    // yet; in every other case the measured value goes into the camera rate.
    if (held_usable && Header().RGB_camera_fps().empty())
        Header().RGB_fps(text);
    else
        Header().RGB_camera_fps(text);
}
int16_t cls_VideoFile_handler::Measured_fps() {
    // The rate comes back as a whole number, so a held 59.94 returns 60.
    return vb::CInt(vb::Val(Header().RGB_fps()));
}
void cls_VideoFile_handler::RGB_fourcc(const std::string& value) {
    Header().RGB_fourcc(value);
}
void cls_VideoFile_handler::RGB_Max_Seen_size(const std::string& value) {
    Header().RGB_Max_Seen_size(value);
}
std::string cls_VideoFile_handler::RGB_Max_Seen_size() {
    return Header().RGB_Max_Seen_size();
}
void cls_VideoFile_handler::RGB_Comp_Threshold(const std::string& value) {
    Header().RGB_Comp_Threshold(value);
}
std::string cls_VideoFile_handler::RGB_Comp_Threshold() {
    return Header().RGB_Comp_Threshold();
}
void cls_VideoFile_handler::Set_RGB_interlaced(bool value) {
    Header().RGB_interlaced(value);
}
bool cls_VideoFile_handler::RGB_interlaced() {
    return Header().RGB_interlaced();
}

// ---- The header's frame count, past 32767 frames ----

int32_t cls_VideoFile_handler::Header_Frames() {
    // The 16-bit accessor is tried first. Only an overflow error falls through to reading the
    // num_frames text directly; any other error is rethrown.
    try {
        return Header().Frames_no();
    } catch (const vb::VbError& e) {
        if (e.number() != vb::errOverflow) throw;
    }
    xmldom::DOMDocument60 doc;
    doc.loadXML(Header().XML_string());
    const xmldom::Node node = doc.selectSingleNode("//num_frames");
    // A header without a num_frames element raises an error rather than returning a count.
    if (!node) vb::Raise(vb::errObjectNotSet);
    return vb::CLng(node.text());
}

void cls_VideoFile_handler::Header_Frames(int32_t count) {
    // Counts that fit 16 bits go through the accessor; any other count, such as 40000 or -40000,
    // is written as decimal text into a parsed copy, and the whole XML is then stored back in the
    // header.
    if (count >= -32768 && count <= 32767) {
        Header().Frames_no(static_cast<int16_t>(count));
        return;
    }
    // The header's own field is written as decimal text of any width; only
    // its accessor is 16-bit, so a long heat goes through the text.
    xmldom::DOMDocument60 doc;
    doc.loadXML(Header().XML_string());
    xmldom::Node node = doc.selectSingleNode("//num_frames");
    if (!node) vb::Raise(vb::errObjectNotSet);
    node.setText(std::to_string(count));
    Header().XML_string(doc.xml());
}
