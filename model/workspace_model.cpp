#include "model/workspace_model.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <thread>
#include <utility>

#include "layout/cut_lines.h"
#include "model/pool_jobs.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"

namespace carvelle::model {
namespace {

// A closed document can take tens of milliseconds to free (every object it
// loaded); its session goes on a pool thread, which releases it under the
// lock, so that the new document's first page is not kept waiting.
void release_elsewhere(std::shared_ptr<pdf::DocumentSlot> previous) {
    if (!previous || !previous->has_document()) return;
    start_pool_job(JobPool::Chores,
                   [previous = std::move(previous)]() mutable { previous.reset(); });
}

// Pages of the tree read per step under the lock: about a millisecond, so
// that the steps of the other threads get their turns in between.
constexpr int kPagesReadAhead = 100;

}  // namespace

WorkspaceModel::WorkspaceModel(QObject* parent) : QObject(parent) {
    history_ = std::make_unique<LayoutHistory>(
        [this](const LayoutSnapshot& layout) { restore(layout); }, this);
    // The layout as the model starts is what undo returns to before any
    // document was opened.
    history_->reset(layout());
}

WorkspaceModel::~WorkspaceModel() = default;

const std::vector<double>& WorkspaceModel::lines_h() const {
    static const std::vector<double> none;
    const layout::CutLayout& shown = shown_layout();
    return shown.whole ? none : shown.lines_h;
}

const std::vector<double>& WorkspaceModel::lines_v() const {
    static const std::vector<double> none;
    const layout::CutLayout& shown = shown_layout();
    return shown.whole ? none : shown.lines_v;
}

const std::vector<double>& WorkspaceModel::lines(layout::Axis axis) const {
    return axis == layout::Axis::Horizontal ? lines_h() : lines_v();
}

LayoutSnapshot WorkspaceModel::layout() const {
    const layout::CutLayout& base = layout_.base;
    return {base.lines_h, base.lines_v, base.direction, base.grid,
            choices_,     layout_.sets, base.whole};
}

const layout::CutLayout& WorkspaceModel::page_layout(int page) const {
    const int set = set_of_page(page);
    return set < 0 ? layout_.base : layout_.sets[static_cast<std::size_t>(set)].layout;
}

int WorkspaceModel::set_of_page(int page) const {
    if (page < 0 || static_cast<std::size_t>(page) >= sets_of_pages_.size()) return -1;
    return sets_of_pages_[static_cast<std::size_t>(page)];
}

void WorkspaceModel::sets_changed() {
    sets_of_pages_ = layout_.has_sets() ? layout_.sets_of_pages(page_count_) : std::vector<int>{};
}

void WorkspaceModel::set_apply_to(ApplyTo target) {
    if (apply_to_ == target) return;
    finish_drag();
    apply_to_ = target;
    emit apply_to_changed(apply_to_);
}

// With 5 pages, 0 to 4 are accepted; step_page relies on this check when it asks for -1 or 5.
// Without a document the count is 0 and every page is refused.
bool WorkspaceModel::set_current_page(int page) {
    if (page < 0 || page >= page_count_ || page == current_page_) return false;
    current_page_ = page;
    emit current_page_changed(current_page_);
    return true;
}

void WorkspaceModel::replace_document(std::shared_ptr<pdf::DocumentSlot> session,
                                      const QString& path, int page_count) {
    // No session: the slot is left empty.
    if (!session) session = std::make_shared<pdf::DocumentSlot>();
    // Under the lock: a step still running on the previous document ends
    // before the slot lets go of it. The session then holds the previous
    // document, released by the pool thread under the lock.
    document_->swap_documents(*session);
    release_elsewhere(std::move(session));
    document_path_ = path;
    page_count_ = page_count;
    current_page_ = 0;
    has_document_ = document_->has_document();
    sets_changed();
    if (!export_pages_.isEmpty()) {
        export_pages_.clear();
        emit export_pages_changed();
    }
    // A new document's edits start by applying to all its pages.
    if (apply_to_ != ApplyTo::AllPages) {
        apply_to_ = ApplyTo::AllPages;
        emit apply_to_changed(apply_to_);
    }
    document_encrypted_ = document_->with_document([](pdf::Document* document) {
        return document != nullptr && document->encryption().encrypted;
    });
    emit document_changed();
}

void WorkspaceModel::read_page_tree_ahead(std::uint64_t serial) {
    if (!document_->has_document()) return;
    // After the release of the document replaced, on the same thread.
    start_pool_job(JobPool::Chores, [slot = document_, serial] {
        const auto step = [&] {
            return slot->with_document([serial](pdf::Document* document) {
                if (document == nullptr || document->serial() != serial) return false;
                try {
                    return document->read_ahead(kPagesReadAhead);
                } catch (const std::exception&) {
                    return false;  // the page that fails reports itself when shown
                }
            });
        };
        // A pause between steps: the lock is not fair, and a thread waiting
        // for it (the UI thread building the preview, a render thread) would
        // otherwise often find it taken again at once.
        while (!pool_jobs_stopping() && step())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
}

// Changes just the flag the edit rules look at; slot, path and page count stay, no signal is sent,
// and the next replace_document sets the flag again.
void WorkspaceModel::set_has_document(bool open) {
    has_document_ = open;
}

void WorkspaceModel::set_previewing(bool previewing) {
    if (previewing_ == previewing) return;
    previewing_ = previewing;
    emit previewing_changed(previewing_);
}

void WorkspaceModel::edited(const QString& description, const layout::DocumentLayout& before,
                            const layout::RegionStatus& choices_before) {
    dragged_ = false;
    if (before.sets != layout_.sets) sets_changed();
    const bool had_choices = !choices_.empty();
    if (had_choices) {
        // The pages the edit left alone keep their choices; with nothing
        // kept, the list is empty again (every region chosen).
        choices_ = layout::carry_region_status(choices_, before, layout_, page_count_);
        if (std::all_of(choices_.begin(), choices_.end(), [](bool chosen) { return chosen; }))
            choices_.clear();
    }
    history_->commit(description, layout(), choices_before);
    emit layout_changed();
    if (had_choices) emit choices_changed();
    emit layout_committed();
}

int WorkspaceModel::edit_target(bool on_page) {
    layout::PageSelection pages;
    int first_page = 0;
    switch (apply_to_) {
        case ApplyTo::AllPages:
            return on_page && set_of_page(current_page_) != -1 ? -2 : -1;
        case ApplyTo::OddPages:
            pages = layout::PageSelection::odd_pages();
            break;
        case ApplyTo::EvenPages:
            pages = layout::PageSelection::even_pages();
            first_page = 1;
            break;
        case ApplyTo::CurrentPage:
            pages = layout::PageSelection::of_pages({current_page_});
            first_page = current_page_;
            break;
    }
    int target = -1;
    for (std::size_t i = layout_.sets.size(); i-- > 0;) {
        if (layout_.sets[i].pages == pages) {
            target = static_cast<int>(i);
            break;
        }
    }
    if (target < 0) {
        // A new set starts from the layout its first page has now and wins
        // over the sets before it.
        layout::CutLayout start = page_layout(first_page);
        if (page_count_ <= first_page) start = layout_.base;
        layout_.sets.push_back({pages, std::move(start)});
        target = static_cast<int>(layout_.sets.size()) - 1;
        sets_changed();
    }
    if (on_page && set_of_page(current_page_) != target) return -2;
    return target;
}

layout::CutLayout& WorkspaceModel::target_layout(int target) {
    return target < 0 ? layout_.base : layout_.sets[static_cast<std::size_t>(target)].layout;
}

bool WorkspaceModel::edit_layout(const QString& description, EditKind kind,
                                 const std::function<bool(layout::CutLayout&)>& edit) {
    if (!edits_allowed()) return false;
    finish_drag();
    const layout::DocumentLayout before = layout_;
    const layout::RegionStatus choices_before = choices_;
    const int target = edit_target(kind != EditKind::Buttons);
    if (target < -1) emit refused_on_page();
    bool changed = target >= -1;
    if (changed) {
        layout::CutLayout& cut = target_layout(target);
        // A page left whole shows no lines: an edit that lays lines starts
        // from none, and one that moves lines has none to move.
        if (cut.whole && kind == EditKind::Moves) {
            changed = false;
        } else {
            if (cut.whole) cut = layout::CutLayout{{}, {}, cut.direction, cut.grid, false};
            changed = edit(cut);
        }
    }
    if (!changed) {
        layout_ = before;
        sets_changed();
        return false;
    }
    if (kind == EditKind::Moves) {
        // Like a drag it keeps the region choices: the regions are the same.
        dragged_ = false;
        if (before.sets != layout_.sets) sets_changed();
        history_->commit(description, layout(), choices_);
        emit layout_changed();
        emit layout_committed();
        return true;
    }
    edited(description, before, choices_before);
    return true;
}

bool WorkspaceModel::add_cut_line() {
    return edit_layout(tr("添加分割线"), EditKind::Buttons, [this](layout::CutLayout& cut) {
        return layout::add_cut_line(cut.lines_h, cut.lines_v, cut.direction,
                                    {previewing_, has_document_});
    });
}

bool WorkspaceModel::clear_lines() {
    return edit_layout(tr("清除所有线"), EditKind::Buttons, [this](layout::CutLayout& cut) {
        return layout::clear_lines(cut.lines_h, cut.lines_v, {previewing_, has_document_});
    });
}

bool WorkspaceModel::split_equally(int parts) {
    return edit_layout(tr("平均分割页面"), EditKind::Buttons,
                       [this, parts](layout::CutLayout& cut) {
                           return layout::split_equally(cut.lines_h, cut.lines_v, cut.direction,
                                                        parts, {previewing_, has_document_});
                       });
}

bool WorkspaceModel::add_cut_line_at(double position, layout::Axis axis) {
    return edit_layout(
        tr("添加分割线"), EditKind::OnPage, [position, axis](layout::CutLayout& cut) {
            return layout::add_cut_line_at_position(cut.lines_h, cut.lines_v, position, axis);
        });
}

bool WorkspaceModel::delete_cut_line(int index, layout::Axis axis) {
    return edit_layout(tr("删除分割线"), EditKind::OnPage, [index, axis](layout::CutLayout& cut) {
        return layout::delete_cut_line(cut.lines_h, cut.lines_v, index, axis);
    });
}

bool WorkspaceModel::set_direction(layout::Axis direction) {
    return edit_layout(tr("分割方向"), EditKind::Buttons, [direction](layout::CutLayout& cut) {
        cut.direction = direction;
        layout::on_split_mode_change(cut.lines_h, cut.lines_v, cut.direction, cut.grid);
        return true;
    });
}

bool WorkspaceModel::set_grid_mode(bool on) {
    return edit_layout(tr("网格模式"), EditKind::Buttons, [on](layout::CutLayout& cut) {
        cut.grid = on;
        layout::on_cross_mode_toggle(cut.lines_h, cut.lines_v, cut.direction, cut.grid);
        return true;
    });
}

bool WorkspaceModel::replace_lines(std::vector<double> lines_h, std::vector<double> lines_v,
                                   const QString& description) {
    return edit_layout(description, EditKind::Buttons, [&](layout::CutLayout& cut) {
        cut.lines_h = std::move(lines_h);
        cut.lines_v = std::move(lines_v);
        if (!cut.lines_h.empty() && !cut.lines_v.empty()) {
            cut.grid = true;
        } else if (!cut.lines_h.empty() || !cut.lines_v.empty()) {
            // One set: it is the direction's, and grid mode keeps what it was.
            cut.direction = cut.lines_h.empty() ? layout::Axis::Vertical : layout::Axis::Horizontal;
        }
        return true;
    });
}

bool WorkspaceModel::make_whole(const layout::PageSelection& pages) {
    if (!edits_allowed() || !pages.names_any_page(page_count_)) return false;
    finish_drag();
    bool already_whole = true;
    for (const int page : pages.pages_in(page_count_)) {
        if (!page_layout(page).whole) {
            already_whole = false;
            break;
        }
    }
    const layout::DocumentLayout before = layout_;
    // A set of exactly these pages is made whole; otherwise a new one wins
    // over the others.
    bool found = false;
    for (layout::PageSet& set : layout_.sets) {
        if (set.pages == pages && &set == &layout_.sets.back()) {
            set.layout = layout::CutLayout::whole_page();
            found = true;
        }
    }
    if (!found) layout_.sets.push_back({pages, layout::CutLayout::whole_page()});
    if (already_whole) {
        layout_ = before;
        return false;
    }
    edited(tr("整页不分割"), before, choices_);
    return true;
}

bool WorkspaceModel::restore_document_layout(const layout::PageSelection& pages) {
    if (!edits_allowed() || !layout_.has_sets() || !pages.names_any_page(page_count_)) return false;
    finish_drag();
    const layout::DocumentLayout before = layout_;
    const std::vector<int> named = pages.pages_in(page_count_);
    std::vector<layout::PageSet> kept;
    for (const layout::PageSet& set : layout_.sets) {
        // The set's pages in this document less those named; a set that
        // names them all goes.
        std::vector<int> own = set.pages.pages_in(page_count_);
        std::vector<int> left;
        std::set_difference(own.begin(), own.end(), named.begin(), named.end(),
                            std::back_inserter(left));
        if (left.size() == own.size()) {
            kept.push_back(set);  // untouched: keeps its symbolic pages
        } else if (!left.empty()) {
            kept.push_back({layout::PageSelection::of_pages(left), set.layout});
        }
    }
    layout_.sets = std::move(kept);
    if (layout_.sets == before.sets) return false;
    edited(tr("恢复为全文布局"), before, choices_);
    return true;
}

bool WorkspaceModel::replace_document_layout(layout::DocumentLayout layout,
                                             const QString& description) {
    if (!edits_allowed()) return false;
    finish_drag();
    if (layout == layout_) return false;
    const layout::DocumentLayout before = layout_;
    layout_ = std::move(layout);
    edited(description, before, choices_);
    return true;
}

int WorkspaceModel::move_line(layout::Axis axis, int index, double position) {
    if (!edits_allowed()) return -1;
    const layout::DocumentLayout before = layout_;
    if (!dragged_) {
        // The first motion of a drag: the lines it moves are those of the
        // chosen set, on screen.
        drag_target_ = edit_target(true);
        if (drag_target_ < -1) emit refused_on_page();
    }
    int moved_to = -1;
    if (drag_target_ >= -1 && !target_layout(drag_target_).whole) {
        layout::CutLayout& cut = target_layout(drag_target_);
        moved_to = layout::drag_line_to(layout::set_for_axis(axis, cut.lines_h, cut.lines_v), index,
                                        position);
    }
    if (moved_to < 0) {
        // A set made for the drag goes again.
        if (!dragged_ && before.sets != layout_.sets) {
            layout_ = before;
            sets_changed();
        }
        return -1;
    }
    dragged_ = true;
    emit layout_changed();
    return moved_to;
}

int WorkspaceModel::set_line_position(layout::Axis axis, int index, double position,
                                      const QString& description) {
    int moved_to = -1;
    const double clamped = layout::clamp_fraction(position);
    bool same = false;
    edit_layout(description, EditKind::Moves, [&](layout::CutLayout& cut) {
        std::vector<double>& set = layout::set_for_axis(axis, cut.lines_h, cut.lines_v);
        if (index < 0 || static_cast<std::size_t>(index) >= set.size()) return false;
        if (set[static_cast<std::size_t>(index)] == clamped) {
            same = true;
            return false;
        }
        moved_to = layout::drag_line_to(set, index, clamped);
        return moved_to >= 0;
    });
    return same ? index : moved_to;
}

int WorkspaceModel::type_line_position(layout::Axis axis, int index, double position) {
    return set_line_position(axis, index, position, tr("输入分割线位置"));
}

int WorkspaceModel::nudge_line(layout::Axis axis, int index, double delta) {
    const std::vector<double>& set = lines(axis);
    if (index < 0 || static_cast<std::size_t>(index) >= set.size()) return -1;
    return set_line_position(axis, index, set[static_cast<std::size_t>(index)] + delta,
                             tr("微调分割线"));
}

void WorkspaceModel::finish_drag() {
    if (!dragged_) return;
    dragged_ = false;
    // The whole drag, from press to release, is one step; it keeps the
    // region choices.
    if (history_->committed().sets != layout_.sets) sets_changed();
    if (history_->commit(tr("移动分割线"), layout(), choices_)) emit layout_committed();
}

void WorkspaceModel::cancel_drag() {
    if (!dragged_) return;
    dragged_ = false;
    // A drag moves lines only: the direction, grid mode and choices stay.
    const LayoutSnapshot& before = history_->committed();
    layout_ = before.document_layout();
    sets_changed();
    emit layout_changed();
}

void WorkspaceModel::start_layout(std::vector<double> lines_h, std::vector<double> lines_v,
                                  layout::Axis direction) {
    layout_ = {};
    layout_.base.lines_h = std::move(lines_h);
    layout_.base.lines_v = std::move(lines_v);
    layout_.base.direction = direction;
    dragged_ = false;
    sets_changed();
    const bool had_choices = !choices_.empty();
    choices_.clear();
    history_->reset(layout());
    emit layout_changed();
    if (had_choices) emit choices_changed();
}

bool WorkspaceModel::can_undo() const {
    return history_->can_undo();
}

bool WorkspaceModel::can_redo() const {
    return history_->can_redo();
}

bool WorkspaceModel::undo() {
    if (!edits_allowed() || !history_->can_undo()) return false;
    // An unfinished drag is committed first, so that undo takes back the drag and not the step
    // before it.
    finish_drag();
    history_->undo();
    return true;
}

bool WorkspaceModel::redo() {
    if (!edits_allowed() || !history_->can_redo()) return false;
    finish_drag();
    history_->redo();
    return true;
}

void WorkspaceModel::restore(const LayoutSnapshot& layout) {
    layout_ = layout.document_layout();
    dragged_ = false;
    sets_changed();
    const bool choices_differ = choices_ != layout.region_choices;
    choices_ = layout.region_choices;
    emit layout_changed();
    if (choices_differ) emit choices_changed();
    emit layout_committed();
}

// Adds no history step: writing out regions that already count as chosen is no edit.
void WorkspaceModel::extend_region_choices(std::int64_t count) {
    const std::size_t before = choices_.size();
    layout::extend_region_status(choices_, count);
    if (choices_.size() != before) emit choices_changed();
}

void WorkspaceModel::set_region_chosen(std::int64_t index, bool chosen) {
    if (index < 0) return;
    // With 5 entries, index 7 extends the list to 8, and then entry 7 is set. Choosing such a
    // region grows the list without a signal, as it counted as chosen before.
    if (index >= static_cast<std::int64_t>(choices_.size()))
        layout::extend_region_status(choices_, index + 1);
    if (index >= static_cast<std::int64_t>(choices_.size())) return;  // no memory for it
    if (choices_[static_cast<std::size_t>(index)] == chosen) return;
    choices_[static_cast<std::size_t>(index)] = chosen;
    emit choices_changed();
}

void WorkspaceModel::set_regions_chosen(const std::vector<std::int64_t>& indices, bool chosen) {
    bool changed = false;
    for (const std::int64_t index : indices) {
        if (index < 0) continue;
        if (index >= static_cast<std::int64_t>(choices_.size()))
            layout::extend_region_status(choices_, index + 1);
        if (index >= static_cast<std::int64_t>(choices_.size())) continue;  // no memory for it
        const auto at = static_cast<std::size_t>(index);
        if (choices_[at] == chosen) continue;
        choices_[at] = chosen;
        changed = true;
    }
    if (changed) emit choices_changed();
}

void WorkspaceModel::set_export_options(const exporting::ExportOptions& options) {
    if (options_ == options) return;
    options_ = options;
    emit export_options_changed();
}

void WorkspaceModel::set_export_pages(const QString& pages) {
    if (export_pages_ == pages) return;
    export_pages_ = pages;
    emit export_pages_changed();
}

std::vector<int> WorkspaceModel::pages_to_export() const {
    if (export_pages_.trimmed().isEmpty()) {
        if (current_page_ < 0 || current_page_ >= page_count_) return {};
        return {current_page_};
    }
    const layout::PageSelectionParse parsed =
        layout::parse_page_selection(export_pages_.toStdString());
    if (!parsed.ok()) return {};
    return parsed.selection.pages_in(page_count_);
}

}  // namespace carvelle::model
