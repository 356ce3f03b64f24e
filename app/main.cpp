// Program entry: process DPI set-up, the main window, the event loop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "ui/theme/theme.h"
#include "app/startup_language.h"
#include "ui/translations.h"
#include "model/settings_store.h"
#include "pdf/output_document.h"
#include "platform/allocator.h"
#include "platform/dpi.h"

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
    auto* window = new carvelle::MainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->open_from_arguments(QCoreApplication::arguments());
    int code = application.exec();
    // The program ends at once: background jobs (an export, the preview
    // worker) do not hold the process open, and an unfinished export leaves
    // no temporary file behind.
    carvelle::pdf::discard_unfinished_saves();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
