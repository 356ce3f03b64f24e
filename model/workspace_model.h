#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "layout/cut_lines.h"
#include "layout/region_grid.h"
#include "model/layout_history.h"
#include "model/layout_snapshot.h"
#include "model/settings_store.h"
#include "pdf/document_slot.h"

namespace carvelle::model {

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
//    document.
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
    // layout is left to start_layout.
    void replace_document(std::shared_ptr<pdf::DocumentSlot> session, const QString& path,
                          int page_count);
    // Reads the rest of the page tree of the open document, the one whose
    // serial number is `serial`, on a pool thread, in
    // short steps under the document lock, so that a later jump far into a
    // long document does not wait for it, while the UI thread never waits
    // for the lock. Ends with the tree read, the document replaced or the
    // program's end.
    void read_page_tree_ahead(std::uint64_t serial);

    // ---- the cut layout ----------------------------------------------------
    const std::vector<double>& lines_h() const { return lines_h_; }
    const std::vector<double>& lines_v() const { return lines_v_; }
    // The set of `axis`.
    const std::vector<double>& lines(layout::Axis axis) const;
    // The direction new lines take.
    layout::Axis direction() const { return direction_; }
    bool grid_mode() const { return grid_; }
    layout::GridPoints grid_points() const;
    // Everything an edit can change, choices included.
    LayoutSnapshot layout() const;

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

  signals:
    // A new document is open, on its first page: path, page count and
    // current page are new (current_page_changed is not sent for it).
    void document_changed();
    void current_page_changed(int page);
    // Lines, direction or grid mode changed (an edit, a drag step, undo).
    void layout_changed();
    void choices_changed();
    void export_options_changed();
    void previewing_changed(bool previewing);

  private:
    // After an edit of the lines: choices emptied, one step recorded.
    void edited(const QString& description, const layout::RegionStatus& choices_before);
    void restore(const LayoutSnapshot& layout);
    bool edits_allowed() const { return !previewing_; }

    std::shared_ptr<pdf::DocumentSlot> document_ = std::make_shared<pdf::DocumentSlot>();
    QString document_path_;
    int page_count_ = 0;
    int current_page_ = 0;
    std::vector<double> lines_h_;
    std::vector<double> lines_v_;
    layout::Axis direction_ = layout::Axis::Horizontal;
    bool grid_ = false;
    layout::RegionStatus choices_;
    bool dragged_ = false;  // a drag moved a line since the last step
    exporting::ExportOptions options_;
    bool has_document_ = false;
    bool previewing_ = false;
    std::unique_ptr<LayoutHistory> history_;
};

}  // namespace carvelle::model
