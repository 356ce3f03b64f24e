#include "preview/large_preview.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <iostream>
#include <mutex>

#include "app/theme/theme.h"
#include "app/widgets/image_convert.h"
#include "app/widgets/picture_view.h"
#include "layout/region_grid.h"
#include "pdf/context.h"
#include "pdf/document_slot.h"
#include "pdf/page_drawing.h"
#include "preview/event_hook.h"
#include "preview/preview_render.h"

namespace carvelle {

QRect large_view_geometry(int screen_width, int screen_height) {
    int width = static_cast<int>(screen_width * 0.8);
    int height = static_cast<int>(screen_height * 0.85);
    WindowPosition at = centered_on_screen(screen_width, screen_height, width, height);
    return QRect(at.x, at.y, width, height);
}

bool update_large_preview_image(pdf::DocumentSlot& slot, PictureView* view, const PreviewMeta& meta,
                                int rotation) {
    const int view_width = view->width();
    const int view_height = view->height();
    // Not laid out yet: the resize handler draws once the view has its size.
    if (!view->isVisible() || view_width <= 1 || view_height <= 1) return false;
    try {
        layout::Rect rect;
        std::shared_ptr<const pdf::PageDrawing> drawing;
        {
            // Only the recording needs the document: the preview workers
            // and an export wait for that, not for the (large) drawing.
            std::lock_guard lock(pdf::document_mutex());
            pdf::Document* document = slot.get();
            if (!document) throw std::runtime_error("no document is open");
            rect = layout::region_rect(document->crop_box(meta.page_num), meta.x_r1, meta.x_r2,
                                       meta.y_r1, meta.y_r2);
            if (rect.is_empty()) return false;
            drawing = pdf::PageDrawing::record(*document, meta.page_num);
        }
        const double pixel_ratio = view->devicePixelRatioF();
        const double zoom =
            large_view_zoom(view_width, view_height, rect.width(), rect.height(), rotation) *
            pixel_ratio;
        pdf::RgbImage pixels = drawing->render(rect, zoom, rotation, pdf::kMaxRenderPixels,
                                               pdf::PixelFormat::Bgrx8888);
        drawing.reset();
        QImage image = to_qimage(std::move(pixels));
        if (image.isNull()) throw std::runtime_error("the rendered picture is empty");
        image.setDevicePixelRatio(pixel_ratio);
        view->set_picture(image);
        return true;
    } catch (const std::exception& error) {
        std::cout << "大图渲染失败: " << error.what() << std::endl;
    } catch (...) {
        std::cout << "大图渲染失败: unknown error" << std::endl;
    }
    return false;
}

namespace {

QFrame* secondary_frame(QWidget* parent) {
    auto* frame = new QFrame(parent);
    theme::set_role(frame, "secondary", "frame");
    return frame;
}

// A plain frame in a fixed colour; the rule names only this frame, so its
// children keep their own backgrounds.
QFrame* coloured_frame(QWidget* parent, const QString& name, const char* colour) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border: none; }")
                             .arg(name, QLatin1String(colour)));
    return frame;
}

}  // namespace

