// The render queue: per requester the newest request wins and cancel() or
// the requester's end stops its deliveries, without touching another
// requester's; an InOrder requester's requests all run and deliver in their
// order; the waiting requests are served by priority, then age; and the
// recordings of pages are shared by every renderer.
#include "model/render_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/pool_jobs.h"
#include "model/recorded_pages.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/page_drawing.h"
#include "tests/support/fixtures.h"

namespace carvelle::model {
namespace {

constexpr int kWaitMs = 20000;

class RenderQueueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::write_pdf(dir.file("a.pdf"),
                            fixtures::doc_of(std::vector<fixtures::FixturePage>(16)));
        slot = pdf::DocumentSlot::open(dir.file("a.pdf").string());
    }

    // A request for `page` that counts its steps and delivers its id into
    // `delivered` on the UI thread.
    RenderRequest counted(int page, int tag) {
        RenderRequest request;
        request.slot = slot;
        request.prepare = [this, page](pdf::Document* document, RenderReply&) {
            ++prepared;
            return recorded_page(*document, page);
        };
        request.draw = [this, tag](const pdf::PageDrawing& drawing, RenderReply& reply) {
            drawing.render(drawing.crop_box(), 0.1);
            reply.send([this, tag] { delivered.push_back(tag); });
        };
        return request;
    }

    // Makes the requests of `make` while a step holds the document lock, so
    // that none of them gets past its own step before all are made.
    template <class Make>
    void while_locked(Make make) {
        slot->with_document([&](pdf::Document*) { make(); });
    }

    // Waits until every request has let go of the slot, then runs what they
    // posted to the UI thread.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return slot.use_count() == 1; }, kWaitMs));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    fixtures::TempDir dir{"render_queue"};
    std::shared_ptr<pdf::DocumentSlot> slot;
    std::atomic<int> prepared{0};
    std::vector<int> delivered;  // UI thread only
};

TEST_F(RenderQueueTest, TheNewestRequestOfEachRequesterWins) {
    RenderRequester first;
    RenderRequester second;
    while_locked([&] {
        for (int i = 0; i < 5; ++i) first.request(counted(i % 3, 10 + i));
        second.request(counted(0, 20));
        for (int i = 0; i < 3; ++i) first.request(counted(i, 15 + i));
    });
    settle();
    // The requests replaced while waiting, and those taken but overtaken by
    // a newer one, never reach their step under the lock.
    EXPECT_EQ(delivered.size(), 2u);
    EXPECT_EQ(prepared.load(), 2);
    EXPECT_NE(std::find(delivered.begin(), delivered.end(), 17), delivered.end());
    EXPECT_NE(std::find(delivered.begin(), delivered.end(), 20), delivered.end());
}

TEST_F(RenderQueueTest, CancellingStopsOnlyThatRequester) {
    RenderRequester cancelled;
    RenderRequester kept;
    while_locked([&] {
        cancelled.request(counted(0, 1));
        kept.request(counted(1, 2));
        cancelled.request(counted(2, 3));
        cancelled.cancel();
    });
    settle();
    EXPECT_EQ(delivered, std::vector<int>{2});

    // A cancelled requester asks again as before.
    cancelled.request(counted(0, 4));
    settle();
    EXPECT_EQ(delivered, (std::vector<int>{2, 4}));
}

