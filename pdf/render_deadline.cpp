#include "pdf/render_deadline.h"

#include <atomic>

namespace carvelle::pdf {

namespace {
std::atomic<std::chrono::milliseconds::rep> time_limit_ms{kDefaultRenderTimeLimit.count()};
}  // namespace

void set_render_time_limit(std::chrono::milliseconds limit) {
    time_limit_ms.store(limit.count());
}

std::chrono::milliseconds render_time_limit() {
    return std::chrono::milliseconds(time_limit_ms.load());
}

RenderDeadline::RenderDeadline(fz_cookie* cookie, std::chrono::milliseconds limit) {
    watcher_ = std::thread([this, cookie, limit] {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!finished_.wait_for(lock, limit, [this] { return done_; }))
            std::atomic_ref<int>(cookie->abort).store(1);
    });
}

RenderDeadline::~RenderDeadline() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    finished_.notify_one();
    watcher_.join();
}

}  // namespace carvelle::pdf
