/*
 * Builds the preview window and drives it from opening to the end. open() turns away a document
 * with nothing to preview, then build() lays out the scroll area and the bottom bar and
 * load_batch() fills the first batch. Later batch changes pass through go_to_batch(), which checks
 * the number before load_batch() clears the old cards and starts a new BatchBuilder. Errors are
 * wrapped with the step they came from and reach fail(), which reports them and calls end(). end()
 * takes effect once, guarded by ended_, and releases the model's previewing state that build()
 * set. The bulk choices bypass the cards and write to the workspace model.
 */
#include "preview/preview_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "layout/region_grid.h"
#include "model/render_queue.h"
#include "model/workspace_model.h"
#include "pdf/document_slot.h"
#include "preview/batch_builder.h"
#include "preview/event_hook.h"
#include "preview/failure_report.h"
#include "preview/large_preview.h"
#include "preview/pagination_bar.h"
#include "preview/preview_render.h"
#include "preview/region_card.h"
#include "ui/dialogs.h"
#include "ui/theme/theme.h"
#include "ui/window_geometry.h"

namespace carvelle {

namespace {

// The scroll area scrolls only through the preview's own wheel handler,
// never by itself.
class PreviewScrollArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    // Ignoring the event leaves the scroll bars alone and lets Qt offer it to the parent widget.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// Scrolls by n = -delta / 120 (truncated toward zero) units of a tenth of
// the visible height, only when the content is taller than the view.
void scroll_by_wheel(QScrollArea* area, int delta) {
    QWidget* content = area->widget();
    if (!content) return;
    int visible = area->viewport()->height();
    if (content->height() <= visible) return;
    // Integer division drops partial notches: a delta of 180 gives -1 and one of 60 gives 0. With
    // -1 and a visible height of 640 the bar moves by -64, which is upwards; setValue() clamps the
    // result to the bar's range.
    int units = -delta / 120;
    if (units == 0) return;
    QScrollBar* bar = area->verticalScrollBar();
    bar->setValue(bar->value() + static_cast<int>(units * 0.1 * visible));
}

}  // namespace

// ---- opening and closing ----------------------------------------------------------

PreviewDialog* PreviewDialog::open(model::WorkspaceModel& workspace, QWidget* parent) {
    if (!workspace.document()->has_document()) return nullptr;
    // Nothing to preview while no page is cut.
    const bool no_cut = workspace.document_layout().has_sets()
                            ? workspace.region_numbering().total() == workspace.page_count()
                            : workspace.lines_h().empty() && workspace.lines_v().empty();
    // With page sets, a region total equal to the page count counts as uncut, for example 5
    // regions on 5 pages. Without sets, both lists of lines must be empty.
    if (no_cut) {
        dialogs().show_warning(parent, tr("警告"), tr("请先添加分割线"));
        return nullptr;
    }
    auto* dialog = new PreviewDialog(workspace, parent);
    try {
        try {
            dialog->build();
        } catch (...) {
            // Wrapping inside the handler keeps the original error nested. A failing first batch
            // therefore arrives as "preview_cut", then "load_current_preview_page (batch 1)", then
            // the cause.
            std::throw_with_nested(std::runtime_error("preview_cut"));
        }
    } catch (...) {
        // fail() ends the preview, which schedules the half-built dialog for deletion, so the
        // caller gets null instead of a pointer about to dangle.
        dialog->fail(std::current_exception());
        return nullptr;
    }
    return dialog;
}

// Creates no child widgets; that is left to build(), so that open() already holds the dialog and
// can end it properly when a step throws.
PreviewDialog::PreviewDialog(model::WorkspaceModel& workspace, QWidget* parent)
    : QWidget(parent, Qt::Window),
      workspace_(&workspace),
      requester_(std::make_unique<model::RenderRequester>(model::RenderRequester::Kind::InOrder)) {}

// Covers a dialog destroyed without end(), for example together with its parent. After end() the
// state must not be released again: deletion comes later from the event loop, and another preview
// may have claimed it by then.
PreviewDialog::~PreviewDialog() {
    if (!ended_ && workspace_) workspace_->set_previewing(false);
}

void PreviewDialog::center_over(QWidget* popup, QWidget* main_window) {
    if (!main_window) return;
    // Carries out a pending layout first, so that the size read below is current.
    if (QLayout* layout = main_window->layout()) layout->activate();
    // Uses the preview's fixed size, not the popup's own. A main window at x = 100 and 1400 wide
    // gives 100 + 700 - 525 = 275.
    const int x = main_window->x() + floor_div(main_window->width(), 2) - kWidth / 2;
    const int y = main_window->y() + floor_div(main_window->height(), 2) - kHeight / 2;
    popup->move(x, y);
}

// The order matters: the outer layout must exist before the two build helpers, which add to
// layout(), and load_batch() needs the widgets that both create. If a step throws, end() takes
// back set_previewing(true).
void PreviewDialog::build() {
    model::WorkspaceModel& workspace = *workspace_;
    // Layout edits wait while the preview shows this layout.
    workspace.set_previewing(true);
    const bool all_pages = workspace.export_options().export_all_pages;
    // Without all pages: the pages the export writes (the page shown unless
    // others were typed; a list that cannot be used shows the page shown).
    if (!all_pages) {
        chosen_pages_ = workspace.pages_to_export();
        if (chosen_pages_.empty()) chosen_pages_ = {workspace.current_page()};
    }
    const bool single = !all_pages && chosen_pages_.size() == 1;
    setWindowTitle(all_pages ? tr("全部分割预览") : single ? tr("单页预览") : tr("所选页面预览"));
    resize(kWidth, kHeight);
    center_over(this, parentWidget());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    build_scroll_area();
    build_bottom_bar();

    batch_ = 1;
    // Rounds up: 23 pages at ten a batch give (23 + 9) / 10 = 3 batches.
    batch_count_ = preview_batch_count(
        all_pages ? workspace.page_count() : static_cast<int>(chosen_pages_.size()),
        kPagesPerBatch);
    load_batch();

    // Takes the input from the main window once it is shown.
    setWindowModality(Qt::ApplicationModal);
    // The modality is set before this because Qt does not apply a change of it to a window already
    // visible.
    show();
    raise();
    activateWindow();
}

void PreviewDialog::build_scroll_area() {
    // Only vertical scrolling; the content spans the area's width.
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("preview_scroll_frame"));
    auto* frame_layout = new QHBoxLayout(frame);
    frame_layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new PreviewScrollArea(frame);
    area->setObjectName(QStringLiteral("preview_scroll_area"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    theme::set_role(area->verticalScrollBar(), "", "round");
    // Created without a parent because setWidget() below takes ownership. It stays for the life of
    // the window, while load_batch() replaces the content inside it.
    inner_ = new QWidget;
    auto* inner_layout = new QVBoxLayout(inner_);
    inner_layout->setContentsMargins(20, 20, 20, 20);
    inner_layout->setSpacing(0);
    area->setWidget(inner_);
    frame_layout->addWidget(area);
    layout()->addWidget(frame);
    // The cast relies on build() having installed a QVBoxLayout. The stretch gives spare height to
    // the scroll area, so the bottom bar keeps its natural height.
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(frame, 1);
    scroll_area_ = area;
    scroll_frame_ = frame;

    // Wheel scrolling while the pointer is over the scroll area: an
    // application-wide handler, bound on enter and removed on leave.
    const auto on_wheel = [this](QObject* watched, QEvent* event) {
        if (event->type() != QEvent::Wheel) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // An application-wide filter also sees the events of other windows, such as the enlarged
        // view; those pass through untouched.
        if (!widget || widget->window() != this) return false;
        scroll_by_wheel(scroll_area_, static_cast<QWheelEvent*>(event)->angleDelta().y());
        // Consumes the event, so that the widget under the pointer does not handle it as well.
        return true;
    };
    frame->installEventFilter(new EventHook(
        [this, on_wheel](QObject*, QEvent* event) {
            // The null check keeps a repeated Enter from binding a second handler, which would
            // scroll twice per notch.
            if (event->type() == QEvent::Enter && !wheel_hook_) {
                wheel_hook_ = new EventHook(on_wheel, this);
                qApp->installEventFilter(wheel_hook_);
            }
            // Destroying the hook also removes it as an event filter. The QPointer then reads
            // null, so the next Enter binds a new one; deleting null does nothing.
            if (event->type() == QEvent::Leave) delete wheel_hook_.data();
            return false;
        },
        frame));
}

void PreviewDialog::build_bottom_bar() {
    // The bottom bar with the pagination bar in its middle.
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("preview_bottom_bar"));
    theme::set_role(bar, "secondary", "frame");
    auto* bar_layout = new QHBoxLayout(bar);
    bar_layout->setContentsMargins(10, 5, 10, 5);
    pagination_ = new PaginationBar(bar);
    bulk_button_ = new QToolButton(bar);
    bulk_button_->setObjectName(QStringLiteral("preview_bulk_button"));
    bulk_button_->setText(tr("批量选择"));
    bulk_button_->setPopupMode(QToolButton::InstantPopup);
    bulk_button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    theme::set_role(bulk_button_, "info", "outline");
    bulk_menu_ = new QMenu(bulk_button_);
    bulk_button_->setMenu(bulk_menu_);
    // Filled each time it opens, so the entries follow the layout as it is then.
    connect(bulk_menu_, &QMenu::aboutToShow, this, &PreviewDialog::fill_bulk_menu);
    // A space as wide as the button on the left keeps the pagination bar in
    // the middle.
    bar_layout->addSpacing(bulk_button_->sizeHint().width());
    // Equal stretches on both sides share the free width, which centres the pagination bar between
    // the spacer and the button.
    bar_layout->addStretch(1);
    bar_layout->addWidget(pagination_);
    bar_layout->addStretch(1);
    bar_layout->addWidget(bulk_button_);
    layout()->addWidget(bar);
    connect(pagination_, &PaginationBar::batch_requested, this, &PreviewDialog::go_to_batch);

    // Takes a function instead of a number, because the target must be worked out when the key is
    // pressed: batch_ changes later, and build() sets batch_count_ only after this method.
    const auto add_key = [this](QKeySequence key, auto batch) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this, batch] { go_to_batch(batch()); });
    };
    // On the first batch this asks for batch 0, which go_to_batch() ignores; Page Down on the last
    // batch is dropped the same way.
    add_key(QKeySequence(Qt::Key_PageUp), [this] { return batch_ - 1; });
    add_key(QKeySequence(Qt::Key_PageDown), [this] { return batch_ + 1; });
    add_key(QKeySequence(Qt::Key_Home), [] { return 1; });
    add_key(QKeySequence(Qt::Key_End), [this] { return batch_count_; });
    // Escape closes the preview as its window's close button does.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
}

