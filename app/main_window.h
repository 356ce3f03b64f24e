#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "model/workspace_model.h"
#include "ui/translations.h"

namespace carvelle {

class ControlPanel;
class ExportController;
class MenuBar;
class PageArea;
class PageList;
class PageView;
class PreviewDialog;
class ThemeManager;
class WorkspaceView;
namespace model {
class GutterService;
}  // namespace model

// The main window: it owns the workspace model, composes the views (menu
// bar, the workspace view's page list and page area, control panel) and
// carries out the requests they send (open, preview, export, detect, page
// keys). It is shown, where it was left or centred, once it is built.
class MainWindow : public QWidget {
    Q_OBJECT
  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The open document, the cut layout, the region choices and the export
    // options, with their rules and the undo history.
    model::WorkspaceModel& workspace() { return *workspace_; }
    const model::WorkspaceModel& workspace() const { return *workspace_; }

    // The views.
    MenuBar* menu_bar() const { return menu_bar_; }
    PageList* page_list() const;
    PageArea* page_area() const;
    PageView* page_view() const;
    ControlPanel* control_panel() const { return control_panel_; }
    ThemeManager* theme_manager() const { return theme_manager_; }
    // The open preview dialog, else null (also once it has been ended).
    PreviewDialog* preview_dialog() const;

    // ---- opening and navigation --------------------------------------
    // The open dialog, then the opening in the background.
    void load_pdf();
    // Opens `path` on the calling thread: done when it returns.
    void open_document(const QString& path);
    // `carvelle FILE.pdf`: opens the first argument after the program name
    // once the event loop runs, so the window is up before any message.
    void open_from_arguments(const QStringList& arguments);
    // True while a document is being opened in the background (the open
    // dialog's choice, the command line, a drop, the recent-files menu).
    bool is_opening() const;
    bool has_document() const;
    void prev_page();
    void next_page();
    // Shows `page`; a page outside the document changes nothing.
    void go_to_page(int page);

    // ---- gutter detection ----------------------------------------------
    // The detect button: the cut lines at the document's gutters, found in
    // the background; one layout edit, or a notice when nothing is found.
    void detect_gutters();
    // True while the document's detection runs.
    bool is_detecting_gutters() const;
    // Page gutters for snapping, document gutters for the detect button.
    model::GutterService& gutter_service();

    // ---- preview and export -------------------------------------------
    // The preview button: opens the preview dialog, or raises the one open.
    void preview_cut();
    void close_preview();
    // The export button and menu entry: the export controller runs it.
    void export_pdf();

    // ---- language ----------------------------------------------------------
    // The language menu: the choice is remembered for the next start; when
    // it differs from the language of this run, a note in the language
    // chosen says that it applies after a restart.
    void choose_language(Language language);

  protected:
    // Left/Right anywhere in the main window change the page.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Remembers the window's place and size for the next start.
    void closeEvent(QCloseEvent* event) override;
    // A PDF file dropped on the window opens like one chosen in the dialog.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void build_columns();
    // The requests of the views, taken to what carries them out.
    void connect_views();
    // The export switches as last set; each change is remembered.
    void restore_export_options();
    void set_app_icon();
    // Where the window was left, or centred on a first start; then shown.
    void place_and_show();

    // Children of this window, made in this order.
    ThemeManager* theme_manager_ = nullptr;
    model::WorkspaceModel* workspace_ = nullptr;
    MenuBar* menu_bar_ = nullptr;
    QWidget* columns_ = nullptr;  // page list, page area, control panel
    ControlPanel* control_panel_ = nullptr;
    // The services, the opener, the page list and the page area.
    WorkspaceView* workspace_view_ = nullptr;
    ExportController* export_controller_ = nullptr;
    QPointer<PreviewDialog> preview_dialog_;
};

}  // namespace carvelle
