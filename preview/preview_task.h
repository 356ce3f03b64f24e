#pragma once

#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace carvelle {

class RegionPicture;

// A preview card as the worker sees it: the liveness flag may be read by any
// thread; the picture pointer is touched only on the UI thread.
struct PreviewCard {
    std::atomic<bool> alive{true};
    QPointer<RegionPicture> picture;
};

// The region a card shows.
struct PreviewMeta {
    int page_num = 0;
    double x_r1 = 0, x_r2 = 1, y_r1 = 0, y_r2 = 1;
};

struct PreviewTask {
    std::shared_ptr<PreviewCard> card;
    int page_index = 0;
    double x1 = 0, x2 = 1, y1 = 0, y2 = 1;
    int view_width = 0;
    int view_height = 0;
    int rotation = 0;
    // Device pixels per card pixel: the picture is rendered at the screen's
    // resolution and painted one pixel per device pixel.
    double pixel_ratio = 1.0;
    // Set by PreviewQueue::get: the place of the task in the order of taking.
    std::uint64_t ticket = 0;
};

// Thread-safe FIFO. Putting, clearing and closing are atomic under the
// queue's own lock; clearing removes only tasks not yet taken.
class PreviewQueue {
  public:
    void put(PreviewTask task) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            tasks_.push_back(std::move(task));
        }
        ready_.notify_one();
    }
    // The next task, waiting for one while the queue is open; nullopt once
    // it is closed and empty.
    std::optional<PreviewTask> take() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !tasks_.empty() || closed_; });
        if (tasks_.empty()) return std::nullopt;
        PreviewTask task = std::move(tasks_.front());
        tasks_.pop_front();
        task.ticket = next_ticket_++;
        return task;
    }
    // No task comes any more: takers get what is left, then nothing.
    void close() {
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }
    // Every task taken is completed exactly once, with a delivery or without
    // (dropped). Deliveries run in the order the tasks were taken, whichever
    // worker finishes first: a delivery waits for those of earlier tasks.
    void complete(std::uint64_t ticket, std::function<void()> deliver) {
        std::lock_guard lock(order_mutex_);
        finished_.emplace(ticket, std::move(deliver));
        while (!finished_.empty() && finished_.begin()->first == next_delivery_) {
            if (finished_.begin()->second) finished_.begin()->second();
            finished_.erase(finished_.begin());
            ++next_delivery_;
        }
    }
    void clear() {
        std::lock_guard lock(mutex_);
        tasks_.clear();
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return tasks_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<PreviewTask> tasks_;
    bool closed_ = false;
    std::uint64_t next_ticket_ = 0;
    std::mutex order_mutex_;
    std::map<std::uint64_t, std::function<void()>> finished_;
    std::uint64_t next_delivery_ = 0;
};

}  // namespace carvelle
