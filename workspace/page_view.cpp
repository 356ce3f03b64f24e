#include "workspace/page_view.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <functional>

#include "gutters/nearest_gutter.h"
#include "layout/cut_lines.h"
#include "layout/region_grid.h"
#include "model/gutter_service.h"
#include "model/page_render_service.h"
#include "model/workspace_model.h"
#include "ui/dialogs.h"
#include "workspace/page_view_background.h"

namespace carvelle {

namespace {

const QColor kActiveLineColor(0xff, 0x33, 0x33);
const QColor kInactiveLineColor(0xaa, 0x00, 0x00);
const QColor kRegionNumberColor(0x99, 0x99, 0x99);
const QColor kSnapMarkerColor(0x1e, 0x90, 0xff);
// The selected line's handle is ringed in this colour.
const QColor kSelectedRingColor(0xff, 0xd7, 0x00);
// A typed value is clamped as a pointer position is, in percent.
constexpr double kLowestPercent = 0.1;
constexpr double kHighestPercent = 99.9;
// The pages of a line's layout whose gutters a drag looks at, beside the
// page shown.
constexpr int kSharedSnapPages = 8;
// A dragged line snaps to a gutter whose centre is this close on screen.
constexpr double kSnapPixels = 8.0;

QFont bold_font(const QString& family, int points) {
    QFont font(family, points);
    font.setBold(true);
    return font;
}

// Behind a line's label that lies on the page.
const QColor kLabelPlateColor(0, 0, 0, 190);

// One line of text centred at (x, y): its box is the text's advance wide and
// its ascent plus descent high.

PageView::OverlayText centred_text(double x, double y, const QString& text, const QFont& font,
                                   const QColor& colour) {
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.ascent() + metrics.descent();
    return {text, QRectF(x - w / 2.0, y - h / 2.0, w, h), font, colour};
}

void draw_text(QPainter& painter, const PageView::OverlayText& text) {
    painter.setFont(text.font);
    painter.setPen(text.colour);
    painter.drawText(text.box.topLeft() + QPointF(0, QFontMetricsF(text.font).ascent()), text.text);
}

// A line `width` pixels wide with flat ends; dashed when `dash` > 0 (Qt
// measures dash patterns in pen widths).
QPen line_pen(const QColor& colour, double width, double dash = 0, double gap = 0) {
    QPen pen(colour, width);
    pen.setCapStyle(Qt::FlatCap);
    if (dash > 0) pen.setDashPattern({dash / width, gap / width});
    return pen;
}

void fill_rect(QPainter& painter, double x0, double y0, double x1, double y1, const QColor& fill) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized());
}

// The pixel format of an opaque pixmap on this screen: a picture in another
// one is converted when it becomes a pixmap, on the UI thread.
QImage::Format screen_pixmap_format() {
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.fill(Qt::white);
    return QPixmap::fromImage(probe).toImage().format();
}

// Qt's raster engine shares a scaled drawing of 96 rows or more (counting a
// row's antialiased edges as rows of their own) among the threads of the
// application's global pool and waits for them. While the page worker keeps
// a core busy, those threads wait for a core, and the UI thread with them.
// A band of at most this many device rows is drawn on the calling thread.
constexpr double kStretchBandRows = 24;

// `pixmap` smoothly stretched over `target`, drawn band by band: the same
// drawing each time, clipped to the band, so the pixels are those of a
// single drawing. Only the visible rows are drawn.
void draw_stretched(QPainter& painter, const QRectF& target, const QPixmap& pixmap) {
    const QRectF visible = painter.hasClipping() ? target & painter.clipBoundingRect() : target;
    if (visible.isEmpty()) return;
    // Whole rows of the drawing, so that neighbouring bands meet exactly.
    // The device transform holds the screen's pixel ratio too, also when the
    // view is painted into another device.
    const double rows_per_unit = std::abs(painter.deviceTransform().m22());
    const double band =
        rows_per_unit > 0 ? std::max(1.0, std::floor(kStretchBandRows / rows_per_unit)) : 1.0;
    const QRectF source(pixmap.rect());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (double top = std::floor(visible.top()); top < visible.bottom(); top += band) {
        painter.save();
        painter.setClipRect(QRectF(visible.left(), top, visible.width(), band), Qt::IntersectClip);
        painter.drawPixmap(target, pixmap, source);
        painter.restore();
    }
    painter.restore();
}

