#pragma once

#include <QPointer>
#include <QWidget>
#include <exception>
#include <memory>
#include <vector>

#include "preview/preview_task.h"

class QMenu;
class QScrollArea;
class QToolButton;

namespace carvelle {

class BatchBuilder;
class EventHook;
class LargePreviewView;
class PaginationBar;
class RegionCard;
namespace model {
class RenderRequester;
class WorkspaceModel;
}  // namespace model

// The preview of the cut layout: an application-modal 1050 x 800 window over
// the main window with the document's regions as cards, ten pages at a
// time (or only the current page), each card with its export toggle. The
// model's layout edits wait while it is open. The cards are drawn on the
// render queue, the cards of a batch filling in order; a new batch or the
// end of the preview drops the pictures still to come.
class PreviewDialog : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kWidth = 1050;
    static constexpr int kHeight = 800;
    static constexpr int kPagesPerBatch = 10;

    // Opens the preview of `workspace` over `parent` (the main window) and
    // shows its first batch. Null when nothing opens: without a document;
    // without cut lines (after a warning); or when building fails, after the
    // report on standard error.
    static PreviewDialog* open(model::WorkspaceModel& workspace, QWidget* parent);

    // Moves `popup` so that a preview-sized window is centred on
    // `main_window` (halves rounded down).
    static void center_over(QWidget* popup, QWidget* main_window);

    ~PreviewDialog() override;

    // The batch shown (from 1) and the number of batches.
    int batch() const { return batch_; }
    int batch_count() const { return batch_count_; }
    // Shows batch `batch`; out of range or the batch shown: nothing.
    void go_to_batch(int batch);
    void go_prev_batch() { go_to_batch(batch_ - 1); }
    void go_next_batch() { go_to_batch(batch_ + 1); }

    // Ends the preview: the pictures still to come are dropped, the enlarged
    // view closes, the window leaves the screen (freed by the
    // event loop) and layout edits are allowed again. The window's close
    // button does the same.
    void end();
    bool has_ended() const { return ended_; }

    // Opens the enlarged view of one region.
    void show_large_view(const PreviewMeta& meta);

    PaginationBar* pagination() const { return pagination_; }
    // "批量选择": its menu turns all regions shown, or region k of every
    // page, on or off.
    QToolButton* bulk_button() const { return bulk_button_; }
    // The pages whose cards are shown (page indices from 0).
    const std::vector<int>& shown_pages() const { return shown_pages_; }
    // Turns every region of the pages shown on or off.
    void choose_shown_regions(bool chosen);
    // Turns region `sequence` (from 1) of every page of the document on or off.
    void choose_region_on_every_page(int sequence, bool chosen);
    QScrollArea* scroll_area() const { return scroll_area_; }
    // The open enlarged view, else null.
    LargePreviewView* large_view() const;
    // How many of the cards' pictures wait for a pool thread.
    int waiting_pictures() const;
    // True while the cards of the batch shown are still being made.
    bool is_building() const { return building_; }

  signals:
    // After end(), once.
    void ended();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    PreviewDialog(model::WorkspaceModel& workspace, QWidget* parent);
    void build();
    void build_bottom_bar();
    void build_scroll_area();
    void load_batch();
    // Fills the bulk menu for the layout's regions, as it opens.
    void fill_bulk_menu();
    // After a failed build of the window or of a batch: the report on
    // standard error, and the preview ends.
    void fail(std::exception_ptr error);

    QPointer<model::WorkspaceModel> workspace_;
    // The cards' pictures, in the order of the cards.
    std::unique_ptr<model::RenderRequester> requester_;
    int batch_ = 1;
    int batch_count_ = 1;
    bool ended_ = false;
    bool building_ = false;  // the cards of the batch shown are being made

    QScrollArea* scroll_area_ = nullptr;
    QWidget* scroll_frame_ = nullptr;
    QWidget* inner_ = nullptr;
    PaginationBar* pagination_ = nullptr;
    QToolButton* bulk_button_ = nullptr;
    QMenu* bulk_menu_ = nullptr;
    std::vector<int> shown_pages_;
    // The pages previewed without "all pages" (the export's), from 0.
    std::vector<int> chosen_pages_;
    // The application-wide wheel handler while the pointer is over the
    // scroll area, else null.
    QPointer<EventHook> wheel_hook_;
    QPointer<BatchBuilder> builder_;
    QPointer<LargePreviewView> large_view_;
};

}  // namespace carvelle
