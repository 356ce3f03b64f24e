/*
 * Queues jobs in one list per pool and starts one runnable on the matching QThreadPool for each
 * queued job. The runnable takes the oldest job of its pool, which need not be the one whose start
 * call created it. The lists share one mutex, held only while a job is added or taken. Pools are
 * created on first use.
 */
#include "model/pool_jobs.h"

#include <QThreadPool>
#include <algorithm>
#include <array>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace carvelle {

namespace {

// Must equal the number of JobPool enumerators, whose values 0 to 2 index the job lists.
constexpr std::size_t kPoolCount = 3;

// The jobs waiting for a runnable, per pool: a runnable started on a pool
// takes one of that pool's jobs.
struct WaitingJobs {
    std::mutex mutex;
    std::array<std::deque<std::function<void()>>, kPoolCount> jobs;
};

WaitingJobs& waiting_jobs() {
    static WaitingJobs* waiting = new WaitingJobs;  // used until the process ends
    return *waiting;
}

QThreadPool* own_pool(int max_threads) {
    auto* pool = new QThreadPool;  // used until the process ends
    pool->setMaxThreadCount(max_threads);
    // In milliseconds: a thread idle for one minute ends, and the pool starts a new one when
    // needed.
    pool->setExpiryTimeout(60'000);
    return pool;
}

QThreadPool& pool_of(JobPool which) {
    switch (which) {
        case JobPool::PreviewWorkers: {
            static QThreadPool* pool = own_pool(job_pool_size(JobPool::PreviewWorkers));
            return *pool;
        }
        case JobPool::LargePreview: {
            static QThreadPool* pool = own_pool(job_pool_size(JobPool::LargePreview));
            return *pool;
        }
        case JobPool::Chores:
            break;
    }
    static QThreadPool* chores = own_pool(job_pool_size(JobPool::Chores));
    return *chores;
}

template <JobPool which>
void run_next_job() {
    std::function<void()> job;
    {
        WaitingJobs& waiting = waiting_jobs();
        std::lock_guard lock(waiting.mutex);
        auto& jobs = waiting.jobs[static_cast<std::size_t>(which)];
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
    }
    // Runs after the mutex is released, so jobs of several threads overlap and a job may itself
    // call start_pool_job() without deadlock.
    job();
}

}  // namespace

int job_pool_size(JobPool pool) {
    switch (pool) {
        case JobPool::PreviewWorkers:
            // hardware_concurrency() may return 0 when the count is unknown, which gives 2
            // threads; 6 cores give 6 and 16 give 8.
            return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
        case JobPool::LargePreview:
        case JobPool::Chores:
            break;
    }
    return 1;
}

void start_pool_job(JobPool which, std::function<void()> job) {
    {
        // Queued before the runnable starts: in the other order a quick thread could find the list
        // empty and return, leaving the job to wait for a later start.
        WaitingJobs& waiting = waiting_jobs();
        std::lock_guard lock(waiting.mutex);
        waiting.jobs[static_cast<std::size_t>(which)].push_back(std::move(job));
    }
    // Captureless, so that the pool thread reads nothing this thread wrote
    // outside the mutex.
    switch (which) {
        case JobPool::Chores:
            pool_of(which).start([] { run_next_job<JobPool::Chores>(); });
            break;
        case JobPool::PreviewWorkers:
            pool_of(which).start([] { run_next_job<JobPool::PreviewWorkers>(); });
            break;
        case JobPool::LargePreview:
            pool_of(which).start([] { run_next_job<JobPool::LargePreview>(); });
            break;
    }
}

}  // namespace carvelle
