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
#include "preview/preview_task.h"

class QWidget;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QTreeWidget;
class QMenu;

namespace carvelle {

class PageArea;
class PageView;
namespace model {
class GutterService;
class PageRenderService;
}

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

    // ---- data model -------------------------------------------------------------
    MainWindow* root;
    QFont default_font;
    double ratio_threshold_min = layout::kRatioThresholdMin;
    double ratio_threshold_max = layout::kRatioThresholdMax;
    std::shared_ptr<PreviewQueue> preview_queue;
    bool preview_thread_running = false;
    QPointer<QWidget> preview_window;
    int preview_page_index = 1;
    int preview_page_size = 10;
    int preview_total_batches = 1;

    // ---- widgets ---------------------------------------------------------------
    QImage icon_photo;
    QFrame* menu_bar_frame = nullptr;
    QFrame* main_container = nullptr;
    QFrame* sidebar_frame = nullptr;
    QScrollBar* tree_scroll = nullptr;
    QTreeWidget* page_tree = nullptr;
    QFrame* control_panel = nullptr;
    // preview window widgets (valid while preview_window exists)
    QPointer<QWidget> preview_inner_frame;
    QPointer<QWidget> pagination_frame;
    QPointer<QPushButton> btn_prev;
    QPointer<QLabel> lbl_page_info;
    QPointer<QPushButton> btn_next;

    // ---- start-up and main window ------------------------------------
    void set_app_icon();
    // Where the window was left, or centred on a first start.
    void center_window();
    // The export switches as last set; each change is remembered.
    void restore_export_options();
    void setup_menu();
    void fill_recent_files_menu();
    void setup_main_layout();

    // ---- control panel -----------------------------------------------
    void setup_right_panel();

    // ---- themes -------------------------------------------------------
    void apply_treeview_style();
    void apply_menu_style();
    void change_theme(const QString& name);

    // ---- help dialog --------------------------------------------------
    void show_help();

    // ---- cut-line sets and split modes --------------------------------
    void add_cut_line();
    void clear_lines();
    void split_equally(int parts);
    void add_cut_line_at_position(double position, const std::string& mode);
    void delete_cut_line(int index, const std::string& mode);
    void set_grid_mode(bool on);
    void set_direction(const std::string& direction);

    // ---- undo and redo of cut-line edits -------------------------------
    // Both refused while the preview is open, as every layout edit is.
    void undo_layout_edit();
    void redo_layout_edit();

    // ---- region grid --------------------------------------------------
    layout::GridPoints get_grid_points() const;
    // Caller holds the document lock.
    layout::Rect get_physical_clip_rect(pdf::Document& document, int page, double x_r1, double x_r2,
                                        double y_r1, double y_r2);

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
    void refresh_thumbnails();
    void read_page_tree_ahead(std::uint64_t serial);
    void highlight_current_page_in_tree();
    void on_tree_select();

    // ---- page view ----------------------------------------------------
    // The middle column (info bar, page view, floating page buttons).
    PageArea* page_area() const;
    PageView* page_view() const;

  private:
    QPointer<PageArea> page_area_;
    // Renders the page view's pictures; a child of this object.
    model::PageRenderService* page_renderer_ = nullptr;
    QPointer<QMenu> recent_files_menu_;
    model::WorkspaceModel* workspace_ = nullptr;  // a child of this object

  public:
    // ---- gutter detection and snapping -------------------------------
    // The detect button: the cut lines at the document's gutters, found in
    // the background; one layout edit, or a notice when nothing is found.
    void detect_gutters();
    // True while the document's detection runs.
    bool is_detecting_gutters() const;
    QPushButton* btn_detect_gutters = nullptr;
    // Made on first use, a child of this object: page gutters for snapping,
    // document gutters for the detect button.
    model::GutterService& gutter_service();

  private:
    model::GutterService* gutter_service_ = nullptr;
    void apply_detected_layout(const std::vector<double>& found_h,
                               const std::vector<double>& found_v);

  public:
    // ---- export -------------------------------------------------
    void export_pdf();

    // ---- preview ------------------------------------------------
    void preview_cut();
    void center_popup(QWidget* window);
    void close_preview();
    void go_prev_page();
    void go_next_page();
    // Shows batch `batch` (from 1) of the preview; out of range: nothing.
    void go_to_preview_batch(int batch);
    void load_current_preview_page();
    void generate_page_preview_content(QWidget* parent, const std::vector<int>& pages);
    void show_large_preview_window(const PreviewMeta& meta);

    // Set by the UI thread when the main window is destroyed; read by the worker.
    std::shared_ptr<std::atomic<bool>> main_window_gone;

  protected:
    // Left/Right anywhere in the main window change the page.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Per-subsystem private state, kept next to the code that owns it.
    struct PreviewState;
    std::unique_ptr<PreviewState> preview_state_;
};

}  // namespace carvelle
