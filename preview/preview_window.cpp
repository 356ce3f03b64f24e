// The preview window: batches of pages, one card per region with its export
// toggle, the render tasks for the cards, and the enlarged region view.
#include <QApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "app/carvelle_app.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/theme/theme.h"
#include "app/widgets/toggle_switch.h"
#include "pdf/context.h"
#include "pdf/document_slot.h"
#include "preview/event_hook.h"
#include "preview/large_preview.h"
#include "preview/preview_render.h"
#include "preview/preview_state.h"

namespace carvelle {

namespace {

// Besides sizing the window, these two feed center_popup, which subtracts half of them from the
// main window's middle. A size set elsewhere in the code would leave the popup off centre.
constexpr int kPreviewWidth = 1050;
constexpr int kPreviewHeight = 800;
// The sizes of a wide card. A tall card uses the same two numbers swapped, 280 wide and 360 high.
constexpr int kLandscapeCardWidth = 360;
constexpr int kLandscapeCardHeight = 280;

// The scroll area scrolls only through the preview's own wheel handler,
// never by itself.
class PreviewScrollArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    // Ignoring the event leaves it unaccepted, so Qt offers it to the parent widget. The base
    // class would move the scroll bar here by its own step, on top of the tenth-of-a-view step of
    // scroll_by_wheel.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// Scrolls by n = -delta / 120 (truncated toward zero) units of a tenth of
// the visible height, only when the content is taller than the view.
void scroll_by_wheel(QScrollArea* area, int delta) {
    QWidget* content = area->widget();
    if (!content) return;
    int visible = area->viewport()->height();
    if (content->height() <= visible) return;
    // Qt reports a wheel turn towards the user as a negative delta, hence the sign change: -120
    // gives 1 unit, and with 700 visible pixels the bar moves down by 70. A delta of 60 gives 0
    // units and leaves the bar where it is.
    int units = -delta / 120;
    if (units == 0) return;
    QScrollBar* bar = area->verticalScrollBar();
    // The scroll bar clamps the value to its own range, so a step past the top or bottom needs no
    // check here.
    bar->setValue(bar->value() + static_cast<int>(units * 0.1 * visible));
}

// Writes the report of a failed preview build to standard error: the cause
// first, then the chain of operations it passed through, outermost first.
void write_failure_report(std::exception_ptr error) {
    // Filled from the outside in: each turn of the loop rethrows one exception, notes its text and
    // follows the one nested inside it. chain.front() is therefore the outermost operation and
    // chain.back() the original cause.
    std::vector<std::string> chain;
    while (error) {
        std::exception_ptr inner;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            chain.emplace_back(e.what());
            try {
                // Does nothing when `e` carries no nested exception; `inner` then stays null and
                // the loop ends with this entry as the cause.
                std::rethrow_if_nested(e);
            } catch (...) {
                inner = std::current_exception();
            }
        } catch (...) {
            // Something thrown that is not a std::exception has no text and cannot be unwrapped
            // further, so it closes the chain.
            chain.emplace_back("unknown error");
        }
        error = inner;
    }
    // Besides covering a null `error`, this keeps chain.back() and the unsigned size() - 1 below
    // valid.
    if (chain.empty()) return;
    std::cerr << "预览窗口构建失败: " << chain.back() << '\n';
    // The cause is already printed, so with four entries `i` runs 2, 1, 0: from the context
    // nearest the cause out to chain[0]. Decrementing inside the condition lets the unsigned index
    // stop after 0 without wrapping into the body.
    for (std::size_t i = chain.size() - 1; i-- > 0;) std::cerr << "  at " << chain[i] << '\n';
    std::cerr.flush();
}

// `page` is an index from 0, while the text counts from 1 as the card headings do: index 2 reads
// "page 3".
std::string page_context(int page) {
    return "generate_page_preview_content (page " + std::to_string(page + 1) + ")";
}

}  // namespace

// ---- private state -------------------------------------------------------------

CarvelleApp::PreviewState::~PreviewState() {
    // The liveness flags go first, so that a picture still on its way from a worker finds its card
    // dead. The windows are deleted directly instead of through deleteLater, because the event
    // loop may not run again. Those it has already freed have null pointers here, and deleting
    // null does nothing.
    retire_cards();
    delete wheel_hook.data();
    delete window.data();
    for (const QPointer<QWidget>& old : retired) delete old.data();
}

