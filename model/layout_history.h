#pragma once

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <functional>

#include "model/layout_snapshot.h"

namespace carvelle::model {

// The undo history of cut-line edits. The owner edits its layout as it
// always has and then commits the result with a short description; the
// history keeps the layout as last committed, so each commit becomes one
// command from that layout to the new one. A drag commits once, when the
// line is let go, so the whole drag is one step.
//
// Undo and redo hand the layout to restore back to the owner through the
// restore function; the owner applies it to its state and views.
class LayoutHistory : public QObject {
    Q_OBJECT
  public:
    using RestoreFunction = std::function<void(const LayoutSnapshot&)>;

    explicit LayoutHistory(RestoreFunction restore, QObject* parent = nullptr);

    // A new document: `current` is the starting point and nothing can be
    // undone.
    void reset(const LayoutSnapshot& current);

    // Records the step from the committed layout to `now`. The region
    // choices in force just before the edit are `choices_before` (the
    // committed layout does not follow choices made in the preview). A
    // commit that changes nothing records nothing. Returns whether a step
    // was recorded.
    bool commit(const QString& description, const LayoutSnapshot& now,
                const layout::RegionStatus& choices_before);

    bool can_undo() const { return stack_.canUndo(); }
    bool can_redo() const { return stack_.canRedo(); }
    void undo() { stack_.undo(); }
    void redo() { stack_.redo(); }
    int count() const { return stack_.count(); }
    // The layout of the last step (or the start): what a cancelled drag
    // returns to.
    const LayoutSnapshot& committed() const { return committed_; }
    // What undo and redo would do, in the words of its step (empty: none).
    QString undo_text() const { return stack_.undoText(); }
    QString redo_text() const { return stack_.redoText(); }

  signals:
    void can_undo_changed(bool can_undo);
    void can_redo_changed(bool can_redo);
    void undo_text_changed(const QString& text);
    void redo_text_changed(const QString& text);

  private:
    friend class LayoutEditCommand;
    void restore(const LayoutSnapshot& layout);

    RestoreFunction restore_;
    LayoutSnapshot committed_;
    QUndoStack stack_;
};

}  // namespace carvelle::model
