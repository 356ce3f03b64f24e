#pragma once

// The page workspace without the main window: the workspace model and the
// workspace view (services, opener, page list, page area) laid out side by
// side in a window of the main window's first-start size, shown once it is
// built. Its calls are the main window's for the same requests, so tests of
// the workspace read as tests of the program.
#include <QString>
#include <QStringList>
#include <QWidget>

#include "model/workspace_model.h"

namespace carvelle {
class PageArea;
class PageList;
class PageView;
class WorkspaceView;
namespace model {
class GutterService;
}
}  // namespace carvelle

namespace carvelle::test_support {

class WorkspaceHarness : public QWidget {
  public:
    explicit WorkspaceHarness(QWidget* parent = nullptr);
    ~WorkspaceHarness() override;

    model::WorkspaceModel& workspace() { return workspace_; }
    PageList* page_list() const;
    PageArea* page_area() const;
    PageView* page_view() const;
    model::GutterService& gutter_service();

    // The open dialog, then the opening in the background.
    void load_pdf();
    void open_document(const QString& path);
    void open_from_arguments(const QStringList& arguments);
    bool is_opening() const;
    bool has_document() const;
    void prev_page() { workspace_.step_page(-1); }
    void next_page() { workspace_.step_page(1); }
    void detect_gutters();
    bool is_detecting_gutters() const;
    // The file menu's layout entries.
    void save_layout();
    void load_layout();

  private:
    model::WorkspaceModel workspace_;
    WorkspaceView* view_ = nullptr;
};

}  // namespace carvelle::test_support
