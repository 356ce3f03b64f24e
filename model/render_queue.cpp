#include "model/render_queue.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "model/pool_jobs.h"
#include "model/ui_post.h"
#include "pdf/document_slot.h"
#include "pdf/page_drawing.h"

namespace carvelle::model {

// A requester's side of the queue. `latest` is written on the UI thread and
// read by the steps; 0 once the requester is gone.
struct RenderReply::State {
    std::atomic<quint64> latest{0};
    quint64 next_id = 0;  // UI thread only
};

namespace {

struct Waiting {
    std::shared_ptr<RenderReply::State> requester;
    quint64 id = 0;
    quint64 order = 0;
    RenderRequest request;
};

// The queue of every requester, served by up to job_pool_size(Render) jobs.
class RenderQueue {
  public:
    void put(const std::shared_ptr<RenderReply::State>& requester, quint64 id,
             RenderRequest request) {
        {
            std::lock_guard lock(mutex_);
            retire(requester.get());
            waiting_.push_back({requester, id, ++order_, std::move(request)});
        }
        start_job();
    }

    // Drops the requester's waiting request.
    void drop(const RenderReply::State* requester) {
        bool dropped = false;
        {
            std::lock_guard lock(mutex_);
            dropped = retire(requester);
        }
        if (dropped) start_job();
    }

  private:
    // Called with `mutex_` held. A replaced request's slot may be the last
    // reference to its document: it is let go on a pool thread, not on the
    // UI thread, which never waits for the document lock.
    bool retire(const RenderReply::State* requester) {
        const auto found = std::find_if(waiting_.begin(), waiting_.end(), [&](const Waiting& w) {
            return w.requester.get() == requester;
        });
        if (found == waiting_.end()) return false;
        retired_.push_back(std::move(found->request));
        waiting_.erase(found);
        return true;
    }

    void start_job() {
        {
            std::lock_guard lock(mutex_);
            if (jobs_ >= job_pool_size(JobPool::Render)) return;
            ++jobs_;
        }
        start_pool_job(JobPool::Render, [this] { serve(); });
    }

    // A job: runs the waiting requests, the highest priority (then the
    // oldest) first, until none is left or the program stops.
    void serve() {
        for (;;) {
            std::vector<RenderRequest> retired;
            Waiting next;
            bool found = false;
            {
                std::lock_guard lock(mutex_);
                retired.swap(retired_);
                if (!waiting_.empty() && !pool_jobs_stopping()) {
                    const auto best = std::min_element(
                        waiting_.begin(), waiting_.end(), [](const Waiting& a, const Waiting& b) {
                            if (a.request.priority != b.request.priority)
                                return a.request.priority > b.request.priority;
                            return a.order < b.order;
                        });
                    next = std::move(*best);
                    waiting_.erase(best);
                    found = true;
                }
                if (!found && retired.empty()) {
                    --jobs_;
                    return;
                }
            }
            retired.clear();
            if (found) run(next);
        }
    }

    static void run(Waiting& job) {
        RenderReply reply(job.requester, job.id);
        try {
            if (reply.stale()) return;
            std::shared_ptr<const pdf::PageDrawing> drawing = job.request.slot->with_document(
                [&](pdf::Document* document) -> std::shared_ptr<const pdf::PageDrawing> {
                    if (reply.stale()) return nullptr;
                    return job.request.prepare(document, reply);
                });
            if (!drawing || reply.stale()) return;
            job.request.draw(*drawing, reply);
        } catch (...) {
            // A failed request delivers nothing; the queue goes on.
        }
    }

    std::mutex mutex_;
    std::vector<Waiting> waiting_;        // at most one per requester
    std::vector<RenderRequest> retired_;  // replaced before they started
    quint64 order_ = 0;
    int jobs_ = 0;
};

RenderQueue& render_queue() {
    static RenderQueue* queue = new RenderQueue;  // used until the process ends
    return *queue;
}

}  // namespace

bool RenderReply::stale() const {
    return requester_->latest.load() != id_;
}

void RenderReply::send(std::function<void()> call) {
    if (stale()) return;
    post_to_ui([requester = requester_, id = id_, call = std::move(call)] {
        // Checked on the UI thread, where requests, cancels and the
        // requester's end happen.
        if (requester->latest.load() == id) call();
    });
}

RenderRequester::RenderRequester() : state_(std::make_shared<RenderReply::State>()) {}

RenderRequester::~RenderRequester() {
    state_->latest.store(0);
    render_queue().drop(state_.get());
}

quint64 RenderRequester::request(RenderRequest request) {
    const quint64 id = ++state_->next_id;
    state_->latest.store(id);
    render_queue().put(state_, id, std::move(request));
    return id;
}

void RenderRequester::cancel() {
    state_->latest.store(++state_->next_id);
    render_queue().drop(state_.get());
}

}  // namespace carvelle::model
