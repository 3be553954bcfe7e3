/*
 * Encodes one RGB picture as a single DV video frame through FFmpeg. The picture must be 720 wide,
 * 576 rows for PAL or 480 for NTSC, with 3 bytes per pixel and rows from the top down. It sets up
 * the dvvideo encoder for that system, converts the RGB picture into the encoder's planar YUV with
 * swscale, and sends it as one frame. It returns the packet's bytes only when the packet is
 * exactly one frame of that system's size. Every failure gives an empty vector, and the Encoding
 * holder frees whatever was allocated on each return path.
 */
#include "DvEncoder.h"

#include "DvDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace dv {

namespace {

// The encoder's objects, each freed however the encoding ends.
struct Encoding {
    AVCodecContext* codec = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* convert = nullptr;
    // Each free call takes its member whether or not it was ever allocated, so a return halfway
    // through setup frees exactly what exists.
    ~Encoding() {
        sws_freeContext(convert);
        av_packet_free(&packet);
        av_frame_free(&picture);
        avcodec_free_context(&codec);
    }
};

} // namespace

std::vector<uint8_t> Encode_Frame(const std::vector<uint8_t>& rgb_top_down, bool pal) {
    constexpr int32_t width = 720;
    const int32_t height = pal ? 576 : 480;
    // Packed RGB24 without padding: for PAL 720 * 576 * 3 = 1244160 bytes, for NTSC 720 * 480 * 3
    // = 1036800; any other size is refused before any allocation.
    if (rgb_top_down.size() != static_cast<size_t>(width) * height * 3) return {};
    const AVCodec* dv = avcodec_find_encoder(AV_CODEC_ID_DVVIDEO);
    if (!dv) return {};
    Encoding e;
    e.codec = avcodec_alloc_context3(dv);
    e.picture = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.codec || !e.picture || !e.packet) return {};
    // The 25 Mbit/s system of each: colour of every second row in 625/50, of
    // every fourth pixel in 525/60; the frame rate picks the system.
    const AVPixelFormat format = pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
    e.codec->width = width;
    e.codec->height = height;
    e.codec->pix_fmt = format;
    e.codec->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
    // Both are 4:3 pixel shapes: 720 * 16/15 = 768 square pixels across 576 rows, and 720 * 8/9 =
    // 640 across 480.
    e.codec->sample_aspect_ratio = pal ? AVRational{16, 15} : AVRational{8, 9};
    // Raises the level of each message this context logs by 64, beyond the levels FFmpeg prints by
    // default.
    e.codec->log_level_offset = 64;
    if (avcodec_open2(e.codec, dv, nullptr) < 0) return {};
    e.picture->width = width;
    e.picture->height = height;
    e.picture->format = format;
    if (av_frame_get_buffer(e.picture, 0) < 0) return {};
    e.convert = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, format, SWS_BILINEAR, nullptr,
                               nullptr, nullptr);
    if (!e.convert) return {};
    // A single packed plane; the stride of 720 * 3 = 2160 bytes matches the size checked above.
    const uint8_t* rows[4] = {rgb_top_down.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 3, 0, 0, 0};
    sws_scale(e.convert, rows, strides, 0, height, e.picture->data, e.picture->linesize);
    // One send followed by one receive, with no drain: a frame that does not come back as a packet
    // at once counts as a failure.
    if (avcodec_send_frame(e.codec, e.picture) < 0 || avcodec_receive_packet(e.codec, e.packet) < 0)
        return {};
    const size_t size = static_cast<size_t>(pal ? kPal_Frame_Size : kNtsc_Frame_Size);
    // A packet that is not exactly one whole frame of the chosen system is refused rather than
    // returned in part.
    if (static_cast<size_t>(e.packet->size) != size) return {};
    return {e.packet->data, e.packet->data + size};
}

} // namespace dv
