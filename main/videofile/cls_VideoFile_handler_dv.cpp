// The DV-based kinds ("dv", "qf1", "qf2"), AVI chunks and index, DV frame and
// field drawing, the DV extra data block and the trace record in DV frames.
#include "Cls_XML_header.h"
#include "DV_Timecode_module.h"
#include "Dialogs.h"
#include "DvDecoder.h"
#include "Ijl.h"
#include "Module_OrvelGraphics.h"
#include "Module_dependant.h"
#include "Module_qfn_Globals.h"
#include "Module_trace.h"
#include "QF3_format.h"
#include "VbConvert.h"
#include "VbError.h"
#include "VbTrap.h"
#include "clsAVIInfo.h"
#include "cls_VideoFile_handler.h"

#include "Module_diagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

// Bytes of one 576-line DV frame. Open_DV_Kind uses 120000 for the 480-line system instead. The
// "qf1", "qf2" and "sdv" kinds always step through their files in units of this size.
constexpr int32_t kDV_Frame = 144000;
// The "qf1"/"qf2" layout: record, header text, end marker at a fixed place.
constexpr int32_t kQFN_Record = 20;
// The header text starts at byte 20 and may run up to 99979 bytes, so 20 + 99979 = 99999. That is
// where the six-byte "hdrend" marker goes.
constexpr int64_t kQFN_Marker_Offset = 99999;
// The marker's offset plus its 6 bytes (99999 + 6 = 100005) gives the length of the whole header
// block. Frames are appended from this byte on.
constexpr int32_t kQFN_Header_Length = 100005;
// The largest header text that ends just before the marker: 99999 − 20 = 99979 bytes.
constexpr int32_t kQFN_Max_XML = 99979;
// A sample holds one DV frame per camera; the stream table has five entries.
constexpr int16_t kMax_Streams = 5;
// Byte offset of the trace record inside a DV frame's data. The record is 8 bytes of tag and
// count, then 20 X values, then 20 Y values, all 16-bit. That gives 8 + 40 + 40 = 88 bytes, which
// is kTrace_Size.
constexpr int32_t kTrace_Offset = 48008;
constexpr int32_t kTrace_Size = 88;
// The SRCCOPY raster operation: every paint and blit here is a plain copy of the source pixels.
constexpr uint32_t kSRCCOPY = 13369376;

using video_file_io::Get16;
using video_file_io::Get32;
using video_file_io::Put16;
using video_file_io::Put32;

// Every damaged-input check in this file goes through here. It raises errInputPastEnd with the
// reason in brackets, and it never returns.
[[noreturn]] void Corrupt(const std::string& what) {
    vb::Raise(vb::errInputPastEnd, "Corrupt file, (" + what + ")");
}

// Rounds to the nearest integer in the current rounding mode. Under the default mode halves go to
// the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Whole(double v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

// ---- Opening the DV-based kinds ----

bool cls_VideoFile_handler::Open_DV_Kind() {
    // Raw_DV marks a bare DV stream. find_DV_offset then skips any zero bytes at the file's head,
    // so the header read below starts at the first DV byte.
    m_dv->Raw_DV = true;
    find_DV_offset(m_File_Name);
    // The first frame's header block and packs, wherever the DV data begins.
    {
        // A local reader is used because m_File is only opened at the end, once the frame layout
        // is known.
        video_file_io::File f;
        f.Open(m_File_Name, video_file_io::Mode::Read);
        std::vector<uint8_t> head(480, 0);
        // 480 bytes at DV_Offset are enough for Frame_Size_Of to recognise a header and for
        // DV_Header_Parse to fill g_DV, which the next step reads.
        const int64_t got = f.Read_At(m_dv->DV_Offset, head.data(), 480);
        if (got < 480) Corrupt("DV frame cut off");
        if (dv::Frame_Size_Of(head.data(), head.size()) == 0) Corrupt("no DV header");
        DV_Header_Parse(head.data(), head.size());
    }
    // DV_System 60 selects the 480-line layout with 120000-byte frames. Any other value falls back
    // to the 576-line layout.
    if (g_DV.DV_System == 60) {
        m_Frame_Size = 120000;
        m_NTSC = true;
        m_Width = 720;
        m_Height = 480;
        m_mill_per_frame = 33;
        m_mill_per_field = 16;
        m_Frame_Rate = 30;
    } else {
        m_Frame_Size = kDV_Frame;
        m_NTSC = false;
        m_Width = 720;
        m_Height = 576;
        m_mill_per_frame = 40;
        m_mill_per_field = 20;
        m_Frame_Rate = 25;
    }
    // Both buffers hold exactly one frame, because a bare DV file has one stream.
    m_dv->Frame_Buffer.assign(static_cast<size_t>(m_Frame_Size), 0);
    m_dv->Streams_Buffer.assign(static_cast<size_t>(m_Frame_Size), 0);
    m_video_codec.clear();
    m_Num_Video_streams = 1;
    const int64_t length = Get_File_Size(m_File_Name);
    // The count is rounded, so a partial last frame may be counted. For example, 400000 bytes /
    // 144000 = 2.78 rounds to 3. The next check then trims it to 2, because 3 × 144000 = 432000 is
    // more than the file holds.
    m_Num_Frames = Whole(static_cast<double>(length) / m_Frame_Size);
    // A frame cut off at the end is no frame: it would decode from zeros.
    if (static_cast<int64_t>(m_Num_Frames) * m_Frame_Size > length)
        m_Num_Frames = static_cast<int32_t>(length / m_Frame_Size);
    // An empty file, or one shorter than a single frame, is refused here before any buffer is
    // read.
    if (m_Num_Frames < 1) Corrupt("no whole DV frame");
    m_num_Calculated_frames = m_Num_Frames;
    // Every frame carries two interlaced fields. Field counts are therefore always twice the frame
    // count.
    m_Num_fields = 2 * m_Num_Frames;
    m_Gross_fields = m_Num_fields;
    m_Draw_Header.biWidth = m_Width;
    m_Draw_Header.biHeight = m_Height;
    // 0 is an uncompressed RGB header. The DV data itself is decoded separately in Decode_DV.
    m_Draw_Header.biCompression = 0;
    m_Draw_Header.biSizeImage = static_cast<uint32_t>(m_Frame_Size);
    // The handler's own file is opened for writing only when it is not read-only. Trace and
    // extra-data rewrites need that write access.
    m_File.Open(m_File_Name, m_Read_only ? video_file_io::Mode::Read : video_file_io::Mode::Read_Write);
    m_dv->DV_Picture_Frame = 0;
    return true;
}

bool cls_VideoFile_handler::Get_QFN_header() {
    // Unlike a bare DV file, a "qf1"/"qf2" file keeps several streams' frames side by side in one
    // sample, hence Stream_Buffer.
    m_dv->Raw_DV = false;
    m_dv->Stream_Buffer = true;
    m_File.Open(m_File_Name, m_Read_only ? video_file_io::Mode::Read : video_file_io::Mode::Read_Write);
    m_Is_Deinterlaced = false;
    m_Frame_Size = kDV_Frame;
    m_NTSC = false;
    m_Width = 720;
    m_Height = 576;
    m_dv->DV_Picture_Frame = 0;
    // Every read and check of the header runs inside one trap. A Corrupt raised here makes the
    // trap's result false, and the file is closed below.
    const bool read = vb::Trap("Get_QFN_header of Class Module cls_AVI_handler", [&] {
        const int64_t length = m_File.Length();
        // The fixed 20-byte record holds the header length at offset 4 and the XML text length at
        // offset 12.
        if (m_File.Read_At(0, m_dv->QFN_Header.data(), kQFN_Record) < kQFN_Record)
            Corrupt("QFN1 record cut off");
        // After_QFN_Record and After_QFN_XML are 1-based positions, one past the last byte of each
        // part.
        m_dv->After_QFN_Record = kQFN_Record + 1;
        const int32_t xml_len = Get32(m_dv->QFN_Header.data() + 12);
        const int32_t header_len = Get32(m_dv->QFN_Header.data() + 4);
        // For example, xml_len 5000 is accepted only if 20 + 5000 bytes exist. The header length
        // must then be at least 5020 and must not exceed the file.
        if (xml_len < 0 || xml_len > kQFN_Max_XML || kQFN_Record + static_cast<int64_t>(xml_len) > length)
            Corrupt("Invalid XML length " + std::to_string(xml_len));
        if (header_len < kQFN_Record + xml_len || header_len > length)
            Corrupt("Invalid header length " + std::to_string(header_len));
        m_dv->QFN_Header_Len = header_len;
        m_dv->QFN_XML.assign(static_cast<size_t>(xml_len), 0);
        m_File.Read_At(kQFN_Record, m_dv->QFN_XML.data(), xml_len);
        m_dv->After_QFN_XML = kQFN_Record + 1 + xml_len;
        // The XML text parsed here supplies the stream count and frame count read next.
        Header().XML_string(Bytes_to_String(m_dv->QFN_XML));
    });
    if (!read) {
        m_File.Close();
        return false;
    }
    m_Num_Video_streams = Header().Streams_no();
    // A header naming no streams closes the handler without raising an error.
    if (m_Num_Video_streams == 0) {
        Close_File();
        return false;
    }
    // The count is cleared before closing, so nothing later sizes a buffer from the bad value. The
    // raise runs inside its own trap, so the error is reported and the method still goes on to
    // close.
    if (m_Num_Video_streams < 0 || m_Num_Video_streams > kMax_Streams) {
        const int16_t streams = m_Num_Video_streams;
        m_Num_Video_streams = 0;
        vb::Trap("Get_QFN_header of Class Module cls_AVI_handler",
                 [&] { Corrupt("Invalid number of streams " + std::to_string(streams)); });
        Close_File();
        return false;
    }
    Read_Stream_Info();
    // One sample is one frame per stream. For example, 3 streams give 3 × 144000 = 432000 bytes.
    const int64_t sample = static_cast<int64_t>(m_Num_Video_streams) * m_Frame_Size;
    const int64_t frame_bytes = m_File.Length() - m_dv->QFN_Header_Len;
    // This counts single 144000-byte frames, not samples. With 3 streams and 10 samples on file it
    // gives 30.
    m_num_Calculated_frames = Whole(static_cast<double>(frame_bytes) / kDV_Frame);
    m_Num_Frames = Header_Frames();
    // The header's count never reaches past the samples the file holds (a
    // capture cut short, or a damaged count).
    const int32_t whole_samples = static_cast<int32_t>(frame_bytes / sample);
    // For example, a header claiming 500 frames when only 480 whole samples follow is cut down to
    // 480. The disagreement is traced.
    if (m_Num_Frames > whole_samples || m_Num_Frames < 0) {
        Send_Trace("*Get_QFN_header, frames in header: ", m_Num_Frames, " in file: ", whole_samples);
        m_Num_Frames = whole_samples;
    }
    m_Num_fields = 2 * m_Num_Frames;
    m_Gross_fields = m_Num_fields;
    m_dv->Frame_Buffer.assign(static_cast<size_t>(m_Frame_Size), 0);
    // The stream buffer holds a whole sample, while the frame buffer holds one frame.
    m_dv->Streams_Buffer.assign(static_cast<size_t>(sample), 0);
    m_video_codec = "CDVC";
    m_mill_per_frame = 40;
    m_mill_per_field = 20;
    m_Frame_Rate = 25;
    // A bit depth set earlier is kept. Only an unset one defaults to 24.
    if (m_Draw_Header.biBitCount == 0) m_Draw_Header.biBitCount = 24;
    m_Draw_Header.biWidth = 720;
    m_Draw_Header.biHeight = 576;
    m_Draw_Header.biSizeImage = static_cast<uint32_t>(m_Frame_Size);
    return true;
}

