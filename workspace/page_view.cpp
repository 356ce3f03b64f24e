// Page view: the current page rendered by MuPDF in the background at the
// size it is shown (times the screen's pixel ratio), with wheel zoom, pan
// and the paper placeholder.
#include <QColor>
#include <QFont>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QLabel>
#include <QTransform>
#include <mutex>
#include <string>

#include "app/carvelle_app.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/image_convert.h"
#include "app/widgets/item_canvas.h"
#include "model/page_render_service.h"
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
    // Loaded, recorded and drawn away from the UI thread; the picture shown
    // stays (stretched when the view changed) until the new one arrives.
    request_page_render();
}

PageViewKey CarvelleApp::page_view_key() const {
    PageViewKey key;
    key.page = workspace_->current_page();
    key.zoom = zoom_level;
    if (canvas) {
        key.canvas_width = canvas->canvas_width();
        key.canvas_height = canvas->canvas_height();
        key.device_pixel_ratio = canvas->viewport()->devicePixelRatioF();
    }
    return key;
}

bool CarvelleApp::page_render_pending() const {
    return requested_key_.has_value();
}

void CarvelleApp::request_page_render() {
    if (!has_document()) return;
    const PageViewKey wanted = page_view_key();
    if (pdf_image && shown_key_ == wanted) {
        // Back to the view already shown (a page change undone before its
        // picture came): the rendering on its way is not wanted any more.
        if (requested_key_ && page_renderer_) page_renderer_->cancel();
        requested_key_.reset();
        return;
    }
    if (requested_key_ == wanted) return;
    if (!page_renderer_) {
        page_renderer_ = new model::PageRenderService(this);
        connect(page_renderer_, &model::PageRenderService::rendered, this,
                &CarvelleApp::on_page_rendered);
        connect(page_renderer_, &model::PageRenderService::failed, this,
                &CarvelleApp::on_page_render_failed);
    }
    requested_key_ = wanted;
    // The display rectangle depends on the page's own size, which only the
    // worker reads: it gets the rule with the view's values.
    page_renderer_->request(
        workspace_->document(), wanted.page,
        [cw = wanted.canvas_width, ch = wanted.canvas_height, zoom = wanted.zoom](QSize pixels) {
            const layout::DrawParams p =
                layout::get_draw_params(cw, ch, pixels.width(), pixels.height(), zoom, 0, 0);
            return QSize(p.w, p.h);
        },
        wanted.device_pixel_ratio);
}

void CarvelleApp::show_new_picture() {
    // The info bar names the page whose picture is now shown; the floating
    // buttons and the overlay follow the new picture.
    if (info_bar) {
        info_bar->set_parts(
            QStringLiteral("当前文件: "), workspace_->document_path(),
            QStringLiteral("  |  第 %1 / %2 页").arg(workspace_->current_page() + 1).arg(workspace_->page_count()));
    }
    update_float_buttons();
    refresh_canvas();
}

void CarvelleApp::on_page_rendered(quint64, int page, const QImage& image, QSize pixels) {
    if (!requested_key_ || requested_key_->page != page) return;
    shown_key_ = requested_key_;
    requested_key_.reset();
    shown_page_ = page;
    pdf_image = image;
    page_pixels = pixels;
    show_new_picture();
}

void CarvelleApp::on_page_render_failed(quint64, int, const QString& reason, bool unreadable) {
    requested_key_.reset();
    if (unreadable) {
        // A page that cannot be loaded: reported, and the view returns to
        // the page it shows, so the program goes on as it was.
        workspace_->set_current_page(shown_page_);
        dialogs().show_error(root, QStringLiteral("错误"),
                             QStringLiteral("无法加载页面: ") + reason);
        return;
    }
    show_page_picture(PagePicture{QImage(), reason});
}

void CarvelleApp::show_page_picture(PagePicture picture) {
    // A picture made here (on opening) replaces whatever was asked for.
    if (page_renderer_) page_renderer_->cancel();
    requested_key_.reset();
    shown_key_.reset();
    if (!picture.failure.isEmpty()) {
        pdf_image.reset();
        display_pixmap_ = QPixmap();
        display_pixmap_source_key_ = 0;
        dialogs().show_error(root, QStringLiteral("预览错误"),
                             QStringLiteral("无法生成页面预览: ") + picture.failure);
        return;
    }

    shown_page_ = workspace_->current_page();
    page_pixels = picture.image.size();
    pdf_image = std::move(picture.image);
    show_new_picture();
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
    request_page_render();

    // Made once per picture: a line drag redraws on every motion and only
    // paints the pixmap again.
    if (display_pixmap_.isNull() || display_pixmap_source_key_ != pdf_image->cacheKey()) {
        display_pixmap_ = QPixmap::fromImage(*pdf_image);
        display_pixmap_source_key_ = pdf_image->cacheKey();
    }

    canvas->create_rectangle(p.x, p.y, p.x + p.w, p.y + p.h, Qt::white);
    // A picture that could not be made leaves the white sheet only.
    if (!display_pixmap_.isNull()) {
        QGraphicsPixmapItem* item = canvas->scene()->addPixmap(display_pixmap_);
        item->setPos(p.x, p.y);
        const QSizeF size = display_pixmap_.deviceIndependentSize();
        if (size != QSizeF(p.w, p.h)) {
            // Drawn for another view: stretched over the display rectangle
            // until the picture for this one arrives.
            item->setTransform(QTransform::fromScale(p.w / size.width(), p.h / size.height()));
            item->setTransformationMode(Qt::SmoothTransformation);
        }
    }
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
                                   page_pixels.width(), page_pixels.height(), zoom_level,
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
