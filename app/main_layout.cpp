#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/carvelle_app.h"
#include "app/control_panel.h"
#include "app/main_window.h"
#include "app/theme/theme.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/item_canvas.h"
#include "workspace/page_list.h"
#include "workspace/page_view_background.h"

namespace carvelle {

namespace {

// Keeps the floating page buttons at their relative places when the canvas
// area changes size.
class FloatButtonPlacer : public QObject {
  public:
    FloatButtonPlacer(CarvelleApp* app, QObject* parent) : QObject(parent), app_(app) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == app_->canvas_area)
            app_->update_float_buttons();
        return false;
    }

  private:
    CarvelleApp* app_;
};

}  // namespace

void CarvelleApp::setup_main_layout() {
    main_container = new QFrame(root);
    root->layout()->addWidget(main_container);
    auto* columns = new QHBoxLayout(main_container);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    // Left column: the page list, in its named style.
    page_list_ = new PageList(workspace_, main_container);
    columns->addSpacing(1);
    columns->addWidget(page_list_);
    columns->addSpacing(1);

    // Right column: the control panel, 220 pixels wide, built before the
    // canvas area, which takes the remaining room.
    control_panel_ = new ControlPanel(workspace_, main_container);

    // Middle column: info bar, page view and the floating page buttons.
    canvas_area = new QFrame(main_container);
    canvas_area->setObjectName("canvas_area");
    auto* area = new QVBoxLayout(canvas_area);
    area->setContentsMargins(5, 5, 5, 5);
    area->setSpacing(0);
    info_bar = new ElidedLabel(canvas_area);
    info_bar->setObjectName("info_bar");
    info_bar->setAlignment(Qt::AlignCenter);
    theme::set_role(info_bar, "primary", "label");
    area->addWidget(info_bar);
    area->addSpacing(5);

    canvas = new ItemCanvas(canvas_area);
    canvas->setObjectName("page_view");
    canvas->set_background(kPageViewBackground);
    canvas->viewport()->setCursor(Qt::CrossCursor);
    canvas->setFocusPolicy(Qt::StrongFocus);
    apply_page_view_border();
    area->addWidget(canvas, 1);

    columns->addWidget(canvas_area, 1);
    columns->addSpacing(5);
    columns->addWidget(control_panel_);
    columns->addSpacing(5);

    apply_float_btn_style();
    auto make_float_button = [this](const QString& text) {
        auto* button = new QPushButton(text, canvas_area);
        theme::set_style_name(button, "float_button");
        button->setFocusPolicy(Qt::NoFocus);
        button->ensurePolished();  // measure with the style's own font
        int char_width = button->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        button->setFixedWidth(std::max(char_width * 3 + 12, 32));
        button->hide();
        return button;
    };
    btn_prev_float = make_float_button(QStringLiteral("\u276E"));
    btn_next_float = make_float_button(QStringLiteral("\u276F"));
    btn_prev_float->setToolTip(QStringLiteral("上一页 (PageUp)"));
    btn_next_float->setToolTip(QStringLiteral("下一页 (PageDown)"));
    connect(btn_prev_float, &QPushButton::clicked, this, [this] { prev_page(); });
    connect(btn_next_float, &QPushButton::clicked, this, [this] { next_page(); });
    canvas_area->installEventFilter(new FloatButtonPlacer(this, this));

    // Page view input; its own size changes redraw it.
    bind_page_view_input();
    connect(canvas, &ItemCanvas::resized, this, [this] { on_resize(canvas); });
}

}  // namespace carvelle
