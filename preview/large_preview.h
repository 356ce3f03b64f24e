#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>

#include "preview/preview_task.h"

class QPushButton;
class QTimer;

namespace carvelle {

class PictureView;
namespace pdf {
class DocumentSlot;
}
namespace model {
class RenderRequester;
}

// Size and position of the enlarged view on a screen of the given size:
// 80% x 85% (truncated), centred with integer division rounding down.
QRect large_view_geometry(int screen_width, int screen_height);

// One picture of the enlarged view: the region of `meta` turned by
// `rotation`, fitted to width x height at `pixel_ratio` device pixels per
// pixel.
struct LargePictureRequest {
    PreviewMeta meta;
    int rotation = 0;
    int width = 0;
    int height = 0;
    double pixel_ratio = 1.0;
};

// The enlarged region view: one region as big as the window allows, turned
// by quarter turns, moved by dragging its toolbar. Deletes itself on close.
class LargePreviewView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kRedrawDelayMs = 200;

    // `stored_rotation` is the page's rotation when it was opened.
    LargePreviewView(std::shared_ptr<pdf::DocumentSlot> slot, const PreviewMeta& meta,
                     int stored_rotation, QWidget* parent);
    ~LargePreviewView() override;

    int rotation() const { return rotation_; }
    // Turns by `angle` degrees and redraws at once.
    void rotate(int angle);
    // Redraws at the current rotation and size, at the screen's resolution,
    // on a drawing thread; the newest request wins. Does nothing while
    // the view is not laid out. A failure prints "大图渲染失败: {message}"
    // on standard output; an empty region draws nothing.
    void redraw();
    // A redraw is on its way.
    bool render_pending() const { return pending_; }

    PictureView* picture_view() const { return picture_view_; }
    QPushButton* rotate_left_button() const { return btn_left_; }
    QPushButton* rotate_right_button() const { return btn_right_; }
    QWidget* toolbar() const { return toolbar_; }
    QWidget* toolbar_centre() const { return toolbar_centre_; }
    QWidget* button_holder() const { return button_holder_; }
    // The pending debounced redraw (inactive when none is pending).
    const QTimer* resize_job() const { return resize_job_; }
    // Pictures drawn so far.
    int pictures_drawn() const { return pictures_drawn_; }

  protected:
    // Closing ends the view: the pending redraw is cancelled with it.
    void closeEvent(QCloseEvent* event) override;

  private:
    void bind_drag(QWidget* widget);
    // The newest redraw's outcome (delivered for the newest request only).
    void picture_ready(const QImage& picture, const QString& failure);

    std::shared_ptr<pdf::DocumentSlot> slot_;
    PreviewMeta meta_;
    int rotation_;
    QPoint press_point_;
    QTimer* resize_job_;
    PictureView* picture_view_ = nullptr;
    QPushButton* btn_left_ = nullptr;
    QPushButton* btn_right_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QWidget* toolbar_centre_ = nullptr;
    QWidget* button_holder_ = nullptr;
    int pictures_drawn_ = 0;
    // The view's place on the render queue: only the newest redraw's
    // picture is shown.
    std::unique_ptr<model::RenderRequester> requester_;
    bool pending_ = false;
};

}  // namespace carvelle
