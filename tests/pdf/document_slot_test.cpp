// The document session: one lock for every step on any document, and the
// document released under that lock by whichever user lets go last.
#include "pdf/document_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pdf/error.h"
#include "tests/support/fixtures.h"

namespace carvelle::pdf {
namespace {

using fixtures::TempDir;

// Holds the document lock through a step on `slot`, on a thread of its own,
// until release() is called.
class HeldStep {
  public:
    explicit HeldStep(const DocumentSlot& slot) {
        thread_ = std::thread([this, &slot] {
            slot.with_document([this](Document*) {
                std::unique_lock lock(mutex_);
                inside_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
            });
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return inside_; });
    }
    ~HeldStep() {
        release();
        thread_.join();
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inside_ = false;
    bool released_ = false;
    std::thread thread_;
};

class DocumentSlotTest : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::write_pdf(dir.file("a.pdf"), fixtures::doc_of({{}, {}})); }
    std::shared_ptr<DocumentSlot> open() { return DocumentSlot::open(dir.file("a.pdf").string()); }
    TempDir dir{"document_slot"};
};

TEST_F(DocumentSlotTest, TheLastUserReleasesTheDocumentUnderTheLock) {
    std::shared_ptr<DocumentSlot> session = open();
    std::shared_ptr<DocumentSlot> other_user = session;
    const std::shared_ptr<DocumentSlot> elsewhere = open();
    auto step = std::make_unique<HeldStep>(*elsewhere);

    // While another thread is inside a step, a user that is not the last
    // lets go without the lock.
    session.reset();
    // The last user waits for the step to end: the document goes under the lock.
    auto last = std::async(std::launch::async, [&other_user] { other_user.reset(); });
    EXPECT_EQ(last.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    step.reset();
    last.get();
    EXPECT_EQ(other_user, nullptr);
}

TEST_F(DocumentSlotTest, StepsOnEverySessionRunOneAtATime) {
    const std::vector<std::shared_ptr<DocumentSlot>> sessions = {open(), open()};
    std::atomic<int> inside{0};
    int steps = 0;  // not atomic: the lock alone orders its updates
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                sessions[t % 2]->with_open_document([&](Document& document) {
                    if (inside.fetch_add(1) != 0) ++overlaps;
                    document.crop_box(i % 2);
                    ++steps;
                    inside.fetch_sub(1);
                });
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(steps, 800);
}

TEST_F(DocumentSlotTest, StepsSeeTheDocumentOrItsAbsence) {
    std::shared_ptr<DocumentSlot> slot = std::make_shared<DocumentSlot>();
    EXPECT_FALSE(slot->has_document());
    EXPECT_TRUE(slot->with_document([](Document* document) { return document == nullptr; }));
    EXPECT_THROW(slot->with_open_document([](Document&) {}), PdfError);

    // A swap puts the opened document in the slot and the slot's former
    // (here: none) in the opened session.
    std::shared_ptr<DocumentSlot> opened = open();
    const std::uint64_t serial =
        opened->with_open_document([](Document& document) { return document.serial(); });
    slot->swap_documents(*opened);
    EXPECT_TRUE(slot->has_document());
    EXPECT_FALSE(opened->has_document());
    EXPECT_EQ(slot->with_open_document([](Document& document) { return document.serial(); }),
              serial);
    EXPECT_EQ(slot->with_open_document([](Document& document) { return document.page_count(); }),
              2);

    // A step that throws gives the lock back.
    EXPECT_THROW(slot->with_open_document([](Document& document) { return document.crop_box(7); }),
                 PdfError);
    EXPECT_EQ(slot->with_open_document([](Document& document) { return document.page_count(); }),
              2);
}

TEST_F(DocumentSlotTest, OpeningRefusesWhatIsNoDocument) {
    fixtures::write_random_bytes(dir.file("noise.pdf"), 3000, 1);
    EXPECT_THROW(DocumentSlot::open(dir.file("missing.pdf").string()), PdfError);
    EXPECT_THROW(DocumentSlot::open(dir.file("noise.pdf").string()), PdfError);
    EXPECT_THROW(DocumentSlot::open_memory({'%', 'P', 'D', 'F'}), PdfError);
}

}  // namespace
}  // namespace carvelle::pdf
