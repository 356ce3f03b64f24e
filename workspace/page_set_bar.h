#pragma once

#include <QFrame>

#include "layout/page_selection.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace carvelle {

namespace model {
class WorkspaceModel;
}

// The strip over the page view for page sets: the pages the cut-line edits
// apply to ("应用于": all pages, the odd or the even pages, the page shown), a
// field for a page list, and the buttons that leave those pages whole or
// give them back to the document's layout (the page shown when the field is
// empty). It shows the model's choice, whoever made it.
class PageSetBar : public QFrame {
    Q_OBJECT
  public:
    explicit PageSetBar(model::WorkspaceModel* workspace, QWidget* parent = nullptr);

    QComboBox* apply_to() const { return apply_to_; }
    QLineEdit* pages_field() const { return pages_field_; }
    QPushButton* whole_button() const { return whole_; }
    QPushButton* restore_button() const { return restore_; }

  private:
    // The pages the buttons act on: those typed, or the page shown. False
    // (the user was told why) when the typed list cannot be used.
    bool chosen_pages(layout::PageSelection& pages);

    model::WorkspaceModel* workspace_;
    QComboBox* apply_to_ = nullptr;
    QLineEdit* pages_field_ = nullptr;
    QPushButton* whole_ = nullptr;
    QPushButton* restore_ = nullptr;
};

}  // namespace carvelle