TEST_F(RenderQueueTest, ARequesterGoneDeliversNothing) {
    RenderRequester stays;
    while_locked([&] {
        auto gone = std::make_unique<RenderRequester>();
        gone->request(counted(0, 1));
        stays.request(counted(1, 2));
        gone.reset();
    });
    settle();
    EXPECT_EQ(delivered, std::vector<int>{2});

    // Gone after its picture was drawn and posted, before the UI thread ran
    // the delivery: still nothing.
    auto late = std::make_unique<RenderRequester>();
    late->request(counted(2, 3));
    // Waited for without the event loop, which would run the delivery.
    for (int i = 0; i < kWaitMs && slot.use_count() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(slot.use_count(), 1);
    late.reset();
    settle();
    EXPECT_EQ(delivered, std::vector<int>{2});
}

TEST_F(RenderQueueTest, InOrderDeliversEveryRequestInItsOrderWhicheverEndsFirst) {
    ASSERT_GE(job_pool_size(JobPool::Render), 2);
    RenderRequester batch(RenderRequester::Kind::InOrder);
    std::atomic<bool> release{false};
    std::atomic<int> others_ended{0};
    constexpr int kCount = 12;
    for (int tag = 0; tag < kCount; ++tag) {
        RenderRequest request = counted(tag % 4, tag);
        if (tag == 0) {
            // The first is drawn last: it waits until the test lets it go.
            request.draw = [this, &release](const pdf::PageDrawing&, RenderReply& reply) {
                for (int i = 0; i < kWaitMs && !release.load(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                reply.send([this] { delivered.push_back(0); });
            };
        } else if (tag == 5) {
            // A failure delivers nothing and holds up none after it.
            request.prepare = [](pdf::Document*,
                                 RenderReply&) -> std::shared_ptr<const pdf::PageDrawing> {
                throw std::runtime_error("bad page");
            };
        } else if (tag == 7) {
            // Nor does a request that draws nothing.
            request.prepare = [](pdf::Document*, RenderReply&) { return nullptr; };
        }
        if (tag != 0) {
            auto inner = request.draw;
            request.draw = [inner, &others_ended](const pdf::PageDrawing& d, RenderReply& r) {
                inner(d, r);
                ++others_ended;
            };
        }
        batch.request(std::move(request));
    }
    // Every later one has been drawn, and nothing reaches the UI thread
    // before the first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return others_ended.load() == kCount - 3; }, kWaitMs));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(delivered.empty());
    release.store(true);
    settle();
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 3, 4, 6, 8, 9, 10, 11}));
}

TEST_F(RenderQueueTest, CancellingAnInOrderRequesterDropsEveryRequestMadeSoFar) {
    RenderRequester batch(RenderRequester::Kind::InOrder);
    RenderRequester other;
    while_locked([&] {
        for (int tag = 0; tag < 10; ++tag) batch.request(counted(tag % 4, tag));
        other.request(counted(0, 100));
        // Those not taken by a pool thread (which waits for the lock) wait.
        EXPECT_GE(batch.waiting(), 10 - job_pool_size(JobPool::Render));
        batch.cancel();
        EXPECT_EQ(batch.waiting(), 0);
        // The next batch of the same requester.
        for (int tag = 10; tag < 13; ++tag) batch.request(counted(tag % 4, tag));
    });
    settle();
    // The old batch never reached its step under the lock, taken or not.
    EXPECT_EQ(prepared.load(), 4);
    std::vector<int> batch_order;
    for (int tag : delivered)
        if (tag != 100) batch_order.push_back(tag);
    EXPECT_EQ(batch_order, (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(std::count(delivered.begin(), delivered.end(), 100), 1);

    // Gone with requests still waiting: nothing of them is delivered.
    delivered.clear();
    while_locked([&] {
        auto gone = std::make_unique<RenderRequester>(RenderRequester::Kind::InOrder);
        for (int tag = 0; tag < 10; ++tag) gone->request(counted(tag % 4, tag));
        gone.reset();
    });
    settle();
    EXPECT_TRUE(delivered.empty());
}

TEST_F(RenderQueueTest, WaitingRequestsAreServedByPriorityThenAge) {
    // Every pool thread held by a request (of a batch, which uses them all)
    // whose drawing waits for its turn to be let go, one at a time.
    const int threads = job_pool_size(JobPool::Render);
    std::atomic<int> holding{0};
    std::atomic<int> let_go{0};
    RenderRequester holders(RenderRequester::Kind::InOrder);
    for (int i = 0; i < threads; ++i) {
        RenderRequest hold = counted(0, -1);
        hold.draw = [&holding, &let_go, i](const pdf::PageDrawing&, RenderReply&) {
            ++holding;
            for (int t = 0; t < kWaitMs && let_go.load() <= i; ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        holders.request(std::move(hold));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return holding.load() == threads; }, kWaitMs));

    // Served one after another by the first thread let go: the order in
    // which their steps under the lock run is the order of serving.
    std::vector<int> served;  // under the document lock
    const auto tagged = [&](int priority, int tag) {
        RenderRequest request = counted(0, tag);
        request.priority = priority;
        request.prepare = [this, &served, tag](pdf::Document* document, RenderReply&) {
            served.push_back(tag);
            return recorded_page(*document, 0);
        };
        return request;
    };
    RenderRequester gutters, more_gutters, page_view, enlarged;
    RenderRequester cards(RenderRequester::Kind::InOrder);
    gutters.request(tagged(render_priority::kGutters, 1));
    cards.request(tagged(render_priority::kPreviewCards, 2));
    cards.request(tagged(render_priority::kPreviewCards, 3));
    more_gutters.request(tagged(render_priority::kGutters, 4));
    page_view.request(tagged(render_priority::kPageView, 5));
    enlarged.request(tagged(render_priority::kEnlargedView, 6));
    let_go.store(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return slot->with_document([&](pdf::Document*) { return served.size(); }) == 6u; },
        kWaitMs));
    let_go.store(threads);
    settle();
    EXPECT_EQ(served, (std::vector<int>{5, 6, 2, 3, 1, 4}));
}