void cls_VideoFile_handler::Get_QF3_header() {
    // The record must already be in QFN_Header. The text is read at m_File.Position, which must
    // point at its first byte, and Position is left just after the text.
    const int32_t xml_len = Get32(m_dv->QFN_Header.data() + 12);
    if (xml_len < 0 || xml_len > kQFN_Max_XML) Corrupt("Invalid XML length " + std::to_string(xml_len));
    std::vector<uint8_t> text(static_cast<size_t>(xml_len), 0);
    m_File.Read_At(m_File.Position, text.data(), xml_len);
    m_File.Position += xml_len;
    Header().XML_string(Bytes_to_String(text));
}

int32_t cls_VideoFile_handler::QFN_Header_Length() const {
    // Both accessors read the record held in memory, not the file. They reflect the last read, or
    // the last write of the record.
    return Get32(m_dv->QFN_Header.data() + 4);
}
int32_t cls_VideoFile_handler::QFN_XML_Length() const {
    return Get32(m_dv->QFN_Header.data() + 12);
}

// ---- Writing the record, the header text and the end marker ----

void cls_VideoFile_handler::Write_QFN_header() {
    // A closed file is left untouched, and the record in memory keeps any changes for the next
    // write.
    if (!m_File.Is_Open()) return;
    // The signature is stamped on every write, so a record zeroed by Initiate_QFN_File still
    // reaches the file with it.
    std::memcpy(m_dv->QFN_Header.data(), "QFN1", 4);
    m_File.Write_At(0, m_dv->QFN_Header.data(), kQFN_Record);
    m_dv->After_QFN_Record = kQFN_Record + 1;
}

void cls_VideoFile_handler::Write_QFN_XML() {
    const std::string text = Header().XML_string();
    // Past 99979 bytes the text would overwrite the end marker and the first
    // frame: such a header is refused and the file keeps the one it had.
    if (text.size() > static_cast<size_t>(kQFN_Max_XML))
        vb::Raise(vb::errInvalidProcedureCall, "Header text of " + std::to_string(text.size()) +
                                                   " bytes does not fit before the end marker");
    // A longer earlier text leaves its tail in the file behind the new one. Only the length stored
    // at offset 12 bounds what Get_QFN_header reads back.
    m_File.Write_At(kQFN_Record, text.data(), static_cast<int64_t>(text.size()));
    m_dv->After_QFN_XML = kQFN_Record + 1 + static_cast<int64_t>(text.size());
    // The length goes into the record before the record is rewritten, so the record on file
    // matches the text just written.
    Put32(m_dv->QFN_Header.data() + 12, static_cast<int32_t>(text.size()));
    Write_QFN_header();
}

void cls_VideoFile_handler::Add_Header_padding() {
    // The marker always lands at byte 99999, whatever the text length. The bytes between the
    // text's end and the marker are not written.
    m_File.Write_At(kQFN_Marker_Offset, "hdrend", 6);
    m_File.Position = kQFN_Marker_Offset + 6;
    // Position is now 100005, which becomes the header length in both the record and
    // QFN_Header_Len. Append_DV_frame later writes no earlier than that.
    Put32(m_dv->QFN_Header.data() + 4, static_cast<int32_t>(m_File.Position));
    m_dv->QFN_Header_Len = static_cast<int32_t>(m_File.Position);
    Write_QFN_header();
}

void cls_VideoFile_handler::Write_QFN_header_len() {
    // Stores whatever m_File.Position holds as the header length, so the caller must leave
    // Position at the header's end.
    Put32(m_dv->QFN_Header.data() + 4, static_cast<int32_t>(m_File.Position));
    Write_QFN_header();
}

void cls_VideoFile_handler::Initiate_QFN_File() {
    // The order matters. The record is zeroed before the header is built, and the text is written
    // before the padding. The padding's record write then carries both the XML length and the
    // header length.
    vb::Trap("Initiate_QFN_File of Class Module cls_AVI_handler", [&] {
        if (!m_File.Is_Open()) Open_Read_Write(m_File_Name);
        m_file_suffix = Get_File_Extension(m_File_Name);
        m_dv->QFN_Header.fill(0);
        Header().Create_Header();
        // A new file always declares at least one stream. Otherwise Get_QFN_header would close it
        // on reopening.
        if (Header().Streams_no() < 1) Header().Streams_no(1);
        Write_QFN_XML();
        Add_Header_padding();
        m_DV_frames_appended = 0;
        m_File_Initiated = true;
    });
}

void cls_VideoFile_handler::Write_AVI_XML() {
    // The text goes into the header chunk the file has; appending one is
    // Append_XML_header's, which builds the document anew.
    if (m_avi->Chunk_Address[0] == 0) return;
    // Chunk addresses from Parse_Chunks are 1-based and point at the chunk's 8-byte head, so one
    // is subtracted for the file offset.
    const int64_t at = m_avi->Chunk_Address[0] - 1;
    uint8_t head[8] = {};
    m_File.Read_At(at, head, 8);
    const int32_t size = Get32(head + 4);
    if (size < 0 || at + 8 + static_cast<int64_t>(size) > m_File.Length())
        Corrupt("Invalid XML chunk size " + std::to_string(size));
    // The header text is held to the heat file's cap: no station writes more.
    if (size > qf3::kXML_Field_Size)
        Corrupt("XML chunk of " + std::to_string(size) + " bytes is above the cap of " +
                std::to_string(qf3::kXML_Field_Size));
    std::string text = Header().XML_string();
    if (text.size() > static_cast<size_t>(size))
        vb::Raise(vb::errInvalidProcedureCall, "Header text of " + std::to_string(text.size()) +
                                                   " bytes does not fit its chunk of " +
                                                   std::to_string(size));
    // The text is padded with spaces to the chunk's full size, so no tail of an older, longer text
    // stays in the chunk. For example, 1200 bytes of text in a 30000-byte chunk get 28800 spaces.
    text.resize(static_cast<size_t>(size), ' ');
    m_File.Write_At(at + 8, text.data(), size);
}

// ---- Appending DV frames ----

void cls_VideoFile_handler::Check_Frame_Header(const uint8_t* frame, const char* location) {
    // The check only runs when g_Compiled is false, and it only writes a trace line. The frame is
    // written either way.
    if (!g_Compiled && !Check_DV_Header(frame)) Send_Trace("*", location, ", no DV header in frame");
}

void cls_VideoFile_handler::Append_DV_frame(const uint8_t* frame) {
    vb::Trap("append_dv_frame of cls_avi_handler", [&] {
        if (!frame) vb::Raise(vb::errInvalidProcedureCall, "No DV frame");
        Check_Frame_Header(frame, "Append_DV_frame");
        // A closed handler is reopened through Get_QFN_header, which reads the header block
        // already on file.
        if (!m_File.Is_Open()) Get_QFN_header();
        if (!m_File.Is_Open()) vb::Raise(vb::errBadFileNameOrNumber, "File not open: " + m_File_Name);
        const int64_t end = m_File.Length();
        // Frames go behind the end marker, never over the header block.
        m_File.Position = std::max<int64_t>(end, kQFN_Header_Length);
        // Always 144000 bytes, whatever m_Frame_Size holds for this file.
        m_File.Write_At(m_File.Position, frame, kDV_Frame);
        m_File.Position += kDV_Frame;
        ++m_DV_frames_appended;
        // The appended frame's own header is parsed so its timecode frame number can be compared
        // with the previous one.
        DV_Header_Parse(frame);
        const int32_t received = DV_Timecode_Frame();
        // Timecode frame numbers of 10 or less are ignored: they neither raise a trace nor move
        // Last_TC_Frame. For example, with Last_TC_Frame at 250, receiving 253 traces "expected
        // 251" and then stores 253.
        if (received > 10) {
            const int32_t expected = m_dv->Last_TC_Frame + 1;
            // The first frame of an append has nothing to follow.
            if (m_dv->Last_TC_Frame > 0 && expected != received)
                Send_Trace("Expected DV frame ", expected, " Received frame ", received);
            m_dv->Last_TC_Frame = received;
        }
    });
}

void cls_VideoFile_handler::Write_DV_frame(const uint8_t* frame) {
    vb::Trap("write_dv_frame of cls_avi_handler", [&] {
        if (!frame) vb::Raise(vb::errInvalidProcedureCall, "No DV frame");
        Check_Frame_Header(frame, "Write_DV_frame");
        // Writes at the current Position with no lower bound. The caller places Position, unlike
        // Append_DV_frame, which clamps it behind the header.
        m_File.Write_At(m_File.Position, frame, kDV_Frame);
        m_File.Position += kDV_Frame;
    });
}

// ---- AVI: the header reader, the chunk walk and the index ----

bool cls_VideoFile_handler::Read_AVI_Info(const std::string& file_name) {
    // One clsAVIInfo is created on first use and reused by later calls on this handler.
    if (!m_avi->AVI_Info) m_avi->AVI_Info = std::make_shared<clsAVIInfo>();
    return m_avi->AVI_Info->ReadFile(file_name);
}

std::string cls_VideoFile_handler::AVI_Video_Codec() const {
    return m_avi->AVI_Info ? m_avi->AVI_Info->VideoCodec() : std::string{};
}

void cls_VideoFile_handler::Parse_Chunks() {
    Send_Trace("*cls_AVI_handler, ParseChunks");
    uint8_t riff[12] = {};
    if (m_File.Read_At(0, riff, 12) < 12) Corrupt("RIFF header cut off");
    // The RIFF size field excludes the 8 bytes of "RIFF" and the size itself. The walk compares it
    // against 1-based positions.
    const int64_t riff_size = Get32(riff + 4);
    const int64_t length = m_File.Length();
    m_avi->Chunk_Address.fill(0);
    // Position 13 is the 1-based first byte after the 12-byte RIFF header and form type. LIST
    // chunks are stepped over whole, so only top-level chunks are seen.
    int64_t pos = 13;
    while (pos < riff_size && pos <= length) {
        uint8_t head[8] = {};
        if (m_File.Read_At(pos - 1, head, 8) < 8) break; // header cut off by the end of the file
        // read_pos is the 1-based first byte of the chunk's data, just behind its 8-byte head.
        const int64_t read_pos = pos + 8;
        const int32_t size = Get32(head + 4);
        // A negative size would walk backwards for ever.
        if (size < 0) Corrupt("Invalid chunk size " + std::to_string(size));
        const int64_t next = read_pos + size;
        const std::string tag(reinterpret_cast<const char*>(head), 4);
        const int32_t here = static_cast<int32_t>(pos);
        // Only the last JUNK or JUNQ chunk seen is kept.
        if (tag == "JUNK" || tag == "JUNQ") {
            m_avi->Junk_Address = static_cast<int32_t>(read_pos);
            m_avi->JUNK_pos = m_avi->Junk_Address;
        } else if (tag.size() == 4 && tag.compare(0, 3, "ORA") == 0 && tag[3] >= '1' && tag[3] <= '5') {
            m_avi->Chunk_Address[static_cast<size_t>(tag[3] - '0')] = here;
        } else if (tag == "ORHD") {
            m_avi->Chunk_Address[6] = here;
        } else if (tag == "QFXM") {
            m_avi->Chunk_Address[0] = here;
            m_avi->XML_chunk_pos = here;
            // The XML text is read as soon as its chunk is found, using the address just stored in
            // slot 0.
            read_AVI_XML_string();
        } else if (tag == "idx1") {
            m_avi->Chunk_Address[7] = here;
        }
        // Addresses are kept as 32-bit values, so a walk past that range raises an overflow
        // instead of storing a truncated address.
        if (next > INT32_MAX) vb::Raise(vb::errOverflow);
        pos = next;
    }
    Send_Trace("*cls_AVI_handler, ParseChunks, end");
}

