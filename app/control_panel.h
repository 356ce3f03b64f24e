#pragma once

#include <QFrame>

class QButtonGroup;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace carvelle {

class ToggleSwitch;
namespace model {
class WorkspaceModel;
}

// The 220-pixel column at the right of the main window: the split mode (grid
// switch, direction buttons), the cut-line buttons, the export options, and
// the preview and export buttons. Its controls run the model's edits and
// always show the model's values, whoever changed them (an undo, the page
// view, a refused edit). Detection, preview and export are asked for by
// signals.
class ControlPanel : public QFrame {
    Q_OBJECT
  public:
    ControlPanel(model::WorkspaceModel* workspace, QWidget* parent = nullptr);

  public slots:
    // The detect button while detection runs: disabled, and its text (and
    // the name screen readers give it) says that it works.
    void set_detecting(bool detecting);

  signals:
    void detect_requested();
    void preview_requested();
    void export_requested();

  private:
    void build_mode_group(QVBoxLayout* panel);
    void build_line_buttons(QVBoxLayout* panel);
    void build_export_options(QVBoxLayout* panel);
    void build_export_pages(QVBoxLayout* options);
    void build_output_settings(QVBoxLayout* panel);
    void build_bottom_buttons(QVBoxLayout* panel);
    // The grid switch and the direction buttons as the model has them.
    void show_layout();

    model::WorkspaceModel* workspace_;
    ToggleSwitch* grid_switch_ = nullptr;
    QButtonGroup* direction_group_ = nullptr;
    QPushButton* detect_button_ = nullptr;
    QLineEdit* export_pages_field_ = nullptr;
    // The detect button had the focus when it was disabled.
    bool focus_to_return_ = false;
};

}  // namespace carvelle
