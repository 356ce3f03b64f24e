#include "model/workspace_model.h"

#include <chrono>
#include <exception>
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

const std::vector<double>& WorkspaceModel::lines(layout::Axis axis) const {
    return layout::set_for_axis(axis, lines_h_, lines_v_);
}

layout::GridPoints WorkspaceModel::grid_points() const {
    return layout::get_grid_points(lines_h_, lines_v_);
}

LayoutSnapshot WorkspaceModel::layout() const {
    return {lines_h_, lines_v_, direction_, grid_, choices_};
}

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

void WorkspaceModel::set_has_document(bool open) {
    has_document_ = open;
}

void WorkspaceModel::set_previewing(bool previewing) {
    if (previewing_ == previewing) return;
    previewing_ = previewing;
    emit previewing_changed(previewing_);
}

void WorkspaceModel::edited(const QString& description,
                            const layout::RegionStatus& choices_before) {
    dragged_ = false;
    const bool had_choices = !choices_.empty();
    choices_.clear();
    history_->commit(description, layout(), choices_before);
    emit layout_changed();
    if (had_choices) emit choices_changed();
}

bool WorkspaceModel::add_cut_line() {
    const layout::RegionStatus before = choices_;
    if (!layout::add_cut_line(lines_h_, lines_v_, direction_, {previewing_, has_document_}))
        return false;
    edited(tr("添加分割线"), before);
    return true;
}

bool WorkspaceModel::clear_lines() {
    const layout::RegionStatus before = choices_;
    if (!layout::clear_lines(lines_h_, lines_v_, {previewing_, has_document_})) return false;
    edited(tr("清除所有线"), before);
    return true;
}

bool WorkspaceModel::split_equally(int parts) {
    const layout::RegionStatus before = choices_;
    if (!layout::split_equally(lines_h_, lines_v_, direction_, parts, {previewing_, has_document_}))
        return false;
    edited(tr("平均分割页面"), before);
    return true;
}

bool WorkspaceModel::add_cut_line_at(double position, layout::Axis axis) {
    if (!edits_allowed()) return false;
    const layout::RegionStatus before = choices_;
    if (!layout::add_cut_line_at_position(lines_h_, lines_v_, position, axis)) return false;
    edited(tr("添加分割线"), before);
    return true;
}

bool WorkspaceModel::delete_cut_line(int index, layout::Axis axis) {
    if (!edits_allowed()) return false;
    const layout::RegionStatus before = choices_;
    if (!layout::delete_cut_line(lines_h_, lines_v_, index, axis)) return false;
    edited(tr("删除分割线"), before);
    return true;
}

bool WorkspaceModel::set_direction(layout::Axis direction) {
    if (!edits_allowed()) return false;
    const layout::RegionStatus before = choices_;
    direction_ = direction;
    layout::on_split_mode_change(lines_h_, lines_v_, direction_, grid_);
    edited(tr("分割方向"), before);
    return true;
}

bool WorkspaceModel::set_grid_mode(bool on) {
    if (!edits_allowed()) return false;
    const layout::RegionStatus before = choices_;
    grid_ = on;
    layout::on_cross_mode_toggle(lines_h_, lines_v_, direction_, grid_);
    edited(tr("网格模式"), before);
    return true;
}

bool WorkspaceModel::replace_lines(std::vector<double> lines_h, std::vector<double> lines_v,
                                   const QString& description) {
    if (!edits_allowed()) return false;
    const layout::RegionStatus before = choices_;
    lines_h_ = std::move(lines_h);
    lines_v_ = std::move(lines_v);
    if (!lines_h_.empty() && !lines_v_.empty()) {
        grid_ = true;
    } else if (!lines_h_.empty() || !lines_v_.empty()) {
        // One set: it is the direction's, and grid mode keeps what it was.
        direction_ = lines_h_.empty() ? layout::Axis::Vertical : layout::Axis::Horizontal;
    }
    edited(description, before);
    return true;
}

int WorkspaceModel::move_line(layout::Axis axis, int index, double position) {
    if (!edits_allowed()) return -1;
    std::vector<double>& set = layout::set_for_axis(axis, lines_h_, lines_v_);
    const int moved_to = layout::drag_line_to(set, index, position);
    if (moved_to < 0) return -1;
    dragged_ = true;
    emit layout_changed();
    return moved_to;
}

int WorkspaceModel::set_line_position(layout::Axis axis, int index, double position,
                                      const QString& description) {
    if (!edits_allowed()) return -1;
    std::vector<double>& set = layout::set_for_axis(axis, lines_h_, lines_v_);
    if (index < 0 || static_cast<std::size_t>(index) >= set.size()) return -1;
    // A drag let go before is a step of its own.
    finish_drag();
    const double clamped = layout::clamp_fraction(position);
    if (set[static_cast<std::size_t>(index)] == clamped) return index;
    const int moved_to = layout::drag_line_to(set, index, clamped);
    history_->commit(description, layout(), choices_);
    emit layout_changed();
    return moved_to;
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
    history_->commit(tr("移动分割线"), layout(), choices_);
}

void WorkspaceModel::cancel_drag() {
    if (!dragged_) return;
    dragged_ = false;
    // A drag moves lines only: the direction, grid mode and choices stay.
    const LayoutSnapshot& before = history_->committed();
    lines_h_ = before.lines_h;
    lines_v_ = before.lines_v;
    emit layout_changed();
}

void WorkspaceModel::start_layout(std::vector<double> lines_h, std::vector<double> lines_v,
                                  layout::Axis direction) {
    lines_h_ = std::move(lines_h);
    lines_v_ = std::move(lines_v);
    direction_ = direction;
    grid_ = false;
    dragged_ = false;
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
    lines_h_ = layout.lines_h;
    lines_v_ = layout.lines_v;
    direction_ = layout.direction;
    grid_ = layout.grid;
    dragged_ = false;
    const bool choices_differ = choices_ != layout.region_choices;
    choices_ = layout.region_choices;
    emit layout_changed();
    if (choices_differ) emit choices_changed();
}

void WorkspaceModel::extend_region_choices(std::int64_t count) {
    const std::size_t before = choices_.size();
    layout::extend_region_status(choices_, count);
    if (choices_.size() != before) emit choices_changed();
}

void WorkspaceModel::set_region_chosen(std::int64_t index, bool chosen) {
    if (index < 0) return;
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

}  // namespace carvelle::model
