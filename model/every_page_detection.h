#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "gutters/pdf/every_page.h"
#include "gutters/pdf/laid_pages.h"

namespace carvelle::model {

// The detect button's detection of every page of a document, in the
// background: one job on the program's render pool runs the detection,
// whose workers each open their own copy of the document, and its progress
// and result come back to the UI thread. Stopping it, or deleting this
// object, drops a result still on its way; the job itself ends at its next
// step.
class EveryPageDetection : public QObject {
    Q_OBJECT
  public:
    explicit EveryPageDetection(QObject* parent = nullptr);
    ~EveryPageDetection() override;

    // Starts detecting on the document `source` names; false while one runs.
    bool start(gutters::DocumentSource source);
    // Ends the detection under way without a result.
    void stop();
    bool is_running() const { return run_ != nullptr; }

  signals:
    void progress(int done, int total);
    // The layouts the pages agree on (found false: nothing was found), and
    // what was seen on each page.
    void finished(const gutters::LaidPages& laid,
                  const std::vector<gutters::PageObservation>& pages);
    // The document could not be opened for detection (an encrypted one, say,
    // whose password the session does not keep).
    void unreadable();

  private:
    struct Run;
    std::shared_ptr<Run> run_;
};

}  // namespace carvelle::model
