#include "pdf/render_deadline.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace carvelle::pdf {

namespace {

std::atomic<std::chrono::milliseconds::rep> time_limit_ms{kDefaultRenderTimeLimit.count()};

using Clock = std::chrono::steady_clock;

// The deadlines of the renders running now, watched by one thread that
// sleeps until the earliest. A deadline is raised and removed under the
// lock, so a render that has removed its own is never touched afterwards.
class DeadlineWatcher {
  public:
    std::uint64_t add(fz_cookie* cookie, Clock::time_point due) {
        std::lock_guard lock(mutex_);
        if (!started_) {
            // Lives as long as the process, like the watcher object itself.
            std::thread([this] { watch(); }).detach();
            started_ = true;
        }
        const std::uint64_t id = next_id_++;
        const bool earliest = pending_.empty() || due < pending_.begin()->first.first;
        pending_.emplace(std::make_pair(due, id), cookie);
        if (earliest) changed_.notify_one();
        return id;
    }

    void remove(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->first.second == id) {
                pending_.erase(it);
                return;
            }
        }
    }

  private:
    void watch() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (pending_.empty()) {
                changed_.wait(lock);
                continue;
            }
            const auto earliest = pending_.begin();
            // A copy: the entry may be removed while this thread sleeps.
            const Clock::time_point due = earliest->first.first;
            if (Clock::now() < due) {
                changed_.wait_until(lock, due);
                continue;
            }
            std::atomic_ref<int>(earliest->second->abort).store(1);
            pending_.erase(earliest);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    std::uint64_t next_id_ = 0;
    // Keyed by due time, then by id, so that equal times stay apart.
    std::map<std::pair<Clock::time_point, std::uint64_t>, fz_cookie*> pending_;
};

DeadlineWatcher& watcher() {
    static DeadlineWatcher* instance = new DeadlineWatcher;  // used until the process ends
    return *instance;
}

}  // namespace

void set_render_time_limit(std::chrono::milliseconds limit) {
    time_limit_ms.store(limit.count());
}

std::chrono::milliseconds render_time_limit() {
    return std::chrono::milliseconds(time_limit_ms.load());
}

RenderDeadline::RenderDeadline(fz_cookie* cookie, std::chrono::milliseconds limit)
    : id_(watcher().add(cookie, Clock::now() + limit)) {}

RenderDeadline::~RenderDeadline() {
    watcher().remove(id_);
}

}  // namespace carvelle::pdf
