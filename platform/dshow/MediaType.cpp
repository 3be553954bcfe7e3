#include "MediaType.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace dshow {

bool CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE& src) {
    *dst = src;
    dst->pUnk = 0;
    if (src.cbFormat && src.pbFormat) {
        dst->pbFormat = static_cast<uint8_t*>(std::malloc(src.cbFormat));
        if (!dst->pbFormat) {
            dst->cbFormat = 0;
            return false;
        }
        std::memcpy(dst->pbFormat, src.pbFormat, src.cbFormat);
    } else {
        dst->pbFormat = nullptr;
        dst->cbFormat = 0;
    }
    return true;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE& src) {
    auto* mt = static_cast<AM_MEDIA_TYPE*>(std::malloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt) return nullptr;
    new (mt) AM_MEDIA_TYPE;
    if (!CopyMediaType(mt, src)) {
        std::free(mt);
        return nullptr;
    }
    return mt;
}

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    std::free(mt.pbFormat);
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    mt.pUnk = 0;
}

void DeleteMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return;
    FreeMediaType(*mt);
    std::free(mt);
}

const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype == FORMAT_VideoInfo && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
        return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    return nullptr;
}

const WAVEFORMATEX* WaveFormat(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype == FORMAT_WaveFormatEx && mt.pbFormat && mt.cbFormat >= sizeof(WAVEFORMATEX))
        return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    return nullptr;
}

namespace {

// Gives the record its own copy of a format block.
void setFormatBlock(AM_MEDIA_TYPE& mt, const GUID& formattype, const void* block, uint32_t size) {
    mt.formattype = formattype;
    mt.pbFormat = static_cast<uint8_t*>(std::malloc(size));
    mt.cbFormat = mt.pbFormat ? size : 0;
    if (mt.pbFormat) std::memcpy(mt.pbFormat, block, size);
}

struct VideoSubtypeInfo {
    GUID subtype;
    const char* name;
    uint16_t bits;
    bool fixedSize;
};
const VideoSubtypeInfo kVideoSubtypes[] = {
    {MEDIASUBTYPE_RGB24, "RGB24", 24, true}, {MEDIASUBTYPE_RGB32, "RGB32", 32, true},
    {MEDIASUBTYPE_YUY2, "YUY2", 16, true},   {MEDIASUBTYPE_I420, "I420", 12, true},
    {MEDIASUBTYPE_NV12, "NV12", 12, true},   {MEDIASUBTYPE_MJPG, "MJPG", 24, false},
    {MEDIASUBTYPE_dvsd, "dvsd", 24, true},
};

const VideoSubtypeInfo* videoSubtype(const GUID& g) {
    for (const auto& v : kVideoSubtypes)
        if (v.subtype == g) return &v;
    return nullptr;
}

// Whether a field of type T holds the number.
template <class T> bool fits(int64_t v) {
    return v >= 0 && uint64_t(v) <= std::numeric_limits<T>::max();
}

// Bytes of one picture, in 64 bits: sides of up to 31 bits each give up to
// 2^64 bytes at 4 a pixel, so no product here overflows, whatever the
// format says. 0 for a picture of no pixels and for one whose size varies.
uint64_t frameBytes(const StreamFormat& f) {
    if (f.isAudio()) return 0;
    if (f.subtype == MEDIASUBTYPE_dvsd)
        return (f.height == 480 || (int64_t(f.fpsNum) * 1001 == int64_t(f.fpsDen) * 30000)) ? 120000 : 144000;
    if (f.width <= 0 || f.height <= 0) return 0;
    const uint64_t w = uint64_t(f.width), h = uint64_t(f.height);
    if (f.subtype == MEDIASUBTYPE_RGB24) return uint64_t(Rgb24Stride(f.width)) * h;
    if (f.subtype == MEDIASUBTYPE_RGB32) return w * 4 * h;
    if (f.subtype == MEDIASUBTYPE_YUY2) return w * 2 * h;
    if (f.subtype == MEDIASUBTYPE_I420 || f.subtype == MEDIASUBTYPE_NV12) return w * h * 3 / 2;
    return 0;
}

} // namespace

bool SubtypeFromName(const std::string& name, GUID& out) {
    for (const auto& v : kVideoSubtypes)
        if (name == v.name) {
            out = v.subtype;
            return true;
        }
    return false;
}

uint32_t StreamFormat::sampleSize() const {
    const uint64_t bytes = frameBytes(*this);
    return bytes <= UINT32_MAX ? uint32_t(bytes) : 0;
}