void cls_VideoFile_handler::read_AVI_XML_string() {
    uint8_t head[8] = {};
    const int64_t at = m_avi->Chunk_Address[0] - 1;
    m_File.Read_At(at, head, 8);
    const int32_t size = Get32(head + 4);
    if (size < 0 || at + 8 + static_cast<int64_t>(size) > m_File.Length())
        Corrupt("Invalid XML chunk size " + std::to_string(size));
    // The header text is held to the heat file's cap: no station writes more.
    if (size > qf3::kXML_Field_Size)
        Corrupt("XML chunk of " + std::to_string(size) + " bytes is above the cap of " +
                std::to_string(qf3::kXML_Field_Size));
    // One byte more than the chunk is allocated, so the text handed on always ends with a zero
    // byte.
    std::vector<uint8_t> text(static_cast<size_t>(size) + 1, 0);
    m_File.Read_At(at + 8, text.data(), size);
    Header().XML_string(Bytes_to_String(text));
}

bool cls_VideoFile_handler::Get_AVI_indexes(const std::string& file_name) {
    Send_Trace("*Get_AVI_indexes");
    m_avi->Index_Collection.clear();
    m_avi->Text_Index_Collection.clear();
    // All three index flags start false. Only the tag probe at the end sets one of them.
    m_avi->Index_Valid = m_avi->Index_Relative = m_avi->Index_DV_Type1 = false;
    const int64_t length = m_File.Is_Open() ? m_File.Length() : 0;
    if (length == 0) {
        forms::MsgBox("GET_AVI_Indexes, empty file!");
        return false;
    }
    const int32_t movie = m_avi->AVI_Info ? m_avi->AVI_Info->MovieOffset() : 0;
    // No idx1 chunk (a file cut before it) is no index: offset 0 would read
    // the file's own head as entries.
    const int32_t index_offset = m_avi->AVI_Info ? m_avi->AVI_Info->IndexOffset() : 0;
    // The idx1 address from Parse_Chunks is preferred. Otherwise the reader's 0-based IndexOffset
    // is made 1-based by adding one.
    int64_t at =
        m_avi->Chunk_Address[7] != 0 ? m_avi->Chunk_Address[7] : (index_offset > 0 ? index_offset + 1 : 0);
    if (at < 1) return false;
    uint8_t head[8] = {};
    if (m_File.Read_At(at - 1, head, 8) < 8) return false;
    // Whole entries only: a size that is no multiple of 16 names a part entry,
    // and rounding it up would read past the chunk.
    const int32_t count = Get32(head + 4) / 16;
    if (count < 1 || count > 150000) return false;
    std::vector<uint8_t> entries(static_cast<size_t>(count) * 16, 0);
    // Entries the file does not hold are not entries: only whole ones count.
    const int64_t got = m_File.Read_At(at - 1 + 8, entries.data(), static_cast<int64_t>(entries.size()));
    // A short read near the file's end keeps only the entries it delivered whole.
    const int64_t whole = got / 16;
    for (int64_t i = 0; i < whole; ++i) {
        const uint8_t* e = entries.data() + 16 * i;
        cls_IDX idx;
        idx.ckid.assign(reinterpret_cast<const char*>(e), 4);
        idx.dwFlags = Get32(e + 4);
        idx.dwChunkOffset = Get32(e + 8);
        idx.dwChunkLength = Get32(e + 12);
        // Video entries go to one list and "01db" text entries to another. Any other tag, such as
        // audio, is dropped. An entry's position in its list is therefore its frame number minus
        // one.
        if (idx.ckid == "00db" || idx.ckid == "00dc" || idx.ckid == "00__")
            m_avi->Index_Collection.push_back(idx);
        else if (idx.ckid == "01db")
            m_avi->Text_Index_Collection.push_back(idx);
    }
    m_avi->Index_Count = static_cast<int32_t>(m_avi->Index_Collection.size());
    m_avi->Text_Index_Count = static_cast<int32_t>(m_avi->Text_Index_Collection.size());
    if (m_avi->Index_Count == 0) {
        forms::MsgBox("File: " + file_name + g_Program_Title + "  found no AVI index! ");
        return false;
    }
    // Looks for a chunk tag at a 1-based position, to find out which base the index offsets are
    // measured from.
    const auto is_frame_tag = [&](int64_t position) {
        if (position < 1) return false;
        char tag[5] = {};
        if (m_File.Read_At(position - 1, tag, 4) < 4) return false;
        const std::string t(tag, 4);
        return t == "00db" || t == "00dc" || t == "01db" || t == "00__";
    };
    const int64_t first = m_avi->Index_Collection.front().dwChunkOffset;
    // Three readings are tried in order. First, an iavs file whose offsets need the movie offset
    // plus 4. Then offsets relative to the movie list. Then absolute offsets. The first one that
    // lands on a frame tag decides which flag is set.
    if (m_avi->AVI_Info && m_avi->AVI_Info->iavs() && is_frame_tag(first + movie + 4 + 1)) {
        m_avi->Index_DV_Type1 = true;
    } else if (is_frame_tag(first + movie + 1)) {
        m_avi->Index_Relative = true;
        m_avi->Index_Valid = true;
    } else if (is_frame_tag(first + 1)) {
        m_avi->Index_Valid = true;
        m_avi->Index_Relative = false;
    } else {
        // If no reading lands on a tag, no flag is set and Read_Frame falls back to the OpenDML
        // index. The method still returns true.
        Send_Trace("*Get_AVI_indexes, end");
    }
    return true;
}

bool cls_VideoFile_handler::Read_ODML_Index() {
    // Scans at most ten 10000-byte blocks from the current Position, so up to 100000 bytes, for
    // the "ix00" tag.
    std::vector<char> block(10000);
    int64_t from = m_File.Position;
    for (int b = 1; b <= 10; ++b) {
        const int64_t got = m_File.Read_At(from, block.data(), 10000);
        const std::string_view view(block.data(), static_cast<size_t>(std::max<int64_t>(got, 0)));
        const size_t hit = view.find("ix00");
        if (hit != std::string_view::npos) {
            const int64_t at = from + static_cast<int64_t>(hit);
            uint8_t head[32] = {};
            if (m_File.Read_At(at, head, 32) < 32) return false;
            // In the 32-byte index header, offset 4 is the chunk size, offset 12 is the number of
            // entries in use, and the 8-byte entries start at offset 32.
            const int32_t in_use = Get32(head + 12);
            const int32_t size = Get32(head + 4);
            // The entries must lie inside the index chunk and the file.
            if (in_use < 0 || static_cast<int64_t>(in_use) * 8 + 24 > size ||
                at + 32 + static_cast<int64_t>(in_use) * 8 > m_File.Length())
                Corrupt("Invalid OpenDML index");
            std::vector<uint8_t> e(static_cast<size_t>(in_use) * 8);
            m_File.Read_At(at + 32, e.data(), static_cast<int64_t>(e.size()));
            // Each pair is (offset, size) of one frame. One extra zero pair is kept after the last
            // entry.
            m_avi->ODML_Index.assign(static_cast<size_t>(in_use) + 1, {0, 0});
            for (int32_t i = 0; i < in_use; ++i)
                m_avi->ODML_Index[static_cast<size_t>(i)] = {Get32(e.data() + 8 * i),
                                                             Get32(e.data() + 8 * i + 4)};
            return true;
        }
        // A short block means the file ended, so there is nothing more to scan.
        if (got < 10000) break;
        from += 10000;
    }
    return false;
}

int32_t cls_VideoFile_handler::Index_flag(int32_t entry) const {
    // Entries are numbered from 1, like frames.
    if (entry < 1 || entry > static_cast<int32_t>(m_avi->Index_Collection.size()))
        vb::Raise(vb::errSubscriptOutOfRange);
    return m_avi->Index_Collection[static_cast<size_t>(entry - 1)].dwFlags;
}

int16_t cls_VideoFile_handler::Text_Length() const {
    if (!Has_Text_Stream()) return 0;
    // Reports the first text chunk's length only, narrowed to 16 bits.
    return static_cast<int16_t>(m_avi->Text_Index_Collection.front().dwChunkLength);
}

uint8_t* cls_VideoFile_handler::Extra_Data_Addr() {
    // Returns a pointer into the stream buffer at g_Extra_Data_Offset, or null when the buffer
    // cannot hold that offset. Any resize of the buffer moves the data, so the pointer must be
    // fetched again after one.
    if (m_dv->Streams_Buffer.empty()) return nullptr;
    if (g_Extra_Data_Offset < 0 || static_cast<size_t>(g_Extra_Data_Offset) >= m_dv->Streams_Buffer.size())
        return nullptr;
    return m_dv->Streams_Buffer.data() + g_Extra_Data_Offset;
}

void cls_VideoFile_handler::Force_Reread_Frame() {
    // Clears six bytes at Frame_Marker_Address when one is set. Nothing else changes.
    if (m_dv->Frame_Marker_Address) std::memset(m_dv->Frame_Marker_Address, 0, 6);
}

void cls_VideoFile_handler::find_DV_offset(const std::string& file_name) {
    // The frame buffer serves as scratch space here. Open_DV_Kind sizes it for frames afterwards.
    m_dv->Frame_Buffer.assign(1001, 0);
    video_file_io::File f;
    f.Open(file_name, video_file_io::Mode::Read);
    f.Read_At(0, m_dv->Frame_Buffer.data(), 1001);
    f.Close();
    const auto it =
        std::find_if(m_dv->Frame_Buffer.begin(), m_dv->Frame_Buffer.end(), [](uint8_t b) { return b != 0; });
    if (it == m_dv->Frame_Buffer.end()) Corrupt("no DV data in the first 1001 bytes");
    // The index of the first non-zero byte becomes the DV start. For example, 512 leading zero
    // bytes give an offset of 512. Because the search covers at most 1001 bytes, the value always
    // fits 16 bits.
    m_dv->DV_Offset = static_cast<int16_t>(it - m_dv->Frame_Buffer.begin());
}

void cls_VideoFile_handler::calculate_luminance() {
    const auto luma = [](int32_t a, int32_t b, int32_t c) {
        // The middle value weighs 81 %, the first 18 % and the third 1 %, plus one. For example,
        // (100, 200, 50) gives 18050 / 100 + 1 = 181.5, which rounds to 182.
        return Whole((b * 81.0 + a * 18.0 + c) / 100.0 + 1);
    };
    m_Frame_Luma_1 = luma(m_Luma_Colours[0], m_Luma_Colours[1], m_Luma_Colours[2]);
    m_Frame_Luma_2 = luma(m_Luma_Colours[3], m_Luma_Colours[4], m_Luma_Colours[5]);
}

// ---- The frame reader ----

void cls_VideoFile_handler::Read_Frame(int32_t frame, int16_t stream) {
    Read_Frame_Body(frame, stream);
}

