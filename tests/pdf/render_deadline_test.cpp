// Render deadlines: one watcher serves many renders at once; each raises its
// own flag when due, in due order whatever the order they were set, and a
// deadline ended in time never touches its flag.
#include "pdf/render_deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace carvelle::pdf {
namespace {

using std::chrono::milliseconds;

int flag(const fz_cookie& cookie) {
    return std::atomic_ref<int>(const_cast<int&>(cookie.abort)).load();
}

TEST(RenderDeadlineTest, EachFlagIsRaisedWhenDueAndOnlyWhileItsDeadlineLasts) {
    // Set latest first: the watcher must not sleep past an earlier one.
    const milliseconds limits[] = {milliseconds(600), milliseconds(60), milliseconds(5000),
                                   milliseconds(30)};
    std::vector<fz_cookie> cookies(std::size(limits));
    std::vector<std::optional<RenderDeadline>> deadlines(std::size(limits));
    for (std::size_t i = 0; i < std::size(limits); ++i)
        deadlines[i].emplace(&cookies[i], limits[i]);

    // The 5-s one ends long before it is due.
    deadlines[2].reset();
    // Bounded waits only keep a broken build from hanging; nothing is timed.
    const auto wait_for_flag = [&](std::size_t i) {
        for (int n = 0; n < 2000 && flag(cookies[i]) == 0; ++n)
            std::this_thread::sleep_for(milliseconds(5));
        return flag(cookies[i]) != 0;
    };
    ASSERT_TRUE(wait_for_flag(3));
    ASSERT_TRUE(wait_for_flag(1));
    // Still running when the short ones fired: the 600-ms one comes later.
    EXPECT_EQ(flag(cookies[0]), 0);
    ASSERT_TRUE(wait_for_flag(0));
    EXPECT_EQ(flag(cookies[2]), 0);
    for (auto& deadline : deadlines) deadline.reset();
}

TEST(RenderDeadlineTest, ManyRendersOnManyThreadsEndCleanly) {
    // Deadlines set and ended from several threads at once, some of them
    // due at once: none is raised after it ended (the cookie lives on the
    // stack of the loop, so a late write would land in the next one's).
    std::atomic<int> late{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&late, t] {
            for (int i = 0; i < 200; ++i) {
                fz_cookie cookie{};
                {
                    RenderDeadline deadline(&cookie, milliseconds((i + t) % 3));
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                const int before = flag(cookie);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                if (flag(cookie) != before) ++late;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(late.load(), 0);
}

}  // namespace
}  // namespace carvelle::pdf
