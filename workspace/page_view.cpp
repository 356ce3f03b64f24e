// Page view: the current page rendered once by MuPDF, scaled to fit the
// canvas, with wheel zoom, pan and the paper placeholder.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <mutex>
#include <string>

#include "app/carvelle_app.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/image_convert.h"
#include "app/widgets/item_canvas.h"
#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/failure_reason.h"
#include "workspace/page_picture.h"
#include "workspace/page_view_background.h"

namespace carvelle {

PagePicture render_page_picture(pdf::Document& document, int page) {
    PagePicture picture;
    if (document.rotation(page) != 0) document.set_rotation(page, 0);
    const layout::Rect crop = document.crop_box(page);
    const std::optional<double> scale = layout::page_render_scale(crop.width(), crop.height());
    if (!scale) {
        picture.failure = QStringLiteral("页面的裁剪框没有面积 (%1 × %2 pt)")
                              .arg(crop.width(), 0, 'g', 6)
                              .arg(crop.height(), 0, 'g', 6);
        return picture;
    }
    try {
        picture.image = to_qimage(document.render(page, crop, *scale));
        if (picture.image.isNull()) picture.failure = QStringLiteral("渲染结果为空");
    } catch (const std::exception& error) {
        picture.failure = QString::fromStdString(pdf::failure_reason(error.what()));
    }
    return picture;
}

void CarvelleApp::show_page() {
    if (!has_document()) return;
    PagePicture picture;
    {
        // One step under the document lock; released before any dialog.
        // Failures to load the page end the operation that asked for it
        // (the callers report them).
        std::lock_guard lock(pdf::document_mutex());
        pdf::Document* document = doc->get();
        if (!document) return;
        picture = render_page_picture(*document, current_page_num);
    }
    show_page_picture(std::move(picture));
}

void CarvelleApp::show_page_picture(PagePicture picture) {
    if (!picture.failure.isEmpty()) {
        pdf_image.reset();
        display_image.reset();
        display_image_source_key_ = 0;
        dialogs().show_error(root, QStringLiteral("预览错误"),
                             QStringLiteral("无法生成页面预览: ") + picture.failure);
        return;
    }

    pdf_image = std::move(picture.image);
    if (info_bar) {
        info_bar->set_parts(
            QStringLiteral("当前文件: "), doc_path,
            QStringLiteral("  |  第 %1 / %2 页").arg(current_page_num + 1).arg(total_pages));
    }
    update_float_buttons();
    refresh_canvas();
}

void CarvelleApp::refresh_canvas() {
    if (!canvas) return;
    if (!pdf_image) {
        draw_placeholder();
        return;
    }
    canvas->delete_all();
    canvas->set_background(kPageViewBackground);

    const layout::DrawParams p = get_draw_params();
    if (p.w <= 0 || p.h <= 0) return;

    // The Lanczos scaling dominates a redraw; a line drag redraws on every
    // motion at an unchanged size, so the last result is reused.
    const qint64 source_key = pdf_image->cacheKey();
    if (!display_image || display_image->width() != p.w || display_image->height() != p.h ||
        display_image_source_key_ != source_key) {
        display_image = lanczos_scaled(*pdf_image, p.w, p.h);
        display_image_source_key_ = source_key;
    }

    canvas->create_rectangle(p.x, p.y, p.x + p.w, p.y + p.h, Qt::white);
    // A scaling that ran out of memory leaves the white sheet only.
    if (!display_image->isNull()) canvas->create_image(p.x, p.y, *display_image);
    draw_region_numbers();
    draw_lines();
    update_float_buttons();  // they move off the handles drawn here
}

void CarvelleApp::draw_placeholder() {
    if (!canvas) return;
    canvas->delete_all();
    const int cw = canvas->canvas_width();
    const int ch = canvas->canvas_height();
    const std::optional<layout::PlaceholderGeometry> g = layout::placeholder_geometry(cw, ch);
    if (!g) return;

    auto rect = [this](const layout::PlaceholderRect& r, const QColor& fill) {
        canvas->create_rectangle(r.x0, r.y0, r.x1, r.y1, fill);
    };
    rect(g->shadow, QColor(0x33, 0x33, 0x33));
    canvas->create_rectangle(g->sheet.x0, g->sheet.y0, g->sheet.x1, g->sheet.y1, Qt::white,
                             QColor(0x99, 0x99, 0x99), 1);
    rect(g->title_bar, QColor(0xcc, 0xcc, 0xcc));
    for (const layout::PlaceholderRect& line : g->text_lines) rect(line, QColor(0xe0, 0xe0, 0xe0));

    QFont hint_font(QStringLiteral("微软雅黑"), g->hint_points);
    hint_font.setBold(true);
    canvas->create_text(cw / 2.0, ch / 2.0, QStringLiteral("点击文件菜单打开 PDF"), hint_font,
                        QColor(0x66, 0x66, 0x66));
}

layout::DrawParams CarvelleApp::get_draw_params() const {
    if (!pdf_image || !canvas) return {};
    return layout::get_draw_params(canvas->canvas_width(), canvas->canvas_height(),
                                   pdf_image->width(), pdf_image->height(), zoom_level,
                                   pan_offset_x, pan_offset_y);
}

double CarvelleApp::screen_to_ratio(double sx, double sy, const std::string& mode) const {
    if (!pdf_image) return 0.0;
    return layout::screen_to_ratio(get_draw_params(), sx, sy, mode);
}

void CarvelleApp::on_zoom(const CanvasEvent& event) {
    if (is_previewing() || !pdf_image) return;
    // A negative delta turns the wheel toward the user: zoom out.
    const bool zoom_in = event.delta >= 0;
    const std::optional<double> level = layout::zoom_step(zoom_level, zoom_in);
    if (!level) return;
    zoom_level = *level;
    refresh_canvas();
}

void CarvelleApp::zoom_by_step(bool zoom_in) {
    CanvasEvent event;
    event.delta = zoom_in ? 120 : -120;
    on_zoom(event);
}

void CarvelleApp::fit_view() {
    if (is_previewing() || !pdf_image) return;
    zoom_level = 1.0;
    pan_offset_x = 0;
    pan_offset_y = 0;
    refresh_canvas();
}

void CarvelleApp::start_pan(const CanvasEvent& event) {
    if (is_previewing()) return;
    is_panning = true;
    if (canvas) canvas->viewport()->setCursor(Qt::SizeAllCursor);
    pan_start_x = event.x;
    pan_start_y = event.y;
}

void CarvelleApp::on_pan(const CanvasEvent& event) {
    if (is_previewing() || !is_panning) return;
    const int dx = event.x - pan_start_x;
    const int dy = event.y - pan_start_y;
    // The drawn items follow the pointer; the offsets make the next redraw
    // put the page where the pan left it, so nothing is redrawn here.
    if (canvas) canvas->move_all(dx, dy);
    pan_offset_x += dx;
    pan_offset_y += dy;
    pan_start_x = event.x;
    pan_start_y = event.y;
}

void CarvelleApp::end_pan(const CanvasEvent&) {
    is_panning = false;
    if (canvas) canvas->viewport()->setCursor(Qt::CrossCursor);
}

void CarvelleApp::on_resize(QObject* widget) {
    if (!canvas || (widget != canvas && widget != canvas->viewport())) return;
    refresh_canvas();
}

}  // namespace carvelle
