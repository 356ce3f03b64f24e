// Pointer and wheel input of the page view: turns Qt events on the canvas
// viewport into CanvasEvents and hands each to exactly one operation.
#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cstdlib>

#include "app/carvelle_app.h"
#include "app/widgets/item_canvas.h"

namespace carvelle {

namespace {

// What a press or a drag with `buttons` does: Shift + left and the middle
// button pan, the left button alone edits the cut lines, the left button
// winning when both are held.
enum class Gesture { kNone, kPan, kEdit };

Gesture gesture_of(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    if (buttons & Qt::LeftButton)
        return (modifiers & Qt::ShiftModifier) ? Gesture::kPan : Gesture::kEdit;
    if (buttons & Qt::MiddleButton) return Gesture::kPan;
    return Gesture::kNone;
}

CanvasEvent canvas_event(const QSinglePointEvent& e, Qt::MouseButtons held) {
    CanvasEvent event;
    const QPoint at = e.position().toPoint();
    const QPoint global = e.globalPosition().toPoint();
    event.x = at.x();
    event.y = at.y();
    event.x_root = global.x();
    event.y_root = global.y();
    event.modifiers = e.modifiers();
    event.held = held;
    return event;
}

class PageViewInput : public QObject {
  public:
    PageViewInput(CarvelleApp* app, QObject* parent) : QObject(parent), app_(app) {
        setObjectName(QStringLiteral("page_view_input"));
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:  // the second press of a double click
                press(*static_cast<QMouseEvent*>(event));
                return true;
            case QEvent::MouseMove:
                motion(*static_cast<QMouseEvent*>(event));
                return true;
            case QEvent::MouseButtonRelease:
                release(*static_cast<QMouseEvent*>(event));
                return true;
            case QEvent::Wheel:
                wheel(*static_cast<QWheelEvent*>(event));
                return true;
            case QEvent::ContextMenu:
                // The right-button menu opens on release (on_right_click);
                // no other widget shows one for the same click.
                return true;
            default:
                return false;
        }
    }

  private:
    void press(const QMouseEvent& e) {
        const CanvasEvent event = canvas_event(e, e.buttons() & ~e.button());
        // Only the pressed button counts: a Shift + left press pans and never
        // picks a line.
        switch (gesture_of(e.button(), e.modifiers())) {
            case Gesture::kPan:
                app_->start_pan(event);
                break;
            case Gesture::kEdit:
                app_->on_mouse_down(event);
                break;
            case Gesture::kNone:
                break;
        }
    }

    void motion(const QMouseEvent& e) {
        const CanvasEvent event = canvas_event(e, e.buttons());
        switch (gesture_of(e.buttons(), e.modifiers())) {
            case Gesture::kPan:
                app_->on_pan(event);
                break;
            case Gesture::kEdit:
                app_->on_mouse_drag(event);
                break;
            case Gesture::kNone:
                app_->on_mouse_hover(event);
                break;
        }
    }

    void release(const QMouseEvent& e) {
        const CanvasEvent event = canvas_event(e, e.buttons() | e.button());
        switch (e.button()) {
            case Qt::LeftButton:
                app_->on_mouse_up(event);  // also ends a pan, with or without Shift
                break;
            case Qt::MiddleButton:
                app_->end_pan(event);
                break;
            case Qt::RightButton:
                app_->on_right_click(event);
                break;
            default:
                break;
        }
    }

    void wheel(const QWheelEvent& e) {
        // One zoom step per event, whatever its size, for the vertical wheel
        // only: a sideways touchpad swipe is no zoom. Events that carry no
        // movement at all (scroll phase notices of touchpads) are no turn of
        // the wheel either.
        QPoint delta = e.angleDelta();
        if (delta.isNull()) delta = e.pixelDelta();
        if (delta.y() == 0 || std::abs(delta.x()) > std::abs(delta.y())) return;
        CanvasEvent event = canvas_event(e, e.buttons());
        event.delta = delta.y();
        app_->on_zoom(event);
    }

    CarvelleApp* app_;
};

}  // namespace

void CarvelleApp::bind_page_view_input() {
    if (!canvas) return;
    QWidget* viewport = canvas->viewport();
    if (viewport->findChild<QObject*>(QStringLiteral("page_view_input"),
                                      Qt::FindDirectChildrenOnly))
        return;
    viewport->setMouseTracking(true);  // motion without a button reaches the hover
    viewport->installEventFilter(new PageViewInput(this, viewport));
}

}  // namespace carvelle