// Two separate things are stopped here. The raised generation ends card building that still waits
// in a timer, and the cleared flags make workers drop tasks they have already taken, which
// clearing the queue cannot reach. The card objects live on in those tasks through their shared
// pointers after the vector lets go of them.
void CarvelleApp::PreviewState::retire_cards() {
    ++batch_generation;
    for (const auto& card : cards) card->alive.store(false);
    cards.clear();
}

// Takes the caller's pointer by reference and nulls it at the end, so preview_cut can open a new
// window at once although the old one still waits to be freed. Until then its widgets exist, so
// the raised generation, not widget deletion, is what stops a pending slice.
void CarvelleApp::PreviewState::destroy_window(QPointer<QWidget>& preview_window) {
    delete wheel_hook.data();
    retire_cards();
    if (large_view) large_view->close();
    if (QWidget* old = window.data()) {
        // The window may be in the middle of one of its own handlers (its
        // close button, a batch button): hide it now and free it from the
        // event loop.
        old->hide();
        old->deleteLater();
        // Entries whose window the event loop has freed are dropped, so the list does not grow
        // with each preview opened. The others stay listed for the destructor, in case the
        // application ends before the loop gets to them.
        std::erase_if(retired, [](const QPointer<QWidget>& w) { return w.isNull(); });
        retired.push_back(old);
    }
    window = nullptr;
    scroll_area = nullptr;
    scroll_frame = nullptr;
    preview_window = nullptr;
}

// Neither empties the queue nor lifts the block on layout edits. The callers here follow it with
// set_previewing(false), and tasks left in the queue belong to cards that are now marked dead.
void CarvelleApp::PreviewState::fail(std::exception_ptr error, QPointer<QWidget>& preview_window) {
    write_failure_report(std::move(error));
    destroy_window(preview_window);
}

// ---- opening and closing -----------------------------------------------------------

