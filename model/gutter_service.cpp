#include "model/gutter_service.h"

#include <cmath>
#include <mutex>
#include <thread>

#include "export/page_gutters.h"
#include "model/ui_post.h"
#include "model/workspace_model.h"
#include "pdf/context.h"
#include "pdf/document_slot.h"

namespace carvelle::model {
namespace {

// A detection thread's reference to the slot may be the last one: the
// document must be released under the document lock.
void release(std::shared_ptr<pdf::DocumentSlot>& slot) {
    std::lock_guard lock(pdf::document_mutex());
    slot.reset();
}

}  // namespace

GutterService::GutterService(WorkspaceModel* workspace, QObject* parent)
    : QObject(parent), workspace_(workspace) {
    connect(workspace_, &WorkspaceModel::document_changed, this, &GutterService::forget);
}

GutterService::~GutterService() = default;

void GutterService::forget() {
    ++*generation_;
    pages_.clear();
    pending_.clear();
}

bool GutterService::detect_document() {
    if (!workspace_->has_document() || detecting_) return false;
    detecting_ = true;
    emit detecting_changed(true);
    std::weak_ptr<std::uint64_t> token = generation_;
    std::thread([this, token, slot = workspace_->document(), pages = workspace_->page_count(),
                 generation = *generation_]() mutable {
        exporting::DetectedLayout found;
        try {
            found = exporting::detected_layout(exporting::detect_document(*slot, pages));
        } catch (const std::exception&) {
            // Nothing readable: reported as nothing found.
        }
        release(slot);
        // `this` is only touched on the UI thread, after the token shows that
        // the service is still there.
        post_to_ui([this, token, generation, found] {
            const std::shared_ptr<std::uint64_t> alive = token.lock();
            if (!alive) return;
            detecting_ = false;
            emit detecting_changed(false);
            if (*alive != generation) return;
            emit document_detected(found.lines_h, found.lines_v);
        });
    }).detach();
    return true;
}

const gutters::PageGutters* GutterService::page_gutters(int page) {
    if (const auto found = pages_.find(page); found != pages_.end()) return &found->second;
    if (!workspace_->has_document() || pending_.count(page)) return nullptr;
    pending_.insert(page);
    std::weak_ptr<std::uint64_t> token = generation_;
    std::thread([this, token, slot = workspace_->document(), page,
                 generation = *generation_]() mutable {
        gutters::PageGutters found;
        try {
            found = exporting::detect_page(*slot, page);
        } catch (const std::exception&) {
            // An unreadable page has no gutters to snap to.
        }
        release(slot);
        post_to_ui([this, token, page, generation, found] {
            const std::shared_ptr<std::uint64_t> alive = token.lock();
            if (!alive || *alive != generation) return;
            pending_.erase(page);
            pages_[page] = found;
            emit page_gutters_found(page);
        });
    }).detach();
    return nullptr;
}

std::optional<gutters::Gutter> nearest_gutter(const gutters::PageGutters& found, double r,
                                              layout::Axis axis, double page_pixels,
                                              double max_pixels) {
    if (page_pixels <= 0) return std::nullopt;
    const gutters::Gutter* best = nullptr;
    double best_distance = max_pixels;
    for (const gutters::Gutter& g :
         axis == layout::Axis::Horizontal ? found.horizontal : found.vertical) {
        const double distance = std::abs(r - g.centre) * page_pixels;
        if (distance <= best_distance) {
            best_distance = distance;
            best = &g;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace carvelle::model
