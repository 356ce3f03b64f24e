#include "model/page_render_service.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "layout/view_geometry.h"
#include "model/recorded_pages.h"
#include "model/render_queue.h"
#include "model/rendered_image.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "model/error_text.h"
#include "pdf/page_drawing.h"
#include "pdf/render_area.h"

namespace carvelle::model {

namespace {

// What the step under the lock read for the drawing.
struct PageRead {
    std::uint64_t serial = 0;
    layout::Rect crop;
};

}  // namespace

PageRenderService::PageRenderService(QObject* parent)
    : QObject(parent), requester_(std::make_unique<RenderRequester>()) {}

PageRenderService::~PageRenderService() = default;

quint64 PageRenderService::request(std::shared_ptr<pdf::DocumentSlot> slot, int page,
                                   TargetSize target, qreal device_pixel_ratio) {
    busy_ = true;
    const QImage::Format format = picture_format_;
    // Filled by the step under the lock, read by the drawing after it on the
    // same pool thread.
    auto read = std::make_shared<PageRead>();
    RenderRequest request;
    request.slot = slot;
    request.priority = render_priority::kPageView;
    request.prepare = [this, page, read](
                          pdf::Document* document,
                          RenderReply& reply) -> std::shared_ptr<const pdf::PageDrawing> {
        if (!document) return nullptr;
        // Only answers (sent through `reply`) reach the service, on its
        // thread, and only while it still exists.
        const auto fail = [this, page, &reply](const QString& reason, bool unreadable) {
            reply.send(
                [this, page, reason, unreadable] { answer_failed(page, reason, unreadable); });
        };
        read->serial = document->serial();
        try {
            if (document->rotation(page) != 0) document->set_rotation(page, 0);
            read->crop = document->crop_box(page);
        } catch (const std::exception& error) {
            fail(model::error_text(error), true);
            return nullptr;
        }
        if (!layout::page_render_scale(read->crop.width(), read->crop.height())) {
            fail(QCoreApplication::translate("carvelle::model::PageRenderService",
                                             "页面的裁剪框没有面积 (%1 × %2 pt)")
                     .arg(read->crop.width(), 0, 'g', 6)
                     .arg(read->crop.height(), 0, 'g', 6),
                 false);
            return nullptr;
        }
        try {
            return recorded_page(*document, page);
        } catch (const std::exception& error) {
            fail(model::error_text(error), false);
            return nullptr;
        }
    };
    request.draw = [this, slot = std::move(slot), page, read, target = std::move(target),
                    dpr = device_pixel_ratio,
                    format](const pdf::PageDrawing& drawing, RenderReply& reply) {
        const auto fail = [this, page, &reply](const QString& reason) {
            reply.send([this, page, reason] { answer_failed(page, reason, false); });
        };
        const layout::Rect& crop = read->crop;
        const double scale = *layout::page_render_scale(crop.width(), crop.height());
        QImage image;
        QSize page_pixels;
        try {
            // The page's size at the render scale, as a render at that scale
            // would have it: the base of the page view's geometry.
            const fz_irect box =
                pdf::detail::fit_render_area(crop, scale, 0, pdf::kMaxRenderPixels).bbox;
            page_pixels = QSize(box.x1 - box.x0, box.y1 - box.y0);
            const QSize logical = target(page_pixels);
            const QSize device(std::max(1, static_cast<int>(std::lround(logical.width() * dpr))),
                               std::max(1, static_cast<int>(std::lround(logical.height() * dpr))));
            // Scaled so that the clip covers the wanted pixels on both axes;
            // the pixel box is rounded outward, so at most a pixel is cut off
            // below.
            const double device_scale =
                std::max(device.width() / crop.width(), device.height() / crop.height());
            // Drawn straight in the screen's layout when that is a 32-bit RGB
            // one (opaque, so valid premultiplied too); any other layout is
            // converted here, so that the UI thread only hands the pixels over.
            const bool bgrx = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                              format == QImage::Format_ARGB32_Premultiplied;
            pdf::RgbImage pixels =
                drawing.render(crop, device_scale, 0, pdf::kMaxRenderPixels,
                               bgrx ? pdf::PixelFormat::Bgrx8888 : pdf::PixelFormat::Rgb888);
            if (!pixels.empty()) {
                image = bgrx ? to_qimage(std::move(pixels), format)
                             : to_qimage(std::move(pixels)).convertToFormat(format);
                if (image.width() > device.width() || image.height() > device.height())
                    image = image.copy(0, 0, std::min(image.width(), device.width()),
                                       std::min(image.height(), device.height()));
                image.setDevicePixelRatio(dpr);
            }
        } catch (const std::exception& error) {
            fail(model::error_text(error));
            return;
        }
        if (image.isNull()) {
            fail(QCoreApplication::translate("carvelle::model::PageRenderService", "渲染结果为空"));
            return;
        }
        // A document replaced while the page was drawn: the picture is of a
        // document no longer shown.
        const bool same_document = slot->with_document(
            [serial = read->serial](pdf::Document* d) { return d && d->serial() == serial; });
        if (!same_document) return;
        reply.send([this, page, image = std::move(image), page_pixels] {
            answer_rendered(page, image, page_pixels);
        });
    };
    latest_ = requester_->request(std::move(request));
    return latest_;
}

void PageRenderService::cancel() {
    busy_ = false;
    requester_->cancel();
}

void PageRenderService::answer_rendered(int page, const QImage& image, QSize page_pixels) {
    busy_ = false;
    emit rendered(latest_, page, image, page_pixels);
}

void PageRenderService::answer_failed(int page, const QString& reason, bool unreadable) {
    busy_ = false;
    emit failed(latest_, page, reason, unreadable);
}

}  // namespace carvelle::model
