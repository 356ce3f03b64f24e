// Page navigation: menu entries, arrow keys, floating page buttons.
#include <QPushButton>
#include <vector>

#include "app/carvelle_app.h"
#include "app/widgets/item_canvas.h"

namespace carvelle {

void CarvelleApp::prev_page() {
    go_to_page(workspace_->current_page() - 1);
}

void CarvelleApp::next_page() {
    go_to_page(workspace_->current_page() + 1);
}

void CarvelleApp::go_to_page(int page) {
    // The views follow the model's current page; a page outside the
    // document leaves everything as it is.
    workspace_->set_current_page(page);
}

void CarvelleApp::update_float_buttons() {
    if (!canvas_area || !btn_prev_float) return;
    const int w = canvas_area->width();
    const int h = canvas_area->height();
    // The cut lines' handles in the button's coordinates: a button never
    // covers one.
    std::vector<QRect> handles;
    if (has_document() && canvas) {
        const layout::DrawParams p = get_draw_params();
        const QPoint origin = canvas->viewport()->mapTo(canvas_area, QPoint(0, 0));
        for (bool horizontal : {true, false}) {
            for (double position : horizontal ? workspace_->lines_h() : workspace_->lines_v()) {
                const layout::Rect r = layout::line_handle(p, position, horizontal);
                handles.emplace_back(
                    QPoint(static_cast<int>(r.x0), static_cast<int>(r.y0)) + origin,
                    QSize(static_cast<int>(r.width()), static_cast<int>(r.height())));
            }
        }
    }
    auto place = [&handles, h](QPushButton* button, bool shown, int x, int y, bool anchor_left) {
        if (!shown) {
            button->hide();
            return;
        }
        button->adjustSize();  // keeps the fixed width of three characters
        const QSize size = button->size();
        QRect at(QPoint(anchor_left ? x : x - size.width(), y - size.height() / 2), size);
        // Lift the button above every handle it would cover, or below them
        // when there is no room above.
        const auto covered = [&handles](const QRect& r) {
            for (const QRect& handle : handles)
                if (r.adjusted(-3, -3, 3, 3).intersects(handle)) return &handle;
            return static_cast<const QRect*>(nullptr);
        };
        QRect lifted = at;
        while (const QRect* handle = covered(lifted)) lifted.moveBottom(handle->top() - 4);
        if (lifted.top() < 0) {
            lifted = at;
            while (const QRect* handle = covered(lifted)) lifted.moveTop(handle->bottom() + 4);
            if (lifted.bottom() >= h) lifted = at;
        }
        button->move(lifted.topLeft());
        button->show();
        button->raise();
    };
    place(btn_prev_float, has_document() && workspace_->current_page() > 0, static_cast<int>(w * 0.02),
          static_cast<int>(h * 0.5), true);
    place(btn_next_float, has_document() && workspace_->current_page() < workspace_->page_count() - 1,
          static_cast<int>(w * 0.98), static_cast<int>(h * 0.5), false);
}

}  // namespace carvelle
