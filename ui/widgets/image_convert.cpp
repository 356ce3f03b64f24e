#include "ui/widgets/image_convert.h"

#include <cstdint>
#include <memory>
#include <new>

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace carvelle {

namespace {

// Row pitch of the single-channel planes handed to libswscale: a multiple of
// 64 bytes, so that every row starts on the alignment its SIMD code wants.
int plane_stride(int width) {
    return (width + 63) / 64 * 64;
}

struct AvFree {
    void operator()(std::uint8_t* p) const { av_free(p); }
};
using Plane = std::unique_ptr<std::uint8_t, AvFree>;

Plane alloc_plane(int width, int height) {
    // Extra tail room: the scaler's vector loops may touch a few bytes past
    // the last row.
    const std::size_t bytes = static_cast<std::size_t>(plane_stride(width)) * height + 256;
    auto* p = static_cast<std::uint8_t*>(av_malloc(bytes));
    if (!p) throw std::bad_alloc();
    return Plane(p);
}

struct SwsFree {
    void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// One scaler per thread, reused while the sizes stay the same (the preview
// worker may scale on its own thread while the UI thread scales the page).
SwsContext* gray_scaler(int sw, int sh, int dw, int dh) {
    thread_local std::unique_ptr<SwsContext, SwsFree> cached;
    SwsContext* c =
        sws_getCachedContext(cached.release(), sw, sh, AV_PIX_FMT_GRAY8, dw, dh, AV_PIX_FMT_GRAY8,
                             SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    cached.reset(c);
    return c;
}

}  // namespace

// Each colour channel is scaled as a plane of its own: libswscale would
// otherwise take packed RGB through YUV with subsampled chroma, which blurs
// coloured edges and shifts colours. Gray to gray involves no conversion.
QImage lanczos_scaled(const QImage& image, int width, int height) {
    if (image.isNull() || width <= 0 || height <= 0) return {};
    try {
        const QImage src = image.format() == QImage::Format_RGB888
                               ? image
                               : image.convertToFormat(QImage::Format_RGB888);
        const int sw = src.width();
        const int sh = src.height();
        if (sw == width && sh == height) return src.convertToFormat(QImage::Format_RGB32);

        SwsContext* scaler = gray_scaler(sw, sh, width, height);
        if (!scaler) {
            return src.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        }

        QImage out(width, height, QImage::Format_RGB32);
        if (out.isNull()) return {};
        Plane in_plane = alloc_plane(sw, sh);
        Plane out_plane = alloc_plane(width, height);
        const int in_stride = plane_stride(sw);
        const int out_stride = plane_stride(width);

        // RGB888 stores R, G, B bytes; RGB32 pixels are 0xffRRGGBB words.
        static constexpr int kShift[3] = {16, 8, 0};
        for (int channel = 0; channel < 3; ++channel) {
            for (int row = 0; row < sh; ++row) {
                const std::uint8_t* s = src.constScanLine(row) + channel;
                std::uint8_t* d = in_plane.get() + static_cast<std::size_t>(row) * in_stride;
                for (int col = 0; col < sw; ++col) d[col] = s[3 * col];
            }
            const std::uint8_t* const in_planes[4] = {in_plane.get(), nullptr, nullptr, nullptr};
            const int in_strides[4] = {in_stride, 0, 0, 0};
            std::uint8_t* const out_planes[4] = {out_plane.get(), nullptr, nullptr, nullptr};
            const int out_strides[4] = {out_stride, 0, 0, 0};
            sws_scale(scaler, in_planes, in_strides, 0, sh, out_planes, out_strides);

            const int shift = kShift[channel];
            for (int row = 0; row < height; ++row) {
                const std::uint8_t* s =
                    out_plane.get() + static_cast<std::size_t>(row) * out_stride;
                auto* d = reinterpret_cast<std::uint32_t*>(out.scanLine(row));
                if (channel == 0) {
                    for (int col = 0; col < width; ++col)
                        d[col] = 0xff000000u | (std::uint32_t{s[col]} << shift);
                } else {
                    for (int col = 0; col < width; ++col) d[col] |= std::uint32_t{s[col]} << shift;
                }
            }
        }
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace carvelle