// The editor of a line's value: Escape and leaving it cancel, Enter
// applies (through returnPressed).
class LineValueEditor : public QLineEdit {
  public:
    LineValueEditor(std::function<void()> cancel, QWidget* parent)
        : QLineEdit(parent), cancel_(std::move(cancel)) {}

  protected:
    bool event(QEvent* event) override {
        // Escape is the editor's, before any shortcut of the window.
        if (event->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            cancel_();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        // A menu or a tooltip of the editor's own keeps it open.
        if (event->reason() != Qt::PopupFocusReason) cancel_();
    }

  private:
    std::function<void()> cancel_;
};

// A typed percentage: "33.5", "33.5%", "33,5" or with spaces; none when it
// is not a number.
std::optional<double> parse_percent(QString text) {
    text = text.trimmed();
    if (text.endsWith(QLatin1Char('%')) || text.endsWith(QChar(0xff05))) text.chop(1);
    text = text.trimmed();
    text.replace(QChar(0xff0c), QLatin1Char('.'));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

PageView::PageView(model::WorkspaceModel* workspace, model::PageRenderService* renderer,
                   model::GutterService* gutters, QWidget* parent)
    : QFrame(parent),
      workspace_(workspace),
      renderer_(renderer),
      gutters_(gutters),
      interaction_(new PageViewInteraction(workspace, this)),
      background_(kPageViewBackground) {
    setObjectName(QStringLiteral("page_view"));
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);  // motion without a button reaches the hover

    renderer_->set_picture_format(screen_pixmap_format());
    connect(renderer_, &model::PageRenderService::rendered, this, &PageView::on_rendered);
    connect(renderer_, &model::PageRenderService::failed, this, &PageView::on_render_failed);
    connect(workspace_, &model::WorkspaceModel::document_changed, this,
            &PageView::on_document_changed);
    connect(workspace_, &model::WorkspaceModel::current_page_changed, this,
            &PageView::on_current_page_changed);
    connect(workspace_, &model::WorkspaceModel::layout_changed, this, [this] {
        // The editor sits over a label that may have moved.
        close_line_editor();
        interaction_->layout_changed();
        update();
        emit view_changed();
    });

    interaction_->set_snapper(
        [this](double r, layout::Axis axis, bool free) { return snap_to_gutter(r, axis, free); });
    connect(interaction_, &PageViewInteraction::cursor_wanted, this,
            [this](Qt::CursorShape shape) { setCursor(shape); });
    connect(interaction_, &PageViewInteraction::panned, this, [this](QPoint delta) {
        close_line_editor();
        pan_ += delta;
        update();
        emit view_changed();
    });
    connect(interaction_, &PageViewInteraction::zoom_requested, this, &PageView::zoom_by_step);
    // Ready to snap to by the first motions of the drag.
    connect(interaction_, &PageViewInteraction::drag_started, this, [this] {
        gutters_->page_gutters(workspace_->current_page());
        // A line of several pages snaps to the gutter they share: a few of
        // them, spread over the document, are looked at too.
        for (const int page : pages_sharing_layout(kSharedSnapPages)) gutters_->page_gutters(page);
    });
    connect(interaction_, &PageViewInteraction::state_changed, this, [this] { update(); });
    connect(interaction_, &PageViewInteraction::selection_changed, this, [this] { update(); });
    connect(interaction_, &PageViewInteraction::menu_requested, this, &PageView::open_menu);
}

PageView::~PageView() = default;

// ---- rendering ------------------------------------------------------------------

PageViewKey PageView::view_key() const {
    PageViewKey key;
    key.page = workspace_->current_page();
    key.zoom = zoom_;
    key.canvas_width = contentsRect().width();
    key.canvas_height = contentsRect().height();
    key.device_pixel_ratio = devicePixelRatioF();
    return key;
}

void PageView::request_render() {
    if (!workspace_->document()->has_document()) return;
    const PageViewKey wanted = view_key();
    if (picture_ && shown_key_ == wanted) {
        // Back to the view already shown (a page change undone before its
        // picture came): the rendering on its way is not wanted any more.
        if (requested_key_) renderer_->cancel();
        requested_key_.reset();
        return;
    }
    if (requested_key_ == wanted) return;
    requested_key_ = wanted;
    // The page's place depends on the page's own size, which only the
    // worker reads: it gets the rule with the view's values.
    renderer_->request(
        workspace_->document(), wanted.page,
        [cw = wanted.canvas_width, ch = wanted.canvas_height, zoom = wanted.zoom](QSize pixels) {
            const layout::DrawParams p =
                layout::get_draw_params(cw, ch, pixels.width(), pixels.height(), zoom, 0, 0);
            return QSize(p.w, p.h);
        },
        wanted.device_pixel_ratio);
}

void PageView::on_rendered(quint64, int page, const QImage& image, QSize pixels) {
    if (!requested_key_ || requested_key_->page != page) return;
    shown_key_ = requested_key_;
    requested_key_.reset();
    take_picture(image, pixels, page);
}

void PageView::on_render_failed(quint64, int, const QString& reason, bool unreadable) {
    requested_key_.reset();
    if (unreadable) {
        // A page that cannot be loaded: reported, and the view returns to
        // the page it shows, so the program goes on as it was.
        workspace_->set_current_page(shown_page_);
        dialogs().show_error(window(), tr("错误"), tr("无法加载页面: ") + reason);
        return;
    }
    show_picture(PagePicture{QImage(), reason});
}

void PageView::show_picture(PagePicture picture) {
    // A picture made elsewhere (on opening) replaces whatever was asked for.
    awaiting_first_picture_ = false;
    renderer_->cancel();
    requested_key_.reset();
    shown_key_.reset();
    if (!picture.failure.isEmpty()) {
        picture_.reset();
        pixmap_ = QPixmap();
        pixmap_source_key_ = 0;
        update();
        dialogs().show_error(window(), tr("预览错误"), tr("无法生成页面预览: ") + picture.failure);
        return;
    }
    const QSize pixels = picture.image.size();
    take_picture(std::move(picture.image), pixels, workspace_->current_page());
}

void PageView::take_picture(QImage image, QSize pixels, int page) {
    shown_page_ = page;
    page_pixels_ = pixels;
    picture_ = std::move(image);
    background_ = kPageViewBackground;
    emit picture_shown();
    // Drawn at the render scale (on opening): the one for this view follows.
    refresh();
}

void PageView::on_document_changed() {
    // A new document starts fitted, and its first picture comes from the
    // opener: nothing is asked of the renderer until then.
    renderer_->cancel();
    requested_key_.reset();
    awaiting_first_picture_ = true;
    zoom_ = 1.0;
    pan_ = QPoint();
    close_line_editor();
    interaction_->cancel();
    snapped_gutter_.reset();
}

void PageView::on_current_page_changed() {
    if (awaiting_first_picture_) return;
    // Loaded, recorded and drawn away from the UI thread; the picture shown
    // stays (stretched when the view changed) until the new one arrives.
    request_render();
}

void PageView::refresh() {
    update();
    if (picture_) request_render();
    emit view_changed();
}

void PageView::set_view(double zoom, QPoint pan) {
    close_line_editor();
    zoom_ = zoom;
    pan_ = pan;
    refresh();
}

void PageView::zoom_by_step(bool zoom_in) {
    if (workspace_->is_previewing() || !picture_) return;
    const std::optional<double> level = layout::zoom_step(zoom_, zoom_in);
    if (!level) return;
    close_line_editor();
    zoom_ = *level;
    refresh();
}

void PageView::zoom_in() {
    zoom_by_step(true);
}

void PageView::zoom_out() {
    zoom_by_step(false);
}

void PageView::fit_view() {
    if (workspace_->is_previewing() || !picture_) return;
    close_line_editor();
    zoom_ = 1.0;
    pan_ = QPoint();
    refresh();
}

void PageView::cancel_drag() {
    interaction_->cancel();
}

void PageView::follow_theme(const QColor& no_document) {
    // Only the background changes: what is drawn on it stays.
    background_ = workspace_->document()->has_document() ? kPageViewBackground : no_document;
    update();
}

layout::DrawParams PageView::page_rect() const {
    if (!picture_) return {};
    return layout::get_draw_params(contentsRect().width(), contentsRect().height(),
                                   page_pixels_.width(), page_pixels_.height(), zoom_, pan_.x(),
                                   pan_.y());
}

std::vector<QRect> PageView::handle_rects() const {
    std::vector<QRect> handles;
    if (!picture_) return handles;
    const layout::DrawParams p = page_rect();
    const QPoint origin = contentsRect().topLeft();
    for (layout::Axis axis : {layout::Axis::Horizontal, layout::Axis::Vertical}) {
        for (double position : workspace_->lines(axis)) {
            const layout::Rect r = layout::line_handle(p, position, axis);
            handles.emplace_back(QPoint(static_cast<int>(r.x0), static_cast<int>(r.y0)) + origin,
                                 QSize(static_cast<int>(r.width()), static_cast<int>(r.height())));
        }
    }
    return handles;
}

bool PageView::event(QEvent* event) {
    switch (event->type()) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        case QEvent::DevicePixelRatioChange:
#endif
        case QEvent::ScreenChangeInternal:
            // Another pixel ratio at the same size: a picture to match.
            refresh();
            break;
        default:
            break;
    }
    return QFrame::event(event);
}

