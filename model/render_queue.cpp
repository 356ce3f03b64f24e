#include "model/render_queue.h"

#include <atomic>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "model/pool_jobs.h"
#include "model/ui_post.h"
#include "pdf/document_slot.h"
#include "pdf/page_drawing.h"

namespace carvelle::model {

// A requester's side of the queue. Its requests from `live` on count;
// `live` is written on the UI thread and read by the steps, and is the
// largest id once the requester is gone.
struct RenderReply::State {
    explicit State(RenderRequester::Kind kind) : kind(kind) {}
    const RenderRequester::Kind kind;
    std::atomic<quint64> live{1};
    quint64 next_id = 0;  // UI thread only

    bool is_live(quint64 id) const { return id >= live.load(); }

    // InOrder: the sends of the requests that have ended, posted in the
    // order of the ids, each once every earlier live request has ended.
    std::mutex order_mutex;
    std::map<quint64, std::vector<std::function<void()>>> ended;
    quint64 next_delivery = 1;
};

// The queue of every requester, served by up to job_pool_size(Render) jobs.
class RenderQueue {
    static constexpr int kNewestJobs = 2;

  public:
    void put(const std::shared_ptr<RenderReply::State>& requester, quint64 id,
             RenderRequest request) {
        {
            std::lock_guard lock(mutex_);
            if (requester->kind == RenderRequester::Kind::Newest) retire(requester.get());
            const Key key{request.priority, ++order_};
            waiting_.emplace(key, Waiting{requester, id, std::move(request)});
            if (requester->kind == RenderRequester::Kind::InOrder) ++in_order_waiting_;
        }
        start_job();
    }

    // Drops the requester's waiting requests.
    void drop(const RenderReply::State* requester) {
        bool dropped = false;
        {
            std::lock_guard lock(mutex_);
            dropped = retire(requester);
        }
        if (dropped) start_job();
    }

    int waiting(const RenderReply::State* requester) {
        std::lock_guard lock(mutex_);
        int count = 0;
        for (const auto& [key, w] : waiting_) count += w.requester.get() == requester;
        return count;
    }

    // Posts `call` to the UI thread, where it runs only if request `id` of
    // `requester` still counts then.
    static void post(const std::shared_ptr<RenderReply::State>& requester, quint64 id,
                     std::function<void()> call) {
        post_to_ui([requester, id, call = std::move(call)] {
            // Checked on the UI thread, where requests, cancels and the
            // requester's end happen.
            if (requester->is_live(id)) call();
        });
    }

  private:
    struct Waiting {
        std::shared_ptr<RenderReply::State> requester;
        quint64 id = 0;
        RenderRequest request;
    };
    // The highest priority first, then the oldest.
    struct Key {
        int priority;
        quint64 order;
        bool operator<(const Key& other) const {
            if (priority != other.priority) return priority > other.priority;
            return order < other.order;
        }
    };

    // Called with `mutex_` held: removes a waiting request.
    Waiting take(std::map<Key, Waiting>::iterator it) {
        Waiting taken = std::move(it->second);
        waiting_.erase(it);
        if (taken.requester->kind == RenderRequester::Kind::InOrder) --in_order_waiting_;
        return taken;
    }

