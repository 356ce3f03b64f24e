#include "preview/large_preview.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>

#include "layout/region_grid.h"
#include "model/recorded_pages.h"
#include "model/render_queue.h"
#include "model/rendered_image.h"
#include "pdf/document_slot.h"
#include "pdf/page_drawing.h"
#include "preview/event_hook.h"
#include "preview/preview_render.h"
#include "ui/theme/theme.h"
#include "ui/widgets/picture_view.h"

namespace carvelle {

// A 1920 x 1080 screen gives a view of 1536 x 918 at (192, 81).
QRect large_view_geometry(int screen_width, int screen_height) {
    int width = static_cast<int>(screen_width * 0.8);
    int height = static_cast<int>(screen_height * 0.85);
    WindowPosition at = centered_on_screen(screen_width, screen_height, width, height);
    return QRect(at.x, at.y, width, height);
}

namespace {

// The region of the request's page, read under the document lock; empty for
// an empty region. Throws when no document is open or the page cannot be read.
layout::Rect large_picture_clip(pdf::Document* document, const PreviewMeta& meta) {
    if (!document) throw std::runtime_error("no document is open");
    return exported_region(document->crop_box(meta.page_num), meta.x_r1, meta.x_r2, meta.y_r1,
                           meta.y_r2, meta.extent);
}

// Draws the region `rect` of the recording for the request, without the
// document lock. Throws when the drawing fails.
QImage draw_large_picture(const pdf::PageDrawing& drawing, const layout::Rect& rect,
                          const LargePictureRequest& request) {
    const double zoom = large_view_zoom(request.width, request.height, rect.width(), rect.height(),
                                        request.rotation) *
                        request.pixel_ratio;
    QImage image = to_qimage(drawing.render(rect, zoom, request.rotation, pdf::kMaxRenderPixels,
                                            pdf::PixelFormat::Bgrx8888));
    if (image.isNull()) throw std::runtime_error("the rendered picture is empty");
    image.setDevicePixelRatio(request.pixel_ratio);
    return image;
}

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
      resize_job_(new QTimer(this)),
      requester_(std::make_unique<model::RenderRequester>()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("大图预览"));
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    QRect screen_rect = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    QRect geometry = large_view_geometry(screen_rect.width(), screen_rect.height());
    resize(geometry.size());
    move(geometry.topLeft());
    // Holds the input while it is shown.
    setWindowModality(Qt::ApplicationModal);
    // Escape closes it, back to the preview.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);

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
    btn_left_ = new QPushButton(tr("向左旋转"), button_holder_);
    btn_right_ = new QPushButton(tr("向右旋转"), button_holder_);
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

LargePreviewView::~LargePreviewView() = default;

// Does not wait for the resize timer. If that is running as well, it draws once more at the new
// rotation, because redraw() reads rotation_ when it runs.
void LargePreviewView::rotate(int angle) {
    rotation_ = turn_rotation(rotation_, angle);
    redraw();
}

void LargePreviewView::redraw() {
    const int width = picture_view_->width();
    const int height = picture_view_->height();
    // Not laid out yet: the resize handler draws once the view has its size.
    if (!picture_view_->isVisible() || width <= 1 || height <= 1) return;
    const LargePictureRequest request{meta_, rotation_, width, height,
                                      picture_view_->devicePixelRatioF()};
    pending_ = true;
    // Only the recording needs the document: the preview cards and an
    // export wait for that, not for the (large) drawing. The answers reach
    // the view on the UI thread, and only while this is its newest request
    // (the requester goes with the view).
    auto rect = std::make_shared<layout::Rect>();
    model::RenderRequest job;
    job.slot = slot_;
    job.priority = model::render_priority::kEnlargedView;
    job.prepare = [this, request, rect](
                      pdf::Document* document,
                      model::RenderReply& reply) -> std::shared_ptr<const pdf::PageDrawing> {
        try {
            *rect = large_picture_clip(document, request.meta);
            if (rect->is_empty()) {
                // An empty region draws nothing.
                reply.send([this] { picture_ready({}, {}); });
                return nullptr;
            }
            return model::recorded_page(*document, request.meta.page_num);
        } catch (const std::exception& error) {
            reply.send(
                [this, failure = QString::fromUtf8(error.what())] { picture_ready({}, failure); });
        } catch (...) {
            reply.send([this] { picture_ready({}, QStringLiteral("unknown error")); });
        }
        return nullptr;
    };
    job.draw = [this, request, rect](const pdf::PageDrawing& drawing, model::RenderReply& reply) {
        QImage picture;
        QString failure;
        try {
            // Trimmed as the export trims it; nothing to show without content.
            if (request.meta.extent.trim) {
                const std::optional<layout::Rect> content = drawing.content_box(*rect);
                if (!content) {
                    reply.send([this] { picture_ready({}, {}); });
                    return;
                }
                *rect = *content;
            }
            picture = draw_large_picture(drawing, *rect, request);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        reply.send([this, picture, failure] { picture_ready(picture, failure); });
    };
    requester_->request(std::move(job));
}

void LargePreviewView::picture_ready(const QImage& picture, const QString& failure) {
    pending_ = false;
    if (!failure.isEmpty()) {
        std::cout << tr("大图渲染失败: %1").arg(failure).toStdString() << std::endl;
        return;
    }
    if (picture.isNull()) return;
    picture_view_->set_picture(picture);
    ++pictures_drawn_;
}

void LargePreviewView::closeEvent(QCloseEvent* event) {
    resize_job_->stop();
    // A picture on its way is not shown any more.
    requester_->cancel();
    pending_ = false;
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
                // A move event has no button() of its own, so the held buttons are read from
                // buttons().
                if (!(mouse->buttons() & Qt::LeftButton)) return false;
                QPoint pointer = mouse->position().toPoint();
                // Positions are relative to the dragged widget, which moves along with the window,
                // so press_point_ holds for the whole drag. Pressed at (30, 10) with the pointer
                // now at (34, 7), the window goes 4 right and 3 up, which puts the pointer back at
                // (30, 10).
                move(x() + pointer.x() - press_point_.x(), y() + pointer.y() - press_point_.y());
                return true;
            }
            (void)watched;
            return false;
        },
        widget));
}

}  // namespace carvelle