void PageView::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    close_line_editor();
    refresh();
}

// ---- painting -------------------------------------------------------------------

void PageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.save();
    painter.setClipRect(area);
    painter.translate(area.topLeft());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(QPoint(0, 0), area.size()), background_);
    if (!picture_) {
        paint_placeholder(painter);
    } else {
        const layout::DrawParams p = page_rect();
        if (p.w > 0 && p.h > 0) {
            paint_page(painter, p);
            for (const OverlayText& number : region_numbers()) draw_text(painter, number);
            paint_lines(painter, p);
            paint_snap_marker(painter, p);
        }
    }
    painter.restore();
    drawFrame(&painter);
}

void PageView::paint_placeholder(QPainter& painter) const {
    const int cw = contentsRect().width();
    const int ch = contentsRect().height();
    const std::optional<layout::PlaceholderGeometry> g = layout::placeholder_geometry(cw, ch);
    if (!g) return;
    auto rect = [&painter](const layout::PlaceholderRect& r, const QColor& fill) {
        fill_rect(painter, r.x0, r.y0, r.x1, r.y1, fill);
    };
    rect(g->shadow, QColor(0x33, 0x33, 0x33));
    painter.setPen(QPen(QColor(0x99, 0x99, 0x99), 1));
    painter.setBrush(Qt::white);
    painter.drawRect(
        QRectF(QPointF(g->sheet.x0, g->sheet.y0), QPointF(g->sheet.x1, g->sheet.y1)).normalized());
    rect(g->title_bar, QColor(0xcc, 0xcc, 0xcc));
    for (const layout::PlaceholderRect& line : g->text_lines) rect(line, QColor(0xe0, 0xe0, 0xe0));
    draw_text(painter, centred_text(cw / 2.0, ch / 2.0, tr("点击文件菜单打开 PDF"),
                                    bold_font(QStringLiteral("微软雅黑"), g->hint_points),
                                    QColor(0x66, 0x66, 0x66)));
}

