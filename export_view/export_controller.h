#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace carvelle {

namespace model {
class WorkspaceModel;
}

// The export command over the open document: the save dialog (starting in
// the folder last saved to), the refusal to write over the open file, then
// the job in the background with its modal progress dialog over `window`.
class ExportController : public QObject {
    Q_OBJECT
  public:
    ExportController(model::WorkspaceModel& workspace, QWidget* window, QObject* parent = nullptr);

    // Runs one export as the user asked for it; without a document nothing
    // happens, not even the save dialog.
    void export_pdf();

  private:
    model::WorkspaceModel& workspace_;
    QPointer<QWidget> window_;
};

}  // namespace carvelle
