/*
 * Forwards requests to a WorkspaceView, to its opener or to the model the harness owns. The
 * constructor has to create the view first, because page_list() and page_area() read it to fill
 * the columns. Opening goes through the view's opener, and is_opening() asks that same opener,
 * while has_document() looks at the model itself.
 */
#include "tests/support/workspace_harness.h"

#include <QCoreApplication>
#include <QHBoxLayout>

#include "workspace/document_opener.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"
#include "workspace/workspace_view.h"

namespace carvelle::test_support {

WorkspaceHarness::WorkspaceHarness(QWidget* parent) : QWidget(parent) {
    view_ = new WorkspaceView(&workspace_, this, this);
    // The main window's columns without the control panel: the page list,
    // then the page area taking the remaining room.
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addSpacing(1);
    columns->addWidget(page_list());
    columns->addSpacing(1);
    columns->addWidget(page_area(), 1);
    columns->addSpacing(5);
    resize(1200, 800);
    show();
    // Handles the events that show() leaves queued, such as layout and paint requests, so a test
    // starts from settled geometry.
    QCoreApplication::processEvents();
}

// The views go before the model they read.
WorkspaceHarness::~WorkspaceHarness() {
    // C++ destroys the member workspace_ before the QWidget base deletes its children, so a view
    // left to its parent would outlive the model.
    delete view_;
}

PageList* WorkspaceHarness::page_list() const {
    return view_->page_list();
}

PageArea* WorkspaceHarness::page_area() const {
    return view_->page_area();
}

PageView* WorkspaceHarness::page_view() const {
    return view_->page_view();
}

model::GutterService& WorkspaceHarness::gutter_service() {
    return view_->gutter_service();
}

void WorkspaceHarness::load_pdf() {
    view_->opener()->choose_and_open();
}

void WorkspaceHarness::open_document(const QString& path) {
    view_->opener()->open(path);
}

bool WorkspaceHarness::is_opening() const {
    return view_->opener()->is_opening();
}

void WorkspaceHarness::open_from_arguments(const QStringList& arguments) {
    view_->opener()->open_from_arguments(arguments);
}

bool WorkspaceHarness::has_document() const {
    return workspace_.document()->has_document();
}

void WorkspaceHarness::detect_gutters() {
    view_->detect_gutters();
}

void WorkspaceHarness::save_layout() {
    view_->save_layout();
}

void WorkspaceHarness::load_layout() {
    view_->load_layout();
}

bool WorkspaceHarness::is_detecting_gutters() const {
    return view_->is_detecting_gutters();
}

}  // namespace carvelle::test_support