void PreviewDialog::closeEvent(QCloseEvent* event) {
    event->accept();
    end();
}

void PreviewDialog::end() {
    if (ended_) return;
    // Set before anything else, so that a call coming back in during the steps below returns at
    // once and ended() is emitted a single time.
    ended_ = true;
    // Stops the sources of new work first: the waiting pictures, the wheel handler and the builder
    // that is still making cards.
    requester_->cancel();
    delete wheel_hook_.data();
    delete builder_.data();
    if (large_view_) large_view_->close();
    // The window may be in the middle of one of its own handlers (its close
    // button, a batch button): hidden now, freed from the event loop.
    hide();
    deleteLater();
    if (workspace_) workspace_->set_previewing(false);
    // Emitted last, when the window is hidden and the model is already released, so a receiver
    // finds the preview fully ended.
    emit ended();
}

void PreviewDialog::fail(std::exception_ptr error) {
    write_failure_report(std::move(error));
    end();
}

// ---- batches ----------------------------------------------------------------------

void PreviewDialog::go_to_batch(int batch) {
    // The shared range check for the keys, the pagination bar and outside callers. Asking for the
    // batch already shown does not rebuild it.
    if (ended_ || batch < 1 || batch > batch_count_ || batch == batch_) return;
    // Must change before load_batch(), which works out its pages from batch_. It needs no
    // restoring on failure, since fail() ends the whole preview.
    batch_ = batch;
    try {
        load_batch();
    } catch (...) {
        fail(std::current_exception());
    }
}

