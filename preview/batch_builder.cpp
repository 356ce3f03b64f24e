#include "preview/batch_builder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QTimer>
#include <QVBoxLayout>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "layout/slice_plan.h"
#include "model/error_text.h"
#include "model/render_queue.h"
#include "model/workspace_model.h"
#include "pdf/document_slot.h"
#include "preview/preview_render.h"
#include "preview/region_card.h"
#include "preview/region_picture.h"
#include "ui/theme/theme.h"

namespace carvelle {

namespace {

constexpr int kLandscapeCardWidth = 360;
constexpr int kLandscapeCardHeight = 280;
// Budget of every slice after the first, short enough for the event loop to handle input and
// painting in between.
constexpr int kSliceMs = 8;

}  // namespace

// Takes a zero-based page and reports it one-based: page 0 reads "(page 1)".
std::string page_context(int page) {
    return "generate_page_preview_content (page " + std::to_string(page + 1) + ")";
}

BatchPages read_batch_pages(pdf::DocumentSlot& slot, const std::vector<int>& pages) {
    BatchPages batch;
    batch.pages = pages;
    slot.with_document([&](pdf::Document* document) {
        for (int page : pages) {
            try {
                if (!document) throw std::runtime_error("no document is open");
            } catch (...) {
                std::throw_with_nested(std::runtime_error(page_context(page)));
            }
            // A page that cannot be loaded (missing from the page tree,
            // damaged) does not take the batch with it: its cards say why.
            layout::Rect crop;
            int rotation = 0;
            QString failure;
            try {
                crop = document->crop_box(page);
                rotation = document->stored_rotation(page);
            } catch (const std::exception& error) {
                crop = layout::Rect{};
                rotation = 0;
                failure = model::error_text(error);
                // A failure without a text still marks the page.
                if (failure.isEmpty()) failure = QStringLiteral("?");
            }
            batch.crops.push_back(crop);
            batch.rotations.push_back(rotation);
            batch.failures.push_back(failure);
        }
    });
    return batch;
}

void apply_ratio_filter(model::WorkspaceModel& workspace, const BatchPages& batch,
                        const layout::RegionNumbering& numbering) {
    const bool filter = workspace.export_options().filter_by_ratio;
    for (std::size_t i = 0; i < batch.pages.size(); ++i) {
        if (!batch.readable(i)) continue;
        const layout::GridPoints grid = workspace.page_layout(batch.pages[i]).grid_points();
        const std::int64_t first = numbering.first_index(batch.pages[i]);
        for (int r = 0; r < grid.rows(); ++r) {
            for (int c = 0; c < grid.columns(); ++c) {
                const layout::Rect clip = layout::region_rect(
                    batch.crops[i], grid.xs[c], grid.xs[c + 1], grid.ys[r], grid.ys[r + 1]);
                if (clip.width() > 0 && clip.height() > 0 && layout::has_bad_ratio(clip)) {
                    workspace.set_region_chosen(first + r * grid.columns() + c, !filter);
                }
            }
        }
    }
}

BatchBuilder::BatchBuilder(model::WorkspaceModel& workspace, model::RenderRequester& requester,
                           QWidget* content, std::vector<int> pages, Hooks hooks)
    : QObject(content),
      workspace_(workspace),
      requester_(requester),
      content_(content),
      pages_(std::move(pages)),
      numbering_(workspace.region_numbering()),
      hooks_(std::move(hooks)) {}

void BatchBuilder::start() {
    workspace_.extend_region_choices(numbering_.total());
    page_list_ = new QVBoxLayout(content_);
    page_list_->setContentsMargins(5, 10, 5, 10);
    page_list_->setSpacing(20);
    // The crop boxes and stored rotations of the whole batch in one short
    // hold of the document lock, before the first picture is asked for: once
    // the pool threads render, the cards are built without waiting for them.
    batch_ = read_batch_pages(*workspace_.document(), pages_);
    // The filter applies to the whole batch at once, whether or not the
    // window stays open until every card is made.
    apply_ratio_filter(workspace_, batch_, numbering_);
    run_slice();
}

void BatchBuilder::run_slice() {
    QElapsedTimer clock;
    clock.start();
    while (next_ < batch_.pages.size()) {
        // next_ moves on before the page is built, so a page that throws is not tried again.
        build_page(next_++);
        // The clock is read only between pages: each slice builds at least one, and a slow page
        // can overrun the budget. After the last page no further slice is scheduled and control
        // falls through to the finish.
        if (clock.elapsed() >= slice_ms_ && next_ < batch_.pages.size()) {
            slice_ms_ = kSliceMs;
            // The builder is the context: a cancelled batch runs no more slices.
            QTimer::singleShot(0, this, [this] {
                try {
                    run_slice();
                } catch (...) {
                    // The hook may delete this builder: nothing of it is
                    // used after the call.
                    const auto failed = hooks_.failed;
                    if (failed) failed(std::current_exception());
                }
            });
            return;
        }
    }
    // Takes up the spare height below the last page, so it is added once, after all of them.
    page_list_->addStretch(1);
    if (hooks_.finished) hooks_.finished();
}

void BatchBuilder::build_page(std::size_t i) {
    const int page = batch_.pages[i];
    const layout::GridPoints grid = workspace_.page_layout(page).grid_points();
    const std::int64_t first_index = numbering_.first_index(page);
    try {
        const int rotation = batch_.rotations[i];
        const layout::Rect& crop = batch_.crops[i];

        auto* page_frame = new QGroupBox(
            QCoreApplication::translate("carvelle::BatchBuilder", "第 %1 页").arg(page + 1),
            content_);
        theme::set_role(page_frame, "info", "labelframe");
        page_list_->addWidget(page_frame);
        auto* page_layout = new QVBoxLayout(page_frame);
        page_layout->setContentsMargins(10, 5, 10, 5);
        auto* grid_frame = new QWidget(page_frame);
        page_layout->addWidget(grid_frame, 0, Qt::AlignHCenter);
        auto* cells = new QGridLayout(grid_frame);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setSpacing(0);

        // One decision per page, from its first region: wide cards two to a
        // row, tall ones three.
        const layout::Rect first_region =
            layout::region_rect(crop, grid.xs[0], grid.xs[1], grid.ys[0], grid.ys[1]);
        const int display_columns = layout::is_visually_landscape(first_region, rotation) ? 2 : 3;
        const bool readable = batch_.readable(i);
        const bool filter = workspace_.export_options().filter_by_ratio;

        // The cards come in the order of the export's pages, each showing
        // what the export takes of its region.
        const exporting::ExportOptions& options = workspace_.export_options();
        const bool right_to_left = options.order == exporting::ReadingOrder::RightToLeft;
        RegionExtent extent;
        extent.overlap = options.overlap_mm * layout::kPointsPerMm;
        extent.rows = grid.rows();
        extent.columns = grid.columns();
        extent.trim = options.trim;
        // A booklet's halves are put back in reading order across the
        // document: each card names the output page it becomes (as long as
        // every half is exported).
        std::vector<int> booklet_pages;
        const std::size_t halves = 2 * static_cast<std::size_t>(workspace_.page_count());
        if (options.order == exporting::ReadingOrder::Booklet && grid.rows() == 1 &&
            grid.columns() == 2) {
            const std::vector<std::size_t> order = layout::booklet_order(halves);
            booklet_pages.resize(order.size());
            for (std::size_t k = 0; k < order.size(); ++k)
                booklet_pages[order[k]] = static_cast<int>(k) + 1;
        }
        int cell_counter = 0;
        for (int r = 0; r < grid.rows(); ++r) {
            for (int step = 0; step < grid.columns(); ++step) {
                const int c = right_to_left ? grid.columns() - 1 - step : step;
                extent.row = r;
                extent.column = c;
                const std::int64_t index = first_index + r * grid.columns() + c;
                const int sequence = layout::sequence_number(r, c, grid.columns());
                const double x1 = grid.xs[c], x2 = grid.xs[c + 1];
                const double y1 = grid.ys[r], y2 = grid.ys[r + 1];
                const layout::Rect region = layout::region_rect(crop, x1, x2, y1, y2);
                const layout::Rect clip = exported_region(crop, x1, x2, y1, y2, extent);

                // The cards of a page that cannot be read keep the tall shape.
                const bool wide = readable && layout::is_visually_landscape(clip, rotation);
                const int view_width = wide ? kLandscapeCardWidth : kLandscapeCardHeight;
                const int view_height = wide ? kLandscapeCardHeight : kLandscapeCardWidth;

                auto* card = new RegionCard(workspace_, index, sequence,
                                            PreviewMeta{page, x1, x2, y1, y2, extent}, view_width,
                                            view_height, grid_frame);
                // Wide and tall cards share a row: their headers line up at
                // its top.
                cells->addWidget(card, cell_counter / display_columns,
                                 cell_counter % display_columns, Qt::AlignTop);
                ++cell_counter;
                const auto half = 2 * static_cast<std::size_t>(page) + static_cast<std::size_t>(c);
                if (half < booklet_pages.size()) card->show_output_page(booklet_pages[half]);
                if (hooks_.card_made) hooks_.card_made(card);
                if (!readable) {
                    card->show_unreadable(batch_.failures[i]);
                    continue;
                }
                // Left out of every export while the filter is on, whatever
                // its switch said before.
                if (filter && !region.is_empty() && layout::has_bad_ratio(region))
                    card->show_filtered();
                if (region_too_small(clip)) {
                    card->show_too_small();
                    continue;
                }
                requester_.request(preview_request(
                    workspace_.document(),
                    PreviewTask{page, x1, x2, y1, y2, view_width, view_height, rotation,
                                card->picture()->devicePixelRatioF(), extent},
                    card->picture()));
            }
        }
    } catch (...) {
        std::throw_with_nested(std::runtime_error(page_context(page)));
    }
}

}  // namespace carvelle
