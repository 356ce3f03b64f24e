#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <optional>

#include "app/widgets/item_canvas.h"
#include "app/window_geometry.h"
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

// The preview meta as attached to a card's canvas (a property), and back.
QVariantMap meta_to_variant(const PreviewMeta& meta);
std::optional<PreviewMeta> meta_from_variant(const QVariant& value);
inline constexpr const char* kPreviewMetaProperty = "preview_meta";
// The image a canvas shows, kept with it for as long as it shows it.
inline constexpr const char* kImageRefProperty = "image_ref";

// ---- the card canvas ------------------------------------------------------------

// A card's canvas. It owns the card's liveness flag: destroying the canvas
// clears it. Once a picture is drawn, a left double click emits
// double_clicked(); before that it does nothing.
class PreviewCanvas : public ItemCanvas {
    Q_OBJECT
  public:
    explicit PreviewCanvas(std::shared_ptr<PreviewCard> card, QWidget* parent = nullptr);
    ~PreviewCanvas() override;

    const std::shared_ptr<PreviewCard>& card() const { return card_; }
    // Set once a picture is drawn.
    void arm_double_click() { armed_ = true; }
    bool double_click_armed() const { return armed_; }

  signals:
    void double_clicked();

  protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    std::shared_ptr<PreviewCard> card_;
    bool armed_ = false;
};

// ---- the render worker -----------------------------------------------------------

// Body of a preview render worker. Takes tasks from `queue` with a 2-second
// wait, records each live card's page from the document in `slot` under the
// document lock, draws the region without it, and posts the drawing to the UI
// thread. Ends at the first empty wait after `gone` is set (by the preview
// dialog that started it, once that has ended). Every failure
// drops the task silently. Several run at once on one queue; cards then fill
// as their pictures come.
void preview_worker_loop(std::shared_ptr<PreviewQueue> queue,
                         std::shared_ptr<pdf::DocumentSlot> slot,
                         std::shared_ptr<std::atomic<bool>> gone);

// The number of workers start_preview_worker starts: one per core, at least two.
int preview_worker_count();

// Starts the workers on detached threads. They hold only the three shared
// objects, never a widget, so they may outlive every widget.
void start_preview_worker(std::shared_ptr<PreviewQueue> queue,
                          std::shared_ptr<pdf::DocumentSlot> slot,
                          std::shared_ptr<std::atomic<bool>> gone);

// UI thread: draws one finished picture into its card, if the card still
// exists: the picture centred (cut off when larger) on "#f0f0f0", the caption
// under it, the hand cursor, and the double click armed.
void update_single_preview_ui(const std::shared_ptr<PreviewCard>& card, const QImage& image,
                              const QString& caption, int view_width, int view_height);

}  // namespace carvelle
