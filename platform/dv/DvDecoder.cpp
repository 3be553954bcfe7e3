#include "DvDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace dv {

struct Decoder::Impl {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // The frame's bytes with the zeroed tail the decoder may read past the
    // end; kept from frame to frame, as is the converter.
    AVBufferRef* input = nullptr;
    SwsContext* convert = nullptr;

    ~Impl() {
        sws_freeContext(convert);
        av_buffer_unref(&input);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

Decoder::Decoder() : m_impl(std::make_unique<Impl>()) {
    const AVCodec* dv = avcodec_find_decoder(AV_CODEC_ID_DVVIDEO);
    Impl& i = *m_impl;
    i.codec = dv ? avcodec_alloc_context3(dv) : nullptr;
    if (!i.codec) return;
    // One thread: a frame is a millisecond's work, and the callers decode
    // from one thread each.
    i.codec->thread_count = 1;
    // A damaged frame is the caller's to report (last_error), not a line on
    // standard error per block: the decoder's messages sink below every level.
    i.codec->log_level_offset = 64;
    i.packet = av_packet_alloc();
    i.frame = av_frame_alloc();
    i.input = av_buffer_alloc(kPal_Frame_Size + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!i.packet || !i.frame || !i.input || avcodec_open2(i.codec, dv, nullptr) < 0)
        avcodec_free_context(&i.codec);
}

Decoder::~Decoder() = default;

int32_t Frame_Size_Of(const uint8_t* frame, size_t size) {
    // Header block ID: section type 0 and the reserved bit set in byte 0,
    // DIF sequence 0 in byte 1, block number 0; the DSF bit (byte 3, bit 7)
    // tells 625/50 from 525/60.
    if (!frame || size < 80) return 0;
    if ((frame[0] & 0xF0) != 0x10 || (frame[1] & 0xF0) != 0 || frame[2] != 0) return 0;
    return (frame[3] & 0x80) ? kPal_Frame_Size : kNtsc_Frame_Size;
}

Recent_Pictures::Recent_Pictures(size_t count) : m_kept(std::max<size_t>(count, 1)) {}

const Picture* Recent_Pictures::Decode(Decoder& decoder, const uint8_t* frame, size_t size) {
    Kept* oldest = &m_kept.front();
    for (Kept& k : m_kept) {
        if (frame && !k.bytes.empty() && k.bytes.size() == size &&
            std::memcmp(k.bytes.data(), frame, size) == 0) {
            k.used = ++m_clock;
            return &k.picture;
        }
        if (k.used < oldest->used) oldest = &k;
    }
    oldest->bytes.clear(); // the picture is no longer that of its bytes until the decode ends
    if (!decoder.Decode(frame, size, oldest->picture)) return nullptr;
    oldest->bytes.assign(frame, frame + size);
    oldest->used = ++m_clock;
    return &oldest->picture;
}

bool Decoder::Decode(const uint8_t* frame, size_t size, Picture& out) {
    m_error.clear();
    Impl& i = *m_impl;
    if (!i.codec) {
        m_error = "DV decoder could not be made";
        return false;
    }
    if (!frame ||
        (size != static_cast<size_t>(kPal_Frame_Size) && size != static_cast<size_t>(kNtsc_Frame_Size))) {
        m_error = "Not a DV frame size: " + std::to_string(size);
        return false;
    }
    const int32_t named = Frame_Size_Of(frame, size);
    if (named == 0) {
        m_error = "No DV header block";
        return false;
    }
    if (static_cast<size_t>(named) != size) {
        m_error = "DV header names a frame of " + std::to_string(named) + " bytes, " + std::to_string(size) +
                  " given";
        return false;
    }
    // The decoder holds no reference to the bytes once the frame is out, so
    // the buffer is nearly always free to fill again.
    if (!av_buffer_is_writable(i.input)) {
        av_buffer_unref(&i.input);
        i.input = av_buffer_alloc(kPal_Frame_Size + AV_INPUT_BUFFER_PADDING_SIZE);
        if (!i.input) {
            m_error = "Out of memory for a DV frame";
            return false;
        }
    }
    std::memcpy(i.input->data, frame, size);
    std::memset(i.input->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    i.packet->buf = av_buffer_ref(i.input);
    i.packet->data = i.input->data;
    i.packet->size = static_cast<int>(size);
    int result = i.packet->buf ? avcodec_send_packet(i.codec, i.packet) : AVERROR(ENOMEM);
    av_packet_unref(i.packet);
    if (result >= 0) result = avcodec_receive_frame(i.codec, i.frame);
    if (result < 0) {
        char why[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, why, sizeof why);
        m_error = std::string("DV frame refused by the decoder: ") + why;
        return false;
    }
    // The 25 Mbit/s systems only: 720 x 576 or 720 x 480, colour of a half
    // or a quarter of the rows' pixels.
    const AVFrame& f = *i.frame;
    const bool pal = size == static_cast<size_t>(kPal_Frame_Size);
    const int32_t w = f.width, h = f.height;
    const auto format = static_cast<AVPixelFormat>(f.format);
    if (w != 720 || h != (pal ? 576 : 480) ||
        (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUV411P)) {
        m_error = "DV frame of another kind: " + std::to_string(w) + " x " + std::to_string(h);
        av_frame_unref(i.frame);
        return false;
    }
    i.convert = sws_getCachedContext(i.convert, w, h, format, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    if (!i.convert) {
        m_error = "No colour conversion for the DV frame";
        av_frame_unref(i.frame);
        return false;
    }
    out.width = w;
    out.height = h;
    out.stride = (w * 3 + 3) & ~3;
    out.pal = pal;
    // Every byte is written (720 pixels make whole rows of 4 bytes): the
    // buffer is sized, never cleared, and keeps its memory from frame to
    // frame. The bottom row first: the converter writes from the last row
    // of the buffer upwards.
    out.bits.resize(static_cast<size_t>(out.stride) * static_cast<size_t>(h));
    uint8_t* rows[4] = {out.bits.data() + static_cast<size_t>(h - 1) * static_cast<size_t>(out.stride),
                        nullptr, nullptr, nullptr};
    const int strides[4] = {-out.stride, 0, 0, 0};
    sws_scale(i.convert, f.data, f.linesize, 0, h, rows, strides);
    av_frame_unref(i.frame);
    return true;
}

} // namespace dv
