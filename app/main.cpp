// Program entry: process DPI set-up, the main window, the event loop.
#include <QApplication>
#include <QPointer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "app/startup_language.h"
#include "model/pool_jobs.h"
#include "model/settings_store.h"
#include "pdf/output_document.h"
#include "platform/allocator.h"
#include "platform/dpi.h"
#include "ui/theme/theme.h"
#include "ui/translations.h"

int main(int argc, char** argv) {
    carvelle::platform::set_process_dpi_awareness();
    carvelle::platform::keep_freed_memory_for_reuse();
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Carvelle"));
    QApplication::setApplicationName(QStringLiteral("Carvelle"));
    // Chinese unless CARVELLE_LANG or the remembered choice names another
    // language; the system's locale does not choose.
    carvelle::install_translations(application, carvelle::startup_language());
    carvelle::theme::use_theme(carvelle::model::SettingsStore().theme(
        carvelle::theme::theme_names(), QStringLiteral("cosmo")));
    QPointer<carvelle::MainWindow> window = new carvelle::MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open_from_arguments(QCoreApplication::arguments());
    int code = application.exec();
    // The window is deleted now (a closed one deletes itself later, one left
    // open by a quit from the menu is deleted here), so that its views end
    // their background work (the preview's pictures) first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete window.data();
    // The program ends at once: background jobs are asked to stop (an
    // export ends at its next page, jobs not yet started are dropped) and
    // given a moment to finish; an unfinished save (which nothing stops
    // midway) leaves no temporary file behind.
    carvelle::stop_pool_jobs();
    const bool finished = carvelle::wait_for_pool_jobs(std::chrono::milliseconds(300));
    carvelle::pdf::discard_unfinished_saves();
    std::fflush(stdout);
    std::fflush(stderr);
    // A job still busy (a save, a long drawing) does not hold the process
    // open either: the process ends without running static destructors
    // beneath it.
    if (!finished) std::_Exit(code);
    return code;
}
