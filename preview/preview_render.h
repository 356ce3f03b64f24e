#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "layout/rect.h"
#include "model/render_queue.h"
#include "preview/preview_task.h"
#include "ui/window_geometry.h"

namespace carvelle {

class RegionPicture;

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

// Whether a region is too small to be drawn in a card: empty, or under a
// point wide.
bool region_too_small(const layout::Rect& region);

// Number of batches of `page_size` pages for a document (0 without pages).
int preview_batch_count(int total_pages, int page_size);

// The part of the crop box `crop` the export takes for the region between
// the fractions x1 ... x2 and y1 ... y2: with its overlap over the cut
// lines it borders, not yet trimmed.
layout::Rect exported_region(const layout::Rect& crop, double x1, double x2, double y1, double y2,
                             const RegionExtent& extent);

// ---- the cards' pictures ---------------------------------------------------------

// The request for the picture of `task` from the document in `slot`, for the
// preview's requester of kind InOrder: under the document lock it reads the
// region and records the page (or finds it recorded), draws the region
// without the lock, and shows it in `picture` on the UI thread if the card
// still exists. A region too small to draw (region_too_small), a page that
// cannot be read and any other failure leave the card's placeholder,
// silently.
model::RenderRequest preview_request(std::shared_ptr<pdf::DocumentSlot> slot,
                                     const PreviewTask& task, QPointer<RegionPicture> picture);

}  // namespace carvelle
