// The preview render worker: what it renders and drops, the pictures and
// captions it has drawn, the order in which cards fill, and safety when the
// cards or the preview go away while it renders.
#include <QCursor>
#include <mutex>
#include <thread>

#include "pdf/document_slot.h"
#include "preview_test_support.h"
#include "tests/support/workspace_setup.h"

namespace carvelle::preview_test {
namespace {

// One run of the worker over a fixed list of tasks, outside any window.
class WorkerRun : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"worker"};
    std::shared_ptr<pdf::DocumentSlot> slot = std::make_shared<pdf::DocumentSlot>();
    std::shared_ptr<PreviewQueue> queue = std::make_shared<PreviewQueue>();
    QWidget holder;

    void open(const fixtures::FixtureDoc& fixture) {
        fixtures::write_pdf(dir.file("doc.pdf"), fixture);
        slot->swap_documents(*pdf::DocumentSlot::open(dir.file("doc.pdf").string()));
    }

    RegionPicture* card(int width, int height) {
        auto* picture = new RegionPicture(std::make_shared<PreviewCard>(), PreviewMeta{}, &holder);
        picture->setFixedSize(width, height);
        return picture;
    }

    // Closes the queue, runs the worker until it has taken every task, and
    // then draws what it posted.
    void run_worker() {
        queue->close();
        auto finished = std::make_shared<std::atomic<bool>>(false);
        std::thread worker([q = queue, s = slot, finished] {
            preview_worker_loop(q, s);
            finished->store(true);
        });
        bool ended = wait_until([&] { return finished->load(); });
        if (!ended) {
            worker.detach();
            FAIL() << "the worker did not end after it was told to";
        }
        worker.join();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(WorkerRun, RendersLiveRegionsOfAtLeastOnePointAndDropsTheRest) {
    fixtures::FixtureDoc fixture;
    fixture.pages = {page(595, 841), page(100, 400), page(200, 400),
                     page(400, 100), page(400, 200), page(5000, 2000)};
    open(fixture);

    const struct {
        const char* what;
        int page;
        double x1, x2, y1, y2;
        int view_width, view_height, rotation;
        bool kill_card;
        const char* caption;  // nullptr: not drawn
        QSize picture;        // expected size when drawn, approximately
    } cases[] = {
        {"a quarter of an A4-ish page", 0, 0, 0.5, 0, 0.5, 280, 360, 0, false,
         "298x420 pt (R:0.71)", QSize(242, 342)},
        {"a page that does not exist", 99, 0, 1, 0, 1, 280, 360, 0, false, nullptr, {}},
        {"a card destroyed before its turn", 0, 0, 1, 0, 1, 280, 360, 0, true, nullptr, {}},
        {"a region 0.5 pt wide", 1, 0, 0.005, 0, 1, 280, 360, 0, false, nullptr, {}},
        {"a region exactly 1 pt wide", 2, 0, 0.005, 0, 1, 280, 360, 0, false, "1x400 pt (R:0.00)",
         QSize(1, 342)},
        {"a region 0.5 pt high and wide enough", 3, 0, 1, 0, 0.005, 360, 280, 0, false,
         "400x0 pt (R:800.00)", QSize(342, 1)},
        {"a wide region turned by a stored 90", 4, 0, 1, 0, 1, 360, 280, 90, false,
         "400x200 pt (R:2.00)", QSize(171, 342)},
        {"a huge region: zoom floor, picture larger than the card", 5, 0, 1, 0, 1, 360, 280, 0,
         false, "5000x2000 pt (R:2.50)", QSize(500, 200)},
    };
    std::vector<RegionPicture*> pictures;
    for (const auto& c : cases) {
        RegionPicture* picture = card(c.view_width, c.view_height);
        pictures.push_back(picture);
        queue->put(PreviewTask{picture->card(), c.page, c.x1, c.x2, c.y1, c.y2, c.view_width,
                               c.view_height, c.rotation});
        if (c.kill_card) picture->card()->alive.store(false);
    }
    run_worker();
    holder.show();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        RegionPicture* picture = pictures[i];
        if (!c.caption) {
            EXPECT_FALSE(drawn(picture));
            EXPECT_FALSE(picture->double_click_armed());
            EXPECT_TRUE(texts_on(picture).isEmpty());
            continue;
        }
        ASSERT_TRUE(drawn(picture));
        EXPECT_EQ(texts_on(picture), QStringList{c.caption});
        EXPECT_EQ(picture->accessibleName(), QString::fromUtf8(c.caption));
        const QSize size = picture->picture().size();
        EXPECT_NEAR(size.width(), c.picture.width(), 1);
        EXPECT_NEAR(size.height(), c.picture.height(), 1);
        // Centred, rounding down, cut off when larger than the card.
        EXPECT_EQ(picture->picture_position(), QPoint(floor_div(c.view_width - size.width(), 2),
                                                      floor_div(c.view_height - size.height(), 2)));
        EXPECT_TRUE(paints_picture_in_place(picture));
        EXPECT_EQ(picture->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(picture->double_click_armed());
        // The caption is centred 10 px above the bottom, in "#333".
        const QRectF caption = picture->caption_rect();
        EXPECT_NEAR(caption.center().x(), c.view_width / 2.0, 0.5);
        EXPECT_NEAR(caption.center().y(), c.view_height - 10, 0.5);
        EXPECT_TRUE(
            has_colour_near(picture->grab().toImage(), caption.toAlignedRect(), QColor("#333")));
    }
}

TEST_F(WorkerRun, TurnsThePictureClockwiseByTheStoredRotation) {
    // Red square top-left, blue bottom-right of a 400 x 200 page.
    fixtures::FixtureDoc fixture;
    fixture.pages = {page(400, 200)};
    fixture.pages[0].mark_size = 50;
    open(fixture);
    RegionPicture* picture = card(360, 280);
    queue->put(PreviewTask{picture->card(), 0, 0, 1, 0, 1, 360, 280, 90});
    run_worker();
    QImage image = picture->picture();
    ASSERT_FALSE(image.isNull());
    // A quarter turn clockwise takes the top-left corner to the top-right.
    QColor top_right = image.pixelColor(image.width() - 3, 2);
    QColor bottom_left = image.pixelColor(2, image.height() - 3);
    EXPECT_GT(top_right.red(), 200);
    EXPECT_LT(top_right.blue(), 60);
    EXPECT_GT(bottom_left.blue(), 200);
    EXPECT_LT(bottom_left.red(), 60);
}

TEST_F(WorkerRun, DrawingSkipsACardDestroyedWhileItsPictureWasOnTheWay) {
    fixtures::FixtureDoc fixture;
    fixture.pages = {page(200, 300)};
    open(fixture);
    RegionPicture* kept = card(280, 360);
    RegionPicture* doomed = card(280, 360);
    std::shared_ptr<PreviewCard> doomed_card = doomed->card();
    queue->put(PreviewTask{doomed_card, 0, 0, 1, 0, 1, 280, 360, 0});
    queue->put(PreviewTask{kept->card(), 0, 0, 1, 0, 1, 280, 360, 0});
    queue->close();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([q = queue, s = slot, finished] {
        preview_worker_loop(q, s);
        finished->store(true);
    });
    // Both pictures are posted before anything is drawn: no event loop runs.
    while (!finished->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker.join();
    delete doomed;
    EXPECT_FALSE(doomed_card->alive.load());
    EXPECT_TRUE(doomed_card->picture.isNull());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(drawn(kept));
}

TEST_F(WorkerRun, AWaitingWorkerLeavesItsThreadAsSoonAsItsQueueIsClosed) {
    // Workers share the preview's threads: a worker of an ended preview
    // must not keep its thread from the next preview's workers.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([q = queue, s = slot, finished] {
        preview_worker_loop(q, s);
        finished->store(true);
    });
    QTest::qWait(50);
    EXPECT_FALSE(finished->load()) << "a worker of an open preview waits for tasks";
    queue->close();
    EXPECT_TRUE(wait_until([&] { return finished->load(); }));
    worker.join();
    // A closed queue takes no more tasks.
    queue->put(PreviewTask{});
    EXPECT_EQ(queue->size(), 0u);
}

// ---- inside the preview dialog -------------------------------------------------------

using PreviewFillTest = PreviewTest;

TEST_F(PreviewFillTest, CardsFillInTheOrderTheyWereQueued) {
    open(pages(3, 400, 600));
    test_support::set_lines(workspace, {0.5}, {0.5});
    open_preview();
    std::vector<RegionPicture*> order = cards();
    ASSERT_EQ(order.size(), 12u);
    bool prefix_always = true;
    ASSERT_TRUE(wait_until([&] {
        std::size_t filled = 0;
        while (filled < order.size() && drawn(order[filled])) ++filled;
        for (std::size_t i = filled; i < order.size(); ++i) {
            if (drawn(order[i])) prefix_always = false;
        }
        return filled == order.size();
    }));
    EXPECT_TRUE(prefix_always);
    for (RegionPicture* card : order) {
        const PreviewMeta meta = meta_of(card);
        EXPECT_EQ(texts_on(card), QStringList{"200x300 pt (R:0.67)"}) << meta.page_num;
    }
}

TEST_F(PreviewFillTest, DrawsTheSizeOfThePageRegionUnswappedOnARotatedPage) {
    fixtures::FixtureDoc fixture;
    fixture.pages = {page(595, 841, 90)};
    open(fixture);
    test_support::set_lines(workspace, {0.5}, {0.5});
    open_preview();
    ASSERT_TRUE(wait_until([&] { return all_drawn(); }));
    RegionPicture* first = cards()[0];
    // 297.5 x 420.5 on the page is seen as 420.5 x 297.5: a wide card.
    EXPECT_EQ(first->size(), QSize(360, 280));
    EXPECT_EQ(texts_on(first), QStringList{"298x420 pt (R:0.71)"});
    QImage image = first->picture();
    EXPECT_GT(image.width(), image.height());
}

TEST_F(PreviewFillTest, ClosingAndChangingBatchesWhileRenderingIsSafe) {
    open(pages(25, 595, 842));
    test_support::set_lines(workspace, {0.5}, {0.5});
    struct Retired {
        QPointer<RegionPicture> card;
        bool drawn_before;
    };
    std::vector<Retired> retired;
    auto retire_shown = [&] {
        for (RegionPicture* card : cards()) retired.push_back({card, drawn(card)});
    };
    for (int round = 0; round < 40; ++round) {
        open_preview();
        ASSERT_FALSE(dialog.isNull());
        const std::shared_ptr<PreviewQueue> queue = dialog->queue();
        for (int i = 0; i < round % 4; ++i) QCoreApplication::processEvents();
        retire_shown();
        switch (round % 4) {
            case 0:
                close_preview();
                break;
            case 1:
                dialog->go_next_batch();
                retire_shown();
                close_preview();
                break;
            case 2:
                dialog->go_next_batch();
                QCoreApplication::processEvents();
                retire_shown();
                dialog->go_prev_batch();
                retire_shown();
                dialog->close();
                break;
            default:
                dialog->go_next_batch();
                retire_shown();
                dialog->go_next_batch();
                retire_shown();
                close_preview();
                break;
        }
        EXPECT_EQ(queue->size(), 0u);
    }
    // A last preview fills completely: stale results neither block nor land
    // in it. The queue is FIFO, so once it has filled, every result meant
    // for the closed windows has been handled.
    open_preview();
    ASSERT_TRUE(wait_until([&] { return all_drawn(); }));
    QCoreApplication::processEvents();
    for (const Retired& old : retired) {
        if (!old.card) continue;
        EXPECT_FALSE(old.card->card()->alive.load());
        EXPECT_EQ(drawn(old.card), old.drawn_before) << "a closed card got a picture";
    }
    EXPECT_EQ(cards().size(), 40u);
}

}  // namespace
}  // namespace carvelle::preview_test
