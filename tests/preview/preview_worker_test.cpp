// The preview cards' pictures on the render queue: what is rendered and
// dropped, the pictures and captions drawn, the order in which cards fill,
// and safety when the cards or the preview go away while they render.
#include <QCursor>
#include <atomic>
#include <chrono>
#include <thread>

#include "model/pool_jobs.h"
#include "model/render_queue.h"
#include "pdf/document_slot.h"
#include "pdf/page_drawing.h"
#include "preview_test_support.h"
#include "tests/support/workspace_setup.h"

namespace carvelle::preview_test {
namespace {

// One run of the cards' requests over a fixed list of pictures, outside any
// window.
class WorkerRun : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"worker"};
    std::shared_ptr<pdf::DocumentSlot> slot = std::make_shared<pdf::DocumentSlot>();
    model::RenderRequester requester{model::RenderRequester::Kind::InOrder};
    QWidget holder;

    void open(const fixtures::FixtureDoc& fixture) {
        fixtures::write_pdf(dir.file("doc.pdf"), fixture);
        slot->swap_documents(*pdf::DocumentSlot::open(dir.file("doc.pdf").string()));
    }

    RegionPicture* card(int width, int height) {
        auto* picture = new RegionPicture(PreviewMeta{}, &holder);
        picture->setFixedSize(width, height);
        return picture;
    }

    void request(RegionPicture* picture, const PreviewTask& task) {
        requester.request(preview_request(slot, task, picture));
    }

    // Waits, without the event loop, until every request has ended and let
    // go of the slot: what they send is posted by then.
    bool wait_for_requests() {
        for (int i = 0; i < 30000 && slot.use_count() > 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return slot.use_count() == 1;
    }

    // Waits until every request has ended, then draws what they sent.
    void run_worker() {
        ASSERT_TRUE(wait_for_requests());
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
        request(picture, PreviewTask{c.page, c.x1, c.x2, c.y1, c.y2, c.view_width, c.view_height,
                                     c.rotation});
    }
    // Destroyed before its turn comes or while it is drawn.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].kill_card) continue;
        delete pictures[i];
        pictures[i] = nullptr;
    }
    run_worker();
    holder.show();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        RegionPicture* picture = pictures[i];
        if (!picture) continue;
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

TEST_F(WorkerRun, CardsShowTheRegionAsItIsExported) {
    // A white 400 x 300 page, cut in two at x = 200: a green mark in the
    // left half, nothing in the right half.
    fixtures::FixturePage p = page(400, 300);
    p.background = false;
    p.mark_size = 0;
    p.marks = {{{40, 30, 120, 90}, fixtures::kGreen}};
    fixtures::FixtureDoc fixture;
    fixture.pages = {p};
    open(fixture);
    const auto extent = [](int column, double overlap, bool trim) {
        RegionExtent e;
        e.column = column;
        e.columns = 2;
        e.overlap = overlap;
        e.trim = trim;
        return e;
    };
    const struct {
        const char* what;
        double x1, x2;
        RegionExtent extent;
        QString shown;  // the caption, or the placeholder
    } cases[] = {
        {"the left half as it is", 0, 0.5, extent(0, 0, false), "200x300 pt (R:0.67)"},
        {"reaching 20 pt over the cut, not over the page's edge", 0, 0.5, extent(0, 20, false),
         "220x300 pt (R:0.73)"},
        {"the right half reaching back over the cut", 0.5, 1, extent(1, 20, false),
         "220x300 pt (R:0.73)"},
        {"trimmed to the mark", 0, 0.5, extent(0, 0, true), "80x60 pt (R:1.33)"},
        {"trimmed: nothing to show", 0.5, 1, extent(1, 0, true), QStringLiteral("无可见内容")},
    };
    std::vector<RegionPicture*> pictures;
    for (const auto& c : cases) {
        pictures.push_back(card(280, 360));
        PreviewTask task{0, c.x1, c.x2, 0, 1, 280, 360, 0};
        task.extent = c.extent;
        request(pictures.back(), task);
    }
    run_worker();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(pictures[i]->accessibleName(), cases[i].shown);
    }
}

TEST_F(WorkerRun, TurnsThePictureClockwiseByTheStoredRotation) {
    // Red square top-left, blue bottom-right of a 400 x 200 page.
    fixtures::FixtureDoc fixture;
    fixture.pages = {page(400, 200)};
    fixture.pages[0].mark_size = 50;
    open(fixture);
    RegionPicture* picture = card(360, 280);
    request(picture, PreviewTask{0, 0, 1, 0, 1, 360, 280, 90});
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
    QPointer<RegionPicture> doomed_pointer = doomed;
    request(doomed, PreviewTask{0, 0, 1, 0, 1, 280, 360, 0});
    request(kept, PreviewTask{0, 0, 1, 0, 1, 280, 360, 0});
    // Both pictures are posted before anything is drawn: no event loop runs.
    ASSERT_TRUE(wait_for_requests());
    delete doomed;
    EXPECT_TRUE(doomed_pointer.isNull());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(drawn(kept));
}