void PreviewDialog::load_batch() {
    try {
        model::WorkspaceModel& workspace = *workspace_;
        // The old batch is taken down from its producers to its widgets: pictures first, then the
        // builder, then the cards they would have filled.
        requester_->cancel();
        delete builder_.data();
        // Direct children only: deleting one also deletes everything below it, so a recursive list
        // would hold pointers already freed.
        for (QWidget* child : inner_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;

        const int page_count = workspace.page_count();
        // Numbers count from 1: batch 3 of a 23-page document gives first = 21 and last = min(30,
        // 23) = 23.
        const int first = (batch_ - 1) * kPagesPerBatch + 1;
        const int last = std::min(batch_ * kPagesPerBatch, page_count);
        const bool all_pages = workspace.export_options().export_all_pages;
        std::vector<int> pages;
        shown_pages_.clear();
        if (all_pages) {
            pagination_->show_batch(
                batch_, batch_count_,
                tr("当前显示页面: %1 - %2 (共 %3 页)").arg(first).arg(last).arg(page_count));
            // `first` and `last` count from 1, the page indices from 0.
            for (int p = first - 1; p < last; ++p) pages.push_back(p);
        } else if (chosen_pages_.size() > 1) {
            // The chosen pages, ten at a time.
            const auto from = static_cast<std::size_t>(first - 1);
            // `to` is one past the end: with 12 chosen pages, batch 2 has from = 10 and to =
            // min(12, 20) = 12, which leaves two pages.
            const std::size_t to = std::min(chosen_pages_.size(), from + kPagesPerBatch);
            pages.assign(chosen_pages_.begin() + static_cast<std::ptrdiff_t>(from),
                         chosen_pages_.begin() + static_cast<std::ptrdiff_t>(to));
            // Names the first and last page of the batch and the number chosen, not a continuous
            // range: the indices 0, 4 and 6 read as pages 1 - 7 of 3.
            pagination_->show_batch(batch_, batch_count_,
                                    tr("所选页面: 第 %1 - %2 页 (共 %3 页)")
                                        .arg(pages.front() + 1)
                                        .arg(pages.back() + 1)
                                        .arg(chosen_pages_.size()));
        } else {
            pagination_->show_batch(batch_, batch_count_,
                                    tr("当前单页预览: 第 %1 页").arg(chosen_pages_.front() + 1));
            pages.push_back(chosen_pages_.front());
            if (batch_count_ <= 1 && !pagination_->isHidden()) {
                // The bottom bar stays as an empty strip.
                if (QWidget* bar = pagination_->parentWidget(); bar && bar->layout())
                    bar->layout()->removeWidget(pagination_);
                // Hidden but not deleted, so pagination() stays valid. The bulk button remains in
                // the bar.
                pagination_->hide();
            }
        }

        // Copied here because `pages` is moved into the builder below; choose_shown_regions()
        // depends on this list.
        shown_pages_ = pages;
        // Each batch gets its own container directly under inner_, which is what lets the next
        // load clear it with the direct-children loop.
        auto* content = new QWidget(inner_);
        inner_->layout()->addWidget(content);
        scroll_area_->verticalScrollBar()->setValue(0);
        BatchBuilder::Hooks hooks;
        hooks.card_made = [this](RegionCard* card) {
            connect(card, &RegionCard::enlarge_requested, this, &PreviewDialog::show_large_view);
        };
        hooks.finished = [this] { building_ = false; };
        // An error raised after this method has returned can no longer reach its catch block, so
        // the builder hands it over here.
        hooks.failed = [this](std::exception_ptr error) { fail(std::move(error)); };
        builder_ =
            new BatchBuilder(workspace, *requester_, content, std::move(pages), std::move(hooks));
        // Set before start(), so that a build finishing within that call would not have its
        // `false` overwritten.
        building_ = true;
        builder_->start();
    } catch (...) {
        std::throw_with_nested(
            std::runtime_error("load_current_preview_page (batch " + std::to_string(batch_) + ")"));
    }
}

// ---- region choices in bulk ---------------------------------------------------------

void PreviewDialog::choose_shown_regions(bool chosen) {
    if (ended_ || !workspace_) return;
    const layout::RegionNumbering numbering = workspace_->region_numbering();
    std::vector<std::int64_t> indices;
    // Collects the indices of all regions on the shown pages: a page whose first index is 8 and
    // that has 4 regions adds 8, 9, 10 and 11. The model then gets them in a single call.
    for (int page : shown_pages_)
        for (int k = 0; k < numbering.regions_on_page(page); ++k)
            indices.push_back(numbering.first_index(page) + k);
    workspace_->set_regions_chosen(indices, chosen);
}

void PreviewDialog::choose_region_on_every_page(int sequence, bool chosen) {
    if (ended_ || !workspace_) return;
    // The region of that number on every page that has one.
    const layout::RegionNumbering numbering = workspace_->region_numbering();
    std::vector<std::int64_t> indices;
    indices.reserve(static_cast<std::size_t>(workspace_->page_count()));
    for (int page = 0; page < workspace_->page_count(); ++page) {
        // Goes through the whole document, not just the previewed pages. A negative index marks a
        // page without that region: for region 3 on pages with 4, 2 and 4 regions, the second page
        // is skipped.
        const std::int64_t index = numbering.index_of(page, sequence);
        if (index >= 0) indices.push_back(index);
    }
    workspace_->set_regions_chosen(indices, chosen);
}

void PreviewDialog::fill_bulk_menu() {
    bulk_menu_->clear();
    // Once the model is gone the menu stays empty.
    if (!workspace_) return;
    connect(bulk_menu_->addAction(tr("显示的区域全部导出")), &QAction::triggered, this,
            [this] { choose_shown_regions(true); });
    connect(bulk_menu_->addAction(tr("显示的区域全部不导出")), &QAction::triggered, this,
            [this] { choose_shown_regions(false); });
    // As many numbers as the page with the most regions has.
    const layout::DocumentLayout& document_layout = workspace_->document_layout();
    // Starts from the base layout and takes the largest count among the sets: a base of 4 with
    // sets of 6 and 2 gives entries 1 to 6.
    int regions = document_layout.base.regions();
    for (const layout::PageSet& set : document_layout.sets)
        regions = std::max(regions, set.layout.regions());
    if (regions > 1) {
        bulk_menu_->addSeparator();
        for (int k = 1; k <= regions; ++k) {
            QMenu* sub = bulk_menu_->addMenu(tr("每一页的区域 %1").arg(k));
            // k is captured by value, because the action fires long after the loop has ended.
            connect(sub->addAction(tr("全部导出")), &QAction::triggered, this,
                    [this, k] { choose_region_on_every_page(k, true); });
            connect(sub->addAction(tr("全部不导出")), &QAction::triggered, this,
                    [this, k] { choose_region_on_every_page(k, false); });
        }
    }
}

// ---- enlarged view ------------------------------------------------------------------

int PreviewDialog::waiting_pictures() const {
    return requester_->waiting();
}

LargePreviewView* PreviewDialog::large_view() const {
    return large_view_.data();
}

void PreviewDialog::show_large_view(const PreviewMeta& meta) {
    // A page that cannot be read opens unturned; the view reports its failed render.
    int rotation = 0;
    try {
        rotation = workspace_->document()->with_document([&](pdf::Document* document) {
            // Without a document the view starts at rotation 0, the same fallback as for a failed
            // read.
            return document ? document->stored_rotation(meta.page_num) : 0;
        });
    } catch (const std::exception&) {
        rotation = 0;
    }
    auto* view = new LargePreviewView(workspace_->document(), meta, rotation, this);
    large_view_ = view;
    view->show();
    view->raise();
    view->activateWindow();
    // Gives the new view the keyboard focus, so that key presses go to it and not to the preview
    // behind.
    view->setFocus();
}

}  // namespace carvelle
