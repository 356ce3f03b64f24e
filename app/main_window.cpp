#include "app/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include "model/settings_store.h"

namespace carvelle {
namespace {

// The one local PDF file a drag carries, or an empty string: several files,
// remote addresses and other kinds of files are not taken.
QString dropped_pdf(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().first();
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    return QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0
               ? path
               : QString();
}

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
}

MainWindow::~MainWindow() {
    gone_->store(true);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A maximised window is remembered with the size it returns to.
    model::SettingsStore().set_window_placement(
        {isMaximized() ? normalGeometry() : geometry(), isMaximized()});
    QWidget::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!dropped_pdf(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QString path = dropped_pdf(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    emit pdf_dropped(path);
}

}  // namespace carvelle