void cls_VideoFile_handler::Read_Frame_Body(int32_t frame, int16_t stream) {
    // Frame numbers are 1-based and clamped to 1..m_Num_Frames, so a frame past the end reads the
    // last one. With no frames it reads frame 1.
    int32_t n = std::min(frame, m_Num_Frames);
    if (n < 1) n = 1;
    const std::string& sfx = m_file_suffix;
    if (sfx == "dv") {
        // A 1-based byte position. For example, frame 3 with 144000-byte frames and no leading
        // zeros starts at 288001.
        m_dv->Frame_Position = static_cast<int64_t>(n - 1) * m_Frame_Size + m_dv->DV_Offset + 1;
        m_dv->Streams_Buffer.resize(static_cast<size_t>(m_Frame_Size));
        m_File.Read_At(m_dv->Frame_Position - 1, m_dv->Streams_Buffer.data(),
                       static_cast<int64_t>(m_dv->Streams_Buffer.size()));
        m_dv->Frame_Data = m_dv->Streams_Buffer.data();
        m_dv->Frame_Data_Size = m_Frame_Size;
        m_dv->Buffered_Frame = n;
    } else if (sfx == "qf1" || sfx == "qf2") {
        if (stream < 1 || stream > m_Num_Video_streams) vb::Raise(vb::errSubscriptOutOfRange);
        // For example, with 2 streams, a 100005-byte header, frame 3 and stream 2, the position is
        // 2 × 288000 + 100005 + 144000 + 1 = 820006.
        m_dv->Frame_Position =
            static_cast<int64_t>(n - 1) * (static_cast<int64_t>(m_Num_Video_streams) * m_Frame_Size) +
            m_dv->QFN_Header_Len + static_cast<int64_t>(stream - 1) * m_Frame_Size + 1;
        if (m_In_Memory) {
            const int64_t at = m_dv->Frame_Position - 1;
            const int64_t have =
                std::clamp<int64_t>(static_cast<int64_t>(m_File_Copy.size()) - at, 0, m_Frame_Size);
            // The frame's bytes the copy holds, zeros for the rest of the buffer.
            uint8_t* buffer = m_dv->Streams_Buffer.data();
            const size_t copied = std::min(static_cast<size_t>(have), m_dv->Streams_Buffer.size());
            if (copied > 0) std::memcpy(buffer, m_File_Copy.data() + at, copied);
            std::memset(buffer + copied, 0, m_dv->Streams_Buffer.size() - copied);
        } else {
            // Reads the full buffer length, which is a whole sample, starting at the chosen
            // stream's frame. Only the first m_Frame_Size bytes are then taken as the frame.
            m_File.Read_At(m_dv->Frame_Position - 1, m_dv->Streams_Buffer.data(),
                           static_cast<int64_t>(m_dv->Streams_Buffer.size()));
        }
        m_dv->Frame_Data = m_dv->Streams_Buffer.data();
        m_dv->Frame_Data_Size = m_Frame_Size;
        m_dv->Buffered_Frame = n;
        m_dv->Current_Stream = stream;
        // The extra data block is read from the fresh buffer, and its capture time is rounded for
        // display.
        Do_Read_DV_extra_data();
        m_Rounded_Capture_Time = Rounded_Timer_Mill(m_dv->DV_Extra.Capture_Mill);
    } else if (sfx == "sdv" || sfx == "SDV") {
        // The stream argument takes no part here. The sample is read from its first stream's frame
        // onwards.
        m_dv->Frame_Position =
            static_cast<int64_t>(n - 1) * m_Num_Video_streams * kDV_Frame + m_sdv->DV_Start + 1;
        m_File.Read_At(m_dv->Frame_Position - 1, m_dv->Streams_Buffer.data(),
                       static_cast<int64_t>(m_dv->Streams_Buffer.size()));
        m_dv->Frame_Data = m_dv->Streams_Buffer.data();
        m_dv->Frame_Data_Size = kDV_Frame;
        m_dv->Buffered_Frame = n;
    } else if (sfx == "avi" || sfx == "AVI") {
        if (m_File_Name.empty()) return;
        int64_t address = 0;
        int32_t length = 0;
        // With neither index flag set, the OpenDML pairs are used, shifted by ODML_Base.
        if (!m_avi->Index_Valid && !m_avi->Index_DV_Type1) {
            if (n < 1 || static_cast<size_t>(n) > m_avi->ODML_Index.size())
                vb::Raise(vb::errSubscriptOutOfRange);
            address =
                static_cast<int64_t>(m_avi->ODML_Index[static_cast<size_t>(n - 1)].first) + m_avi->ODML_Base;
            length = m_avi->ODML_Index[static_cast<size_t>(n - 1)].second;
        } else {
            // A frame past the index's end reads the last indexed frame.
            n = std::min<int32_t>(n, static_cast<int32_t>(m_avi->Index_Collection.size()));
            if (n < 1) vb::Raise(vb::errSubscriptOutOfRange);
            const cls_IDX& e = m_avi->Index_Collection[static_cast<size_t>(n - 1)];
            const int32_t movie = m_avi->AVI_Info ? m_avi->AVI_Info->MovieOffset() : 0;
            address = e.dwChunkOffset;
            // Offsets are turned into file offsets according to the base found by Get_AVI_indexes.
            // A type-1 DV index adds the movie offset plus 12, a relative one adds the movie
            // offset, and an absolute one adds nothing.
            if (m_avi->Index_DV_Type1)
                address += movie + 12;
            else if (m_avi->Index_Relative)
                address += movie;
            length = e.dwChunkLength;
        }
        m_avi->Frame_Chunk_Address = address;
        m_avi->Frame_Chunk_Length = length;
        // An empty chunk ends the read early. The buffered frame number and the trace data then
        // keep their earlier values.
        if (length == 0) return;
        // A chunk must lie inside the file: a damaged index names any length.
        if (length < 0 || address < 0 || address + 8 + static_cast<int64_t>(length) > m_File.Length())
            Corrupt("Invalid AVI chunk of frame " + std::to_string(n));
        // The read fills the chunk (zeros past the file's end); the byte behind it stays a zero.
        m_dv->Frame_Buffer.resize(static_cast<size_t>(length) + 8 + 1);
        m_dv->Frame_Buffer.back() = 0;
        m_File.Read_At(address, m_dv->Frame_Buffer.data(), static_cast<int64_t>(length) + 8);
        // For AVI files the frame size follows each chunk's length, so it can change from frame to
        // frame.
        m_Frame_Size = length;
        m_Draw_Header.biSizeImage = static_cast<uint32_t>(length);
        // The compressed data starts behind the chunk's 8-byte head. The head stays in the buffer
        // so Rewrite_DV_frame can write the chunk back whole.
        m_dv->Frame_Data = m_dv->Frame_Buffer.data() + 8;
        m_dv->Frame_Data_Size = length;
        // Position 0 marks that no stream position exists. Rewrite_DV_Extra_data and the "qf"
        // rewrite skip it.
        m_dv->Frame_Position = 0;
        // The text chunk with the same entry number as the frame is read alongside it.
        if (m_avi->Text_Index_Count > 0 && static_cast<size_t>(n) <= m_avi->Text_Index_Collection.size()) {
            const cls_IDX& t = m_avi->Text_Index_Collection[static_cast<size_t>(n - 1)];
            const int32_t movie = m_avi->AVI_Info ? m_avi->AVI_Info->MovieOffset() : 0;
            // Adding 9 makes the 1-based position of the text data behind its 8-byte head.
            m_avi->Text_Address = static_cast<int64_t>(t.dwChunkOffset) + movie + 9;
            m_avi->Text_Length_Value = t.dwChunkLength;
            // Both ends inside the file, checked before the buffer is made; a
            // damaged text chunk is told and leaves the frame without text.
            m_avi->Text_Buffer.clear();
            // A damaged text chunk raises inside this trap only. It is reported, and the frame
            // read still finishes.
            vb::Trap("Read_Frame of Class Module cls_AVI_handler", [&] {
                if (m_avi->Text_Length_Value < 0 || m_avi->Text_Address < 1 ||
                    m_avi->Text_Address - 1 + m_avi->Text_Length_Value > m_File.Length())
                    Corrupt("Invalid AVI text chunk of frame " + std::to_string(n));
                m_avi->Text_Buffer.assign(static_cast<size_t>(m_avi->Text_Length_Value), 0);
                m_File.Read_At(m_avi->Text_Address - 1, m_avi->Text_Buffer.data(), m_avi->Text_Length_Value);
            });
        }
        m_dv->Buffered_Frame = n;
        // For example, frame 50 of 200 gives 25 %.
        m_dv->Frame_Percent = m_Num_Frames > 0 ? Whole(n * 100.0 / m_Num_Frames) : 0;
        m_dv->Frame_Start_Ms = (n - 1) * static_cast<double>(m_mill_per_frame);
    } else {
        return;
    }
    // Only the DV kinds and AVI reach this point. An unknown suffix returns before anything is
    // recorded.
    m_Frame_in_store = m_dv->Buffered_Frame;
    Get_Current_Trace_data(n);
}

void cls_VideoFile_handler::Get_Current_Trace_data(int32_t frame) {
    // An out-of-range frame, or an array not yet filled, leaves the previous trace data in place.
    if (frame < 1 || static_cast<size_t>(frame) > m_dv->Trace_Array.size()) return;
    m_dv->Trace_Data = m_dv->Trace_Array[static_cast<size_t>(frame - 1)];
}

// ---- Decoding a DV frame ----

// Decodes the frame in the read buffer and draws the source rectangle of it
// (frame pixels, from the top-left) stretched onto the destination of the
// device context; with a bitmap, into that bitmap. The decode result records
// whether it worked: a frame that does not decode leaves the picture as it was.
bool cls_VideoFile_handler::Decode_DV(cDIBSection* into, gdi::HDC dc, int32_t x, int32_t y, int32_t w,
                                      int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh) {
    // The result is reset first, so a return before drawing always reads as failed.
    m_dv->Decode_Result = 0;
    if (!m_dv->Frame_Data) return false;
    // With a bitmap, its own device context replaces any dc passed in.
    if (into) dc = into->hDC();
    if (!dc) return false;
    if (!m_DV_Decoder) m_DV_Decoder = std::make_shared<dv::Decoder>();
    // Three: the frame shown and the two of an overlay.
    if (!m_DV_Recent) m_DV_Recent = std::make_unique<dv::Recent_Pictures>(3);
    // A null picture means the decode failed. The decoder's last error is traced, and nothing is
    // drawn.
    const dv::Picture* decoded =
        m_DV_Recent->Decode(*m_DV_Decoder, m_dv->Frame_Data, static_cast<size_t>(m_dv->Frame_Data_Size));
    if (!decoded) {
        Send_Trace("*Decode_DV, ", m_DV_Decoder->last_error());
        return false;
    }
    const dv::Picture& pic = *decoded;
    gdi::BITMAPINFOHEADER bmi{};
    // A positive height makes this a bottom-up 24-bit DIB header. Its width and height come from
    // the decoded picture, not from the file's declared size.
    bmi.biSize = 40;
    bmi.biWidth = pic.width;
    bmi.biHeight = pic.height;
    bmi.biPlanes = 1;
    bmi.biBitCount = 24;
    bmi.biSizeImage = static_cast<uint32_t>(pic.bits.size());
    // A whole picture into a bitmap of its own size is a plain copy of the rows.
    if (into && into->DIBSectionBitsPtr() && into->Width() == pic.width && into->Height() == pic.height &&
        x == 0 && y == 0 && w == pic.width && h == pic.height && sx == 0 && sy == 0 && sw == pic.width &&
        sh == pic.height && into->BytesPerScanLine() == pic.stride &&
        static_cast<size_t>(into->SizeImage()) >= pic.bits.size()) {
        std::memcpy(into->DIBSectionBitsPtr(), pic.bits.data(), pic.bits.size());
        m_dv->Decode_Result = 1;
        return true;
    }
    // A single DrawDib handle is opened on first use and shared by every handler in the process.
    static gdi::HDRAWDIB draw_dib = gdi::DrawDibOpen();
    m_dv->Decode_Result =
        gdi::DrawDibDraw(draw_dib, dc, x, y, w, h, &bmi, pic.bits.data(), sx, sy, sw, sh, 0) ? 1 : 0;
    return m_dv->Decode_Result != 0;
}

// ---- Frame drawing ----

