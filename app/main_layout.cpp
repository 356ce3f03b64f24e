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
#include "app/main_window.h"
#include "app/theme/theme.h"
#include "workspace/page_area.h"

namespace carvelle {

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

    apply_treeview_style();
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
    control_panel = new QFrame(main_container);
    control_panel->setObjectName("control_panel");
    control_panel->setFixedWidth(220);
    theme::set_role(control_panel, "bg", "frame");
    setup_right_panel();

    // Middle column: info bar, page view and the floating page buttons.
    page_area_ = new PageArea(workspace_, page_renderer_, &gutter_service(), main_container);
    columns->addWidget(page_area_, 1);
    columns->addSpacing(5);
    columns->addWidget(control_panel);
    columns->addSpacing(5);

    // The page list follows the page shown, however it was chosen.
    connect(workspace_, &model::WorkspaceModel::current_page_changed, this,
            [this] { highlight_current_page_in_tree(); });
}

}  // namespace carvelle
