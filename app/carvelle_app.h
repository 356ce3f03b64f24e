#pragma once

#include <QFont>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "gutters/gutter.h"
#include "layout/region_grid.h"
#include "layout/view_geometry.h"
#include "model/layout_history.h"
#include "model/workspace_model.h"
#include "pdf/document_slot.h"

class QWidget;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QTreeWidget;
class QMenu;

namespace carvelle {

class ControlPanel;
class DocumentOpener;
class MenuBar;
class PageArea;
class PageList;
class PageView;
class ThemeManager;
class ExportController;
class PreviewDialog;
namespace model {
class GutterService;
class PageRenderService;
}  // namespace model

// Full path of a resource file: the program's resource folder when it has
// one (the folder beside the executable that the build copies resources to),
// otherwise the current working directory. Existence is not tested.
QString resource_path(const QString& relative_name);

// The one application object: every field of the program, owned by the UI
// thread. Operations are methods; each lives in the source file of its
// subsystem and delegates computation to the pure core.
class CarvelleApp : public QObject {
    Q_OBJECT
  public:
    explicit CarvelleApp(MainWindow* root);
    ~CarvelleApp() override;

    // The cut layout, the region choices and the export options, with
    // their rules and the undo history.
    model::WorkspaceModel& workspace() { return *workspace_; }
    const model::WorkspaceModel& workspace() const { return *workspace_; }

    // The views around the page: the menu row, the control panel, and the
    // theme switching they share.
    MenuBar* menu_bar() const { return menu_bar_; }
    ControlPanel* control_panel() const { return control_panel_; }
    ThemeManager* theme_manager() const { return theme_manager_; }

    // ---- data model -------------------------------------------------------------
    MainWindow* root;

    // ---- widgets ---------------------------------------------------------------
    QFrame* main_container = nullptr;

    // ---- start-up and main window ------------------------------------
    void set_app_icon();
    // Where the window was left, or centred on a first start.
    void center_window();
    // The export switches as last set; each change is remembered.
    void restore_export_options();
    void setup_main_layout();

    // ---- opening and navigation --------------------------------------
    void load_pdf();
    // The open steps after the dialog (step 2 on) for a chosen path.
    void open_document(const QString& path);
    // `carvelle FILE.pdf`: opens the first argument after the program name
    // once the event loop runs, so the window is up before any message.
    void open_from_arguments(const QStringList& arguments);
    bool has_document() const;
    void prev_page();
    void next_page();
    // Shows `page` (clamped to the document) as the page list would.
    void go_to_page(int page);
    // The left column: the document's pages.
    PageList* page_list() const { return page_list_; }

    // ---- page view ----------------------------------------------------
    // The middle column (info bar, page view, floating page buttons).
    PageArea* page_area() const;
    PageView* page_view() const;

  private:
    QPointer<PageArea> page_area_;
    // Renders the page view's pictures; a child of this object.
    model::PageRenderService* page_renderer_ = nullptr;

  private:
    PageList* page_list_ = nullptr;
    DocumentOpener* opener_ = nullptr;
    // The requests of the menu row and the control panel, taken to the
    // operations that carry them out.
    void connect_views();
    model::WorkspaceModel* workspace_ = nullptr;  // a child of this object
    ThemeManager* theme_manager_ = nullptr;       // a child of this object
    MenuBar* menu_bar_ = nullptr;
    ControlPanel* control_panel_ = nullptr;

  public:
    // ---- gutter detection and snapping -------------------------------
    // The detect button: the cut lines at the document's gutters, found in
    // the background; one layout edit, or a notice when nothing is found.
    void detect_gutters();
    // True while the document's detection runs.
    bool is_detecting_gutters() const;
    // Made on first use, a child of this object: page gutters for snapping,
    // document gutters for the detect button.
    model::GutterService& gutter_service();

  private:
    model::GutterService* gutter_service_ = nullptr;
    void apply_detected_layout(const std::vector<double>& found_h,
                               const std::vector<double>& found_v);

  public:
    // ---- export -------------------------------------------------
    // The export button and menu entry: the export controller runs it.
    void export_pdf();

    // ---- preview ------------------------------------------------
    // The preview button: opens the preview dialog, or raises the one open.
    void preview_cut();
    // The open preview dialog, else null (also once it has been ended).
    PreviewDialog* preview_dialog() const;
    void close_preview();

  protected:
    // Left/Right anywhere in the main window change the page.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    ExportController* export_controller_ = nullptr;  // a child of this object
    QPointer<PreviewDialog> preview_dialog_;
};

}  // namespace carvelle