void cls_VideoFile_handler::Draw_Frame(int32_t& frame, forms::PictureBox* picture, bool mirror,
                                       int16_t stream, gdi::HDC dc, bool rotate) {
    vb::Trap("Draw_frame of Class Module cls_AVI_handler", [&] {
        Send_Trace("*Draw_frame1, Frameno = ", frame);
        // Once Read_In_Bitmaps has stored all frames, drawing into a picture paints the stored
        // bitmap and reads nothing from the file.
        if (m_dv->Frames_In_Store && picture) {
            if (frame < 1 || static_cast<size_t>(frame) > m_In_Bitmaps.size())
                vb::Raise(vb::errSubscriptOutOfRange);
            m_In_Bitmaps[static_cast<size_t>(frame - 1)]->DIB_PaintPicture(picture->hDC(), 0, 0, -1, -1, 0, 0,
                                                                           kSRCCOPY);
            return;
        }
        if (!File_open()) return;
        // Without a picture, the frame's own size stands in for the picture's scale.
        const int32_t sw = picture ? Whole(picture->ScaleWidth()) : m_Width;
        const int32_t shh = picture ? Whole(picture->ScaleHeight()) : m_Height;
        // Without a picture the overlay bitmaps take the frame's size; an
        // open makes them anew without pixels.
        if (!m_DIB_OL_target || m_DIB_OL_target->Width() == 0) m_OL_Created = false;
        Ensure_Overlay_Bitmaps(sw, shh);
        // Frame 0 is treated as frame 1, and the caller's variable is updated to 1.
        if (frame == 0) frame = 1;
        m_dv->Current_Frame = frame;
        Read_Frame(frame, stream);
        m_Draw_Header.biSizeImage = static_cast<uint32_t>(m_Frame_Size);
        // Rotation, flipping or mirroring, and the selection rectangle are separate paths. The
        // first one that applies draws the frame, and the others are skipped.
        if (rotate) {
            cDIBSection& src = *m_DIB_Rotate_Source;
            // An AVI file's opening makes no rotated pair: the frame is
            // decoded at the file's size and the turned copy follows it.
            Fit_DIB_To_Write(src, m_Width, m_Height);
            Decode_DV(&src, nullptr, 0, 0, src.Width(), src.Height(), 0, 0, src.Width(), src.Height());
            Rotate_Into_Target(src);
            if (picture) m_DIB_Rotate_Target->DIB_PaintPicture(picture->hDC(), 0, 0, sw, shh, 0, 0, kSRCCOPY);
            return;
        }
        if (m_flip != 0 || mirror) {
            cDIBSection& t = *m_DIB_OL_target;
            // The whole frame is decoded into the overlay bitmap at that bitmap's size. Only then
            // are its rows flipped and the result painted.
            Decode_DV(&t, nullptr, 0, 0, t.Width(), t.Height(), 0, 0, m_Width, m_Height);
            if (t.DIBSectionBitsPtr()) FlipImageRGB24(t.DIBSectionBitsPtr(), t.Width(), t.Height());
            if (picture) t.DIB_PaintPicture(picture->hDC(), 0, 0, sw, shh, 0, 0, kSRCCOPY);
            return;
        }
        if (m_has_selrect) {
            // The selection rectangle's part of the frame is stretched over the whole picture.
            if (picture)
                Decode_DV(nullptr, picture->hDC(), 0, 0, sw, shh, SelRect_left(), SelRect_top(),
                          SelRect_width(), Selrect_Height());
        } else if (m_Overlay_Mode == 0) {
            // The note starts as the frame's byte count and becomes the codec name if decoding
            // fails.
            m_dv->Decode_Note = std::to_string(m_Frame_Size);
            bool ok;
            // A device context, as Read_In_Bitmaps passes one, takes precedence. It is drawn at
            // the frame's own size rather than the picture's.
            if (dc)
                ok = Decode_DV(nullptr, dc, 0, 0, m_Width, m_Height, 0, 0, m_Draw_Header.biWidth,
                               m_Draw_Header.biHeight);
            else
                ok = picture && Decode_DV(nullptr, picture->hDC(), 0, 0, sw, shh, 0, 0, m_Draw_Header.biWidth,
                                          m_Draw_Header.biHeight);
            if (!ok) m_dv->Decode_Note = g_DV_Codec;
        } else if (picture) {
            Draw_Overlay_Frame(frame, *picture);
        }
        // The time only updates on these paths. Stored, rotated and flipped drawing return before
        // reaching it. For example, buffered frame 26 at 40 ms per frame gives 1000 ms.
        m_Effective_Time =
            static_cast<float>(static_cast<int64_t>(m_dv->Buffered_Frame - 1) * m_mill_per_frame);
    });
}

void cls_VideoFile_handler::Blit_Frame(gdi::HDC dc, int32_t& width, int32_t& height) {
    // Draws whatever frame is already buffered. The width and height arguments are not changed.
    Decode_DV(nullptr, dc, 0, 0, width, height, 0, 0, m_Draw_Header.biWidth, m_Draw_Header.biHeight);
}

void cls_VideoFile_handler::Draw_Panned_frame(int32_t frame, forms::PictureBox& picture, int16_t& x,
                                              int16_t& y) {
    Read_Frame(frame, 1);
    const int32_t w = vb::CInt(picture.ScaleWidth()), h = vb::CInt(picture.ScaleHeight());
    // The source rectangle has the destination's size at offset (x, y), so the frame is panned at
    // 1:1 without scaling.
    Decode_DV(nullptr, picture.hDC(), 0, 0, w, h, x, y, w, h);
}

void cls_VideoFile_handler::Get_Frame(int32_t frame, int32_t& length, const uint8_t*& address) {
    Read_Frame(frame, 1);
    // The frame's compressed data: behind the chunk header of an AVI chunk,
    // the sample buffer's start for the DV kinds.
    length = m_dv->Frame_Data_Size;
    // The pointer refers to a buffer that the next frame read overwrites or reallocates.
    address = m_dv->Frame_Data;
}

void cls_VideoFile_handler::Refresh_frame(forms::PictureBox& picture) {
    vb::TrapAlways(
        [&] {
            const int32_t sw = Whole(picture.ScaleWidth()), sh = Whole(picture.ScaleHeight());
            if (m_Overlay_Mode > 0) {
                // Kept from an earlier file, the bitmap shows nothing until this file's overlay is made.
                if (m_DIB_OL_target && m_OL_Created)
                    m_DIB_OL_target->DIB_PaintPicture(picture.hDC(), 0, 0, sw, sh, 0, 0, kSRCCOPY);
            } else if (m_dv->Frame_Data) {
                // A declared size of 0 is passed on as −1.
                const int32_t w = m_Draw_Header.biWidth == 0 ? -1 : m_Draw_Header.biWidth;
                const int32_t h = m_Draw_Header.biHeight == 0 ? -1 : m_Draw_Header.biHeight;
                Decode_DV(nullptr, picture.hDC(), 0, 0, sw, sh, 0, 0, w, h);
            }
        },
        [](const vb::VbError& e) { vb::ReportError(e, "Refresh_frame of Class Module cls_AVI_handler"); });
}

void cls_VideoFile_handler::Read_In_Bitmaps() {
    m_In_Bitmaps.clear();
    // The store flag stays false while filling, so each Draw_Frame below decodes from the file
    // instead of painting a stored bitmap.
    m_dv->Frames_In_Store = false;
    for (int32_t f = 1; f <= m_Num_Frames; ++f) {
        auto dib = std::make_unique<cDIBSection>();
        dib->Create(m_Width, m_Height);
        int32_t frame = f;
        // No picture is passed, so the frame is drawn through the bitmap's own device context at
        // the frame's size.
        Draw_Frame(frame, nullptr, false, 1, dib->hDC(), false);
        m_In_Bitmaps.push_back(std::move(dib));
    }
    m_dv->Frames_In_Store = true;
}

// ---- Field drawing ----

void cls_VideoFile_handler::Draw_field_3(int32_t& field, forms::PictureBox& picture, int16_t& stream,
                                         bool& rotate) {
    vb::Trap("Draw_field_3 of Class Module cls_AVI_handler", [&] {
        if (!File_open()) return;
        m_Current_Field = field;
        // Field 0 is recorded as current but draws nothing.
        if (field == 0) return;
        // Each of streams 1 to 3 has its own pair of deinterlace bitmaps.
        if (stream < 1 || stream > 3) vb::Raise(vb::errSubscriptOutOfRange);
        const size_t s = static_cast<size_t>(stream - 1);
        cDIBSection& target = *m_DIB_Deint_target[s];
        cDIBSection& source = *m_DIB_Deint_source[s];
        const int32_t sw = Whole(picture.ScaleWidth()), sh = Whole(picture.ScaleHeight());
        // Redrawing the same field of the same stream repaints the finished bitmap without reading
        // anything. A rotated view always redraws.
        if (field == m_dv->Last_Field_Drawn && stream == m_dv->Last_Stream_Drawn && !rotate) {
            target.DIB_PaintPicture(picture.hDC(), 0, 0, sw, sh, 0, 0, kSRCCOPY);
            return;
        }
        if (m_File_Name.empty()) return;
        // Fields map to frames in pairs: field 1 gives 0.75, rounded to 1. Field 2 gives 1.25,
        // also 1. Field 3 gives 1.75, rounded to 2.
        m_eff_frameno = vb::CLng((field + 0.5) / 2);
        m_Field_To_Show = field % 2 == 1 ? 1 : 2;
        Read_Frame(m_eff_frameno, stream);
        // The decoded frame and its field picture are made together at the
        // system's size, whatever size the file declares: the line doubling
        // reads the one at the other's size. A heat file's drawing may have
        // made either alone at its own size.
        const int32_t rows = m_NTSC ? 480 : 576;
        // Resizing either bitmap clears the record of what was decoded, which forces a fresh
        // decode below.
        if (target.Width() != 720 || target.Height() != rows || source.Width() != 720 ||
            source.Height() != rows || !target.DIBSectionBitsPtr() || !source.DIBSectionBitsPtr()) {
            Fit_DIB_To_Write(target, 720, rows);
            Fit_DIB_To_Write(source, 720, rows);
            m_dv->Stream_Frame_Decoded[s] = 0;
        }
        // Both fields of one frame share a single decode. Only a change of frame decodes again.
        if (m_dv->Stream_Frame_Decoded[s] != m_eff_frameno) {
            Decode_DV(&source, nullptr, 0, 0, source.Width(), source.Height(), 0, 0, m_Draw_Header.biWidth,
                      m_Draw_Header.biHeight);
            m_dv->Stream_Frame_Decoded[s] = m_eff_frameno;
        }
        Line_Double_Field(source.DIBSectionBitsPtr(), target, m_Field_To_Show);
        if (!rotate) {
            target.DIB_PaintPicture(picture.hDC(), 0, 0, sw, sh, 0, 0, kSRCCOPY);
        } else {
            Rotate_Into_Target(target);
            const bool single = m_Show_Single_Stream != 0;
            // In a two-stream side-by-side view each stream gets half the width. For example, with
            // width 800, stream 2 is painted at x = 400 and 400 wide.
            const int32_t w = (m_Num_Video_streams == 2 && !single) ? Whole(picture.ScaleWidth() / 2) : sw;
            const int32_t x = (stream == 2 && !single) ? w : 0;
            m_DIB_Rotate_Target->DIB_PaintPicture(picture.hDC(), x, 0, w, sh, 0, 0, kSRCCOPY);
        }
        const int32_t start = Trimmed_Start() != 0 ? Trimmed_Start() : 1;
        // Measured from the trimmed start, or from field 1. For example, field 51 from field 1 at
        // 20 ms per field gives 1000 ms.
        m_Effective_Time = static_cast<float>((m_Current_Field - start) * m_mill_per_field);
        m_dv->Last_Field_Drawn = field;
        m_dv->Last_Stream_Drawn = stream;
    });
}