    // Called with `mutex_` held. A dropped request's slot may be the last
    // reference to its document: it is let go on a pool thread, not on the
    // UI thread, which never waits for the document lock.
    bool retire(const RenderReply::State* requester) {
        bool found = false;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->second.requester.get() != requester) {
                ++it;
                continue;
            }
            const auto next = std::next(it);
            retired_.push_back(take(it).request);
            it = next;
            found = true;
        }
        return found;
    }

    // Starts a job unless two run: one newest picture need not wait behind
    // one going stale, and more jobs would mostly draw stale pictures. While
    // requests of InOrder requesters wait (a batch of cards), jobs go up to
    // every thread of the pool: the jobs start further ones as they take
    // the batch's requests, so that the UI thread, which queues the cards,
    // seldom wakes threads itself, and a batch whose requests come while
    // the running jobs are busy with its first ones starts jobs for the rest.
    void start_job() {
        {
            std::lock_guard lock(mutex_);
            const int most = in_order_waiting_ > 0 ? job_pool_size(JobPool::Render) : kNewestJobs;
            if (jobs_ >= most) return;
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
            std::vector<Waiting> same_page;  // run after `next`, in their order
            bool found = false;
            bool another = false;
            {
                std::lock_guard lock(mutex_);
                retired.swap(retired_);
                if (!waiting_.empty() && !pool_jobs_stopping()) {
                    next = take(waiting_.begin());
                    take_same_page(next, same_page);
                    found = true;
                    if (in_order_waiting_ > 0 && jobs_ < job_pool_size(JobPool::Render)) {
                        ++jobs_;
                        another = true;
                    }
                }
                if (!found && retired.empty()) {
                    --jobs_;
                    return;
                }
            }
            retired.clear();
            if (another) start_pool_job(JobPool::Render, [this] { serve(); });
            if (found) run(next);
            for (Waiting& job : same_page) {
                if (pool_jobs_stopping()) break;
                run(job);
            }
        }
    }

    // Called with `mutex_` held: takes the requests waiting for the page of
    // `first`, of its requester and document, when it draws on a private
    // copy, so that this thread's recording of the page serves them all.
    void take_same_page(const Waiting& first, std::vector<Waiting>& taken) {
        const RenderRequest& request = first.request;
        if (!request.private_copy || request.page < 0) return;
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            const Waiting& w = it->second;
            if (w.requester != first.requester || w.request.slot != request.slot ||
                !w.request.private_copy || w.request.page != request.page) {
                ++it;
                continue;
            }
            const auto next = std::next(it);
            taken.push_back(take(it));
            it = next;
        }
    }

    static void run(Waiting& job) {
        RenderReply reply(job.requester, job.id);
        try {
            steps(job, reply);
        } catch (...) {
            // A failed request delivers nothing; the queue goes on.
            reply.held_.clear();
        }
        if (job.requester->kind == RenderRequester::Kind::InOrder) deliver_in_order(reply);
    }

    static void steps(Waiting& job, RenderReply& reply) {
        if (reply.stale()) return;
        if (job.request.private_copy) {
            // The recording, made in the copy's context, is drawn and let go
            // inside the step.
            const bool ran = job.request.slot->with_private_copy([&](pdf::Document& copy) {
                if (reply.stale()) return;
                const std::shared_ptr<const pdf::PageDrawing> drawing =
                    job.request.prepare(&copy, reply);
                if (!drawing || reply.stale()) return;
                job.request.draw(*drawing, reply);
            });
            if (ran) return;
        }
        std::shared_ptr<const pdf::PageDrawing> drawing = job.request.slot->with_document(
            [&](pdf::Document* document) -> std::shared_ptr<const pdf::PageDrawing> {
                if (reply.stale()) return nullptr;
                return job.request.prepare(document, reply);
            });
        if (!drawing || reply.stale()) return;
        job.request.draw(*drawing, reply);
    }

    // Every request of an InOrder requester taken by a job ends here, with
    // sends or without; requests dropped unstarted are older than `live`.
    static void deliver_in_order(RenderReply& reply) {
        RenderReply::State& state = *reply.requester_;
        std::lock_guard lock(state.order_mutex);
        state.ended.emplace(reply.id_, std::move(reply.held_));
        const quint64 live = state.live.load();
        if (state.next_delivery < live) state.next_delivery = live;
        // Outcomes of cancelled requests never come.
        while (!state.ended.empty() && state.ended.begin()->first < state.next_delivery)
            state.ended.erase(state.ended.begin());
        while (!state.ended.empty() && state.ended.begin()->first == state.next_delivery) {
            for (auto& call : state.ended.begin()->second)
                post(reply.requester_, state.next_delivery, std::move(call));
            state.ended.erase(state.ended.begin());
            ++state.next_delivery;
        }
    }

  private:
    std::mutex mutex_;
    std::map<Key, Waiting> waiting_;      // Newest requesters: at most one each
    std::vector<RenderRequest> retired_;  // dropped before they started
    quint64 order_ = 0;
    int jobs_ = 0;
    int in_order_waiting_ = 0;  // of `waiting_`, those of InOrder requesters
};

namespace {

RenderQueue& render_queue() {
    static RenderQueue* queue = new RenderQueue;  // used until the process ends
    return *queue;
}

}  // namespace

bool RenderReply::stale() const {
    return !requester_->is_live(id_);
}

void RenderReply::send(std::function<void()> call) {
    if (stale()) return;
    if (requester_->kind == RenderRequester::Kind::InOrder) {
        held_.push_back(std::move(call));
        return;
    }
    RenderQueue::post(requester_, id_, std::move(call));
}

RenderRequester::RenderRequester(Kind kind) : state_(std::make_shared<RenderReply::State>(kind)) {}

RenderRequester::~RenderRequester() {
    state_->live.store(std::numeric_limits<quint64>::max());
    render_queue().drop(state_.get());
}

quint64 RenderRequester::request(RenderRequest request) {
    const quint64 id = ++state_->next_id;
    if (state_->kind == Kind::Newest) state_->live.store(id);
    render_queue().put(state_, id, std::move(request));
    return id;
}

void RenderRequester::cancel() {
    state_->live.store(state_->next_id + 1);
    render_queue().drop(state_.get());
}

int RenderRequester::waiting() const {
    return render_queue().waiting(state_.get());
}

}  // namespace carvelle::model
