#pragma once

#include <QPointer>

#include "export/progress_dialog.h"

// Private export state of CarvelleApp.
namespace carvelle {
struct CarvelleApp::ExportState {
    // The progress dialog of the latest export while it is open.
    QPointer<ExportProgressDialog> progress_dialog;
};
}  // namespace carvelle
