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
#include "workspace/canvas_event.h"
#include "workspace/page_picture.h"

class QWidget;
class QFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QTreeWidget;
class QMenu;

namespace carvelle {

class ElidedLabel;
class ExportController;
class PreviewDialog;
class ItemCanvas;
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
    int drag_index = -1;
    std::optional<std::string> drag_axis;
    std::optional<QImage> pdf_image;
    double zoom_level = 1.0;
    int pan_start_x = 0, pan_start_y = 0;
    int pan_offset_x = 0, pan_offset_y = 0;
    bool is_panning = false;

    // ---- widgets ---------------------------------------------------------------
    QImage icon_photo;
    QFrame* menu_bar_frame = nullptr;
    QFrame* main_container = nullptr;
    QFrame* sidebar_frame = nullptr;
    QScrollBar* tree_scroll = nullptr;
    QTreeWidget* page_tree = nullptr;
    QFrame* control_panel = nullptr;
    QFrame* canvas_area = nullptr;
    ElidedLabel* info_bar = nullptr;
    ItemCanvas* canvas = nullptr;
    QPushButton* btn_prev_float = nullptr;
    QPushButton* btn_next_float = nullptr;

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
    void apply_float_btn_style();
    void apply_page_view_border();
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
    // One zoom step around the view's centre, as one turn of the wheel.
    void zoom_by_step(bool zoom_in);
    // Back to the fitted view: zoom 1, no pan.
    void fit_view();
    void refresh_thumbnails();
    void read_page_tree_ahead(std::uint64_t serial);
    void highlight_current_page_in_tree();
    void on_tree_select();
    void update_float_buttons();

    // ---- page view ----------------------------------------------------
    void show_page();
    // Shows a picture made by render_page_picture (or its failure).
    void show_page_picture(PagePicture picture);
    // After a new picture is in place: info bar, floating buttons, redraw.
    void show_new_picture();
    void refresh_canvas();
    void draw_placeholder();
    layout::DrawParams get_draw_params() const;
    double screen_to_ratio(double sx, double sy, const std::string& mode) const;
    void on_zoom(const CanvasEvent& event);
    void start_pan(const CanvasEvent& event);
    void on_pan(const CanvasEvent& event);
    void end_pan(const CanvasEvent& event = {});
    void on_resize(QObject* widget);

    // ---- asynchronous page rendering ----------------------------------
    // The page's size in pixels at the render scale: the display rectangle is
    // computed from it, whatever resolution pdf_image has.
    QSize page_pixels;
    // True while the page view waits for a rendering of the current view.
    bool page_render_pending() const;

  private:
    // Asks for the current page at the canvas size x the device pixel ratio,
    // unless the picture held or the one asked for already is that.
    void request_page_render();
    void on_page_rendered(quint64 id, int page, const QImage& image, QSize pixels);
    void on_page_render_failed(quint64 id, int page, const QString& reason, bool unreadable);
    PageViewKey page_view_key() const;
    model::PageRenderService* page_renderer_ = nullptr;
    std::optional<PageViewKey> shown_key_;      // what pdf_image was drawn for
    std::optional<PageViewKey> requested_key_;  // the rendering on its way
    int shown_page_ = 0;                        // the page pdf_image shows
    // pdf_image as the screen takes it, made once per picture: a redraw at
    // an unchanged size (a line drag) only paints it again.
    QPixmap display_pixmap_;
    qint64 display_pixmap_source_key_ = 0;

  public:
    // ---- overlay and pointer editing ---------------------------------
    bool is_previewing() const;
    void draw_region_numbers();
    void draw_lines();
    void on_mouse_hover(const CanvasEvent& event);
    void on_mouse_down(const CanvasEvent& event);
    void on_mouse_drag(const CanvasEvent& event);
    void on_mouse_up(const CanvasEvent& event);
    void on_right_click(const CanvasEvent& event);
    // Routes the page view's pointer and wheel input to the operations above.
    void bind_page_view_input();

  private:
    QPointer<QMenu> recent_files_menu_;
    model::WorkspaceModel* workspace_ = nullptr;  // a child of this object
    // The page view after a change of the layout: a drag in progress ends
    // when its line may be gone, and the lines are drawn anew.
    void on_layout_changed();
    // The last right-button menu (deleted when it closes or a new one is built).
    QPointer<QMenu> page_view_menu_;

  public:
    // ---- gutter detection and snapping -------------------------------
    // The detect button: the cut lines at the document's gutters, found in
    // the background; one layout edit, or a notice when nothing is found.
    void detect_gutters();
    // True while the document's detection runs.
    bool is_detecting_gutters() const;
    // The gutters of `page` when known; otherwise asks for them in the
    // background (once per page) and returns null.
    const gutters::PageGutters* page_gutters(int page);
    // Position r of the dragged line snapped to a gutter of the current page
    // within 8 screen pixels (r unchanged when none, or when `free` is set).
    double snap_to_gutter(double r, const std::string& axis, bool free);
    // The thin marker of the gutter the dragged line is snapped to.
    void draw_snap_marker();
    QPushButton* btn_detect_gutters = nullptr;

  private:
    // Made on first use, a child of this object.
    model::GutterService& gutter_service();
    model::GutterService* gutter_service_ = nullptr;
    // The gutter that the dragged line is snapped to: axis and extent.
    std::optional<std::pair<std::string, gutters::Gutter>> snapped_gutter_;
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
