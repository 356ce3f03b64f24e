#include "app/main_window.h"

namespace carvelle {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {}

MainWindow::~MainWindow() { gone_->store(true); }

}  // namespace carvelle