void cls_VideoFile_handler::Draw_Field(int32_t& field, forms::PictureBox& picture, bool& invert,
                                       int16_t& stream) {
    vb::TrapAlways(
        [&] {
            gdi::SetStretchBltMode(picture.hDC(), 4);
            if (field == 0) return;
            // The field and decode bitmaps are created together and resized together to the
            // frame's size.
            if (!m_DV_Field_DIB) {
                m_DV_Field_DIB = std::make_unique<cDIBSection>();
                m_DV_Decode_DIB = std::make_unique<cDIBSection>();
            }
            if (m_DV_Field_DIB->Width() != m_Width || m_DV_Field_DIB->Height() != m_Height) {
                m_DV_Field_DIB->Create(m_Width, m_Height);
                m_DV_Decode_DIB->Create(m_Width, m_Height);
            }
            const gdi::HDC field_dc = m_DV_Field_DIB->hDC();
            // A repeat of the last field and stream copies the field bitmap at frame size without
            // stretching, unlike the full path below.
            if (field == m_dv->Last_Field_Drawn && stream == m_dv->Last_Stream_Drawn) {
                gdi::BitBlt(picture.hDC(), 0, 0, m_Width, m_Height, field_dc, 0, 0, kSRCCOPY);
                return;
            }
            if (m_File_Name.empty()) return;
            m_dv->Decode_Note = m_File_Name;
            m_eff_frameno = vb::CLng((field + 0.5) / 2);
            m_Field_To_Show = field % 2 == 1 ? 1 : 2;
            Read_Frame(m_eff_frameno, stream);
            Decode_DV(m_DV_Decode_DIB.get(), nullptr, 0, 0, m_Width, m_Height, 0, 0, m_Draw_Header.biWidth,
                      m_Draw_Header.biHeight);
            int16_t show = m_Field_To_Show;
            // Inverting swaps which field is shown.
            if (invert) show = show == 1 ? 2 : 1;
            const int32_t r0 = show == 1 ? 1 : 2;
            const gdi::HDC decode_dc = m_DV_Decode_DIB->hDC();
            for (int32_t r = r0; r <= m_Height - 1; r += 2) {
                // Each row of the chosen field is copied to itself and to the row below, doubling
                // the field to full height. The bound check keeps the copy of the last row inside
                // the bitmap.
                gdi::BitBlt(field_dc, 0, r, m_Width, 1, decode_dc, 0, r, kSRCCOPY);
                if (r + 1 < m_Height) gdi::BitBlt(field_dc, 0, r + 1, m_Width, 1, decode_dc, 0, r, kSRCCOPY);
            }
            gdi::StretchBlt(picture.hDC(), 0, 0, Whole(picture.ScaleWidth()), Whole(picture.ScaleHeight()),
                            field_dc, 0, 0, m_Width, m_Height, kSRCCOPY);
            m_dv->Last_Field_Drawn = field;
            m_dv->Last_Stream_Drawn = stream;
        },
        [](const vb::VbError&) {});
}

void cls_VideoFile_handler::Refresh_field(forms::PictureBox& picture, bool& rotated) {
    const int32_t sw = Whole(picture.ScaleWidth()), sh = Whole(picture.ScaleHeight());
    if (rotated) {
        m_DIB_Rotate_Target->DIB_PaintPicture(picture.hDC(), 0, 0, sw, sh, 0, 0, kSRCCOPY);
    } else if (is_DV()) {
        m_DIB_Deint_target[0]->DIB_PaintPicture(picture.hDC(), 0, 0, sw, sh, 0, 0, kSRCCOPY);
    } else {
        int32_t w = sw, h = sh;
        Blit_Frame(picture.hDC(), w, h);
    }
}

void cls_VideoFile_handler::Deinterlace_DIBS(cDIBSection& target, cDIBSection& source) {
    vb::TrapAlways(
        [&] {
            uint8_t* t = target.DIBSectionBitsPtr();
            const uint8_t* s = source.DIBSectionBitsPtr();
            if (!t || !s) vb::Raise(vb::errObjectNotSet);
            // Two bitmaps of different sizes would copy past the smaller one.
            if (target.SizeImage() != source.SizeImage() ||
                target.BytesPerScanLine() != source.BytesPerScanLine())
                vb::Raise(vb::errSubscriptOutOfRange);
            std::memcpy(t, s, static_cast<size_t>(source.SizeImage()));
            const int32_t stride = source.BytesPerScanLine();
            // Field 1 copies rows 2, 4, … onto 3, 5, …, and field 2 copies rows 1, 3, … onto 2, 4,
            // …. Rows are counted in memory order, and the upper bound keeps r + 1 inside the
            // image.
            const int32_t r0 = m_Field_To_Show == 1 ? 2 : 1;
            for (int32_t r = r0; r <= source.Height() - 2; r += 2)
                std::memcpy(t + static_cast<int64_t>(r + 1) * stride, s + static_cast<int64_t>(r) * stride,
                            static_cast<size_t>(stride));
        },
        [](const vb::VbError& e) { vb::ReportError(e, "Deinterlace_DIBS of Class Module cls_AVI_handler"); });
}

// ---- Own AVI chunks, the DV header record and the DV extra data ----

void cls_VideoFile_handler::Append_XML_header() {
    if (m_Read_only) {
        forms::MsgBox("File is Read Only!");
        return;
    }
    // Without header info from an earlier open, it is read now, because the append position
    // depends on the RIFF size.
    if (!m_avi->AVI_Info) Read_AVI_Info(m_File_Name);
    const int64_t riff_size = m_avi->AVI_Info->RIFFsize();
    if (m_Golf_Flag) Header().Golfing(true);
    Header().Create_Header();
    std::string text = Header().XML_string();
    // The text always fills exactly 30000 bytes: shorter text is padded with spaces and longer
    // text is cut off.
    text.resize(30000, ' ');
    // A text that does not parse is shown to the operator and still written.
    Validate_XML_string(text);
    uint8_t head[8];
    std::memcpy(head, "QFXM", 4);
    Put32(head + 4, 30000);
    // The new chunk goes right after the RIFF chunk's declared end (8 bytes of RIFF head plus its
    // size). Its 8-byte head is written first, then the text behind it.
    m_File.Write_At(riff_size + 8, head, 8);
    m_File.Write_At(riff_size + 16, text.data(), 30000);
    const int64_t length = m_File.Length();
    m_File.Read_At(0, m_avi->RIFF_Header.data(), 12);
    // The RIFF size is reset to the file's length minus 8, so it covers the appended chunk.
    Put32(m_avi->RIFF_Header.data() + 4, static_cast<int32_t>(length - 8));
    Rewrite_AVI_Header();
    // Walking the chunks again stores the new chunk's address in slot 0 and reads the text back.
    Parse_Chunks();
}

void cls_VideoFile_handler::Append_DV_header() {
    const int64_t length = m_File.Length();
    // A zeroed chunk whose data starts with "ORDV" and a second size field. Unlike the XML chunk,
    // it is appended at the file's end.
    std::vector<uint8_t> chunk(8 + 23860, 0);
    std::memcpy(chunk.data(), "ORHD", 4);
    Put32(chunk.data() + 4, 23860);
    std::memcpy(chunk.data() + 8, "ORDV", 4);
    Put32(chunk.data() + 12, 21974);
    m_File.Write_At(length, chunk.data(), static_cast<int64_t>(chunk.size()));
    m_File.Read_At(0, m_avi->RIFF_Header.data(), 12);
    // The RIFF size is extended to cover the new chunk. The chunk addresses are not walked again
    // here, so slot 6 stays unset until Parse_Chunks runs.
    Put32(m_avi->RIFF_Header.data() + 4, static_cast<int32_t>(m_File.Length() - 8));
    Rewrite_AVI_Header();
}

void cls_VideoFile_handler::Rewrite_AVI_Header() {
    m_File.Write_At(0, m_avi->RIFF_Header.data(), 12);
}

void cls_VideoFile_handler::Rewrite_DV_header() {
    // The whole "sdv" record is written back to the file's start, which carries selection changes
    // to disk.
    m_File.Write_At(0, m_sdv->DV_Header_Record.data(), static_cast<int64_t>(m_sdv->DV_Header_Record.size()));
}

void cls_VideoFile_handler::Do_Read_DV_extra_data() {
    const std::string& sfx = m_file_suffix;
    // Only the multi-stream kinds carry this block. Bare DV and AVI frames skip it.
    if (sfx != "sdv" && sfx != "SDV" && sfx != "qf1" && sfx != "qf2") return;
    // The search runs once per handler. The offset it finds is then reused for every later frame.
    if (!m_dv->DV_Extra_Searched && m_dv->DV_Extra_Offset == 0) {
        // The tag starts within the first 30001 bytes, and all of it lies in
        // the buffer. One search of the span, not a comparison per byte: a
        // frame without the block is walked through whole.
        const size_t span = std::min<size_t>(30000 + 4, m_dv->Streams_Buffer.size());
        if (const void* hit = ::memmem(m_dv->Streams_Buffer.data(), span, "SSCD", 4))
            m_dv->DV_Extra_Offset =
                static_cast<int32_t>(static_cast<const uint8_t*>(hit) - m_dv->Streams_Buffer.data());
        m_dv->DV_Extra_Searched = true;
    }
    // Only a block that this frame holds counts: a frame without one shows
    // no times or comment of another, and a rewrite never lands on it.
    const size_t at = static_cast<size_t>(m_dv->DV_Extra_Offset);
    // The block is accepted only if all of it fits in the buffer and this frame has the "SSCD" tag
    // at the stored offset.
    const bool found = at + m_dv->DV_Extra_Block.size() <= m_dv->Streams_Buffer.size() &&
                       std::memcmp(m_dv->Streams_Buffer.data() + at, "SSCD", 4) == 0;
    m_dv->DV_Extra_Data_Flag = false;
    m_dv->DV_Extra_Block.fill(0);
    m_dv->DV_Extra = {};
    // A block found at offset 15001 or beyond is treated as absent.
    if (found && m_dv->DV_Extra_Offset < 15001) {
        std::memcpy(m_dv->DV_Extra_Block.data(), m_dv->Streams_Buffer.data() + m_dv->DV_Extra_Offset,
                    m_dv->DV_Extra_Block.size());
        // The block holds 32-bit values at offsets 12, 24, 28 and 32: time stamp, capture time,
        // heat start and frame time.
        m_dv->DV_Extra.Time_Stamp = Get32(m_dv->DV_Extra_Block.data() + 12);
        m_dv->DV_Extra.Capture_Mill = Get32(m_dv->DV_Extra_Block.data() + 24);
        m_dv->DV_Extra.Heat_Start = Get32(m_dv->DV_Extra_Block.data() + 28);
        m_dv->DV_Extra.Frame_Time = Get32(m_dv->DV_Extra_Block.data() + 32);
        m_dv->DV_Extra_Data_Flag = true;
    }
}

void cls_VideoFile_handler::Rewrite_DV_Extra_data() {
    // Writing needs a stream position and a block found in this frame. AVI frames, with position
    // 0, are never written here.
    if (m_dv->Frame_Position < 1 || !m_dv->DV_Extra_Data_Flag) return;
    // The block returns to the offset where it was found, counted from the start of the frame or
    // sample read last.
    m_File.Write_At(m_dv->Frame_Position - 1 + m_dv->DV_Extra_Offset, m_dv->DV_Extra_Block.data(),
                    static_cast<int64_t>(m_dv->DV_Extra_Block.size()));
}

void cls_VideoFile_handler::Fill_PBox(forms::PictureBox& picture) {
    gdi::HDC dc = picture.hDC();
    // Draws with whatever pen and brush the picture's device context currently has.
    gdi::Rectangle(dc, 0, 0, Whole(picture.ScaleWidth()), Whole(picture.ScaleHeight()));
}

// ---- AVI header records, text chunks, channel names, DV texts ----

