#pragma once

#include <chrono>
#include <functional>

namespace carvelle {

// The thread pools of the program.
enum class JobPool {
    // Short background chores, such as freeing a closed document (which
    // waits for the document lock): one thread. Not Qt's global pool, which
    // Qt's painting uses to scale and convert pictures and the UI thread
    // then waits for.
    Chores,
    // The render queue (model/render_queue.h): the pictures of the page
    // view, the preview's cards and the enlarged preview, and gutter
    // detection. One thread per core the process may use (at most eight),
    // at least two, so that a preview's cards fill on every core (the other
    // pictures use two);
    // kept for a while, so that opening a preview again starts no threads
    // and reuses their memory.
    Render,
    // Exports: one thread; the progress dialog's modality keeps to one
    // export at a time anyway.
    Export,
    // Opening a document (the file, its first page): one thread, never
    // behind the pictures of the document it replaces.
    Opening,
};

// Runs `job` on a thread of `pool`. Qt hands a pool's work over under its
// own locks, which ThreadSanitizer cannot see (Qt is not instrumented), so a
// job's captured data would look raced. The job travels through a list
// guarded by a standard mutex instead, and the runnable Qt carries captures
// nothing: every read of the job's data is ordered by that mutex.
void start_pool_job(JobPool pool, std::function<void()> job);

// The most threads `pool` runs at once.
int job_pool_size(JobPool pool);

// Asks every pool to stop, for the end of the program: jobs not yet started
// are dropped without running (their captures are released on a pool
// thread), jobs started later are dropped too, and running jobs that ask
// pool_jobs_stopping() end at their next step.
void stop_pool_jobs();
bool pool_jobs_stopping();

// Waits up to `timeout` for every pool to run dry; true when none of them
// has a job running or waiting any more.
bool wait_for_pool_jobs(std::chrono::milliseconds timeout);

}  // namespace carvelle