TEST_F(RenderQueueTest, PrivateCopyRequestsDrawOnACopyWhereOneCanBeMade) {
    fixtures::write_encrypted_pdf(dir.file("locked.pdf"),
                                  fixtures::doc_of(std::vector<fixtures::FixturePage>(16)), "pw",
                                  "owner");
    const struct {
        const char* name;
        std::shared_ptr<pdf::DocumentSlot> slot;
        bool on_copy;
    } cases[] = {
        {"file", slot, true},
        // No copy without the password: the document itself, under the lock.
        {"opened with a password",
         pdf::DocumentSlot::open(dir.file("locked.pdf").string(), std::string("pw")), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A batch, on every pool thread at once, delivered in its order.
        constexpr int kCards = 24;
        std::atomic<int> on_copies{0};
        std::atomic<int> on_document{0};
        const long users = c.slot.use_count();
        RenderRequester batch(RenderRequester::Kind::InOrder);
        for (int i = 0; i < kCards; ++i) {
            RenderRequest request = counted(i % 4, i);
            request.slot = c.slot;
            request.private_copy = true;
            request.prepare = [&, page = i % 4](pdf::Document* document, RenderReply&) {
                ++(document->private_copy() ? on_copies : on_document);
                return recorded_page(*document, page);
            };
            batch.request(std::move(request));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.slot.use_count() == users; }, kWaitMs));
        QCoreApplication::sendPostedEvents();
        std::vector<int> expected(kCards);
        for (int i = 0; i < kCards; ++i) expected[i] = i;
        EXPECT_EQ(delivered, expected);
        EXPECT_EQ(on_copies.load(), c.on_copy ? kCards : 0);
        EXPECT_EQ(on_document.load(), c.on_copy ? 0 : kCards);
        delivered.clear();
    }
}

