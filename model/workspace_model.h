#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "layout/cut_lines.h"
#include "layout/document_layout.h"
#include "layout/page_selection.h"
#include "layout/region_grid.h"
#include "model/layout_history.h"
#include "model/layout_snapshot.h"
#include "model/settings_store.h"
#include "pdf/document_slot.h"

namespace carvelle::model {

// Which pages a cut-line edit applies to: the document's own layout (every
// page that follows no set), the odd or the even pages, or the page shown.
enum class ApplyTo { AllPages, OddPages, EvenPages, CurrentPage };

// The open document session and what the main window edits: the cut layout (both line sets, the
// direction new lines take, grid mode), the region export choices made in the preview, and the
// export options. Views read it and call its edits; every kind of change has its signal, so a view
// never hears of a change through another view.
//
// The rules live here:
//  - a layout edit empties the region choices (its regions are new ones)
//    and becomes one step of the undo history, which can give them back;
//  - layout edits, undo and redo are refused while the preview is open, as
//    it shows and chooses the regions of the layout as it stands;
//  - adding a line (in the largest gap of the page) is refused without a
//    document;
//  - the layout is a document layout: a default layout and page sets with
//    layouts of their own. Edits apply to the set chosen by apply_to()
//    (made, from the layout its first page has, when it is missing); the
//    accessors of the cut layout give the layout of the page shown. An edit
//    made on the page (a drag, a line added or deleted at a place, a typed
//    or nudged value) is refused when the page shown does not follow the
//    chosen set, as it would change lines that are not on screen. An edit
//    keeps the region choices of the pages whose layout it left alone.
class WorkspaceModel : public QObject {
    Q_OBJECT
  public:
    explicit WorkspaceModel(QObject* parent = nullptr);
    ~WorkspaceModel() override;

    // ---- the open document ------------------------------------------------
    // The slot holding the open document (empty before the first open). It
    // is shared with the workers that render and export from it; each use
    // of the document is a step the slot runs under the document lock.
    const std::shared_ptr<pdf::DocumentSlot>& document() const { return document_; }
    // The path as the open dialog returned it (empty: no document).
    const QString& document_path() const { return document_path_; }
    int page_count() const { return page_count_; }
    // Whether the open document is encrypted (its export can keep that).
    bool document_encrypted() const { return document_encrypted_; }
    // The page the main window shows, from 0.
    int current_page() const { return current_page_; }
    // Goes to `page`, when it is a page of the document; returns whether the
    // current page changed.
    bool set_current_page(int page);
    // Goes `delta` pages on from the current page (back when negative), when
    // that is a page of the document; returns whether the page changed.
    bool step_page(int delta) { return set_current_page(current_page_ + delta); }
    // Puts the document of `session` (already opened and read, with
    // `page_count` pages) in the slot under the document lock, on its first
    // page. The document it replaces is released on a pool thread. The
    // layout is left to start_layout; edits apply to all pages again and the
    // export page range is emptied.
    void replace_document(std::shared_ptr<pdf::DocumentSlot> session, const QString& path,
                          int page_count);
    // Reads the rest of the page tree of the open document, the one whose
    // serial number is `serial`, on a pool thread, in
    // short steps under the document lock, so that a later jump far into a
    // long document does not wait for it, while the UI thread never waits
    // for the lock. Ends with the tree read, the document replaced or the
    // program's end.
    void read_page_tree_ahead(std::uint64_t serial);

    // ---- the cut layout of the page shown --------------------------------------
    // (none on a page left whole)
    const std::vector<double>& lines_h() const;
    const std::vector<double>& lines_v() const;
    // The set of `axis`.
    const std::vector<double>& lines(layout::Axis axis) const;
    // The direction new lines take.
    layout::Axis direction() const { return shown_layout().direction; }
    bool grid_mode() const { return shown_layout().grid; }
    layout::GridPoints grid_points() const { return shown_layout().grid_points(); }
    // Everything an edit can change, choices included.
    LayoutSnapshot layout() const;

    // ---- the document layout -------------------------------------------------
    const layout::DocumentLayout& document_layout() const { return layout_; }
    // The layout `page` (from 0) follows, and that of the page shown.
    const layout::CutLayout& page_layout(int page) const;
    const layout::CutLayout& shown_layout() const { return page_layout(current_page_); }
    // The set (index in document_layout().sets) each page follows, -1 for
    // the default layout; worked out once per change of the sets.
    const std::vector<int>& sets_of_pages() const { return sets_of_pages_; }
    int set_of_page(int page) const;
    // The document-wide numbering of the regions under the layout.
    layout::RegionNumbering region_numbering() const { return {layout_, page_count_}; }

    ApplyTo apply_to() const { return apply_to_; }
    void set_apply_to(ApplyTo target);

    // `pages` left whole (no cut), in one step; refused for a selection
    // that names no page of the document.
    bool make_whole(const layout::PageSelection& pages);
    // `pages` follow the document's layout again: they are taken out of
    // every set (sets left empty go), in one step.
    bool restore_document_layout(const layout::PageSelection& pages);
    // A whole document layout in one step (detection, a layout file, the
    // layout remembered for the document).
    bool replace_document_layout(layout::DocumentLayout layout, const QString& description);

    // ---- what the rules depend on ------------------------------------------
    bool has_document() const { return has_document_; }
    void set_has_document(bool open);
    bool is_previewing() const { return previewing_; }
    void set_previewing(bool previewing);