void CarvelleApp::preview_cut() {
    if (!has_document()) return;
    // One line in either direction is enough; the warning appears only when both lists are empty.
    if (workspace_->lines_h().empty() && workspace_->lines_v().empty()) {
        dialogs().show_warning(root, QStringLiteral("警告"), QStringLiteral("请先添加分割线"));
        return;
    }
    // A second request while a preview is open brings that window forward and leaves its batch and
    // its cards as they are.
    if (preview_window) {
        preview_window->raise();
        preview_window->activateWindow();
        return;
    }
    PreviewState& state = *preview_state_;
    try {
        // Two levels, because the report is read from the exception chain: the inner handler wraps
        // whatever was thrown with the name of this operation, and the outer one captures the
        // finished chain for fail.
        try {
            auto* window = new QWidget(root, Qt::Window);
            // Both pointers are set before the rest is built, so that a failure further down finds
            // the half-made window through them and destroys it.
            preview_window = window;
            state.window = window;
            // Layout edits wait while the preview shows this layout.
            workspace_->set_previewing(true);
            // A closed window is freed some time after it is hidden, and another preview may have
            // opened by then. The handler therefore sets the flag from whether a preview exists
            // now: close A, open B, and the late end of A leaves the edits blocked for B.
            connect(window, &QObject::destroyed, workspace_,
                    [this] { workspace_->set_previewing(!preview_window.isNull()); });
            window->setWindowTitle(workspace_->export_options().export_all_pages
                                       ? QStringLiteral("全部分割预览")
                                       : QStringLiteral("单页预览"));
            window->resize(kPreviewWidth, kPreviewHeight);
            center_popup(window);

            auto* outer = new QVBoxLayout(window);
            outer->setContentsMargins(0, 0, 0, 0);
            outer->setSpacing(0);

            // Scroll area: only vertical scrolling; the content spans its width.
            auto* scroll_frame = new QFrame(window);
            scroll_frame->setObjectName(QStringLiteral("preview_scroll_frame"));
            auto* scroll_layout = new QHBoxLayout(scroll_frame);
            scroll_layout->setContentsMargins(0, 0, 0, 0);
            auto* area = new PreviewScrollArea(scroll_frame);
            area->setObjectName(QStringLiteral("preview_scroll_area"));
            area->setFrameShape(QFrame::NoFrame);
            // The content widget follows the viewport's width, which is why the horizontal bar can
            // be off. The vertical bar is always shown, so that width does not jump when cards
            // added later make the content taller than the view.
            area->setWidgetResizable(true);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            theme::set_role(area->verticalScrollBar(), "", "round");
            auto* inner = new QWidget;
            auto* inner_layout = new QVBoxLayout(inner);
            inner_layout->setContentsMargins(20, 20, 20, 20);
            inner_layout->setSpacing(0);
            // `inner` was made without a parent; from here the scroll area owns it. Its layout has
            // to be in place before this call, or Qt would not show the content at its proper
            // size.
            area->setWidget(inner);
            scroll_layout->addWidget(area);
            outer->addWidget(scroll_frame, 1);
            preview_inner_frame = inner;
            state.scroll_area = area;
            state.scroll_frame = scroll_frame;

            // Wheel scrolling while the pointer is over the scroll area: an
            // application-wide handler, bound on enter and removed on leave.
            auto on_mousewheel = [this](QObject* watched, QEvent* event) {
                // False passes the event on. An application-wide filter sees the events of other
                // windows too, such as the enlarged view, so everything except a wheel event for a
                // widget of the preview window goes through untouched.
                if (event->type() != QEvent::Wheel) return false;
                auto* widget = qobject_cast<QWidget*>(watched);
                if (!widget || !preview_window || widget->window() != preview_window) return false;
                if (QScrollArea* scroll = preview_state_->scroll_area) {
                    scroll_by_wheel(scroll, static_cast<QWheelEvent*>(event)->angleDelta().y());
                }
                // Consumed even when nothing scrolled, so that the widget under the pointer, the
                // batch field for instance, does not react to the same turn of the wheel.
                return true;
            };
            auto bind_preview_scroll = [this, on_mousewheel] {
                PreviewState& s = *preview_state_;
                // A repeated Enter must not install a second handler, which would replace the
                // tracked one and leave the first installed with nothing to remove it.
                if (s.wheel_hook || !s.window) return;
                s.wheel_hook = new EventHook(on_mousewheel, s.window);
                qApp->installEventFilter(s.wheel_hook);
            };
            // Deleting the object is enough to unbind it, since Qt drops a destroyed event filter.
            // The QPointer turns null with it, so a Leave without a bound handler does nothing and
            // the next Enter can bind again.
            auto unbind_preview_scroll = [this] { delete preview_state_->wheel_hook.data(); };
            // Watches the frame around the scroll area and not the cards: moving the pointer onto
            // a child sends no Leave to the frame, so the handler stays bound across the cards.
            // Returning false lets the frame still get its own events.
            scroll_frame->installEventFilter(new EventHook(
                [bind_preview_scroll, unbind_preview_scroll](QObject*, QEvent* event) {
                    if (event->type() == QEvent::Enter) bind_preview_scroll();
                    if (event->type() == QEvent::Leave) unbind_preview_scroll();
                    return false;
                },
                scroll_frame));

            // Bottom bar with the pagination bar in its middle.
            auto* bottom_bar = new QFrame(window);
            bottom_bar->setObjectName(QStringLiteral("preview_bottom_bar"));
            theme::set_role(bottom_bar, "secondary", "frame");
            auto* bottom_layout = new QHBoxLayout(bottom_bar);
            bottom_layout->setContentsMargins(0, 5, 0, 5);
            auto* pagination = new QFrame(bottom_bar);
            auto* pagination_layout = new QHBoxLayout(pagination);
            pagination_layout->setContentsMargins(0, 0, 0, 0);
            pagination_layout->setSpacing(0);
            auto* prev = new QPushButton(QStringLiteral("< 上一页"), pagination);
            theme::set_role(prev, "info", "outline");
            auto* label = new QLabel(QStringLiteral("初始化..."), pagination);
            label->setFont(QFont("Arial", 10, QFont::Bold));
            auto* next = new QPushButton(QStringLiteral("下一页 >"), pagination);
            theme::set_role(next, "info", "outline");
            pagination_layout->addSpacing(10);
            pagination_layout->addWidget(prev);
            pagination_layout->addSpacing(10 + 20);
            pagination_layout->addWidget(label);
            pagination_layout->addSpacing(20 + 10);
            pagination_layout->addWidget(next);
            // Any batch of a long document in one step: its number, then Enter.
            pagination_layout->addSpacing(20);
            auto* jump_label = new QLabel(QStringLiteral("跳转到"), pagination);
            auto* batch_field = new QSpinBox(pagination);
            batch_field->setObjectName(QStringLiteral("batch_field"));
            // valueChanged then waits for Enter or loss of focus. With tracking on, typing 12
            // would load batch 1 on the way.
            batch_field->setKeyboardTracking(false);
            // Typed, not stepped: the buttons beside it and the paging keys step.
            batch_field->setButtonSymbols(QAbstractSpinBox::NoButtons);
            batch_field->setAlignment(Qt::AlignCenter);
            batch_field->setPrefix(QStringLiteral("第 "));
            batch_field->setSuffix(QStringLiteral(" 批"));
            batch_field->setAccessibleName(jump_label->text());
            batch_field->setToolTip(
                QStringLiteral("输入批次后按回车；PageUp / PageDown / Home / End 翻批"));
            jump_label->setBuddy(batch_field);
            pagination_layout->addWidget(jump_label);
            pagination_layout->addSpacing(5);
            pagination_layout->addWidget(batch_field);
            pagination_layout->addSpacing(10);
            connect(batch_field, &QSpinBox::valueChanged, this,
                    [this](int batch) { go_to_preview_batch(batch); });
            // `batch` is a function called at each key press, because the current batch and the
            // count change after the shortcut is made. Results outside the range are harmless to
            // pass on: PageUp on batch 1 asks for batch 0, which go_to_preview_batch ignores. The
            // shortcuts belong to the window and go with it.
            const auto add_key = [this, window](QKeySequence key, auto batch) {
                auto* shortcut = new QShortcut(key, window);
                connect(shortcut, &QShortcut::activated, this,
                        [this, batch] { go_to_preview_batch(batch()); });
            };
            add_key(QKeySequence(Qt::Key_PageUp), [this] { return preview_page_index - 1; });
            add_key(QKeySequence(Qt::Key_PageDown), [this] { return preview_page_index + 1; });
            add_key(QKeySequence(Qt::Key_Home), [] { return 1; });
            add_key(QKeySequence(Qt::Key_End), [this] { return preview_total_batches; });
            bottom_layout->addWidget(pagination, 0, Qt::AlignHCenter);
            outer->addWidget(bottom_bar, 0);
            pagination_frame = pagination;
            btn_prev = prev;
            lbl_page_info = label;
            btn_next = next;
            connect(prev, &QPushButton::clicked, this, [this] { go_prev_page(); });
            connect(next, &QPushButton::clicked, this, [this] { go_next_page(); });

            preview_page_index = 1;
            // Rounds up: 23 pages at 10 per batch give (23 + 9) / 10 = 3 batches, the last with 3
            // pages. Previewing the current page alone always counts as one batch.
            preview_total_batches = workspace_->export_options().export_all_pages
                                        ? preview_batch_count(workspace_->page_count(), preview_page_size)
                                        : 1;
            {
                // A new spin box starts at 0, so setting the range lifts it to 1 and would emit
                // valueChanged into go_to_preview_batch before the first batch is loaded.
                const QSignalBlocker quiet(batch_field);
                batch_field->setRange(1, preview_total_batches);
                batch_field->setValue(1);
            }

            // The worker outlives a single preview: close_preview empties the queue but does not
            // close it. While the flag is set, a later preview just puts its tasks on the same
            // queue.
            if (!preview_thread_running) {
                preview_thread_running = true;
                start_preview_worker(preview_queue, workspace_->document(), main_window_gone);
            }

            // Runs before the window is shown, so it appears with the cards of its first page in
            // place. An error while making them still reaches the handlers below, and the window
            // is never shown.
            load_current_preview_page();

            // Sends the window's close button through close_preview, so the queue, the cards and
            // the edit block are released in one place. Returning true keeps the widget's own
            // close handler from running; the window object is still valid at that point because
            // destroy_window frees it later.
            window->installEventFilter(new EventHook(
                [this](QObject*, QEvent* event) {
                    if (event->type() != QEvent::Close) return false;
                    close_preview();
                    return true;
                },
                window));
            // Takes the input from the main window once it is shown.
            window->setWindowModality(Qt::ApplicationModal);
            window->show();
            window->raise();
            window->activateWindow();
        } catch (...) {
            std::throw_with_nested(std::runtime_error("preview_cut"));
        }
    } catch (...) {
        // Tasks already queued stay; their cards' flags are cleared here.
        state.fail(std::current_exception(), preview_window);
        workspace_->set_previewing(false);
    }
}

