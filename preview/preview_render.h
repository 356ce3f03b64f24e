#pragma once

#include <QImage>
#include <QString>
#include <memory>
#include <optional>

#include "ui/window_geometry.h"
#include "preview/preview_task.h"

namespace carvelle {

namespace pdf {
class DocumentSlot;
}

// ---- pure rules ---------------------------------------------------------------

// The size caption of a card: "{w}x{h} pt (R:{ratio})" with the extents in
// points rounded half to even and the ratio width / height with two decimals.
QString preview_caption(double width, double height);

// Zoom that fits a region of width x height points into 95% of a card, never
// below 0.1. The extents are the unswapped ones of the page.
double preview_zoom(int view_width, int view_height, double width, double height);

// Zoom of the enlarged view: 95% fit of the region as turned by `rotation`
// (extents swapped for 90 and 270), with no lower bound.
double large_view_zoom(int canvas_width, int canvas_height, double width, double height,
                       int rotation);

// (current + angle) mod 360 in 0..359.
int turn_rotation(int current, int angle);

// Number of batches of `page_size` pages for a document (0 without pages).
int preview_batch_count(int total_pages, int page_size);

// ---- the render worker -----------------------------------------------------------

// Body of a preview render worker. Takes tasks from `queue` until it is
// closed and empty, records each live card's page from the document in
// `slot` under the document lock, draws the region without it, and posts
// the drawing to the UI thread. Every failure drops the task silently.
// Several run at once on one queue; cards still fill in queue order.
void preview_worker_loop(std::shared_ptr<PreviewQueue> queue,
                         std::shared_ptr<pdf::DocumentSlot> slot);

// The number of workers start_preview_workers starts: one per core, at
// least two.
int preview_worker_count();

// Starts the workers for `queue` on the preview's threads, which the
// previews of the process share and keep for a while between them. The
// workers hold only the two shared objects, never a widget, and end once
// the queue is closed (when its preview ends) and empty.
void start_preview_workers(std::shared_ptr<PreviewQueue> queue,
                           std::shared_ptr<pdf::DocumentSlot> slot);

// UI thread: shows one finished picture in its card, if the card still
// exists.
void show_preview_picture(const std::shared_ptr<PreviewCard>& card, const QImage& image,
                          const QString& caption);

}  // namespace carvelle
