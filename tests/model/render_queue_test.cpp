// The render queue: per requester the newest request wins and cancel() or
// the requester's end stops its deliveries, without touching another
// requester's; and the recordings of pages are shared by every renderer.
#include "model/render_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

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