void PageView::paint_page(QPainter& painter, const layout::DrawParams& p) {
    fill_rect(painter, p.x, p.y, p.x + p.w, p.y + p.h, Qt::white);
    // Made once per picture: a line drag repaints on every motion and only
    // paints the pixmap again.
    if (pixmap_.isNull() || pixmap_source_key_ != picture_->cacheKey()) {
        pixmap_ = QPixmap::fromImage(*picture_);
        pixmap_source_key_ = picture_->cacheKey();
    }
    // A picture that could not be made leaves the white sheet only.
    if (pixmap_.isNull()) return;
    const QSizeF size = pixmap_.deviceIndependentSize();
    if (size == QSizeF(p.w, p.h)) {
        painter.drawPixmap(QPointF(p.x, p.y), pixmap_);
        return;
    }
    // Drawn for another view: stretched over the page's place until the
    // picture for this one arrives.
    draw_stretched(painter, QRectF(p.x, p.y, p.w, p.h), pixmap_);
}

std::vector<PageView::OverlayText> PageView::region_numbers() const {
    std::vector<OverlayText> numbers;
    const layout::DrawParams p = page_rect();
    if (p.w <= 0 || p.h <= 0) return numbers;
    const layout::GridPoints grid = workspace_->grid_points();
    const int rows = grid.rows();
    const int columns = grid.columns();
    if (rows * columns <= 1) return numbers;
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
            numbers.push_back(centred_text(cx, cy, QString::number(number),
                                           bold_font(QStringLiteral("Arial"), size),
                                           kRegionNumberColor));
        }
    }
    return numbers;
}

