#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/carvelle_app.h"
#include "app/control_panel.h"
#include "app/main_window.h"
#include "app/theme/theme.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"

namespace carvelle {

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
    page_area_ = new PageArea(workspace_, page_renderer_, &gutter_service(), main_container);
    columns->addWidget(page_area_, 1);
    columns->addSpacing(5);
    columns->addWidget(control_panel_);
    columns->addSpacing(5);
}

}  // namespace carvelle
