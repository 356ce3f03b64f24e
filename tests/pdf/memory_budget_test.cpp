// The memory budget of one piece of MuPDF work: what MuPDF allocates on the
// thread within a scope is bounded, room freed anywhere comes back, and
// nothing outside a scope is limited.
#include "pdf/memory_budget.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_lock.h"
#include "pdf/error.h"
#include "pdf/mupdf_util.h"
#include "pdf/output_document.h"
#include "tests/support/fixtures.h"
#include "tests/support/navigation_fixture.h"

namespace carvelle::pdf {
namespace {

namespace fs = std::filesystem;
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
    // What MuPDF's cache frees to make room would give the scope room too.
    fz_empty_store(thread_context());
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
    fz_empty_store(thread_context());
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
    fz_empty_store(thread_context());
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
    fz_context* ctx = thread_context();
    fz_empty_store(ctx);
    const MemoryBudget budget(kMiB);
    try {
        detail::guarded(ctx, [&] { fz_drop_buffer(ctx, fz_new_buffer(ctx, 8 * kMiB)); });
        ADD_FAILURE() << "allocated past the budget";
    } catch (const PdfError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::TooLarge) << error.what();
    }
}

}  // namespace
}  // namespace carvelle::pdf

namespace carvelle::pdf {
namespace {

// Restores the budget a test lowered.
struct LoweredBudget {
    explicit LoweredBudget(std::size_t bytes) { set_memory_budget(bytes); }
    ~LoweredBudget() { set_memory_budget(kDefaultMemoryBudget); }
};

// One 200 x 300 page drawing a 1500 x 1500 RGB picture (6.75 MB decoded,
// a few kilobytes deflated) over its whole area.
void write_picture_page(const fs::path& path) {
    fz_context* ctx = thread_context();
    const std::string pixels(std::size_t{1500} * 1500 * 3, '\x40');
    std::size_t size = 0;
    unsigned char* deflated = nullptr;
    detail::guarded(ctx, [&] {
        deflated =
            fz_new_deflated_data(ctx, &size, reinterpret_cast<const unsigned char*>(pixels.data()),
                                 pixels.size(), FZ_DEFLATE_DEFAULT);
    });
    const std::string data(reinterpret_cast<const char*>(deflated), size);
    fz_free(ctx, deflated);
    const std::string content = "q 200 0 0 300 0 0 cm /Im0 Do Q";
    fixtures::write_pdf_objects(
        path, {
                  {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                  {3,
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R "
                   "/Resources << /XObject << /Im0 5 0 R >> >> >>"},
                  {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream"},
                  {5,
                   "<< /Type /XObject /Subtype /Image /Width 1500 /Height 1500 "
                   "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode /Length " +
                       std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"},
              });
}

// A true cut that needs more memory than a slice may take to crop an image
// is not content left out: the image stays whole and clipped, as without the
// true cut, and nothing is reported as missing.
TEST(MemoryBudget, ATrueCutOverTheBudgetIsNotContentLeftOut) {
    fixtures::TempDir dir("budget-cut");
    write_picture_page(dir.file("in.pdf"));
    const LoweredBudget lowered(4 * kMiB);
    // Destroyed without the lock: its destructor takes it.
    OutputDocument out;
    out.strip_outside(true);
    {
        std::lock_guard<std::mutex> lock(document_mutex());
        std::unique_ptr<Document> source = Document::open(dir.file("in.pdf").string());
        const int target = out.add_page(100, 300);
        out.place(target, {0, 0, 100, 300}, *source, 0, {0, 0, 100, 300}, 0, true);
    }
    EXPECT_TRUE(out.over_budget().empty());
    EXPECT_EQ(out.placements().size(), 1u);
}

}  // namespace
}  // namespace carvelle::pdf
