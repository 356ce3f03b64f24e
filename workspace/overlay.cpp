// Cut-line overlay (region numbers, lines, handles, labels) and the pointer
// editing of the active cut-line set.
#include <QAction>
#include <QFont>
#include <QFontMetricsF>
#include <QMenu>
#include <string>

#include "app/carvelle_app.h"
#include "app/main_window.h"
#include "app/widgets/item_canvas.h"
#include "layout/cut_lines.h"
#include "layout/region_grid.h"
#include "layout/view_geometry.h"

namespace carvelle {

namespace {

constexpr double kPickDistance = 0.05;
constexpr double kHoverDistance = 0.02;

const QColor kActiveLineColor(0xff, 0x33, 0x33);
const QColor kInactiveLineColor(0xaa, 0x00, 0x00);
const QColor kRegionNumberColor(0x99, 0x99, 0x99);

QFont bold_font(const QString& family, int points) {
    QFont font(family, points);
    font.setBold(true);
    return font;
}

}  // namespace

bool CarvelleApp::is_previewing() const {
    return workspace_->is_previewing();
}

void CarvelleApp::draw_region_numbers() {
    const layout::DrawParams p = get_draw_params();
    if (p.w <= 0 || p.h <= 0) return;
    const layout::GridPoints grid = get_grid_points();
    const int rows = grid.rows();
    const int columns = grid.columns();
    if (rows * columns <= 1) return;

    int number = 1;
    for (int row = 0; row < rows; ++row) {
        const double y1 = grid.ys[row];
        const double y2 = grid.ys[row + 1];
        for (int column = 0; column < columns; ++column, ++number) {
            const double x1 = grid.xs[column];
            const double x2 = grid.xs[column + 1];
            const double cx = p.x + (x1 + x2) / 2.0 * p.w;
            const double cy = p.y + (y1 + y2) / 2.0 * p.h;
            const int size = layout::region_number_size((x2 - x1) * p.w, (y2 - y1) * p.h);
            canvas->create_text(cx, cy, QString::number(number),
                                bold_font(QStringLiteral("Arial"), size), kRegionNumberColor,
                                {QStringLiteral("region_number")});
        }
    }
}

void CarvelleApp::draw_lines() {
    const layout::DrawParams p = get_draw_params();
    const std::string& active_axis = workspace_->direction();
    const QFont label_font = bold_font(QStringLiteral("Arial"), 9);

    const QFontMetricsF label_metrics(label_font);
    const double view_w = canvas->viewport()->width();
    const double view_h = canvas->viewport()->height();
    // The label stays wholly inside the view and off its handle.
    const auto draw_label = [&](double x, double y, const QString& label,
                                const layout::Rect& handle, const QStringList& tag) {
        const QRectF box = label_metrics.boundingRect(label);
        const layout::LabelCentre at =
            layout::place_line_label(x, y, box.width(), box.height(), handle, view_w, view_h);
        canvas->create_text(at.x, at.y, label, label_font, Qt::white, tag);
    };

    auto draw_set = [&](const std::vector<double>& set, bool horizontal) {
        const bool active = (active_axis == layout::kHorizontal) == horizontal;
        const QColor color = active ? kActiveLineColor : kInactiveLineColor;
        const double gap = active ? 8 : 6;
        const QString suffix = horizontal ? QStringLiteral("h_") : QStringLiteral("v_");
        for (std::size_t i = 0; i < set.size(); ++i) {
            const double position = set[i];
            const QString index = QString::number(i);
            const QStringList line_tag{QStringLiteral("line_") + suffix + index};
            const QStringList handle_tag{QStringLiteral("handle_") + suffix + index};
            const QStringList text_tag{QStringLiteral("text_") + suffix + index};
            const QString label = QString::fromStdString(layout::percent_label(position));
            if (horizontal) {
                const int yl = p.y + static_cast<int>(position * p.h);
                canvas->create_line(p.x, yl, p.x + p.w, yl, color, 2, 10, gap, line_tag);
                const layout::Rect handle = layout::line_handle(p, position, true);
                canvas->create_oval(handle.x0, handle.y0, handle.x1, handle.y1, color, Qt::white, 1,
                                    handle_tag);
                draw_label(p.x + p.w + 40, yl, label, handle, text_tag);
            } else {
                const int xl = p.x + static_cast<int>(position * p.w);
                canvas->create_line(xl, p.y, xl, p.y + p.h, color, 2, 10, gap, line_tag);
                const layout::Rect handle = layout::line_handle(p, position, false);
                canvas->create_oval(handle.x0, handle.y0, handle.x1, handle.y1, color, Qt::white, 1,
                                    handle_tag);
                draw_label(xl, p.y + p.h + 30, label, handle, text_tag);
            }
        }
    };

    if (!workspace_->lines_h().empty()) draw_set(workspace_->lines_h(), true);
    if (!workspace_->lines_v().empty()) draw_set(workspace_->lines_v(), false);
    draw_snap_marker();
}

void CarvelleApp::on_mouse_hover(const CanvasEvent& event) {
    if (is_previewing() || !pdf_image || drag_index != -1 || is_panning) return;
    if (event.pans()) return;
    const std::string axis = workspace_->direction();
    const double r = screen_to_ratio(event.x, event.y, axis);
    const bool near = layout::near_any_line(workspace_->lines(axis), r, kHoverDistance);
    Qt::CursorShape shape = Qt::CrossCursor;
    if (near) shape = axis == layout::kHorizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor;
    canvas->viewport()->setCursor(shape);
}

void CarvelleApp::on_mouse_down(const CanvasEvent& event) {
    if (is_previewing() || event.modifiers.testFlag(Qt::ShiftModifier)) return;
    // A press starts a new drag or none: a drag whose release never came
    // (a menu took it) must not move its line on a later press; what it
    // moved is one step of its own.
    drag_index = -1;
    drag_axis.reset();
    workspace_->finish_drag();
    const std::string axis = workspace_->direction();
    const std::vector<double>& set = workspace_->lines(axis);
    if (set.empty()) return;
    const double r = screen_to_ratio(event.x, event.y, axis);
    const int picked = layout::pick_line(set, r, kPickDistance);
    if (picked < 0) return;
    drag_index = picked;
    drag_axis = axis;
    page_gutters(workspace_->current_page());  // ready to snap to by the first motions
}

void CarvelleApp::on_mouse_drag(const CanvasEvent& event) {
    if (is_previewing() || is_panning || event.modifiers.testFlag(Qt::ShiftModifier)) return;
    if (drag_index == -1 || !drag_axis || *drag_axis != workspace_->direction()) return;
    // Near a gutter of the page the line snaps to its centre; Alt drags freely.
    const double r =
        snap_to_gutter(screen_to_ratio(event.x, event.y, *drag_axis), *drag_axis, !event.snaps());
    // An index that no longer fits the set (another operation replaced or
    // shortened it during the drag) leaves everything as it is. The model's
    // change redraws the view.
    const int moved_to = workspace_->move_line(*drag_axis, drag_index, r);
    if (moved_to >= 0) drag_index = moved_to;
}

void CarvelleApp::on_mouse_up(const CanvasEvent& event) {
    if (is_previewing()) return;
    if (is_panning) {
        end_pan(event);
        return;
    }
    if (drag_index != -1) {
        drag_index = -1;
        drag_axis.reset();
        // The whole drag, from press to release, is one step to undo.
        workspace_->finish_drag();
        refresh_canvas();
    }
    canvas->viewport()->setCursor(Qt::CrossCursor);
}

void CarvelleApp::on_right_click(const CanvasEvent& event) {
    if (is_previewing() || !has_document()) return;
    // The menu takes the pointer: the left button's release may never come.
    drag_index = -1;
    drag_axis.reset();
    workspace_->finish_drag();
    const std::string axis = workspace_->direction();
    const double r = screen_to_ratio(event.x, event.y, axis);
    const int picked = layout::pick_line(workspace_->lines(axis), r, kPickDistance);

    if (page_view_menu_) page_view_menu_->deleteLater();
    auto* menu = new QMenu(root);
    menu->setObjectName(QStringLiteral("page_view_menu"));
    menu->setTearOffEnabled(false);
    // Deleted once closed; an entry's action runs before the deferred delete.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    page_view_menu_ = menu;

    // The index, the fraction and the axis are those of this click;
    // split_equally reads the active axis when it runs.
    if (picked >= 0) {
        menu->addAction(QStringLiteral("删除此分割线"), this,
                        [this, picked, axis] { delete_cut_line(picked, axis); });
    } else {
        menu->addAction(QStringLiteral("在此处添加分割线"), this,
                        [this, r, axis] { add_cut_line_at_position(r, axis); });
        QMenu* split = menu->addMenu(QStringLiteral("平均分割页面"));
        for (int parts = 2; parts <= 5; ++parts) {
            split->addAction(QStringLiteral("%1 等分").arg(parts), this,
                             [this, parts] { split_equally(parts); });
        }
    }
    menu->popup(QPoint(event.x_root, event.y_root));
}

}  // namespace carvelle