void cls_VideoFile_handler::Read_Headers() {
    // Only an open AVI file is read, with the suffix compared case-insensitively.
    if (vb::LCase(m_file_suffix) != "avi" || !m_File.Is_Open()) return;
    Send_Trace("*Read_Headers");
    int64_t at = 0;
    // Each read advances the offset, and a short read raises, so the fixed layout below is
    // followed strictly.
    const auto read = [&](void* target, int64_t n) {
        if (m_File.Read_At(at, target, n) < n) Corrupt("AVI headers cut off");
        at += n;
    };
    uint8_t file_head[12], list[12];
    // The expected order is: the RIFF head, the header LIST, the main header chunk head and its 56
    // bytes, the stream LIST, then the stream header and format chunks. No other order is searched
    // for.
    read(file_head, 12);
    at = 12;
    read(list, 12);
    read(m_avi->AVI_Chunk_Head.data(), 8);
    read(m_avi->AVI_Main_Header.data(), 56);
    read(list, 12);
    const auto chunk = [&](std::vector<uint8_t>& data) {
        uint8_t head[8];
        read(head, 8);
        const int32_t size = Get32(head + 4);
        // The size check runs before the vector is sized, so a damaged size never allocates past
        // the file.
        if (size < 0 || at + size > m_File.Length()) Corrupt("Invalid chunk size " + std::to_string(size));
        data.assign(static_cast<size_t>(size), 0);
        read(data.data(), size);
    };
    chunk(m_avi->AVI_strh);
    chunk(m_avi->AVI_strf);
    Send_Trace("*Read_Headers, end");
}

void cls_VideoFile_handler::get_AVI_strh(int32_t& size, const uint8_t*& address) const {
    size = static_cast<int32_t>(m_avi->AVI_strh.size());
    // The pointer stays valid until Read_Headers refills the vector. It is null when no header was
    // read.
    address = m_avi->AVI_strh.empty() ? nullptr : m_avi->AVI_strh.data();
}

void cls_VideoFile_handler::get_AVI_strf(int32_t& size, const uint8_t*& address) const {
    size = static_cast<int32_t>(m_avi->AVI_strf.size());
    address = m_avi->AVI_strf.empty() ? nullptr : m_avi->AVI_strf.data();
}

void cls_VideoFile_handler::Get_Text_buffer(int32_t frame, int32_t& length, const uint8_t*& address) {
    length = 0;
    address = nullptr;
    if (!Has_Text_Stream()) return;
    if (frame < 1 || static_cast<size_t>(frame) > m_avi->Text_Index_Collection.size())
        vb::Raise(vb::errSubscriptOutOfRange);
    const cls_IDX& e = m_avi->Text_Index_Collection[static_cast<size_t>(frame - 1)];
    // This position is the chunk's head, not its data: the bytes returned start with the 8-byte
    // head.
    const int64_t p =
        static_cast<int64_t>(e.dwChunkOffset) + (m_avi->AVI_Info ? m_avi->AVI_Info->MovieOffset() : 0) + 1;
    if (e.dwChunkLength < 0 || p < 1 || p - 1 + e.dwChunkLength > m_File.Length())
        Corrupt("Invalid text chunk");
    m_avi->Text_Buffer.assign(static_cast<size_t>(e.dwChunkLength), 0);
    m_File.Read_At(p - 1, m_avi->Text_Buffer.data(), e.dwChunkLength);
    length = e.dwChunkLength;
    address = m_avi->Text_Buffer.empty() ? nullptr : m_avi->Text_Buffer.data();
}

void cls_VideoFile_handler::Put_Text_buffer(const uint8_t* bytes, int32_t length) {
    if (!Has_Text_Stream() || length < 1) return;
    // The text goes to the frame read last, not to a frame passed in.
    const int32_t frame = m_Frame_in_store;
    if (frame < 1 || static_cast<size_t>(frame) > m_avi->Text_Index_Collection.size())
        vb::Raise(vb::errSubscriptOutOfRange);
    const cls_IDX& e = m_avi->Text_Index_Collection[static_cast<size_t>(frame - 1)];
    const int64_t p =
        static_cast<int64_t>(e.dwChunkOffset) + (m_avi->AVI_Info ? m_avi->AVI_Info->MovieOffset() : 0) + 1;
    // Writing starts 12 bytes into the chunk, so at most the chunk length minus 12 fits. For
    // example, a 100-byte chunk takes up to 88 bytes.
    if (static_cast<int64_t>(length) + 12 > e.dwChunkLength) {
        forms::MsgBox("Text buffer overflow at rewrite!");
        return;
    }
    m_File.Write_At(p - 1 + 12, bytes, length);
}

void cls_VideoFile_handler::Rewrite_Text_Buffer(int32_t frame) {
    // Writes are refused with a message for drive type 5 or a read-only file, before any index is
    // touched.
    if (m_Drive_Type == 5) {
        forms::MsgBox("AVI file is on CD-ROM!");
        return;
    }
    if (m_Read_only) {
        forms::MsgBox("AVI file is read only");
        return;
    }
    // Any error during the rewrite is swallowed, and the frame's text stays as it was on file.
    try {
        if (!Has_Text_Stream() || frame < 1 ||
            static_cast<size_t>(frame) > m_avi->Text_Index_Collection.size())
            return;
        const cls_IDX& e = m_avi->Text_Index_Collection[static_cast<size_t>(frame - 1)];
        // Adding 9 gives the 1-based position of the data behind the chunk's head.
        const int64_t p = static_cast<int64_t>(e.dwChunkOffset) +
                          (m_avi->AVI_Info ? m_avi->AVI_Info->MovieOffset() : 0) + 9;
        // Never more than the chunk holds: the rest would overwrite the next chunk.
        const int64_t n =
            std::min<int64_t>(static_cast<int64_t>(m_avi->Text_Buffer.size()), std::max(e.dwChunkLength, 0));
        m_File.Write_At(p - 1, m_avi->Text_Buffer.data(), n);
    } catch (...) {
    }
}

std::string cls_VideoFile_handler::Data_Channel_Name(int16_t channel) {
    if (!m_File.Is_Open() || m_Channel_Table_Pos == 0 || channel < 1) return {};
    try {
        char name[40] = {};
        // The names are 40-byte fields behind an 8-byte head at the table's 1-based position. For
        // example, channel 3 is read 8 + 80 bytes past the head's start.
        m_File.Read_At(m_Channel_Table_Pos - 1 + 8 + 40 * static_cast<int64_t>(channel - 1), name, 40);
        std::string s(name, 40);
        // Trailing spaces and zero bytes are removed. Read errors give an empty name.
        while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
            s.pop_back();
        return s;
    } catch (...) {
        return {};
    }
}

void cls_VideoFile_handler::Write_channel_name(int16_t channel, const std::string& name) {
    if (m_Channel_Table_Pos == 0 || channel < 1) return;
    try {
        // Names are cut to 40 bytes or padded with spaces, so a write never spills into the next
        // channel.
        std::string field = name.substr(0, 40);
        field.resize(40, ' ');
        m_File.Write_At(m_Channel_Table_Pos - 1 + 8 + 40 * static_cast<int64_t>(channel - 1), field.data(),
                        40);
    } catch (...) {
    }
}

bool cls_VideoFile_handler::Parse_DV_header() {
    // The frame read last is preferred, and the stream buffer is used when no frame pointer is
    // set.
    if (m_dv->Frame_Data)
        DV_Header_Parse(m_dv->Frame_Data, static_cast<size_t>(m_dv->Frame_Data_Size));
    else
        DV_Header_Parse(m_dv->Streams_Buffer.empty() ? nullptr : m_dv->Streams_Buffer.data(),
                        m_dv->Streams_Buffer.size());
    // The recording hours and minutes come from g_DV, which the parse has just filled.
    m_DV_data_hours = g_DV.DV_Rec_Hours;
    m_DV_data_minutes = g_DV.DV_Rec_Minutes;
    return DV_Is_Wide();
}

std::string cls_VideoFile_handler::Timecode_string() {
    // Parsing first makes every text below describe the buffered frame.
    Parse_DV_header();
    return "\r\nRec. date " + DV_Rec_DateTime() + "\r\nTimecode: " + DV_Timecode_Text() +
           "\r\nShutterspeed " + DV_Shutter_Text() + "\r\n" + DV_WB_Text_All() +
           "\r\nIris = " + DV_Iris_Text() + "\r\nAE mode = " + DV_AE_Mode_Text() +
           "\r\nAGC = " + DV_AGC_Text() + "\r\nFocal length = " + DV_Focal_Text() +
           "\r\nZoom = " + DV_Zoom_Text();
}

void cls_VideoFile_handler::xWrite_DV_frame() {
    // "c:\temp\dv_frame.dv" of the original: the temporary folder here.
    const char* tmp = std::getenv("TMPDIR");
    // The same file name is used each time, so every call replaces the previous dump.
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/dv_frame.dv";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (m_dv->Frame_Data) out.write(reinterpret_cast<const char*>(m_dv->Frame_Data), m_dv->Frame_Data_Size);
}

// ---- Trace curves ----

uint8_t* cls_VideoFile_handler::Trace_Frame_Buffer() {
    if (m_file_suffix == "avi" || m_file_suffix == "AVI") {
        // For AVI the frame's data starts 8 bytes into the buffer. The buffer must reach 8 + 48008
        // + 88 = 48104 bytes for the record to fit.
        if (m_dv->Frame_Buffer.size() < 8 + kTrace_Offset + kTrace_Size) return nullptr;
        return m_dv->Frame_Buffer.data() + 8;
    }
    if (m_dv->Streams_Buffer.size() < kTrace_Offset + kTrace_Size) return nullptr;
    return m_dv->Streams_Buffer.data();
}

namespace {
size_t Trace_Index(int16_t field, int16_t trace) {
    // Traces 1 to 10, each with two fields, interleave into indexes 0 to 19. For example, trace 3,
    // field 2 gives 1 + 4 = 5, so X is at byte 18 and Y at byte 58.
    if (trace < 1 || trace > 10 || field < 1 || field > 2) vb::Raise(vb::errSubscriptOutOfRange);
    return static_cast<size_t>((field - 1) + 2 * (trace - 1));
}
} // namespace

int16_t cls_VideoFile_handler::Trace_X(int16_t trace) const {
    // The field comes from m_Field_To_Show, which the field drawing sets. Values are taken from
    // the record copied for the current frame, not from the frame buffer.
    return Get16(m_dv->Trace_Data.data() + 8 + 2 * Trace_Index(m_Field_To_Show, trace));
}

int16_t cls_VideoFile_handler::Trace_Y(int16_t trace) const {
    return Get16(m_dv->Trace_Data.data() + 48 + 2 * Trace_Index(m_Field_To_Show, trace));
}

void cls_VideoFile_handler::Update_Trace_Data(int16_t trace, int16_t x, int16_t y) {
    const size_t i = Trace_Index(m_Field_To_Show, trace);
    uint8_t* buffer = Trace_Frame_Buffer();
    if (!buffer) vb::Raise(vb::errSubscriptOutOfRange, "No frame read");
    // The tag and the count at offset 4 are written on every update, so a record in a frame that
    // had none becomes valid.
    std::memcpy(m_dv->Trace_Data.data(), "QFTD", 4);
    Put16(m_dv->Trace_Data.data() + 4, 87);
    Put16(m_dv->Trace_Data.data() + 8 + 2 * i, x);
    Put16(m_dv->Trace_Data.data() + 48 + 2 * i, y);
    // The whole 88-byte record is placed into the frame buffer before that frame is written back
    // to the file.
    std::memcpy(buffer + kTrace_Offset, m_dv->Trace_Data.data(), kTrace_Size);
    Rewrite_DV_frame();
}

void cls_VideoFile_handler::Clear_Trace_Data() {
    uint8_t* buffer = Trace_Frame_Buffer();
    if (!buffer) vb::Raise(vb::errSubscriptOutOfRange, "No frame read");
    // The 80 bytes of coordinates are zeroed. The tag and count in the first 8 bytes are kept.
    std::memset(m_dv->Trace_Data.data() + 8, 0, 80);
    std::memcpy(buffer + kTrace_Offset, m_dv->Trace_Data.data(), kTrace_Size);
    Rewrite_DV_frame();
}

void cls_VideoFile_handler::Clear_all_Traces() {
    // Each frame is read from stream 1 and written back with its coordinates cleared, one frame
    // write per frame.
    for (int32_t f = 1; f <= m_Num_Frames; ++f) {
        Read_Frame(f, 1);
        Clear_Trace_Data();
    }
}