TEST_F(WorkerRun, ACancelledBatchDrawsNothingAndHoldsNoThreadOrDocument) {
    fixtures::FixtureDoc fixture = pages(4);
    open(fixture);
    std::vector<RegionPicture*> old_batch;
    // Queued while every pool thread is held by a request of its own, so
    // that none of them has started when the batch is cancelled (the cards
    // draw on private copies of the document, which the document lock does
    // not hold back).
    const int threads = job_pool_size(JobPool::Render);
    std::atomic<int> holding{0};
    std::atomic<bool> let_go{false};
    model::RenderRequester holders{model::RenderRequester::Kind::InOrder};
    for (int i = 0; i < threads; ++i) {
        model::RenderRequest hold;
        hold.slot = slot;
        hold.prepare = [](pdf::Document* document, model::RenderReply&) {
            return pdf::PageDrawing::record(*document, 0);
        };
        hold.draw = [&](const pdf::PageDrawing&, model::RenderReply&) {
            ++holding;
            for (int t = 0; t < 30000 && !let_go.load(); ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        holders.request(std::move(hold));
    }
    for (int t = 0; t < 30000 && holding.load() < threads; ++t)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(holding.load(), threads);
    for (int i = 0; i < 24; ++i) {
        old_batch.push_back(card(280, 360));
        request(old_batch.back(), PreviewTask{i % 4, 0, 1, 0, 1, 280, 360, 0});
    }
    EXPECT_EQ(requester.waiting(), 24);
    requester.cancel();
    EXPECT_EQ(requester.waiting(), 0);
    let_go.store(true);
    // The next batch of the same requester fills, and the old one never does.
    RegionPicture* next = card(280, 360);
    request(next, PreviewTask{0, 0, 1, 0, 1, 280, 360, 0});
    run_worker();
    EXPECT_TRUE(drawn(next));
    for (RegionPicture* old : old_batch) EXPECT_FALSE(drawn(old));
    // Nothing of the batches keeps a pool thread: the pools run dry.
    EXPECT_TRUE(wait_for_pool_jobs(std::chrono::seconds(30)));
}

// ---- inside the preview dialog -------------------------------------------------------

using PreviewFillTest = PreviewTest;

TEST_F(PreviewFillTest, CardsFillInTheOrderTheyWereQueued) {
    open(pages(3, 400, 600));
    // One line each way at the middle cuts a page into four regions of 200 x 300 pt, so three
    // pages give the 12 cards expected below.
    test_support::set_lines(workspace, {0.5}, {0.5});
    open_preview();
    std::vector<RegionPicture*> order = cards();
    ASSERT_EQ(order.size(), 12u);
    bool prefix_always = true;
    ASSERT_TRUE(wait_until([&] {
        // On each poll the filled cards must form an unbroken run from the start. A filled card
        // beyond the first empty one clears the flag for good, so a violation is still reported
        // after the gap has closed.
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

// Every render thread held until release(), so that the cards' pictures wait.
class HeldRenderPool {
  public:
    HeldRenderPool() {
        for (int i = 0; i < threads_; ++i) {
            start_pool_job(JobPool::Render, [this] {
                ++holding_;
                for (int t = 0; t < 30000 && !released_.load(); ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --holding_;
            });
        }
        EXPECT_TRUE(wait_until([&] { return holding_.load() == threads_; }));
    }
    ~HeldRenderPool() {
        release();
        wait_until([&] { return holding_.load() == 0; });
    }
    void release() { released_.store(true); }

  private:
    const int threads_ = job_pool_size(JobPool::Render);
    std::atomic<int> holding_{0};
    std::atomic<bool> released_{false};
};

TEST_F(PreviewFillTest, ABatchChangeDropsThePicturesOfTheBatchLeft) {
    open(pages(25));
    test_support::set_lines(workspace, {0.5}, {0.5});
    HeldRenderPool held;
    open_preview();
    ASSERT_EQ(cards().size(), 40u);
    EXPECT_EQ(dialog->waiting_pictures(), 40);
    dialog->go_next_batch();
    ASSERT_EQ(cards().size(), 40u);
    // Only the pictures of the batch shown wait.
    EXPECT_EQ(dialog->waiting_pictures(), 40);
    dialog->go_prev_batch();
    ASSERT_EQ(cards().size(), 40u);
    EXPECT_EQ(dialog->waiting_pictures(), 40);
    held.release();
    ASSERT_TRUE(wait_until([&] { return all_drawn(); }));
    EXPECT_EQ(dialog->waiting_pictures(), 0);
}

TEST_F(PreviewFillTest, AClosedPreviewGetsNoPicture) {
    open(pages(25));
    test_support::set_lines(workspace, {0.5}, {0.5});
    std::vector<QPointer<RegionPicture>> shown;
    {
        HeldRenderPool held;
        open_preview();
        for (RegionPicture* card : cards()) shown.push_back(card);
        ASSERT_EQ(shown.size(), 40u);
        close_preview();
    }
    // Whatever the pool threads still run has ended and been handed to the
    // UI thread; the closed window's cards are not freed yet.
    ASSERT_TRUE(wait_for_pool_jobs(std::chrono::seconds(30)));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (const auto& card : shown) {
        ASSERT_FALSE(card.isNull());
        EXPECT_FALSE(drawn(card));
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
    // The caption keeps the unturned page size, so its ratio is 297.5 / 420.5 = 0.71 although the
    // card and picture are wide.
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
        const QPointer<PreviewDialog> shown = dialog;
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
        // Freed from the event loop, which has not run since.
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown->waiting_pictures(), 0);
    }
    // A last preview fills completely: stale results neither block nor land
    // in it. The pool threads take the oldest of the waiting pictures first,
    // so once it has filled, every picture started for the closed windows
    // has been handled.
    open_preview();
    ASSERT_TRUE(wait_until([&] { return all_drawn(); }));
    QCoreApplication::processEvents();
    for (const Retired& old : retired) {
        if (!old.card) continue;
        EXPECT_EQ(drawn(old.card), old.drawn_before) << "a closed card got a picture";
    }
    EXPECT_EQ(cards().size(), 40u);
}

}  // namespace
}  // namespace carvelle::preview_test
