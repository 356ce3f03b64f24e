#pragma once

#include <QObject>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "gutters/gutter.h"
#include "gutters/pdf/laid_pages.h"
#include "model/render_queue.h"

namespace carvelle::model {

class WorkspaceModel;
class EveryPageDetection;

// The gutters of the open document, found in the background: those of
// single pages (for snapping a dragged line) and those of the whole document
// (the detect button). Each page is a request on the program's render queue:
// recorded under the document lock, drawn and analysed without it on a pool
// thread (the detect button's sample: every page at once, on as many
// threads), the result handed back to the UI thread. Opening another
// document forgets what was found and drops results still on their way.
class GutterService : public QObject {
    Q_OBJECT
  public:
    explicit GutterService(WorkspaceModel* workspace, QObject* parent = nullptr);
    ~GutterService() override;

    // The gutters of `page` when known; otherwise asks for them in the
    // background (once per page) and returns null.
    const gutters::PageGutters* page_gutters(int page);

    // The gutters known so far, by page (those asked for and those of the
    // detect button's sample); nothing is asked for.
    const std::map<int, gutters::PageGutters>& known_pages() const { return pages_; }

    // Starts detecting the document's gutters: every page of its file, or a
    // sample of its pages for a document the detection cannot open again
    // (one opened from memory, an encrypted one); refused (false) without a
    // document or while a detection runs.
    bool detect_document();
    bool is_detecting() const { return detecting_; }
    // Ends the detection under way without a result (what single pages
    // gave so far stays known).
    void cancel_detection();

  signals:
    void detecting_changed(bool detecting);
    // The cut lines at the document's gutters; both empty when none was
    // found. Not sent for a document that was replaced meanwhile.
    void document_detected(const std::vector<double>& lines_h, const std::vector<double>& lines_v);
    void page_gutters_found(int page);
    // Every page looked at: the layouts they agree on (found false: none).
    // Not sent for a document that was replaced meanwhile.
    void document_layout_detected(const gutters::LaidPages& laid);
    // How many pages of the document the detection has looked at.
    void detection_progress(int done, int total);

  private:
    struct DocumentRun {
        std::vector<int> sample;   // the pages looked at
        std::size_t answered = 0;  // how many of them have answered
        std::vector<gutters::PageGutters> found;
    };

    void forget();
    // The detection of a sample of the document's pages.
    void detect_sample();
    // The detection of `page` of the open document; `done` runs on the UI
    // thread with its gutters (none: the page cannot be read).
    RenderRequest page_request(int page, bool shared_recording,
                               std::function<void(std::optional<gutters::PageGutters>)> done);
    // Combines the sample's gutters into the lines found.
    void finish_sample();

    WorkspaceModel* workspace_;
    bool detecting_ = false;
    std::map<int, gutters::PageGutters> pages_;  // detected pages of this document
    // The pages being detected, each with its own requester; forgetting
    // them drops their results.
    std::map<int, std::unique_ptr<RenderRequester>> pending_;
    // The detect button's detection: the sample's pages at once.
    std::unique_ptr<RenderRequester> document_requester_;
    std::unique_ptr<DocumentRun> run_;
    // The detect button's detection of every page.
    EveryPageDetection* every_page_ = nullptr;
};

}  // namespace carvelle::model
