// The end of the program: once the pools are asked to stop, jobs not yet
// started are dropped with their captures, running jobs see the request, and
// the wait for the pools ends when the last job does. A process of its own:
// stopping is for good.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "model/pool_jobs.h"

namespace carvelle {
namespace {

TEST(PoolJobsStopTest, WaitingJobsAreDroppedAndTheWaitEndsWithTheLastJob) {
    std::mutex mutex;
    std::condition_variable changed;
    bool running = false;
    bool may_end = false;
    std::atomic<bool> saw_stop{false};
    // The export pool's one thread is held by a job, so that the jobs after
    // it wait.
    start_pool_job(JobPool::Export, [&] {
        std::unique_lock lock(mutex);
        running = true;
        changed.notify_all();
        changed.wait(lock, [&] { return may_end; });
        saw_stop = pool_jobs_stopping();
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return running; }));
    }
    auto capture = std::make_shared<int>(0);
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) start_pool_job(JobPool::Export, [&ran, capture] { ++ran; });
    EXPECT_EQ(capture.use_count(), 4);

    EXPECT_FALSE(pool_jobs_stopping());
    stop_pool_jobs();
    EXPECT_TRUE(pool_jobs_stopping());
    // The held job keeps the pools from running dry.
    EXPECT_FALSE(wait_for_pool_jobs(std::chrono::milliseconds(50)));
    {
        std::lock_guard lock(mutex);
        may_end = true;
    }
    changed.notify_all();
    EXPECT_TRUE(wait_for_pool_jobs(std::chrono::seconds(20)));
    EXPECT_TRUE(saw_stop.load());
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(capture.use_count(), 1);

    // Jobs started from now on are dropped too.
    start_pool_job(JobPool::Chores, [&ran, capture] { ++ran; });
    EXPECT_TRUE(wait_for_pool_jobs(std::chrono::seconds(20)));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(capture.use_count(), 1);
}

}  // namespace
}  // namespace carvelle
