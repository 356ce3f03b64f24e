#pragma once

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "gutters/gutter.h"
#include "layout/cut_lines.h"

namespace carvelle::model {

class WorkspaceModel;

// The gutters of the open document, found in the background: those of
// single pages (for snapping a dragged line) and those of the whole document
// (the detect button). Each detection runs on a short-lived thread with its
// own MuPDF context, holding the document lock only while it renders, and
// hands its result back to the thread that owns the service. Opening another
// document forgets what was found and drops results still on their way.
class GutterService : public QObject {
    Q_OBJECT
  public:
    explicit GutterService(WorkspaceModel* workspace, QObject* parent = nullptr);
    ~GutterService() override;

    // The gutters of `page` when known; otherwise asks for them in the
    // background (once per page) and returns null.
    const gutters::PageGutters* page_gutters(int page);

    // Starts detecting the document's gutters; refused (false) without a
    // document or while a detection runs.
    bool detect_document();
    bool is_detecting() const { return detecting_; }

  signals:
    void detecting_changed(bool detecting);
    // The cut lines at the document's gutters; both empty when none was
    // found. Not sent for a document that was replaced meanwhile.
    void document_detected(const std::vector<double>& lines_h, const std::vector<double>& lines_v);
    void page_gutters_found(int page);

  private:
    void forget();

    WorkspaceModel* workspace_;
    // Alive as long as the service: a result whose token is gone, or whose
    // generation is an earlier document's, is dropped.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
    bool detecting_ = false;
    std::map<int, gutters::PageGutters> pages_;  // detected pages of this document
    std::set<int> pending_;                      // pages being detected
};

// The gutter of `found` for a cut line of `axis`
// whose centre lies within `max_pixels` of position `r` on a page drawn
// `page_pixels` long on that axis; the nearest such gutter, or none.
std::optional<gutters::Gutter> nearest_gutter(const gutters::PageGutters& found, double r,
                                              layout::Axis axis, double page_pixels,
                                              double max_pixels);

}  // namespace carvelle::model