std::vector<PageView::OverlayText> PageView::line_labels() const {
    std::vector<OverlayText> labels;
    const layout::DrawParams p = page_rect();
    if (p.w <= 0 || p.h <= 0) return labels;
    const QFont font = bold_font(QStringLiteral("Arial"), 9);
    const QFontMetricsF metrics(font);
    const double view_w = contentsRect().width();
    const double view_h = contentsRect().height();
    for (layout::Axis axis : {layout::Axis::Horizontal, layout::Axis::Vertical}) {
        const bool horizontal = axis == layout::Axis::Horizontal;
        for (double position : workspace_->lines(axis)) {
            const QString label = QString::fromStdString(layout::percent_label(position));
            const layout::Rect handle = layout::line_handle(p, position, axis);
            // Beside the handle, wholly inside the view and off the handle.
            const double x = horizontal ? p.x + p.w + 40 : p.x + static_cast<int>(position * p.w);
            const double y = horizontal ? p.y + static_cast<int>(position * p.h) : p.y + p.h + 30;
            const QRectF box = metrics.boundingRect(label);
            const layout::LabelCentre at =
                layout::place_line_label(x, y, box.width(), box.height(), handle, view_w, view_h);
            labels.push_back(centred_text(at.x, at.y, label, font, Qt::white));
        }
    }
    return labels;
}

