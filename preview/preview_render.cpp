#include "preview/preview_render.h"

#include <QColor>
#include <QCoreApplication>
#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "layout/region_grid.h"
#include "layout/slice_plan.h"
#include "model/recorded_pages.h"
#include "model/rendered_image.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/page_drawing.h"
#include "preview/region_picture.h"

namespace carvelle {

namespace {

// Fixed-point text of `value` with `decimals` digits, as printf("%.*f") in the
// C locale writes it: the exact binary value rounded to nearest, ties to even.
// Independent of the process locale, which Qt sets from the environment.
std::string fixed(double value, int decimals) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

}  // namespace

QString preview_caption(double width, double height) {
    std::string text =
        fixed(width, 0) + "x" + fixed(height, 0) + " pt (R:" + fixed(width / height, 2) + ")";
    return QString::fromStdString(text);
}

double preview_zoom(int view_width, int view_height, double width, double height) {
    double fit = std::min(view_width / width, view_height / height);
    return std::max(fit * 0.95, 0.1);
}

double large_view_zoom(int canvas_width, int canvas_height, double width, double height,
                       int rotation) {
    const layout::VisualSize turned = layout::visual_size(width, height, rotation);
    return std::min(canvas_width / turned.width, canvas_height / turned.height) * 0.95;
}

int turn_rotation(int current, int angle) {
    return ((current + angle) % 360 + 360) % 360;
}

bool region_too_small(const layout::Rect& region) {
    return region.is_empty() || region.width() < 1.0;
}

int preview_batch_count(int total_pages, int page_size) {
    if (total_pages <= 0) return 0;
    return (total_pages + page_size - 1) / page_size;
}

layout::Rect exported_region(const layout::Rect& crop, double x1, double x2, double y1, double y2,
                             const RegionExtent& extent) {
    return layout::reach_over_cut_lines(layout::region_rect(crop, x1, x2, y1, y2), crop, extent.row,
                                        extent.column, extent.rows, extent.columns, extent.overlap);
}

// ---- the cards' pictures ---------------------------------------------------------

model::RenderRequest preview_request(std::shared_ptr<pdf::DocumentSlot> slot,
                                     const PreviewTask& task, QPointer<RegionPicture> picture) {
    // Read under the lock, used by the drawing after it on the same thread.
    auto rect = std::make_shared<layout::Rect>();
    model::RenderRequest request;
    request.slot = std::move(slot);
    request.priority = model::render_priority::kPreviewCards;
    // A batch of cards fills on every core at once.
    request.private_copy = true;
    request.page = task.page_index;
    request.prepare = [task, rect](pdf::Document* document,
                                   model::RenderReply&) -> std::shared_ptr<const pdf::PageDrawing> {
        if (!document) return nullptr;
        *rect = exported_region(document->crop_box(task.page_index), task.x1, task.x2, task.y1,
                                task.y2, task.extent);
        if (region_too_small(*rect)) return nullptr;
        return model::recorded_page(*document, task.page_index);
    };
    request.draw = [task, rect, picture = std::move(picture)](const pdf::PageDrawing& drawing,
                                                              model::RenderReply& reply) {
        if (task.extent.trim) {
            // As the export trims it: a region without visible content is
            // left out.
            const std::optional<layout::Rect> content = drawing.content_box(*rect);
            if (!content) {
                reply.send([picture] {
                    if (picture)
                        picture->set_placeholder(
                            QCoreApplication::translate("carvelle::PreviewRender", "无可见内容"),
                            QColor("#555"));
                });
                return;
            }
            *rect = *content;
        }
        const double zoom =
            preview_zoom(task.view_width, task.view_height, rect->width(), rect->height()) *
            task.pixel_ratio;
        // Drawn straight in the layout the screen uses, so that neither the
        // pool thread nor the UI thread converts the picture.
        QImage image = to_qimage(drawing.render(*rect, zoom, task.rotation, pdf::kMaxRenderPixels,
                                                pdf::PixelFormat::Bgrx8888));
        if (image.isNull()) return;
        image.setDevicePixelRatio(task.pixel_ratio);
        reply.send([picture, image = std::move(image),
                    caption = preview_caption(rect->width(), rect->height())] {
            if (picture) picture->show_rendered(image, caption);
        });
    };
    return request;
}

}  // namespace carvelle