TEST_F(RenderQueueTest, APagesCardsOnPrivateCopiesShareOneThreadAndRecording) {
    // Every pool thread held first, so that the whole batch waits when they
    // are let go. The jobs of the tests before must have ended: one still
    // ending would keep a thread from being held.
    ASSERT_TRUE(wait_for_pool_jobs(std::chrono::milliseconds(kWaitMs)));
    const int threads = job_pool_size(JobPool::Render);
    // Shared with the holders, which may outlive a failed assertion.
    struct Hold {
        std::atomic<int> holding{0};
        std::atomic<bool> let_go{false};
    };
    const auto hold_state = std::make_shared<Hold>();
    struct LetGo {
        std::shared_ptr<Hold> state;
        ~LetGo() { state->let_go.store(true); }
    } let_go_at_end{hold_state};
    RenderRequester holders(RenderRequester::Kind::InOrder);
    for (int i = 0; i < threads; ++i) {
        RenderRequest hold = counted(0, -1);
        hold.draw = [state = hold_state](const pdf::PageDrawing&, RenderReply&) {
            ++state->holding;
            for (int t = 0; t < kWaitMs && !state->let_go.load(); ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        holders.request(std::move(hold));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return hold_state->holding.load() == threads; }, kWaitMs));

    constexpr int kPages = 6;
    constexpr int kCardsPerPage = 4;
    struct Run {
        int page;
        std::thread::id thread;
        const pdf::PageDrawing* drawing;
    };
    std::mutex runs_mutex;
    std::vector<Run> runs;
    RenderRequester cards(RenderRequester::Kind::InOrder);
    for (int i = 0; i < kPages * kCardsPerPage; ++i) {
        const int page = i / kCardsPerPage;
        RenderRequest request = counted(page, i);
        request.private_copy = true;
        request.page = page;
        request.draw = [&, page, i](const pdf::PageDrawing& drawing, RenderReply& reply) {
            {
                std::lock_guard lock(runs_mutex);
                runs.push_back({page, std::this_thread::get_id(), &drawing});
            }
            reply.send([this, i] { delivered.push_back(i); });
        };
        cards.request(std::move(request));
    }
    hold_state->let_go.store(true);
    settle();
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kPages * kCardsPerPage));
    for (int page = 0; page < kPages; ++page) {
        SCOPED_TRACE(page);
        std::vector<std::thread::id> threads_of_page;
        std::vector<const pdf::PageDrawing*> drawings;
        for (const Run& run : runs) {
            if (run.page != page) continue;
            threads_of_page.push_back(run.thread);
            drawings.push_back(run.drawing);
        }
        EXPECT_EQ(std::count(threads_of_page.begin(), threads_of_page.end(), threads_of_page[0]),
                  kCardsPerPage);
        EXPECT_EQ(std::count(drawings.begin(), drawings.end(), drawings[0]), kCardsPerPage);
    }
    // Still delivered in the batch's order.
    std::vector<int> cards_delivered;
    for (int tag : delivered)
        if (tag >= 0) cards_delivered.push_back(tag);
    std::vector<int> expected(kPages * kCardsPerPage);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i);
    EXPECT_EQ(cards_delivered, expected);
}

TEST_F(RenderQueueTest, RecordingsAreSharedPerDocumentAndPage) {
    const std::shared_ptr<pdf::DocumentSlot> again =
        pdf::DocumentSlot::open(dir.file("a.pdf").string());
    std::shared_ptr<const pdf::PageDrawing> first, hit, other_page, other_document;
    slot->with_open_document([&](pdf::Document& document) {
        first = recorded_page(document, 0);
        hit = recorded_page(document, 0);
        other_page = recorded_page(document, 1);
    });
    // The same file opened again is another document: its own recording.
    again->with_open_document(
        [&](pdf::Document& document) { other_document = recorded_page(document, 0); });
    EXPECT_EQ(first, hit);
    EXPECT_NE(first, other_page);
    EXPECT_NE(first, other_document);

    // A recording used again stays while others come and go; one not used
    // since goes once enough others have been recorded after it.
    slot->with_open_document([&](pdf::Document& document) {
        EXPECT_EQ(recorded_page(document, 0), first);
        for (int page = 2; page < 2 + kRecordedPagesKept - 1; ++page) recorded_page(document, page);
        EXPECT_EQ(recorded_page(document, 0), first);
        for (int page = 8; page < 8 + kRecordedPagesKept; ++page) recorded_page(document, page);
        EXPECT_NE(recorded_page(document, 0), first);
    });
}

}  // namespace
}  // namespace carvelle::model
