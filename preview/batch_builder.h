#pragma once

#include <QObject>
#include <QString>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "layout/document_layout.h"
#include "layout/region_grid.h"
#include "preview/preview_task.h"

class QVBoxLayout;
class QWidget;

namespace carvelle {

class RegionCard;
namespace model {
class RenderRequester;
class WorkspaceModel;
}  // namespace model
namespace pdf {
class DocumentSlot;
}

// The operation named in a failure report for the cards of `page` (from 0).
std::string page_context(int page);

// The pages of a batch as the cards need them: crop boxes and stored
// rotations, read in one short hold of the document lock. A page that
// cannot be read has an empty crop box, rotation 0 and the reason as the
// user reads it in `failures`; a readable page has an empty reason there.
struct BatchPages {
    std::vector<int> pages;
    std::vector<layout::Rect> crops;
    std::vector<int> rotations;
    std::vector<QString> failures;

    bool readable(std::size_t i) const { return failures[i].isEmpty(); }
};

// Reads `pages` of the document in `slot`. A page that cannot be read is
// marked as such; only a slot without a document throws, nested in
// page_context(page).
BatchPages read_batch_pages(pdf::DocumentSlot& slot, const std::vector<int>& pages);

// The ratio filter over a whole batch at once: every non-empty region whose
// width / height lies outside the thresholds is chosen exactly when the
// filter is off. Other regions (and the pages that cannot be read) keep the
// user's choice. Each page is cut by the layout it follows.
void apply_ratio_filter(model::WorkspaceModel& workspace, const BatchPages& batch,
                        const layout::RegionNumbering& numbering);

// Makes the cards of one batch into `content` page by page, in slices of
// about 8 ms each in its own turn of the event loop after the first, so that
// a batch of many cards never keeps the window from painting or answering
// for long. The first slice, run by start() inside the event that builds the
// window, makes one page only. Each card's picture is asked of `requester`
// (of kind InOrder), in the order of the cards.
// Deleting the builder (or `content`, its parent) cancels the slices still
// to come.
class BatchBuilder : public QObject {
  public:
    struct Hooks {
        std::function<void(RegionCard*)> card_made;
        std::function<void()> finished;
        // A later slice failed (a failure in start() is thrown instead).
        std::function<void(std::exception_ptr)> failed;
    };

    BatchBuilder(model::WorkspaceModel& workspace, model::RenderRequester& requester,
                 QWidget* content, std::vector<int> pages, Hooks hooks);

    // Writes the choices out over the whole document, reads the pages,
    // applies the ratio filter, and runs the first slice. Throws when a page
    // cannot be read or the first slice fails.
    void start();

  private:
    void run_slice();
    void build_page(std::size_t i);

    model::WorkspaceModel& workspace_;
    model::RenderRequester& requester_;
    QWidget* content_;
    QVBoxLayout* page_list_ = nullptr;
    std::vector<int> pages_;
    BatchPages batch_;
    // The document-wide numbering of the regions as the layout stands.
    layout::RegionNumbering numbering_;
    Hooks hooks_;
    std::size_t next_ = 0;
    int slice_ms_ = 0;
};

}  // namespace carvelle