LargePreviewView::LargePreviewView(std::shared_ptr<pdf::DocumentSlot> slot, const PreviewMeta& meta,
                                   int stored_rotation, QWidget* parent)
    : QWidget(parent, Qt::Window),
      slot_(std::move(slot)),
      meta_(meta),
      rotation_(turn_rotation(stored_rotation, 0)),
      resize_job_(new QTimer(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("大图预览"));
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    QRect screen_rect = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    QRect geometry = large_view_geometry(screen_rect.width(), screen_rect.height());
    resize(geometry.size());
    move(geometry.topLeft());
    // Holds the input while it is shown.
    setWindowModality(Qt::ApplicationModal);

    // Wheel events anywhere in the view do nothing here and reach no other
    // handler, in particular not the preview window's scrolling behind it.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installEventFilter(new EventHook(
            [this](QObject* watched, QEvent* event) {
                if (event->type() != QEvent::Wheel) return false;
                auto* widget = qobject_cast<QWidget*>(watched);
                return widget && widget->window() == this;
            },
            this));
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    toolbar_ = secondary_frame(this);
    auto* toolbar_layout = new QHBoxLayout(toolbar_);
    toolbar_layout->setContentsMargins(0, 0, 0, 0);
    toolbar_centre_ = secondary_frame(toolbar_);
    toolbar_layout->addWidget(toolbar_centre_);
    auto* centre_layout = new QHBoxLayout(toolbar_centre_);
    centre_layout->setContentsMargins(0, 5, 0, 5);
    button_holder_ = secondary_frame(toolbar_centre_);
    centre_layout->addWidget(button_holder_, 0, Qt::AlignCenter);
    auto* holder_layout = new QHBoxLayout(button_holder_);
    holder_layout->setContentsMargins(5, 0, 5, 0);
    holder_layout->setSpacing(10);
    btn_left_ = new QPushButton(QStringLiteral("向左旋转"), button_holder_);
    btn_right_ = new QPushButton(QStringLiteral("向右旋转"), button_holder_);
    theme::set_role(btn_left_, "light", "solid");
    theme::set_role(btn_right_, "light", "solid");
    holder_layout->addWidget(btn_left_);
    holder_layout->addWidget(btn_right_);
    connect(btn_left_, &QPushButton::clicked, this, [this] { rotate(-90); });
    connect(btn_right_, &QPushButton::clicked, this, [this] { rotate(90); });
    for (QWidget* widget : {toolbar_, toolbar_centre_, button_holder_}) bind_drag(widget);
    outer->addWidget(toolbar_);

    QFrame* border = coloured_frame(this, QStringLiteral("large_preview_border"), "#333");
    auto* border_layout = new QVBoxLayout(border);
    border_layout->setContentsMargins(1, 1, 1, 1);
    QFrame* background = coloured_frame(border, QStringLiteral("large_preview_background"), "#555");
    border_layout->addWidget(background);
    auto* background_layout = new QVBoxLayout(background);
    background_layout->setContentsMargins(10, 10, 10, 10);
    picture_view_ = new PictureView(background);
    picture_view_->set_background(QColor("#555"));
    picture_view_->setFocusPolicy(Qt::NoFocus);
    background_layout->addWidget(picture_view_);
    outer->addWidget(border, 1);

    // Debounced redraw: only the last size change of a burst draws, 200 ms
    // later, at the rotation current then. The timer dies with the view.
    resize_job_->setSingleShot(true);
    resize_job_->setInterval(kRedrawDelayMs);
    connect(resize_job_, &QTimer::timeout, this, [this] { redraw(); });
    connect(picture_view_, &PictureView::resized, resize_job_, qOverload<>(&QTimer::start));

    redraw();
}

void LargePreviewView::rotate(int angle) {
    rotation_ = turn_rotation(rotation_, angle);
    redraw();
}

void LargePreviewView::redraw() {
    if (update_large_preview_image(*slot_, picture_view_, meta_, rotation_)) ++pictures_drawn_;
}

void LargePreviewView::closeEvent(QCloseEvent* event) {
    resize_job_->stop();
    QWidget::closeEvent(event);
}

void LargePreviewView::bind_drag(QWidget* widget) {
    // The pressed point stays under the pointer while the window moves.
    widget->installEventFilter(new EventHook(
        [this](QObject* watched, QEvent* event) {
            if (event->type() == QEvent::MouseButtonPress) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() != Qt::LeftButton) return false;
                press_point_ = mouse->position().toPoint();
                return true;
            }
            if (event->type() == QEvent::MouseMove) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (!(mouse->buttons() & Qt::LeftButton)) return false;
                QPoint pointer = mouse->position().toPoint();
                move(x() + pointer.x() - press_point_.x(), y() + pointer.y() - press_point_.y());
                return true;
            }
            (void)watched;
            return false;
        },
        widget));
}

}  // namespace carvelle
