// The memory budget of one piece of MuPDF work: what MuPDF allocates on the
// thread within a scope is bounded, room freed anywhere comes back, and
// nothing outside a scope is limited.
#include "pdf/memory_budget.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pdf/context.h"
#include "pdf/error.h"
#include "pdf/mupdf_util.h"

namespace carvelle::pdf {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// MuPDF's own allocation of `bytes`, or nullptr when refused.
void* allocate(std::size_t bytes) {
    fz_context* ctx = thread_context();
    return fz_malloc_no_throw(ctx, bytes);
}

void release(void* block) {
    fz_free(thread_context(), block);
}

// Each step allocates (a size), frees an earlier block (by its step) or
// grows one (by its step, to a size); `fits` says whether it must succeed.
struct Step {
    enum { Allocate, Free, Grow } what;
    std::size_t mib = 0;
    int block = -1;
    bool fits = true;
};

struct BudgetCase {
    std::string name;
    std::size_t budget_mib;
    std::vector<Step> steps;
};

class Budget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(Budget, BoundsWhatTheScopeHolds) {
    const BudgetCase& c = GetParam();
    std::vector<void*> blocks(c.steps.size(), nullptr);
    {
        const MemoryBudget budget(c.budget_mib * kMiB);
        bool refused = false;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(i);
            void*& own = blocks[i];
            switch (step.what) {
                case Step::Allocate:
                    own = allocate(step.mib * kMiB);
                    EXPECT_EQ(own != nullptr, step.fits);
                    break;
                case Step::Free:
                    release(std::exchange(blocks[static_cast<std::size_t>(step.block)], nullptr));
                    break;
                case Step::Grow: {
                    void*& grown = blocks[static_cast<std::size_t>(step.block)];
                    void* moved = fz_realloc_no_throw(thread_context(), grown, step.mib * kMiB);
                    EXPECT_EQ(moved != nullptr, step.fits);
                    if (moved != nullptr) grown = moved;
                    break;
                }
            }
            refused = refused || !step.fits;
            EXPECT_EQ(budget.refused(), refused);
        }
    }
    for (void* block : blocks) release(block);
}

INSTANTIATE_TEST_SUITE_P(
    MemoryBudget, Budget,
    ::testing::Values(
        BudgetCase{"within", 16, {{Step::Allocate, 8}, {Step::Allocate, 7}}},
        BudgetCase{"past_it", 16, {{Step::Allocate, 8}, {Step::Allocate, 9, -1, false}}},
        BudgetCase{"one_huge", 16, {{Step::Allocate, 100000, -1, false}, {Step::Allocate, 15}}},
        BudgetCase{"freed_room_returns",
                   16,
                   {{Step::Allocate, 10},
                    {Step::Allocate, 10, -1, false},
                    {Step::Free, 0, 0},
                    {Step::Allocate, 10}}},
        BudgetCase{"growth_counts",
                   16,
                   {{Step::Allocate, 4}, {Step::Grow, 12, 0}, {Step::Grow, 20, 0, false}}}),
    [](const auto& info) { return info.param.name; });

TEST(MemoryBudget, NothingIsLimitedOutsideAScope) {
    {
        const MemoryBudget budget(kMiB);
        EXPECT_EQ(allocate(2 * kMiB), nullptr);
    }
    void* block = allocate(64 * kMiB);
    EXPECT_NE(block, nullptr);
    release(block);
}

// A scope opened inside another keeps the outer one's limit; what other
// threads allocate meanwhile does not count against it.
TEST(MemoryBudget, InnerScopesAndOtherThreads) {
    const MemoryBudget outer(16 * kMiB);
    {
        const MemoryBudget inner(1024 * kMiB);
        EXPECT_EQ(allocate(24 * kMiB), nullptr);
    }
    void* block = allocate(12 * kMiB);
    ASSERT_NE(block, nullptr);
    void* elsewhere = nullptr;
    std::thread([&elsewhere] { elsewhere = allocate(64 * kMiB); }).join();
    EXPECT_NE(elsewhere, nullptr);
    EXPECT_EQ(allocate(12 * kMiB), nullptr);
    release(block);
    void* again = allocate(12 * kMiB);
    EXPECT_NE(again, nullptr);
    release(again);
    std::thread([elsewhere] { release(elsewhere); }).join();
}

// MuPDF turns a refusal into its out-of-memory error, which the engine
// reports as too large.
TEST(MemoryBudget, RefusalIsAnOutOfMemoryErrorOfKindTooLarge) {
    const MemoryBudget budget(kMiB);
    fz_context* ctx = thread_context();
    try {
        detail::guarded(ctx, [&] { fz_drop_buffer(ctx, fz_new_buffer(ctx, 8 * kMiB)); });
        ADD_FAILURE() << "allocated past the budget";
    } catch (const PdfError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::TooLarge) << error.what();
    }
}

}  // namespace
}  // namespace carvelle::pdf
