// The document session: one lock for every step on any document, the
// document released under that lock by whichever user lets go last, and
// private copies for threads that draw without the lock.
#include "pdf/document_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pdf/context.h"
#include "pdf/error.h"
#include "pdf/page_drawing.h"
#include "tests/support/fixtures.h"

namespace carvelle::pdf {
namespace {

using fixtures::TempDir;
namespace fs = std::filesystem;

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

// The page drawn from a recording made in `document`, with what the turn of
// the page stored in the file was.
struct Drawn {
    RgbImage image;
    int stored_rotation = 0;
};

Drawn draw_page(Document& document, int page) {
    Drawn drawn;
    drawn.stored_rotation = document.stored_rotation(page);
    const std::shared_ptr<const PageDrawing> drawing = PageDrawing::record(document, page);
    drawn.image = drawing->render(drawing->crop_box(), 0.5);
    return drawn;
}

// Runs `step` on a private copy of the slot's document on a thread of its
// own (which ends with it, its copy and context too); whether it ran.
bool on_private_copy(const DocumentSlot& slot, const std::function<void(Document&)>& step) {
    bool ran = false;
    std::thread([&] { ran = slot.with_private_copy(step); }).join();
    return ran;
}

TEST_F(DocumentSlotTest, APrivateCopyDrawsWhatTheDocumentDraws) {
    // A stored turn, a CropBox, an inherited turn: the copy reads and clears
    // them as the document does.
    const struct {
        const char* name;
        fixtures::FixtureDoc doc;
    } cases[] = {
        {"plain", fixtures::doc_of({fixtures::page_of(200, 300)})},
        {"turned", fixtures::doc_of({fixtures::page_of(300, 200, 90)})},
        {"cropped",
         fixtures::doc_of({fixtures::with_crop(fixtures::page_of(300, 400), {20, 30, 220, 330})})},
        {"inherited turn",
         [] {
             fixtures::FixtureDoc doc = fixtures::doc_of({fixtures::page_of(200, 300)});
             doc.inherited_rotate = 270;
             return doc;
         }()},
    };
    for (const auto& c : cases) {
        const fs::path path = dir.file(std::string(c.name) + ".pdf");
        fixtures::write_pdf(path, c.doc);
        const std::shared_ptr<DocumentSlot> from_file = DocumentSlot::open(path.string());
        const std::shared_ptr<DocumentSlot> from_memory =
            DocumentSlot::open_memory(fixtures::read_bytes(path));
        for (const std::shared_ptr<DocumentSlot>& slot : {from_file, from_memory}) {
            SCOPED_TRACE(std::string(c.name) + (slot == from_file ? ", file" : ", memory"));
            const Drawn expected =
                slot->with_open_document([](Document& document) { return draw_page(document, 0); });
            std::optional<Drawn> copied;
            bool private_copy = false;
            EXPECT_TRUE(on_private_copy(*slot, [&](Document& copy) {
                private_copy = copy.private_copy();
                copied = draw_page(copy, 0);
            }));
            EXPECT_TRUE(private_copy);
            ASSERT_TRUE(copied);
            EXPECT_EQ(copied->stored_rotation, expected.stored_rotation);
            EXPECT_EQ(copied->image.width, expected.image.width);
            EXPECT_EQ(copied->image.height, expected.image.height);
            EXPECT_TRUE(copied->image.samples == expected.image.samples);
        }
    }
}

TEST_F(DocumentSlotTest, NoPrivateCopyWhereNoneCanBeMade) {
    const fixtures::FixtureDoc doc = fixtures::doc_of({{}});
    fixtures::write_encrypted_pdf(dir.file("locked.pdf"), doc, "user", "owner");
    fixtures::write_encrypted_pdf(dir.file("open.pdf"), doc, "", "owner");
    fixtures::write_pdf(dir.file("changed.pdf"), doc);
    const std::shared_ptr<DocumentSlot> changed =
        DocumentSlot::open(dir.file("changed.pdf").string());
    // Rewritten after opening: a copy would read another document.
    fixtures::write_pdf(dir.file("changed.pdf"), fixtures::doc_of({{}, {}, {}}));

    const struct {
        const char* name;
        std::shared_ptr<DocumentSlot> slot;
        bool copied;
    } cases[] = {
        {"no document", std::make_shared<DocumentSlot>(), false},
        // The password is not kept.
        {"opened with a password",
         DocumentSlot::open(dir.file("locked.pdf").string(), std::string("user")), false},
        {"file changed since", changed, false},
        {"encrypted, empty user password", DocumentSlot::open(dir.file("open.pdf").string()), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        EXPECT_EQ(on_private_copy(*c.slot,
                                  [&](Document& copy) {
                                      ran = true;
                                      EXPECT_EQ(copy.page_count(), 1);
                                  }),
                  c.copied);
        EXPECT_EQ(ran, c.copied);
    }
}

TEST_F(DocumentSlotTest, APrivateCopyIsOfTheDocumentInTheSlotNow) {
    fixtures::write_pdf(dir.file("three.pdf"), fixtures::doc_of({{}, {}, {}}));
    const std::shared_ptr<DocumentSlot> slot = open();
    // One thread, so that its kept copy is asked for after the swap.
    std::vector<int> counts;
    std::thread([&] {
        const auto count = [&] {
            slot->with_private_copy([&](Document& copy) { counts.push_back(copy.page_count()); });
        };
        count();
        count();
        std::shared_ptr<DocumentSlot> three = DocumentSlot::open(dir.file("three.pdf").string());
        slot->swap_documents(*three);
        three.reset();
        count();
    }).join();
    EXPECT_EQ(counts, (std::vector<int>{2, 2, 3}));
}

TEST_F(DocumentSlotTest, AStepOnTheSlotFromAStepOnACopyUsesTheSharedDocument) {
    const std::shared_ptr<DocumentSlot> slot = open();
    const Drawn expected =
        slot->with_open_document([](Document& document) { return draw_page(document, 1); });
    std::optional<Drawn> shared;
    std::optional<Drawn> copied;
    EXPECT_TRUE(on_private_copy(*slot, [&](Document& copy) {
        EXPECT_TRUE(in_private_context());
        shared = slot->with_open_document([](Document& document) {
            // The slot's document is drawn with the shared context's clone.
            EXPECT_FALSE(in_private_context());
            return draw_page(document, 1);
        });
        EXPECT_TRUE(in_private_context());
        copied = draw_page(copy, 1);
    }));
    ASSERT_TRUE(shared && copied);
    EXPECT_TRUE(shared->image.samples == expected.image.samples);
    EXPECT_TRUE(copied->image.samples == expected.image.samples);
}

TEST_F(DocumentSlotTest, PrivateCopiesDrawWhileAStepHoldsTheLock) {
    const std::shared_ptr<DocumentSlot> slot = open();
    const HeldStep step(*slot);
    // Threads drawing from copies at once, none waiting for the lock held.
    std::vector<std::thread> threads;
    std::atomic<int> drawn{0};
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i)
                slot->with_private_copy([&](Document& copy) {
                    if (!draw_page(copy, (t + i) % 2).image.empty()) ++drawn;
                });
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(drawn.load(), 9);
}

}  // namespace
}  // namespace carvelle::pdf