    // ---- layout edits; each returns whether it changed the layout -----------
    bool add_cut_line();
    bool clear_lines();
    bool split_equally(int parts);
    bool add_cut_line_at(double position, layout::Axis axis);
    bool delete_cut_line(int index, layout::Axis axis);
    // The direction buttons and the grid switch: also when nothing changes
    // they run their rule (the lines follow the direction without grid mode;
    // turning grid mode off keeps only the active direction's lines).
    bool set_direction(layout::Axis direction);
    bool set_grid_mode(bool on);
    // A whole new layout in one step (detection, or set up by a caller):
    // the lines, and grid mode on exactly when both sets hold lines; without
    // grid mode the direction is that of the lines given.
    bool replace_lines(std::vector<double> lines_h, std::vector<double> lines_v,
                       const QString& description);

    // Line `index` of `axis` placed at `position` (clamped as a pointer
    // position is) in one step named `description`; returns its index after
    // the move (the set stays sorted), -1 when there is no such line or
    // edits are refused. Like a drag it keeps the region choices; a position
    // the line already has records nothing and returns its index.
    int set_line_position(layout::Axis axis, int index, double position,
                          const QString& description);
    // The same, named as a typed value and as a nudge of the arrow keys.
    int type_line_position(layout::Axis axis, int index, double position);
    int nudge_line(layout::Axis axis, int index, double delta);

    // A line drag: moves line `index` of `axis` to `position` without a step
    // in the history and returns its index after the move (the set stays
    // sorted), -1 when there is no such line or edits are refused. A drag
    // keeps the region choices.
    int move_line(layout::Axis axis, int index, double position);
    // The drag let go (or cut short): everything it moved becomes one step.
    void finish_drag();
    // The drag given up (Escape): the lines go back to where they were
    // before it, and nothing becomes a step.
    void cancel_drag();

    // A document was opened: its starting layout, no choices, nothing to undo.
    void start_layout(std::vector<double> lines_h, std::vector<double> lines_v,
                      layout::Axis direction);

    // ---- undo and redo --------------------------------------------------
    LayoutHistory& history() { return *history_; }
    bool can_undo() const;
    bool can_redo() const;
    // Both refused while the preview is open.
    bool undo();
    bool redo();

    // ---- region export choices ----------------------------------------------
    const layout::RegionStatus& region_choices() const { return choices_; }
    // Regions past the end of the list count as chosen; this writes them out
    // up to `count` entries.
    void extend_region_choices(std::int64_t count);
    void set_region_chosen(std::int64_t index, bool chosen);
    // Sets every region of `indices` at once, with one choices_changed.
    void set_regions_chosen(const std::vector<std::int64_t>& indices, bool chosen);

    // ---- export options -----------------------------------------------------
    const exporting::ExportOptions& export_options() const { return options_; }
    void set_export_options(const exporting::ExportOptions& options);
    // The pages exported while "all pages" is off, as typed in the page-list
    // syntax; empty: the page shown. A new document empties it.
    const QString& export_pages() const { return export_pages_; }
    void set_export_pages(const QString& pages);
    // The 0-based pages an export without "all pages" writes: those typed,
    // or the page shown. Empty when the typed list cannot be used or names
    // no page of the document.
    std::vector<int> pages_to_export() const;

  signals:
    // A new document is open, on its first page: path, page count and
    // current page are new (current_page_changed is not sent for it).
    void document_changed();
    void current_page_changed(int page);
    // Lines, direction or grid mode changed (an edit, a drag step, undo).
    void layout_changed();
    void choices_changed();
    void export_options_changed();
    void export_pages_changed();
    // An edit made on the page was refused because the page shown follows
    // another layout than the one the edits apply to.
    void refused_on_page();
    // A step of the layout was recorded, undone or redone (not sent for the
    // motions of a drag, nor for a new document's start).
    void layout_committed();
    void previewing_changed(bool previewing);
    void apply_to_changed(ApplyTo target);

  private:
    // After an edit of the layout (which was `before`): the choices of the
    // pages it changed emptied, one step recorded.
    void edited(const QString& description, const layout::DocumentLayout& before,
                const layout::RegionStatus& choices_before);
    void restore(const LayoutSnapshot& layout);
    bool edits_allowed() const { return !previewing_; }
    // The index of the set the chosen pages are edited in (-1: the default
    // layout), made when missing; with `on_page`, -2 when the page shown
    // does not follow it.
    int edit_target(bool on_page);
    layout::CutLayout& target_layout(int target);
    // What kind of edit: one from the buttons (it may act on lines not on
    // screen), one on the page, one that moves lines on the page (it keeps
    // the region choices).
    enum class EditKind { Buttons, OnPage, Moves };
    // Runs `edit` on the chosen set's layout as one step named
    // `description`; the layout is left as it was when the edit refuses.
    bool edit_layout(const QString& description, EditKind kind,
                     const std::function<bool(layout::CutLayout&)>& edit);
    void sets_changed();

    std::shared_ptr<pdf::DocumentSlot> document_ = std::make_shared<pdf::DocumentSlot>();
    QString document_path_;
    int page_count_ = 0;
    bool document_encrypted_ = false;
    int current_page_ = 0;
    layout::DocumentLayout layout_;
    std::vector<int> sets_of_pages_;
    ApplyTo apply_to_ = ApplyTo::AllPages;
    // The layout a drag moves lines of (-1: the default layout).
    int drag_target_ = -1;
    layout::RegionStatus choices_;
    bool dragged_ = false;  // a drag moved a line since the last step
    exporting::ExportOptions options_;
    QString export_pages_;
    bool has_document_ = false;
    bool previewing_ = false;
    std::unique_ptr<LayoutHistory> history_;
};

}  // namespace carvelle::model