void CarvelleApp::center_popup(QWidget* window) {
    // Applies pending layout changes first, so that the width and height read below are the
    // current ones. A main window at x = 100, 1400 wide, puts the popup at 100 + 700 - 525 = 275.
    if (QLayout* layout = root->layout()) layout->activate();
    int x = root->x() + floor_div(root->width(), 2) - kPreviewWidth / 2;
    int y = root->y() + floor_div(root->height(), 2) - kPreviewHeight / 2;
    window->move(x, y);
}

void CarvelleApp::close_preview() {
    // Removes the tasks no worker has taken yet; those already taken are stopped by the liveness
    // flags cleared in destroy_window. With no window open, what remains is clearing the queue and
    // lifting the edit block.
    preview_queue->clear();
    if (preview_window) preview_state_->destroy_window(preview_window);
    workspace_->set_previewing(false);
}

// ---- batches ----------------------------------------------------------------------

void CarvelleApp::go_prev_page() {
    go_to_preview_batch(preview_page_index - 1);
}

void CarvelleApp::go_next_page() {
    go_to_preview_batch(preview_page_index + 1);
}

void CarvelleApp::go_to_preview_batch(int batch) {
    // The single gate for the buttons, the keys and the number field, so none of them needs its
    // own range check. Asking for the batch already shown returns here too, which avoids
    // rebuilding its cards.
    if (batch < 1 || batch > preview_total_batches || batch == preview_page_index) return;
    preview_page_index = batch;
    try {
        load_current_preview_page();
    } catch (...) {
        // Catches errors from the batch setup and its first slice only. Later slices run from a
        // timer after this call has returned and have their own handler.
        preview_state_->fail(std::current_exception(), preview_window);
        workspace_->set_previewing(false);
    }
}

