#include "platform/codec/Combing.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include <cstdlib>

namespace orvik {

namespace {

// A sample is combed when it lies beyond both neighbours on the same side
// by more than this (the product of the two differences above its square):
// a moving edge, not the noise of a still picture or a fine texture.
constexpr int kThreshold = 10;

} // namespace

long MendCombingPlane(unsigned char* plane, int width, int height, int stride, bool topFirst) {
    long changed = 0;
    for (int y = topFirst ? 1 : 2; y + 1 < height; y += 2) {
        const unsigned char* above = plane + static_cast<long>(y - 1) * stride;
        const unsigned char* below = plane + static_cast<long>(y + 1) * stride;
        unsigned char* line = plane + static_cast<long>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const int p = line[x], a = above[x], b = below[x];
            if ((p - a) * (p - b) > kThreshold * kThreshold) {
                line[x] = static_cast<unsigned char>((a + b + 1) / 2);
                ++changed;
            }
        }
    }
    return changed;
}

bool MendCombing(AVFrame& frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    const bool interlaced = (frame.flags & AV_FRAME_FLAG_INTERLACED) != 0;
    const bool topFirst = (frame.flags & AV_FRAME_FLAG_TOP_FIELD_FIRST) != 0;
#else
    const bool interlaced = frame.interlaced_frame != 0;
    const bool topFirst = frame.top_field_first != 0;
#endif
    if (!interlaced || frame.width <= 0 || frame.height < 3)
        return false;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
    if (!d ||
        (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM |
                     AV_PIX_FMT_FLAG_HWACCEL)) ||
        !(d->flags & AV_PIX_FMT_FLAG_PLANAR) || d->nb_components < 3)
        return false;
    for (int c = 0; c < d->nb_components; ++c)
        if (d->comp[c].depth != 8 || d->comp[c].step != 1)
            return false;
    if (av_frame_make_writable(&frame) < 0)
        return false;
    for (int c = 0; c < d->nb_components; ++c) {
        const int plane = d->comp[c].plane;
        const bool chroma = c == 1 || c == 2;
        const int w = chroma ? AV_CEIL_RSHIFT(frame.width, d->log2_chroma_w) : frame.width;
        const int h = chroma ? AV_CEIL_RSHIFT(frame.height, d->log2_chroma_h) : frame.height;
        // A chroma plane halved in height holds its fields' lines in pairs
        // of the picture's: its own alternate lines are still the fields.
        MendCombingPlane(frame.data[plane], w, h, frame.linesize[plane], topFirst);
    }
    return true;
}

} // namespace orvik
