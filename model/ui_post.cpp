#include "model/ui_post.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <atomic>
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

// Runs the waiting calls on the UI thread. It is woken by a queued invocation
// by name, so that everything the wake-up carries across threads is made and
// read by Qt alone: a functor would be allocated by the posting thread and
// read by the UI thread, synchronised only by Qt's own (futex) locking, which
// a thread checker cannot see in an uninstrumented Qt.
class UiRunner : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void run_one() { pending().run_one(); }
};

// Made on the UI thread while the application object is constructed, so that
// a posting thread only ever reads the pointer. Never destroyed, like the calls.
std::atomic<UiRunner*> ui_runner{nullptr};

void make_ui_runner() {
    if (ui_runner.load() == nullptr) ui_runner.store(new UiRunner);
}

Q_COREAPP_STARTUP_FUNCTION(make_ui_runner)

}  // namespace

void post_to_ui(std::function<void()> call) {
    if (!QCoreApplication::instance() || ui_runner.load() == nullptr) return;
    PendingCalls& queue = pending();
    {
        std::lock_guard lock(queue.mutex);
        queue.calls.push_back(std::move(call));
    }
    // One wake-up per call: each runs the oldest waiting call, so calls run
    // in the order they were posted.
    QMetaObject::invokeMethod(ui_runner.load(), "run_one", Qt::QueuedConnection);
}

}  // namespace carvelle

#include "ui_post.moc"
