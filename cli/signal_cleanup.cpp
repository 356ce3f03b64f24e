/*
 * Waits for ending signals on a separate thread, which discards unfinished saves and exits. The
 * destructor wakes that thread with SIGUSR2 and joins it.
 */
#include "cli/signal_cleanup.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#include "pdf/output_document.h"

namespace carvelle::cli {

#ifndef _WIN32

namespace {

// SIGUSR2 only wakes the waiting thread when the program ends normally.
sigset_t waited_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR2}) sigaddset(&set, sig);
    return set;
}

void wait_for_signals(sigset_t set) {
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (sig == SIGUSR2) return;
        pdf::discard_unfinished_saves();
        // _exit skips static destructors and atexit handlers, which could clash with threads still
        // running.
        _exit(128 + sig);
    }
}

}  // namespace

SignalCleanup::SignalCleanup() {
    const sigset_t set = waited_signals();
    // Must precede the thread start: the waiter inherits this mask, and an unblocked SIGUSR2 would
    // by default kill the process.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    waiter_ = std::thread(wait_for_signals, set);
}

SignalCleanup::~SignalCleanup() {
    if (!waiter_.joinable()) return;
    pthread_kill(waiter_.native_handle(), SIGUSR2);
    waiter_.join();
}

#else

SignalCleanup::SignalCleanup() = default;
SignalCleanup::~SignalCleanup() = default;

#endif

}  // namespace carvelle::cli
