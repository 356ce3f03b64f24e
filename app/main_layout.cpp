#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/carvelle_app.h"
#include "app/control_panel.h"
#include "app/main_window.h"
#include "app/theme/theme.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/item_canvas.h"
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

    // Left column: the page list, 120 pixels wide whatever it contains.
    sidebar_frame = new QFrame(main_container);
    sidebar_frame->setObjectName("sidebar_frame");
    sidebar_frame->setFixedWidth(120);
    theme::set_role(sidebar_frame, "light", "frame");
    auto* sidebar = new QVBoxLayout(sidebar_frame);
    sidebar->setContentsMargins(0, 0, 0, 0);
    sidebar->setSpacing(0);

    auto* title = new QLabel(QStringLiteral(" 页面列表"), sidebar_frame);
    QFont title_font(QStringLiteral("微软雅黑"), 10);
    title_font.setBold(true);
    title->setFont(title_font);
    title->setContentsMargins(0, 5, 0, 5);
    theme::set_role(title, "light", "inverse");
    sidebar->addWidget(title);

    auto* list_container = new QFrame(sidebar_frame);
    auto* list_layout = new QHBoxLayout(list_container);
    list_layout->setContentsMargins(2, 2, 2, 2);
    list_layout->setSpacing(0);
    sidebar->addWidget(list_container, 1);

    page_tree = new QTreeWidget(list_container);
    page_tree->setObjectName("page_tree");
    theme::set_style_name(page_tree, "NoBorder.Treeview");
    page_tree->setHeaderHidden(true);
    page_tree->setColumnCount(1);
    page_tree->setRootIsDecorated(false);
    page_tree->setIndentation(0);
    page_tree->setUniformRowHeights(true);
    page_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    page_tree->setColumnWidth(0, 120);
    page_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page_tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree_scroll = page_tree->verticalScrollBar();
    theme::set_role(tree_scroll, "primary", "round");
    // The bar stays for a steady layout, but without a handle while the list
    // has nothing to scroll.
    const auto mark_scrollable = [this](int minimum, int maximum) {
        const bool idle = minimum == maximum;
        if (tree_scroll->property("nothing_to_scroll").toBool() == idle) return;
        tree_scroll->setProperty("nothing_to_scroll", idle);
        tree_scroll->style()->unpolish(tree_scroll);
        tree_scroll->style()->polish(tree_scroll);
        tree_scroll->update();
    };
    mark_scrollable(tree_scroll->minimum(), tree_scroll->maximum());
    connect(tree_scroll, &QScrollBar::rangeChanged, this, mark_scrollable);
    list_layout->addWidget(page_tree, 1);
    connect(page_tree, &QTreeWidget::itemSelectionChanged, this, [this] { on_tree_select(); });

    columns->addSpacing(1);
    columns->addWidget(sidebar_frame);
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
