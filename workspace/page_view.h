#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gutters/gutter.h"
#include "layout/view_geometry.h"
#include "workspace/page_picture.h"
#include "workspace/page_view_interaction.h"

class QMenu;

namespace carvelle {
namespace model {
class GutterService;
class PageRenderService;
class WorkspaceModel;
}  // namespace model

// The current page as the user edits its cut lines: the page picture on its
// white sheet over a grey background, the region numbers, both line sets
// with their handles and percentages, and the snap marker of a dragged line;
// the paper placeholder while no page is shown. It paints itself from its
// own state (the picture, zoom and pan) and the workspace model, and asks
// the render service for a picture of the current page at its size times the
// screen's device pixel ratio whenever one of those changes; until that
// arrives, the picture held is stretched over the page's place.
class PageView : public QFrame {
    Q_OBJECT
  public:
    PageView(model::WorkspaceModel* workspace, model::PageRenderService* renderer,
             model::GutterService* gutters, QWidget* parent = nullptr);
    ~PageView() override;

    // Shows a picture made by render_page_picture for the current page (the
    // first page of a document just opened), or reports its failure.
    void show_picture(PagePicture picture);

    // ---- what the view shows -------------------------------------------------
    // The picture held (none before the first page or after a failure).
    const std::optional<QImage>& picture() const { return picture_; }
    // The page's size in pixels at the render scale; the page's place is
    // computed from it, whatever resolution the picture has.
    QSize page_pixels() const { return page_pixels_; }
    // Where the page is drawn, in the view's own coordinates; empty without a
    // picture.
    layout::DrawParams page_rect() const;
    double zoom() const { return zoom_; }
    QPoint pan() const { return pan_; }
    // Zoom and pan as given (a caller that restores a view).
    void set_view(double zoom, QPoint pan);
    QColor background() const { return background_; }
    // True while a picture of the current view is on its way.
    bool render_pending() const { return requested_key_.has_value(); }
    // The handles of both line sets, in this widget's coordinates.
    std::vector<QRect> handle_rects() const;
    // A text of the overlay as it is painted, its box in the drawing's
    // coordinates (inside the border).
    struct OverlayText {
        QString text;
        QRectF box;
        QFont font;
        QColor colour;
    };
    // The region numbers, row by row; none for a single region.
    std::vector<OverlayText> region_numbers() const;
    // The lines' percentages: the horizontal set's, then the vertical set's.
    std::vector<OverlayText> line_labels() const;
    // The line whose percentage is at `at` (the view's coordinates): its
    // axis and index, or none.
    std::optional<std::pair<layout::Axis, int>> label_at(QPointF at) const;
    // The editor of a line's value over its percentage (double click);
    // null while none is open. Enter applies its value, Escape or leaving it
    // cancels.
    QLineEdit* line_editor() const { return editor_; }
    // Opens the editor for line `index` of `axis`; false without such a line
    // or while edits are refused.
    bool edit_line_value(layout::Axis axis, int index);
    // The gutter whose edges are marked: the one the dragged line is snapped
    // to, while it is.
    std::optional<gutters::Gutter> snap_marker() const;
    // The size of the drawing (the view inside its border).
    QSize drawing_size() const { return contentsRect().size(); }
    const PageViewInteraction& interaction() const { return *interaction_; }

    // A drag in progress stops without a step of its own (the lines under
    // it are replaced).
    void cancel_drag();
    // Grey behind a document's page; without a document, `no_document`.
    void follow_theme(const QColor& no_document);
    // Whether a dragged line snaps to the page's gutters (on by default;
    // Ctrl or Alt drags freely either way).
    void set_snapping(bool on) { snapping_ = on; }
    bool snapping() const { return snapping_; }

  public slots:
    // One zoom step around the view's centre, as one turn of the wheel.
    void zoom_in();
    void zoom_out();
    // Back to the fitted view: zoom 1, no pan.
    void fit_view();

  signals:
    // A new picture is in place (the page it shows may be another one).
    void picture_shown();
    // The page moved on the view or the overlay changed.
    void view_changed();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // ---- rendering -----------------------------------------------------
    PageViewKey view_key() const;
    // Asks for the current page at the view's size and pixel ratio, unless
    // the picture held or the one asked for already is that.
    void request_render();
    void on_rendered(quint64 id, int page, const QImage& image, QSize pixels);
    void on_render_failed(quint64 id, int page, const QString& reason, bool unreadable);
    void take_picture(QImage image, QSize pixels, int page);
    void on_document_changed();
    void on_current_page_changed();
    // The geometry changed: paint again and ask for a picture to match.
    void refresh();
    void zoom_by_step(bool zoom_in);

    // ---- painting ------------------------------------------------------
    void paint_placeholder(QPainter& painter) const;
    void paint_page(QPainter& painter, const layout::DrawParams& p);
    void paint_lines(QPainter& painter, const layout::DrawParams& p) const;
    void paint_snap_marker(QPainter& painter, const layout::DrawParams& p) const;

    // ---- pointer -------------------------------------------------------
    PageViewInteraction::PageGeometry geometry_for_input() const;
    // Position on the page view's drawing (inside the border).
    QPointF drawing_point(QPointF widget_point) const;
    // Whether an edit of the lines shown reaches `page` too.
    bool edited_together(int page) const;
    // Up to `at_most` other pages that an edit of the lines shown reaches.
    std::vector<int> pages_sharing_layout(int at_most) const;
    double snap_to_gutter(double r, layout::Axis axis, bool free);
    void open_menu(QPoint global, int picked, double r, layout::Axis axis);
    // The typed value of the editor applied (false: not a number, the
    // editor stays) or the editor closed without it.
    bool apply_line_editor();
    void close_line_editor();

    model::WorkspaceModel* workspace_;
    model::PageRenderService* renderer_;
    model::GutterService* gutters_;
    PageViewInteraction* interaction_;

    std::optional<QImage> picture_;
    QSize page_pixels_;
    int shown_page_ = 0;                        // the page the picture shows
    std::optional<PageViewKey> shown_key_;      // what the picture was drawn for
    std::optional<PageViewKey> requested_key_;  // the rendering on its way
    // A document was opened and its first picture is still to come from the
    // opener: the view asks for nothing meanwhile.
    bool awaiting_first_picture_ = false;
    double zoom_ = 1.0;
    QPoint pan_;
    QColor background_;
    // The picture as the screen takes it, made once per picture: a line drag
    // only paints it again.
    QPixmap pixmap_;
    qint64 pixmap_source_key_ = 0;
    // The gutter the dragged line is snapped to: axis and extent.
    std::optional<std::pair<layout::Axis, gutters::Gutter>> snapped_gutter_;
    // The last right-button menu (deleted when it closes or a new one opens).
    QPointer<QMenu> menu_;
    bool snapping_ = true;
    QPointer<QLineEdit> editor_;
    layout::Axis editor_axis_ = layout::Axis::Horizontal;
    int editor_index_ = -1;
};

}  // namespace carvelle