AM_MEDIA_TYPE MakeMediaType(const StreamFormat& f) {
    AM_MEDIA_TYPE mt;
    mt.majortype = f.majortype;
    mt.subtype = f.subtype;
    // A number its header's field cannot hold gives no format block, as for
    // a format this layer does not know: cut to fit, it would describe
    // another stream (other channels, a smaller picture than comes).
    if (f.isAudio()) {
        const int64_t blockAlign = int64_t(f.channels) * f.bits / 8;
        if (!fits<uint16_t>(int64_t(f.channels)) || !fits<uint16_t>(int64_t(f.bits)) ||
            !fits<uint32_t>(int64_t(f.rate)) || !fits<uint16_t>(blockAlign) ||
            !fits<uint32_t>(blockAlign * f.rate))
            return mt;
        WAVEFORMATEX wf;
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.nChannels = uint16_t(f.channels);
        wf.nSamplesPerSec = uint32_t(f.rate);
        wf.wBitsPerSample = uint16_t(f.bits);
        wf.nBlockAlign = uint16_t(blockAlign);
        wf.nAvgBytesPerSec = uint32_t(blockAlign * f.rate);
        mt.bFixedSizeSamples = 1;
        mt.lSampleSize = wf.nBlockAlign;
        setFormatBlock(mt, FORMAT_WaveFormatEx, &wf, sizeof wf);
        return mt;
    }
    const uint64_t bytes = frameBytes(f);
    if (bytes > UINT32_MAX) return mt;
    VIDEOINFOHEADER vih;
    const auto* info = videoSubtype(f.subtype);
    vih.rcSource = {0, 0, f.width, f.height};
    vih.rcTarget = vih.rcSource;
    const bool timed = f.fpsNum > 0 && f.fpsDen > 0;
    if (timed) vih.AvgTimePerFrame = (REFERENCE_TIME(10000000) * f.fpsDen + f.fpsNum / 2) / f.fpsNum;
    vih.bmiHeader.biWidth = f.width;
    vih.bmiHeader.biHeight = f.height;
    vih.bmiHeader.biBitCount = info ? info->bits : 24;
    vih.bmiHeader.biCompression =
        (f.subtype == MEDIASUBTYPE_RGB24 || f.subtype == MEDIASUBTYPE_RGB32) ? 0 : f.subtype.Data1;
    vih.bmiHeader.biSizeImage = uint32_t(bytes);
    if (timed) {
        // Only a figure, which a real format can pass (a 4K picture of 32
        // bits at 60 frames/s is 16 Gbit/s): held at the most its field
        // holds. A product past 64 bits, over a denominator of at most 31
        // bits, is past that too.
        const uint64_t bitsPerFrame = bytes * 8, num = uint64_t(f.fpsNum), den = uint64_t(f.fpsDen);
        const uint64_t rate = bitsPerFrame > UINT64_MAX / num ? UINT64_MAX : bitsPerFrame * num / den;
        vih.dwBitRate = uint32_t(std::min<uint64_t>(rate, UINT32_MAX));
    }
    mt.bFixedSizeSamples = info && info->fixedSize ? 1 : 0;
    mt.bTemporalCompression = 0;
    mt.lSampleSize = vih.bmiHeader.biSizeImage;
    setFormatBlock(mt, FORMAT_VideoInfo, &vih, sizeof vih);
    return mt;
}

bool FormatFromMediaType(const AM_MEDIA_TYPE& mt, StreamFormat& out) {
    StreamFormat f;
    f.majortype = mt.majortype;
    f.subtype = mt.subtype;
    if (mt.majortype == MEDIATYPE_Audio) {
        const WAVEFORMATEX* wf = WaveFormat(mt);
        if (!wf || wf->wFormatTag != WAVE_FORMAT_PCM) return false;
        f.channels = wf->nChannels;
        f.rate = int32_t(wf->nSamplesPerSec);
        f.bits = wf->wBitsPerSample;
        out = f;
        return true;
    }
    const VIDEOINFOHEADER* vih = VideoInfo(mt);
    if (mt.majortype != MEDIATYPE_Video || !vih) return false;
    f.width = vih->bmiHeader.biWidth;
    // A top-down picture's height is negative; the most negative has no
    // positive of its own.
    if (vih->bmiHeader.biHeight == INT32_MIN) return false;
    f.height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    if (vih->AvgTimePerFrame > 0) {
        // Frame times of the common rates come back as the exact fractions.
        const int64_t t = vih->AvgTimePerFrame;
        if (t == 166833 || t == 333667 || t == 417083) {
            f.fpsNum = t == 166833 ? 60000 : t == 333667 ? 30000 : 24000;
            f.fpsDen = 1001;
        } else if (10000000 % t == 0) {
            f.fpsNum = int32_t(10000000 / t);
            f.fpsDen = 1;
        } else {
            f.fpsNum = 10000000;
            f.fpsDen = int32_t(t);
        }
    }
    out = f;
    return true;
}

} // namespace dshow
