#pragma once

#include <QPointer>
#include <memory>

#include "exporting/export_runner.h"

namespace carvelle {

class ExportProgressDialog;
namespace pdf {
class DocumentSlot;
}

// Runs `job` on the document in `source` on the export pool. The job
// touches no widget: every change of `dialog` (progress, writing, the
// outcome) is a call posted to the UI thread, skipped when the dialog is gone.
void start_export_job(std::shared_ptr<pdf::DocumentSlot> source, exporting::ExportJob job,
                      QPointer<ExportProgressDialog> dialog);

}  // namespace carvelle
