#include "model/pool_jobs.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <QThreadPool>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace carvelle {

namespace {

constexpr std::size_t kPoolCount = 4;

// The jobs waiting for a runnable, per pool: a runnable started on a pool
// takes one of that pool's jobs.
struct WaitingJobs {
    std::mutex mutex;
    std::condition_variable idle;  // signalled when `unfinished` drops to 0
    std::array<std::deque<std::function<void()>>, kPoolCount> jobs;
    int unfinished = 0;  // jobs handed to start_pool_job that have not ended
    bool stopping = false;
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
        case JobPool::Render: {
            static QThreadPool* pool = own_pool(job_pool_size(JobPool::Render));
            return *pool;
        }
        case JobPool::Export: {
            static QThreadPool* pool = own_pool(job_pool_size(JobPool::Export));
            return *pool;
        }
        case JobPool::Opening: {
            static QThreadPool* pool = own_pool(job_pool_size(JobPool::Opening));
            return *pool;
        }
        case JobPool::Chores:
            break;
    }
    static QThreadPool* chores = own_pool(job_pool_size(JobPool::Chores));
    return *chores;
}

// Counts a job as ended once it has run (or been dropped) and its captures
// are released.
void job_ended() {
    WaitingJobs& waiting = waiting_jobs();
    std::lock_guard lock(waiting.mutex);
    if (--waiting.unfinished == 0) waiting.idle.notify_all();
}

template <JobPool which>
void run_next_job() {
    std::function<void()> job;
    bool stopping = false;
    {
        WaitingJobs& waiting = waiting_jobs();
        std::lock_guard lock(waiting.mutex);
        auto& jobs = waiting.jobs[static_cast<std::size_t>(which)];
        if (jobs.empty()) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        stopping = waiting.stopping;
    }
    // A job that throws would end the pool thread's runnable with it; every
    // job catches what it expects, so anything else still ends the job here.
    try {
        if (!stopping) job();
    } catch (...) {
    }
    job = nullptr;
    job_ended();
}

// The cores this process may run on: those of its affinity mask where the
// system has one (a process confined to 2 cores of 16 draws on 2 threads,
// not on as many as the machine has), else every core.
unsigned usable_cores() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

}  // namespace

int job_pool_size(JobPool pool) {
    switch (pool) {
        case JobPool::Render: {
            static const int size = static_cast<int>(std::clamp(usable_cores(), 2u, 8u));
            return size;
        }
        case JobPool::Export:
        case JobPool::Opening:
        case JobPool::Chores:
            break;
    }
    return 1;
}

void start_pool_job(JobPool which, std::function<void()> job) {
    {
        WaitingJobs& waiting = waiting_jobs();
        std::lock_guard lock(waiting.mutex);
        waiting.jobs[static_cast<std::size_t>(which)].push_back(std::move(job));
        ++waiting.unfinished;
    }
    // Captureless, so that the pool thread reads nothing this thread wrote
    // outside the mutex.
    switch (which) {
        case JobPool::Chores:
            pool_of(which).start([] { run_next_job<JobPool::Chores>(); });
            break;
        case JobPool::Render:
            pool_of(which).start([] { run_next_job<JobPool::Render>(); });
            break;
        case JobPool::Export:
            pool_of(which).start([] { run_next_job<JobPool::Export>(); });
            break;
        case JobPool::Opening:
            pool_of(which).start([] { run_next_job<JobPool::Opening>(); });
            break;
    }
}

void stop_pool_jobs() {
    WaitingJobs& waiting = waiting_jobs();
    std::lock_guard lock(waiting.mutex);
    waiting.stopping = true;
}

bool pool_jobs_stopping() {
    WaitingJobs& waiting = waiting_jobs();
    std::lock_guard lock(waiting.mutex);
    return waiting.stopping;
}

bool wait_for_pool_jobs(std::chrono::milliseconds timeout) {
    WaitingJobs& waiting = waiting_jobs();
    std::unique_lock lock(waiting.mutex);
    return waiting.idle.wait_for(lock, timeout, [&] { return waiting.unfinished == 0; });
}

}  // namespace carvelle