void cls_VideoFile_handler::Rewrite_DV_frame() {
    if (!g_Compiled) {
        const uint8_t* b = Trace_Frame_Buffer();
        if (b && !Check_DV_Header(b)) Send_Trace("*Rewrite_DV_frame, no DV header in frame");
    }
    if (m_file_suffix == "avi" || m_file_suffix == "AVI") {
        // An AVI frame is written back with its chunk head, limited to the chunk's length plus 8
        // bytes.
        m_File.Write_At(m_avi->Frame_Chunk_Address, m_dv->Frame_Buffer.data(),
                        std::min<int64_t>(static_cast<int64_t>(m_dv->Frame_Buffer.size()),
                                          m_avi->Frame_Chunk_Length + 8));
    } else if (m_file_suffix == "qf1" || m_file_suffix == "qf2") {
        // For "qf" files only the chosen stream's frame is written. Bare DV and "sdv" frames are
        // not written here.
        if (m_dv->Frame_Position < 1) return;
        m_File.Write_At(m_dv->Frame_Position - 1, m_dv->Streams_Buffer.data(), m_Frame_Size);
    }
}

void cls_VideoFile_handler::Read_Trace_Data() {
    const uint8_t* buffer = Trace_Frame_Buffer();
    if (!buffer) return;
    std::memcpy(m_dv->Read_Trace.data(), buffer + kTrace_Offset, kTrace_Size);
}

void cls_VideoFile_handler::Read_Trace_Array() {
    if (!File_open()) return;
    // Space is made for every frame, but only the first 50 are read. The rest stay
    // value-initialised.
    m_dv->Trace_Array.assign(static_cast<size_t>(std::max(m_Num_Frames, 0)), {});
    for (int32_t f = 1; f <= std::min(50, m_Num_Frames); ++f) {
        Read_Frame(f, 1);
        Read_Trace_Data();
        // Read_Frame has already copied the old entry, so the fresh record is stored into the
        // array afterwards.
        m_dv->Trace_Array[static_cast<size_t>(f - 1)] = m_dv->Read_Trace;
    }
}

void cls_VideoFile_handler::Trace_Array_Coords(int16_t trace, int32_t field, int16_t& x, int16_t& y) const {
    // The same pairing as the field drawing: field 1 gives 0.9, field 2 gives 1.4, and both round
    // to frame 1. Field 3 gives 1.9, rounded to frame 2.
    const int32_t frame = Whole(field / 2.0 + 0.4);
    const int16_t f = field % 2 == 1 ? 1 : 2;
    const size_t i = Trace_Index(f, trace);
    if (frame < 1 || static_cast<size_t>(frame) > m_dv->Trace_Array.size())
        vb::Raise(vb::errSubscriptOutOfRange);
    const auto& rec = m_dv->Trace_Array[static_cast<size_t>(frame - 1)];
    x = Get16(rec.data() + 8 + 2 * i);
    y = Get16(rec.data() + 48 + 2 * i);
}

std::string cls_VideoFile_handler::Trace_Name(int32_t trace) {
    return Header().Trace_Name(static_cast<int16_t>(trace));
}
void cls_VideoFile_handler::Trace_Name(int32_t trace, const std::string& value) {
    Header().Trace_Name(static_cast<int16_t>(trace), value);
    // Every setter writes the header text back after the change, so the file follows each edit.
    Write_XML_Header();
}
int32_t cls_VideoFile_handler::Trace_Color(int32_t trace) {
    try {
        // The colour is stored as text and converted with Val. An error while reading it gives 0.
        return static_cast<int32_t>(vb::Val(Header().Trace_Color(static_cast<int16_t>(trace))));
    } catch (...) {
        return 0;
    }
}
void cls_VideoFile_handler::Trace_Color(int32_t trace, int32_t value) {
    Header().Trace_Color(static_cast<int16_t>(trace), std::to_string(value));
    Write_XML_Header();
}
bool cls_VideoFile_handler::Trace_Bezier(int32_t trace) {
    return Header().Trace_Bezier(static_cast<int16_t>(trace));
}
void cls_VideoFile_handler::Trace_Bezier(int32_t trace, bool value) {
    Header().Trace_Bezier(static_cast<int16_t>(trace), value);
    Write_XML_Header();
}
int16_t cls_VideoFile_handler::Trace_Thickness(int32_t trace) {
    return Header().Trace_Thickness(static_cast<int16_t>(trace));
}
void cls_VideoFile_handler::Trace_Thickness(int32_t trace, int16_t value) {
    Header().Trace_Thickness(static_cast<int16_t>(trace), value);
    Write_XML_Header();
}

// ---- Opening an AVI file for its AVI members ----

bool cls_VideoFile_handler::Open_AVI_File(const std::string& file_name) {
    // The previous file is closed and the readers renewed before anything of the new file is read.
    Close_File();
    New_Readers();
    m_File_Name = file_name;
    m_file_suffix = Get_File_Extension(file_name);
    if (!FileExists(file_name)) return false;
    // Write access decides read-only, and that in turn decides how the file is opened.
    m_Read_only = ::access(file_name.c_str(), W_OK) != 0;
    bool ok = false;
    // The order is needed: the info gives the movie offset, the chunk walk gives the idx1 address,
    // and only then can the index be read.
    vb::Trap("Open_AVI_File of Class Module cls_AVI_handler", [&] {
        m_File.Open(file_name, m_Read_only ? video_file_io::Mode::Read : video_file_io::Mode::Read_Write);
        if (!Read_AVI_Info(file_name)) return;
        Parse_Chunks();
        if (!Get_AVI_indexes(file_name)) return;
        const clsAVIInfo& info = *m_avi->AVI_Info;
        // The frame drawing's bitmaps follow this size: refuse what no frame can be.
        if (info.Width() < 0 || info.Height() < 0 || info.Width() > ijl::kMaxFrameSide ||
            info.Height() > ijl::kMaxFrameSide)
            Corrupt("Frame size " + std::to_string(info.Width()) + " x " + std::to_string(info.Height()) +
                    " outside 0 to " + std::to_string(ijl::kMaxFrameSide));
        // Each video index entry is one frame.
        m_Num_Frames = m_avi->Index_Count;
        m_Num_fields = 2 * m_Num_Frames;
        m_Gross_fields = m_Num_fields;
        m_Width = static_cast<int16_t>(info.Width());
        m_Height = static_cast<int16_t>(info.Height());
        m_NTSC = info.Height() == 480;
        m_Frame_Rate = static_cast<int16_t>(info.FrameRate());
        // Milliseconds per frame come from the microsecond field when set, otherwise from the
        // frame rate, otherwise default to 40. For example, 33367 µs rounds to 33, and 1000 / 25 =
        // 40.
        m_mill_per_frame = info.MicroSecPerFrame() > 0 ? Whole(info.MicroSecPerFrame() / 1000.0)
                           : info.FrameRate() > 0      ? 1000 / info.FrameRate()
                                                       : 40;
        // Integer halving, so 33 ms per frame gives 16 ms per field.
        m_mill_per_field = m_mill_per_frame / 2;
        m_video_codec = info.VideoCodec();
        m_Num_Video_streams = 1;
        m_Draw_Header.biWidth = info.Width();
        m_Draw_Header.biHeight = info.Height();
        m_Clip_length =
            static_cast<int32_t>(std::min<int64_t>(int64_t{m_mill_per_frame} * m_Num_Frames, INT32_MAX));
        ok = true;
    });
    // A failed open closes both the handler state and the file handle.
    if (!ok) Close_File();
    if (!ok) m_File.Close();
    return ok;
}

// ---- Closing ----

void cls_VideoFile_handler::Reset_DV_State() {
    // The kinds' own state goes with their readers; these facts of the
    // frame read last live in the object itself.
    m_Frame_in_store = 0;
    m_File_Initiated = false;
    m_NTSC = false;
    // The 576-line frame size is restored as the default for the next open.
    m_Frame_Size = kDV_Frame;
}

// ---- "sdv" files ----
// The DV header record that heads an "sdv" file (64 bytes): "ORDV", the
// offset of the first sample (32-bit), the frame count (32-bit), the number
// of streams, the model flag, the selection start and end (16-bit each),
// the rest zero. Samples of one 144000-byte frame per stream follow from
// the first sample's offset.
namespace {
constexpr size_t kSDV_DV_Start = 4, kSDV_Frames = 8, kSDV_Streams = 12, kSDV_Model = 14, kSDV_Sel_Start = 16,
                 kSDV_Sel_End = 18;
}

bool cls_VideoFile_handler::Open_SDV_Kind() {
    m_dv->Raw_DV = false;
    m_dv->Stream_Buffer = true;
    m_File.Open(m_File_Name, m_Read_only ? video_file_io::Mode::Read : video_file_io::Mode::Read_Write);
    m_Is_Deinterlaced = false;
    uint8_t* r = m_sdv->DV_Header_Record.data();
    const int64_t length = m_File.Length();
    // The record's full length must be present before any of its fields are trusted.
    if (m_File.Read_At(0, r, static_cast<int64_t>(m_sdv->DV_Header_Record.size())) <
        static_cast<int64_t>(m_sdv->DV_Header_Record.size()))
        Corrupt("DV header record cut off");
    if (std::memcmp(r, "ORDV", 4) != 0) Corrupt("no DV header record");
    m_sdv->DV_Start = Get32(r + kSDV_DV_Start);
    const int16_t streams = Get16(r + kSDV_Streams);
    if (streams < 1 || streams > kMax_Streams)
        Corrupt("Invalid number of streams " + std::to_string(streams));
    // The first sample must start after the record and no later than the file's end.
    if (m_sdv->DV_Start < static_cast<int32_t>(m_sdv->DV_Header_Record.size()) || m_sdv->DV_Start > length)
        Corrupt("Invalid DV start " + std::to_string(m_sdv->DV_Start));
    m_Num_Video_streams = streams;
    m_sdv->Has_Model = Get16(r + kSDV_Model) != 0;
    const int64_t sample = static_cast<int64_t>(streams) * kDV_Frame;
    // The stored count is clamped to the whole samples on file. For example, 2 streams with
    // 2880000 bytes behind the start allow 10 frames, even if the record claims 12.
    m_Num_Frames = std::clamp<int32_t>(Get32(r + kSDV_Frames), 0,
                                       static_cast<int32_t>((length - m_sdv->DV_Start) / sample));
    m_Num_fields = 2 * m_Num_Frames;
    m_Gross_fields = m_Num_fields;
    m_Frame_Size = kDV_Frame;
    m_dv->Frame_Buffer.assign(static_cast<size_t>(kDV_Frame), 0);
    m_dv->Streams_Buffer.assign(static_cast<size_t>(sample), 0);
    m_video_codec = "CDVC";
    m_mill_per_frame = 40;
    m_mill_per_field = 20;
    m_Frame_Rate = 25;
    m_Width = 720;
    m_Height = 576;
    m_Draw_Header.biWidth = 720;
    m_Draw_Header.biHeight = 576;
    m_Draw_Header.biBitCount = 24;
    m_Draw_Header.biSizeImage = static_cast<uint32_t>(kDV_Frame);
    m_NTSC = false;
    // The player slot for this handler's index, 0 to 4, records the kind as 2.
    if (m_index >= 0 && m_index < 5) g_Player_File_Kind[m_index] = 2;
    return true;
}

int16_t cls_VideoFile_handler::SDV_Selection(bool end) const {
    // Reads the selection's start or end from the record held in memory.
    return Get16(m_sdv->DV_Header_Record.data() + (end ? kSDV_Sel_End : kSDV_Sel_Start));
}

void cls_VideoFile_handler::SDV_Selection(bool end, int16_t value) {
    Put16(m_sdv->DV_Header_Record.data() + (end ? kSDV_Sel_End : kSDV_Sel_Start), value);
    // The whole record is written back to the file right after the change.
    Rewrite_DV_header();
}
