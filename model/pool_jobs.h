#pragma once

#include <functional>

namespace carvelle {

// The thread pools of the program.
enum class JobPool {
    // Qt's global pool: short background chores (freeing a closed document).
    Shared,
    // The preview's card workers: one thread per core, at least two. Kept
    // between previews for a while, so that opening a preview again starts
    // no threads and reuses their memory.
    PreviewWorkers,
    // The enlarged preview's drawing: one thread.
    LargePreview,
};

// Runs `job` on a thread of `pool`. Qt hands a pool's work over under its
// own locks, which ThreadSanitizer cannot see (Qt is not instrumented), so a
// job's captured data would look raced. The job travels through a list
// guarded by a standard mutex instead, and the runnable Qt carries captures
// nothing: every read of the job's data is ordered by that mutex.
void start_pool_job(JobPool pool, std::function<void()> job);

// The most threads `pool` runs at once.
int job_pool_size(JobPool pool);

}  // namespace carvelle
