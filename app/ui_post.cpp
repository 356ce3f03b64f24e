#include "app/ui_post.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <deque>
#include <mutex>

namespace carvelle {

namespace {

// Calls waiting for the UI thread. The values a call carries are handed over
// through this standard mutex, so the hand-off is visible to thread checkers
// as well as correct; the queued invocation only wakes the UI thread.
struct PendingCalls {
    std::mutex mutex;
    std::deque<std::function<void()>> calls;

    void run_one() {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex);
            if (calls.empty()) return;
            call = std::move(calls.front());
            calls.pop_front();
        }
        call();
    }
};

PendingCalls& pending() {
    // Never destroyed: a background thread may still post while the program ends.
    static PendingCalls* instance = new PendingCalls;
    return *instance;
}

}  // namespace

void post_to_ui(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    PendingCalls& queue = pending();
    {
        std::lock_guard lock(queue.mutex);
        queue.calls.push_back(std::move(call));
    }
    // One wake-up per call: each runs the oldest waiting call, so calls run
    // in the order they were posted.
    QMetaObject::invokeMethod(app, [&queue] { queue.run_one(); }, Qt::QueuedConnection);
}

}  // namespace carvelle
