// Jobs on the program's thread pools: every job runs once, on its own pool,
// and a pool kept busy (the render queue filling a preview's cards on every
// thread of its pool) does not hold up the jobs of another.
#include "model/pool_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace carvelle {
namespace {

// Bounded waits only keep a broken build from hanging; nothing is timed.
bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 6000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(PoolJobsTest, EachJobRunsOnceOnItsPoolAndABusyPoolHoldsUpNoOther) {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> holding{0};
    const int workers = job_pool_size(JobPool::Render);
    ASSERT_GE(workers, 2);
    // Every render thread taken by a job that waits.
    for (int i = 0; i < workers; ++i) {
        start_pool_job(JobPool::Render, [&] {
            ++holding;
            std::unique_lock lock(mutex);
            opened.wait(lock, [&] { return open; });
        });
    }
    ASSERT_TRUE(wait_for([&] { return holding.load() == workers; }));

    // The other pools go on meanwhile, and a further render job waits its turn.
    std::vector<std::atomic<int>> runs(3);
    start_pool_job(JobPool::Render, [&] { ++runs[0]; });
    for (int i = 0; i < 5; ++i) start_pool_job(JobPool::Export, [&] { ++runs[1]; });
    for (int i = 0; i < 5; ++i) start_pool_job(JobPool::Chores, [&] { ++runs[2]; });
    EXPECT_TRUE(wait_for([&] { return runs[1].load() == 5 && runs[2].load() == 5; }));
    EXPECT_EQ(runs[0].load(), 0);

    {
        std::lock_guard lock(mutex);
        open = true;
    }
    opened.notify_all();
    EXPECT_TRUE(wait_for([&] { return runs[0].load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(runs[0].load(), 1);
    EXPECT_EQ(runs[1].load(), 5);
    EXPECT_EQ(runs[2].load(), 5);
}

}  // namespace
}  // namespace carvelle