void PageView::paint_lines(QPainter& painter, const layout::DrawParams& p) const {
    const layout::Axis active_axis = workspace_->direction();
    const std::vector<OverlayText> labels = line_labels();
    std::size_t label = 0;
    for (layout::Axis axis : {layout::Axis::Horizontal, layout::Axis::Vertical}) {
        const bool active = axis == active_axis;
        const QColor colour = active ? kActiveLineColor : kInactiveLineColor;
        const QPen pen = line_pen(colour, 2, 10, active ? 8 : 6);
        // The selected line is drawn solid and its handle ringed.
        const int selected =
            interaction_->selected_axis() == axis ? interaction_->selected_index() : -1;
        int index = 0;
        for (double position : workspace_->lines(axis)) {
            const bool is_selected = index++ == selected;
            painter.setPen(is_selected ? line_pen(colour, 3) : pen);
            if (axis == layout::Axis::Horizontal) {
                const int yl = p.y + static_cast<int>(position * p.h);
                painter.drawLine(QPointF(p.x, yl), QPointF(p.x + p.w, yl));
            } else {
                const int xl = p.x + static_cast<int>(position * p.w);
                painter.drawLine(QPointF(xl, p.y), QPointF(xl, p.y + p.h));
            }
            const layout::Rect handle = layout::line_handle(p, position, axis);
            const QRectF handle_box =
                QRectF(QPointF(handle.x0, handle.y0), QPointF(handle.x1, handle.y1)).normalized();
            painter.setPen(QPen(Qt::white, 1));
            painter.setBrush(colour);
            painter.drawEllipse(handle_box);
            if (is_selected) {
                painter.setPen(QPen(kSelectedRingColor, 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(handle_box.adjusted(-3, -3, 3, 3));
            }
            // The white label reads on the grey canvas; where there is no room
            // beside the page and it lies on the page, a dark plate carries it.
            const OverlayText& text = labels[label++];
            if (text.box.intersects(QRectF(p.x, p.y, p.w, p.h))) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(kLabelPlateColor);
                painter.drawRoundedRect(text.box.adjusted(-3, -1, 3, 1), 3, 3);
            }
            draw_text(painter, text);
        }
    }
}

std::optional<gutters::Gutter> PageView::snap_marker() const {
    if (!snapped_gutter_ || interaction_->state() != PageViewInteraction::State::dragging_line ||
        interaction_->drag_axis() != snapped_gutter_->first)
        return std::nullopt;
    return snapped_gutter_->second;
}

void PageView::paint_snap_marker(QPainter& painter, const layout::DrawParams& p) const {
    const std::optional<gutters::Gutter> gutter = snap_marker();
    if (!gutter) return;
    const layout::Axis axis = snapped_gutter_->first;
    // The band's two edges as thin lines across the page.
    painter.setPen(line_pen(kSnapMarkerColor, 1));
    for (double edge : {gutter->start(), gutter->end()}) {
        if (axis == layout::Axis::Horizontal) {
            const double y = p.y + edge * p.h;
            painter.drawLine(QPointF(p.x, y), QPointF(p.x + p.w, y));
        } else {
            const double x = p.x + edge * p.w;
            painter.drawLine(QPointF(x, p.y), QPointF(x, p.y + p.h));
        }
    }
}

// ---- pointer ----------------------------------------------------------------------

PageViewInteraction::PageGeometry PageView::geometry_for_input() const {
    if (!picture_) return std::nullopt;
    return page_rect();
}

QPointF PageView::drawing_point(QPointF widget_point) const {
    return widget_point - QPointF(contentsRect().topLeft());
}

void PageView::mousePressEvent(QMouseEvent* event) {
    interaction_->press(event->button(), event->modifiers(), drawing_point(event->position()),
                        geometry_for_input());
}

void PageView::mouseDoubleClickEvent(QMouseEvent* event) {
    // On a line's percentage the value can be typed; elsewhere the second
    // press of a double click is a press like the first.
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        if (const auto label = label_at(drawing_point(event->position()))) {
            // The first press may have picked the line: that is no drag.
            interaction_->cancel();
            if (edit_line_value(label->first, label->second)) {
                event->accept();
                return;
            }
        }
    }
    mousePressEvent(event);
}

void PageView::mouseMoveEvent(QMouseEvent* event) {
    interaction_->move(event->buttons(), event->modifiers(), drawing_point(event->position()),
                       geometry_for_input());
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
    interaction_->release(event->button(), drawing_point(event->position()),
                          event->globalPosition().toPoint(), geometry_for_input());
}

void PageView::wheelEvent(QWheelEvent* event) {
    interaction_->wheel(event->angleDelta(), event->pixelDelta(), geometry_for_input());
}

