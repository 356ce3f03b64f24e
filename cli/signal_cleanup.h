#pragma once

#include <thread>

// carvelle-split ended by SIGINT, SIGTERM or SIGHUP: the export stops, the
// temporary file of a save in progress is removed (the target is never
// touched before its complete replacement is renamed over it) and the
// program exits with 128 + the signal's number (130, 143, 129).
namespace carvelle::cli {

class SignalCleanup {
  public:
    // Blocks the three signals in this thread, and so in every thread it
    // starts later, and waits for them on a thread of its own: the cleanup
    // runs there as ordinary code, not in a signal handler. Construct it
    // before any other thread starts. POSIX only (elsewhere it does nothing).
    SignalCleanup();
    // Stops the waiting thread; the signals stay blocked until the program
    // ends.
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;

  private:
    std::thread waiter_;
};

}  // namespace carvelle::cli
