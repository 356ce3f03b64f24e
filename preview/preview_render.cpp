#include "preview/preview_render.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "layout/region_grid.h"
#include "model/pool_jobs.h"
#include "model/recorded_pages.h"
#include "model/rendered_image.h"
#include "model/ui_post.h"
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

int preview_batch_count(int total_pages, int page_size) {
    if (total_pages <= 0) return 0;
    return (total_pages + page_size - 1) / page_size;
}

// ---- the render worker -----------------------------------------------------------

namespace {

struct RenderedRegion {
    QImage image;
    QString caption;
};

// Renders one task; nullopt when the task is to be dropped. Throws on
// failures, which the loop drops as well. Under the document lock it only
// reads the region and records the page (or finds it recorded); the drawing
// itself runs on this worker without the lock, beside the other workers.
std::optional<RenderedRegion> render_task(const PreviewTask& task, pdf::DocumentSlot& slot) {
    if (!task.card || !task.card->alive.load()) return std::nullopt;
    layout::Rect rect;
    double zoom = 0;
    std::shared_ptr<const pdf::PageDrawing> drawing;
    slot.with_document([&](pdf::Document* document) {
        if (!document) return;
        rect = layout::region_rect(document->crop_box(task.page_index), task.x1, task.x2, task.y1,
                                   task.y2);
        if (rect.is_empty() || rect.width() < 1.0) return;
        zoom = preview_zoom(task.view_width, task.view_height, rect.width(), rect.height()) *
               task.pixel_ratio;
        drawing = model::recorded_page(*document, task.page_index);
    });
    if (!drawing) return std::nullopt;
    // The card may have gone while the page was recorded.
    if (!task.card->alive.load()) return std::nullopt;
    // Drawn straight in the layout the screen uses, so that neither this
    // worker nor the UI thread converts the picture.
    pdf::RgbImage pixels = drawing->render(rect, zoom, task.rotation, pdf::kMaxRenderPixels,
                                           pdf::PixelFormat::Bgrx8888);
    drawing.reset();
    RenderedRegion result;
    result.image = to_qimage(std::move(pixels));
    if (result.image.isNull()) return std::nullopt;
    result.image.setDevicePixelRatio(task.pixel_ratio);
    result.caption = preview_caption(rect.width(), rect.height());
    return result;
}

}  // namespace

void preview_worker_loop(std::shared_ptr<PreviewQueue> queue,
                         std::shared_ptr<pdf::DocumentSlot> slot) {
    while (std::optional<PreviewTask> task = queue->take()) {
        std::function<void()> deliver;
        try {
            std::optional<RenderedRegion> result = render_task(*task, *slot);
            if (result) {
                deliver = [card = task->card, image = std::move(result->image),
                           caption = std::move(result->caption)] {
                    post_to_ui(
                        [card, image, caption] { show_preview_picture(card, image, caption); });
                };
            }
        } catch (...) {
            // A failed region keeps its placeholder; the worker goes on.
        }
        // Posted in the order of the queue, whichever worker ends first.
        queue->complete(task->ticket, std::move(deliver));
    }
    // Our reference to the slot may be the last one: the slot then releases
    // the document under the document lock.
    slot.reset();
}

int preview_worker_count() {
    return job_pool_size(JobPool::PreviewWorkers);
}

void start_preview_workers(std::shared_ptr<PreviewQueue> queue,
                           std::shared_ptr<pdf::DocumentSlot> slot) {
    // One worker per core: they take turns only for the document lock. A
    // worker of a preview that has just ended leaves its thread as soon as
    // its queue is closed, so this preview's workers follow at once.
    for (int i = 0; i < preview_worker_count(); ++i) {
        start_pool_job(JobPool::PreviewWorkers, [queue, slot]() mutable {
            // Moved in, so that the loop's release of the slot under the
            // document lock is the last one of this worker.
            preview_worker_loop(std::move(queue), std::move(slot));
        });
    }
}

void show_preview_picture(const std::shared_ptr<PreviewCard>& card, const QImage& image,
                          const QString& caption) {
    if (!card || !card->alive.load()) return;
    if (RegionPicture* picture = card->picture.data()) picture->show_rendered(image, caption);
}

}  // namespace carvelle
