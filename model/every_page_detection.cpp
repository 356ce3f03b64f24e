/*
 * Runs the detection in one pool job and brings its progress and outcome back to the UI thread as
 * signals. The job and the object share a Run: posted replies reach the object only through
 * Run::owner, and stop clears that pointer, so replies still queued do nothing.
 */
#include "model/every_page_detection.h"

#include <atomic>
#include <utility>

#include "model/pool_jobs.h"
#include "model/ui_post.h"

namespace carvelle::model {

// What the job and the UI thread share. `owner` is read and cleared on the
// UI thread only: the replies posted by the job check it there.
struct EveryPageDetection::Run {
    // Not owning; the destructor calls stop, which clears it before the object is gone.
    EveryPageDetection* owner = nullptr;
    // Atomic because the UI thread sets it while the job reads it.
    std::atomic<bool> stop{false};
};

EveryPageDetection::EveryPageDetection(QObject* parent) : QObject(parent) {}

EveryPageDetection::~EveryPageDetection() {
    stop();
}

bool EveryPageDetection::start(gutters::DocumentSource source) {
    if (run_) return false;
    run_ = std::make_shared<Run>();
    run_->owner = this;
    // The job holds its own reference, so the Run outlives stop resetting run_.
    start_pool_job(JobPool::Render, [run = run_, source = std::move(source)] {
        gutters::DetectionCallbacks callbacks;
        callbacks.stop = [&run] { return run->stop.load() || pool_jobs_stopping(); };
        // A hundred steps at most reach the UI thread, whatever the pages.
        int told = -1;
        callbacks.progress = [&run, &told](int done, int total) {
            // 100LL widens the product so that large page counts cannot overflow int. 37 of 250
            // pages is step 14, and further counts in that step are not posted.
            const int step = total > 0 ? static_cast<int>(100LL * done / total) : 100;
            if (step == told) return;
            told = step;
            post_to_ui([run, done, total] {
                if (run->owner) emit run->owner->progress(done, total);
            });
        };
        const gutters::EveryPageGutters seen = gutters::detect_every_page(source, {}, callbacks);
        if (run->stop.load()) return;
        if (seen.end == gutters::DetectionEnd::Unreadable) {
            post_to_ui([run] {
                EveryPageDetection* owner = run->owner;
                if (!owner) return;
                // Cleared before the signal, so a connected slot sees is_running() false and can
                // start again at once.
                owner->run_.reset();
                emit owner->unreadable();
            });
            return;
        }
        gutters::LaidPages laid = gutters::laid_pages(gutters::agree_on_layout(seen.pages));
        post_to_ui([run, laid = std::move(laid), pages = seen.pages] {
            EveryPageDetection* owner = run->owner;
            if (!owner) return;
            owner->run_.reset();
            emit owner->finished(laid, pages);
        });
    });
    return true;
}

void EveryPageDetection::stop() {
    if (!run_) return;
    run_->stop = true;
    run_->owner = nullptr;
    run_.reset();
}

}  // namespace carvelle::model
