#include "model/gutter_service.h"

#include <cmath>
#include <utility>

#include "gutters/combine.h"
#include "gutters/detect.h"
#include "gutters/pdf/every_page.h"
#include "gutters/pdf/page_gutters.h"
#include "layout/rect.h"
#include "model/every_page_detection.h"
#include "model/recorded_pages.h"
#include "model/workspace_model.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "pdf/page_drawing.h"

namespace carvelle::model {

GutterService::GutterService(WorkspaceModel* workspace, QObject* parent)
    : QObject(parent),
      workspace_(workspace),
      document_requester_(std::make_unique<RenderRequester>(RenderRequester::Kind::InOrder)) {
    connect(workspace_, &WorkspaceModel::document_changed, this, &GutterService::forget);
    every_page_ = new EveryPageDetection(this);
    connect(every_page_, &EveryPageDetection::progress, this, &GutterService::detection_progress);
    // The workers could not open the document's file: the sample, from the
    // session's own document, is what can be done.
    connect(every_page_, &EveryPageDetection::unreadable, this, &GutterService::detect_sample);
    connect(
        every_page_, &EveryPageDetection::finished, this,
        [this](const gutters::LaidPages& laid, const std::vector<gutters::PageObservation>& pages) {
            // Every page's gutters are known now, for snapping too.
            for (std::size_t p = 0; p < pages.size(); ++p)
                if (pages[p].read) pages_.insert_or_assign(static_cast<int>(p), pages[p].gutters);
            detecting_ = false;
            emit detecting_changed(false);
            emit document_layout_detected(laid);
        });
}

// Detections on their way deliver nothing once their requesters are gone.
GutterService::~GutterService() = default;

void GutterService::forget() {
    pages_.clear();
    pending_.clear();
    // A detection of the document replaced ends without a result.
    cancel_detection();
}

void GutterService::cancel_detection() {
    if (!detecting_) return;
    every_page_->stop();
    if (run_) {
        document_requester_->cancel();
        run_.reset();
    }
    detecting_ = false;
    emit detecting_changed(false);
}

RenderRequest GutterService::page_request(
    int page, bool shared_recording,
    std::function<void(std::optional<gutters::PageGutters>)> done) {
    auto crop = std::make_shared<layout::Rect>();
    RenderRequest request;
    request.slot = workspace_->document();
    request.priority = render_priority::kGutters;
    request.prepare = [page, shared_recording, crop, done](
                          pdf::Document* document,
                          RenderReply& reply) -> std::shared_ptr<const pdf::PageDrawing> {
        try {
            if (!document) throw pdf::PdfError("no document is open");
            *crop = document->crop_box(page);
            // The sample of the detect button is not kept: it would push the
            // pages in use out of the shared recordings.
            return shared_recording ? recorded_page(*document, page)
                                    : pdf::PageDrawing::record(*document, page);
        } catch (const std::exception&) {
            // An unreadable page has no gutters.
            reply.send([done] { done(std::nullopt); });
            return nullptr;
        }
    };
    request.draw = [crop, done](const pdf::PageDrawing& drawing, RenderReply& reply) {
        std::optional<gutters::PageGutters> found;
        try {
            // The picture detection reads, as carvelle-split draws it.
            found = gutters::detect_page_gutters(gutters::grey_picture(drawing.render(
                *crop, gutters::kDetectionDpi / 72.0, 0, gutters::kDetectionMaxPixels)));
        } catch (const std::exception&) {
            found.reset();
        }
        reply.send([done, found] { done(found); });
    };
    return request;
}

bool GutterService::detect_document() {
    if (!workspace_->has_document() || detecting_) return false;
    detecting_ = true;
    emit detecting_changed(true);
    const gutters::DocumentSource source = gutters::document_source(*workspace_->document());
    if (!source.path.empty() && every_page_->start(source)) return true;
    detect_sample();
    return true;
}

void GutterService::detect_sample() {
    run_ = std::make_unique<DocumentRun>();
    run_->sample = gutters::sample_pages(workspace_->page_count());
    if (run_->sample.empty()) {
        finish_sample();
        return;
    }
    // Every page of the sample at once, on as many pool threads; the answers
    // come in the sample's order and the last one combines them. Answers
    // reach the service only while the requester, and so the service, is
    // there.
    for (const int page : run_->sample)
        document_requester_->request(
            page_request(page, false, [this, page](std::optional<gutters::PageGutters> found) {
                // A page that cannot be read has no say; the others decide.
                // The pages looked at are known for snapping too.
                if (found) {
                    run_->found.push_back(*found);
                    pages_.emplace(page, *found);
                }
                if (++run_->answered == run_->sample.size()) finish_sample();
            }));
}

void GutterService::finish_sample() {
    const gutters::DetectedLayout found =
        gutters::detected_layout(gutters::combine_pages(run_->found));
    run_.reset();
    detecting_ = false;
    emit detecting_changed(false);
    emit document_detected(found.lines_h, found.lines_v);
}

const gutters::PageGutters* GutterService::page_gutters(int page) {
    if (const auto found = pages_.find(page); found != pages_.end()) return &found->second;
    if (!workspace_->has_document() || pending_.count(page)) return nullptr;
    // A requester per page, so that pages asked for one after another do not
    // replace each other.
    RenderRequester& requester =
        *pending_.emplace(page, std::make_unique<RenderRequester>()).first->second;
    requester.request(
        page_request(page, true, [this, page](std::optional<gutters::PageGutters> found) {
            pages_[page] = found.value_or(gutters::PageGutters{});
            emit page_gutters_found(page);
            // Last: this ends the requester whose answer this is.
            pending_.erase(page);
        }));
    return nullptr;
}

}  // namespace carvelle::model