void CarvelleApp::load_current_preview_page() {
    if (!preview_inner_frame) return;
    try {
        // The old batch is taken down in this order: waiting tasks go, then the flags of cards
        // whose tasks are already with a worker, then the widgets. The generation raised by
        // retire_cards must come before the new batch is built, since the new build records it as
        // its own.
        preview_queue->clear();
        PreviewState& state = *preview_state_;
        state.retire_cards();
        // Deletes the previous batch's content widget at once, with its cards and any timer
        // waiting on it. The paging buttons and the number field are in the bottom bar, outside
        // this frame, so the control that asked for the change is not among the deleted widgets.
        for (QWidget* child :
             preview_inner_frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            delete child;
        }

        // Both count from 1. Batch 3 of a 23-page document at 10 per batch gives first = 21 and
        // last = min(30, 23) = 23, that is page indices 20 to 22.
        const int first = (preview_page_index - 1) * preview_page_size + 1;
        const int last = std::min(preview_page_index * preview_page_size, workspace_->page_count());
        const bool all_pages = workspace_->export_options().export_all_pages;
        if (lbl_page_info) {
            lbl_page_info->setText(
                all_pages ? QStringLiteral("当前显示页面: %1 - %2 (共 %3 页)")
                                .arg(first)
                                .arg(last)
                                .arg(workspace_->page_count())
                          : QStringLiteral("当前单页预览: 第 %1 页").arg(workspace_->current_page() + 1));
        }
        if (btn_prev) btn_prev->setEnabled(preview_page_index > 1);
        if (btn_next) btn_next->setEnabled(preview_page_index < preview_total_batches);
        if (pagination_frame) {
            if (auto* field =
                    pagination_frame->findChild<QSpinBox*>(QStringLiteral("batch_field"))) {
                // The field also has to follow changes made by the buttons and keys; blocked, this
                // update does not come back as another request for a batch.
                const QSignalBlocker quiet(field);
                field->setValue(preview_page_index);
            }
        }

        std::vector<int> pages;
        if (all_pages) {
            // `first` and `last` count from 1, the page indices from 0.
            for (int p = first - 1; p < last; ++p) pages.push_back(p);
        } else {
            pages.push_back(workspace_->current_page());
            if (preview_total_batches <= 1 && pagination_frame) {
                // The bottom bar stays as an empty strip.
                if (QWidget* bar = pagination_frame->parentWidget(); bar && bar->layout()) {
                    bar->layout()->removeWidget(pagination_frame);
                }
                pagination_frame->hide();
            }
        }

        // All cards of a batch hang under this one widget, so deleting it removes them together.
        // It is also the context of the slice timers, which Qt cancels when it goes.
        auto* content = new QWidget(preview_inner_frame);
        preview_inner_frame->layout()->addWidget(content);
        if (QScrollArea* area = state.scroll_area) area->verticalScrollBar()->setValue(0);
        generate_page_preview_content(content, pages);
    } catch (...) {
        std::throw_with_nested(std::runtime_error("load_current_preview_page (batch " +
                                                  std::to_string(preview_page_index) + ")"));
    }
}

