/*
 * Turns committed layouts into before/after commands on a Qt undo stack. A commit compares the new
 * layout with the last committed one and pushes a command; undoing or redoing it goes through
 * restore, which hands the stored layout to the owner's callback. The committed layout must follow
 * the stack's position, since the next commit takes it as its starting point.
 */
#include "model/layout_history.h"

#include <QUndoCommand>
#include <utility>

namespace carvelle::model {

// One committed edit: the layout before and after it. The edit has already
// been made when the command is pushed, so its first redo does nothing.
class LayoutEditCommand : public QUndoCommand {
  public:
    LayoutEditCommand(LayoutHistory& history, const QString& description, LayoutSnapshot before,
                      LayoutSnapshot after)
        : QUndoCommand(description),
          history_(history),
          before_(std::move(before)),
          after_(std::move(after)) {}

    void undo() override { history_.restore(before_); }
    void redo() override {
        if (first_redo_) {
            first_redo_ = false;
            return;
        }
        history_.restore(after_);
    }

  private:
    // Stays valid because the history owns the stack that owns this command.
    LayoutHistory& history_;
    LayoutSnapshot before_;
    LayoutSnapshot after_;
    bool first_redo_ = true;
};

LayoutHistory::LayoutHistory(RestoreFunction restore, QObject* parent)
    : QObject(parent), restore_(std::move(restore)) {
    connect(&stack_, &QUndoStack::canUndoChanged, this, &LayoutHistory::can_undo_changed);
    connect(&stack_, &QUndoStack::canRedoChanged, this, &LayoutHistory::can_redo_changed);
    connect(&stack_, &QUndoStack::undoTextChanged, this, &LayoutHistory::undo_text_changed);
    connect(&stack_, &QUndoStack::redoTextChanged, this, &LayoutHistory::redo_text_changed);
}

void LayoutHistory::reset(const LayoutSnapshot& current) {
    stack_.clear();
    committed_ = current;
}

bool LayoutHistory::commit(const QString& description, const LayoutSnapshot& now,
                           const layout::RegionStatus& choices_before) {
    LayoutSnapshot before = committed_;
    // Replaced before comparing, so choices changed in the preview alone do not count as a step.
    before.region_choices = choices_before;
    if (before == now) return false;
    // Set before the push, whose signals may lead a listener to read committed().
    committed_ = now;
    stack_.push(new LayoutEditCommand(*this, description, std::move(before), now));
    return true;
}

void LayoutHistory::restore(const LayoutSnapshot& layout) {
    committed_ = layout;
    restore_(layout);
}

}  // namespace carvelle::model