void PageView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && interaction_->escape()) {
        snapped_gutter_.reset();
        event->accept();
        return;
    }
    if (interaction_->arrow_key(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void PageView::contextMenuEvent(QContextMenuEvent* event) {
    // The right-button menu opens on release; no other widget shows one for
    // the same click.
    event->accept();
}

bool PageView::edited_together(int page) const {
    // The pages an edit of the lines shown reaches, under the "apply to"
    // choice: the odd or even pages (their set wins once made), the page
    // shown alone, or the pages that follow the same layout.
    const int current = workspace_->current_page();
    switch (workspace_->apply_to()) {
        case model::ApplyTo::CurrentPage:
            return page == current;
        case model::ApplyTo::OddPages:
        case model::ApplyTo::EvenPages:
            return page % 2 == current % 2;
        case model::ApplyTo::AllPages:
            break;
    }
    return workspace_->set_of_page(page) == workspace_->set_of_page(current);
}

std::vector<int> PageView::pages_sharing_layout(int at_most) const {
    // The pages that follow the layout of the page shown, `at_most` of them
    // spread evenly (the page shown left out).
    const int current = workspace_->current_page();
    std::vector<int> sharing;
    if (workspace_->apply_to() == model::ApplyTo::CurrentPage) return sharing;
    if (!workspace_->document_layout().has_sets() &&
        workspace_->apply_to() == model::ApplyTo::AllPages) {
        const int count = workspace_->page_count();
        for (int i = 0; i < at_most && count > 1; ++i) {
            const int page = static_cast<int>(static_cast<long long>(i) * (count - 1) /
                                              std::max(1, at_most - 1));
            if (page != current && (sharing.empty() || sharing.back() != page))
                sharing.push_back(page);
        }
        return sharing;
    }
    std::vector<int> all;
    for (int page = 0; page < workspace_->page_count(); ++page)
        if (page != current && edited_together(page)) all.push_back(page);
    if (static_cast<int>(all.size()) <= at_most) return all;
    for (int i = 0; i < at_most; ++i)
        sharing.push_back(all[static_cast<std::size_t>(static_cast<long long>(i) *
                                                       (static_cast<long long>(all.size()) - 1) /
                                                       std::max(1, at_most - 1))]);
    return sharing;
}

double PageView::snap_to_gutter(double r, layout::Axis axis, bool free) {
    snapped_gutter_.reset();
    if (free || !snapping_) return r;
    const int current = workspace_->current_page();
    const gutters::PageGutters* found = gutters_->page_gutters(current);
    if (!found) return r;
    const layout::DrawParams p = page_rect();
    const double page_pixels = axis == layout::Axis::Horizontal ? p.h : p.w;
    const auto nearest = [&](const gutters::PageGutters& page) {
        return gutters::nearest_gutter(
            axis == layout::Axis::Horizontal ? page.horizontal : page.vertical, r, page_pixels,
            kSnapPixels);
    };
    const std::optional<gutters::Gutter> own = nearest(*found);
    // A line of one page snaps to that page's gutter; a line of several to
    // the gutter the pages known of them share: the median of their nearest
    // gutters' centres, so that one page's band does not pull a line laid
    // for all of them. The page shown must have such a gutter too.
    if (!own) return r;
    std::vector<gutters::Gutter> shared{*own};
    for (const auto& [page, gutters] : gutters_->known_pages()) {
        if (page == current || !edited_together(page)) continue;
        if (const std::optional<gutters::Gutter> near = nearest(gutters)) shared.push_back(*near);
    }
    const auto middle = shared.begin() + static_cast<std::ptrdiff_t>(shared.size() / 2);
    std::nth_element(
        shared.begin(), middle, shared.end(),
        [](const gutters::Gutter& a, const gutters::Gutter& b) { return a.centre < b.centre; });
    const gutters::Gutter best = *middle;
    snapped_gutter_.emplace(axis, best);
    return best.centre;
}

std::optional<std::pair<layout::Axis, int>> PageView::label_at(QPointF at) const {
    const std::vector<OverlayText> labels = line_labels();
    const int horizontal = static_cast<int>(workspace_->lines_h().size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // A little slack around the text: it is small.
        if (!labels[i].box.adjusted(-3, -3, 3, 3).contains(at)) continue;
        const int n = static_cast<int>(i);
        if (n < horizontal) return std::make_pair(layout::Axis::Horizontal, n);
        return std::make_pair(layout::Axis::Vertical, n - horizontal);
    }
    return std::nullopt;
}

bool PageView::edit_line_value(layout::Axis axis, int index) {
    close_line_editor();
    if (workspace_->is_previewing() || !picture_) return false;
    const std::vector<double>& set = workspace_->lines(axis);
    if (index < 0 || index >= static_cast<int>(set.size())) return false;
    const std::vector<OverlayText> labels = line_labels();
    const std::size_t label = static_cast<std::size_t>(
        axis == layout::Axis::Horizontal ? index : workspace_->lines_h().size() + index);
    if (label >= labels.size()) return false;
    interaction_->select(axis, index);
    editor_axis_ = axis;
    editor_index_ = index;

    auto* editor = new LineValueEditor([this] { close_line_editor(); }, this);
    editor->setObjectName(QStringLiteral("line_value_editor"));
    editor->setAlignment(Qt::AlignCenter);
    editor->setToolTip(tr("输入分割线位置 (0.1 - 99.9%)，回车确定，Esc 取消"));
    const QString value = labels[label].text.chopped(1);  // without "%"
    editor->setText(value);
    editor->selectAll();
    // Over the label, wide enough for "99.9%", inside the view.
    const QFontMetrics metrics(editor->font());
    const int w = metrics.horizontalAdvance(QStringLiteral("99.99%")) + 16;
    const int h = metrics.height() + 8;
    const QPointF centre = labels[label].box.center() + QPointF(contentsRect().topLeft());
    QRect box(0, 0, w, h);
    box.moveCenter(centre.toPoint());
    const QRect area = contentsRect();
    box.moveLeft(std::clamp(box.left(), area.left(), std::max(area.left(), area.right() - w + 1)));
    box.moveTop(std::clamp(box.top(), area.top(), std::max(area.top(), area.bottom() - h + 1)));
    editor->setGeometry(box);
    connect(editor, &QLineEdit::returnPressed, this, [this] { apply_line_editor(); });
    editor_ = editor;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    return true;
}

bool PageView::apply_line_editor() {
    if (!editor_) return false;
    const std::optional<double> percent = parse_percent(editor_->text());
    if (!percent) {
        editor_->selectAll();
        return false;
    }
    const double clamped = std::clamp(*percent, kLowestPercent, kHighestPercent);
    const layout::Axis axis = editor_axis_;
    const int moved_to = workspace_->type_line_position(axis, editor_index_, clamped / 100.0);
    close_line_editor();
    if (moved_to >= 0) interaction_->select(axis, moved_to);
    return true;
}

void PageView::close_line_editor() {
    if (!editor_) return;
    QLineEdit* editor = editor_;
    editor_ = nullptr;
    editor_index_ = -1;
    // Back to the view, whose arrow keys now move the line.
    const bool had_focus = editor->hasFocus();
    editor->hide();
    editor->deleteLater();
    if (had_focus) setFocus(Qt::OtherFocusReason);
}

void PageView::open_menu(QPoint global, int picked, double r, layout::Axis axis) {
    if (menu_) menu_->deleteLater();
    auto* menu = new QMenu(window());
    menu->setObjectName(QStringLiteral("page_view_menu"));
    menu->setTearOffEnabled(false);
    // Deleted once closed; an entry's action runs before the deferred delete.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu_ = menu;
    // The index, the fraction and the axis are those of this click; the
    // split reads the active axis when it runs.
    model::WorkspaceModel* workspace = workspace_;
    if (picked >= 0) {
        menu->addAction(tr("删除此分割线"), this,
                        [workspace, picked, axis] { workspace->delete_cut_line(picked, axis); });
    } else {
        menu->addAction(tr("在此处添加分割线"), this,
                        [workspace, r, axis] { workspace->add_cut_line_at(r, axis); });
        QMenu* split = menu->addMenu(tr("平均分割页面"));
        for (int parts = 2; parts <= 5; ++parts) {
            split->addAction(tr("%1 等分").arg(parts), this,
                             [workspace, parts] { workspace->split_equally(parts); });
        }
    }
    menu->popup(global);
}

}  // namespace carvelle