// ---- cards -------------------------------------------------------------------------

void CarvelleApp::generate_page_preview_content(QWidget* parent, const std::vector<int>& pages) {
    layout::GridPoints grid = workspace_->grid_points();
    const int rows = grid.rows();
    const int columns = grid.columns();
    const std::int64_t per_page = grid.regions_per_page();
    // The choices form one list over the whole document, not just this batch: 23 pages with 6
    // regions each need 138 entries. The list must be long enough before the ratio filter writes
    // to it and the toggles read it.
    workspace_->extend_region_choices(static_cast<std::int64_t>(workspace_->page_count()) * per_page);

    auto* page_list = new QVBoxLayout(parent);
    page_list->setContentsMargins(5, 10, 5, 10);
    page_list->setSpacing(20);

    // The crop boxes and stored rotations of the whole batch in one short
    // hold of the document lock, before the first task is queued: once the
    // worker renders, the cards are built without waiting for it.
    std::vector<layout::Rect> crops;
    // Parallel to `pages` and `crops`: entry i of each describes the same page. A page that cannot
    // be read throws here, so the batch fails before any of its cards exists.
    std::vector<int> rotations;
    {
        std::lock_guard lock(pdf::document_mutex());
        pdf::Document* document = workspace_->document()->get();
        for (int page : pages) {
            try {
                if (!document) throw std::runtime_error("no document is open");
                crops.push_back(document->crop_box(page));
                rotations.push_back(document->stored_rotation(page));
            } catch (...) {
                std::throw_with_nested(std::runtime_error(page_context(page)));
            }
        }
    }

    // The ratio filter applies to the whole batch at once, whether or not
    // the window stays open until every card is made.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                const layout::Rect clip = layout::region_rect(crops[i], grid.xs[c], grid.xs[c + 1],
                                                              grid.ys[r], grid.ys[r + 1]);
                if (clip.width() > 0 && clip.height() > 0 &&
                    layout::has_bad_ratio(clip, ratio_threshold_min, ratio_threshold_max)) {
                    // Regions with a bad ratio are switched off while the filter option is on and
                    // switched on while it is off; the others keep their choice. This has to run
                    // before the cards are made, because each toggle takes its first state from
                    // these choices.
                    workspace_->set_region_chosen(layout::region_index(pages[i], r, c, grid),
                                                  !workspace_->export_options().filter_by_ratio);
                }
            }
        }
    }

    // The cards are made page by page in slices of about 8 ms, each in its
    // own turn of the event loop after the first, so that a batch of many
    // cards never keeps the window from painting or answering for long. A
    // batch that is replaced (or a window that closes) deletes `parent`,
    // which cancels the slices still to come.
    struct Build {
        // What the later slices need after this function has returned. It is shared between
        // slices, so `next` carries on where the last one stopped.
        std::vector<int> pages;
        std::vector<layout::Rect> crops;
        std::vector<int> rotations;
        layout::GridPoints grid;
        std::size_t next = 0;
        // The value of batch_generation when the batch began. A difference later means that the
        // batch was replaced or the window closed.
        std::uint64_t generation = 0;
        // The first slice runs inside the event that builds the window (and
        // shows it), so it makes one page and leaves the rest to later turns.
        int slice_ms = 0;
    };
    auto build = std::make_shared<Build>(Build{pages, std::move(crops), std::move(rotations), grid,
                                               0, preview_state_->batch_generation});
    // Captures by value because it runs again from timers, when the locals of this function are
    // gone. The raw pointers to `parent` and its layout hold as long as `parent` lives, and its
    // deletion cancels those timers.
    const auto build_page = [this, parent, page_list, rows, columns](const Build& b,
                                                                     std::size_t i) {
        const layout::GridPoints& grid = b.grid;
        const std::vector<layout::Rect>& crops = b.crops;
        const int page = b.pages[i];
        try {
            const int rotation = b.rotations[i];
            const layout::Rect& crop = crops[i];

            auto* page_frame = new QGroupBox(QStringLiteral("第 %1 页").arg(page + 1), parent);
            theme::set_role(page_frame, "info", "labelframe");
            page_list->addWidget(page_frame);
            auto* page_layout = new QVBoxLayout(page_frame);
            page_layout->setContentsMargins(10, 5, 10, 5);
            auto* grid_frame = new QWidget(page_frame);
            page_layout->addWidget(grid_frame, 0, Qt::AlignHCenter);
            auto* cells = new QGridLayout(grid_frame);
            cells->setContentsMargins(0, 0, 0, 0);
            cells->setSpacing(0);

            // One decision per page, from its first region: wide cards two to
            // a row, tall ones three.
            layout::Rect first_region =
                layout::region_rect(crop, grid.xs[0], grid.xs[1], grid.ys[0], grid.ys[1]);
            // With 10 pixels of margin on both sides of a card, two wide cards take 2 * 380 = 760
            // pixels and three tall ones 3 * 300 = 900, which both fit the 1050-pixel window.
            const int display_columns =
                layout::is_visually_landscape(first_region, rotation) ? 2 : 3;

            int cell_counter = 0;
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    const std::int64_t index = layout::region_index(page, r, c, grid);
                    const int sequence = layout::sequence_number(r, c, columns);
                    const double x1 = grid.xs[c], x2 = grid.xs[c + 1];
                    const double y1 = grid.ys[r], y2 = grid.ys[r + 1];
                    const layout::Rect clip = layout::region_rect(crop, x1, x2, y1, y2);

                    // Decided for each region with the page's rotation, so a card's shape can
                    // differ from the one the column count was chosen for.
                    const bool wide = layout::is_visually_landscape(clip, rotation);
                    const int view_width = wide ? kLandscapeCardWidth : kLandscapeCardHeight;
                    const int view_height = wide ? kLandscapeCardHeight : kLandscapeCardWidth;

                    auto* cell = new QWidget(grid_frame);
                    // Cards flow in reading order and do not repeat the rows and columns of the
                    // cut: with two to a row, the fourth card (counter 3) lands in row 1, column
                    // 1.
                    cells->addWidget(cell, cell_counter / display_columns,
                                     cell_counter % display_columns);
                    ++cell_counter;
                    auto* cell_layout = new QVBoxLayout(cell);
                    cell_layout->setContentsMargins(10, 10, 10, 10);
                    cell_layout->setSpacing(0);

                    auto* header = new QWidget(cell);
                    auto* header_layout = new QHBoxLayout(header);
                    header_layout->setContentsMargins(0, 0, 0, 0);
                    auto* title = new QLabel(QStringLiteral("区域 %1").arg(sequence), header);
                    title->setFont(QFont(QStringLiteral("微软雅黑"), 9, QFont::Bold));
                    auto* toggle =
                        new ToggleSwitch(QStringLiteral("success"), QStringLiteral("导出"), header);
                    toggle->setChecked(
                        layout::is_region_chosen(workspace_->region_choices(), index));
                    header_layout->addWidget(title);
                    header_layout->addStretch(1);
                    header_layout->addWidget(toggle);
                    // A card left from before a new layout (a document opened
                    // meanwhile) has no choice to write.
                    connect(toggle, &ToggleSwitch::toggled_by_user, this, [this, index](bool on) {
                        if (index < static_cast<std::int64_t>(workspace_->region_choices().size()))
                            workspace_->set_region_chosen(index, on);
                    });
                    cell_layout->addWidget(header);

                    // Shared by the batch's list, the render task and the canvas. A task in a
                    // worker's hands thus keeps the card object valid after the widget is gone,
                    // and the flag tells the worker so.
                    auto card = std::make_shared<PreviewCard>();
                    auto* canvas = new PreviewCanvas(card, cell);
                    canvas->setFixedSize(view_width, view_height);
                    canvas->set_background(QColor("#e0e0e0"));
                    canvas->create_text(view_width / 2.0, view_height / 2.0,
                                        QStringLiteral("等待加载..."), canvas->font(),
                                        QColor("#666"));
                    cell_layout->addSpacing(5);
                    cell_layout->addWidget(canvas);
                    cell_layout->addSpacing(5);

                    PreviewMeta meta{page, x1, x2, y1, y2};
                    canvas->setProperty(kPreviewMetaProperty, meta_to_variant(meta));
                    connect(canvas, &PreviewCanvas::double_clicked, this,
                            [this, meta] { show_large_preview_window(meta); });

                    // Listed before its task is queued, so that retire_cards can reach the flag of
                    // any card a worker may hold.
                    preview_state_->cards.push_back(card);
                    // Filled by position, so the order must match the struct: both x limits, then
                    // both y limits. The ticket is left out because the queue assigns it when the
                    // task is taken.
                    preview_queue->put(
                        PreviewTask{card, page, x1, x2, y1, y2, view_width, view_height, rotation});
                }
            }
        } catch (...) {
            std::throw_with_nested(std::runtime_error(page_context(page)));
        }
    };
    if (preview_window) preview_window->setProperty(kPreviewBuildingProperty, true);
    // The function reschedules itself, so it holds only a weak pointer to itself; a strong one
    // would form a cycle and never be freed. The local pointer keeps it alive for the first run
    // and the timer's copy for later ones. When a timer is cancelled, the build data goes with it.
    auto slice = std::make_shared<std::function<void()>>();
    *slice = [this, build, build_page, page_list, parent, weak = std::weak_ptr(slice)] {
        // The batch went away (a closed window is freed only later).
        if (build->generation != preview_state_->batch_generation) return;
        QElapsedTimer clock;
        clock.start();
        while (build->next < build->pages.size()) {
            build_page(*build, build->next++);
            // Checked after a page is finished, so a slice makes at least one page and can overrun
            // by the time of its last one. The first limit is 0 and therefore always reached: of
            // 10 pages, the first slice makes one and timers make the other nine.
            if (clock.elapsed() >= build->slice_ms && build->next < build->pages.size()) {
                build->slice_ms = 8;
                if (auto again = weak.lock())
                    QTimer::singleShot(0, parent, [this, again] {
                        // A timer calls this straight from the event loop, with no handler of
                        // preview_cut or go_to_preview_batch around it, and Qt does not support
                        // exceptions passing through its loop. The failure is therefore reported
                        // and the preview ended here.
                        try {
                            (*again)();
                        } catch (...) {
                            preview_state_->fail(std::current_exception(), preview_window);
                            workspace_->set_previewing(false);
                        }
                    });
                return;
            }
        }
        // Reached only after the last page. The stretch takes up the spare height, so a short
        // batch stays at the top instead of spreading over the view.
        page_list->addStretch(1);
        if (preview_window) preview_window->setProperty(kPreviewBuildingProperty, false);
    };
    // A slice is kept alive by the timer that runs it next; the first runs now.
    (*slice)();
}

// ---- enlarged view -------------------------------------------------------------------

void CarvelleApp::show_large_preview_window(const PreviewMeta& meta) {
    QWidget* parent = preview_window ? preview_window.data() : static_cast<QWidget*>(root);
    // A page that cannot be read opens unturned; the view reports its failed render.
    int rotation = 0;
    // The lock is held just for reading the rotation and is released before the view is made. With
    // no document in the slot the rotation stays 0.
    try {
        std::lock_guard lock(pdf::document_mutex());
        if (pdf::Document* document = workspace_->document()->get())
            rotation = document->stored_rotation(meta.page_num);
    } catch (const std::exception&) {
        rotation = 0;
    }
    auto* view = new LargePreviewView(workspace_->document(), meta, rotation, parent);
    // Remembered so that destroy_window can close the enlarged view along with the preview.
    preview_state_->large_view = view;
    view->show();
    view->raise();
    view->activateWindow();
    view->setFocus();
}

}  // namespace carvelle
