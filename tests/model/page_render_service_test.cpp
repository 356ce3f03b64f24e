// The page render service: pictures at the wanted size times the device pixel
// ratio, the newest request winning, and documents replaced under a render.
#include "model/page_render_service.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "tests/support/fixtures.h"
#include "tests/support/heavy_page_fixture.h"

namespace carvelle::model {
namespace {

using fixtures::fs::path;
constexpr int kWaitMs = 20000;

std::shared_ptr<pdf::DocumentSlot> slot_with(const path& file) {
    return pdf::DocumentSlot::open(file.string());
}

// The target rule of a page view whose picture is always `size`.
PageRenderService::TargetSize fixed(QSize size) {
    return [size](QSize) { return size; };
}

class PageRenderServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new fixtures::TempDir("page_render_service");
        fixtures::FixtureDoc three;
        for (int i = 0; i < 3; ++i) {
            fixtures::FixturePage page = fixtures::page_of(595, 842);
            page.background = false;
            three.pages.push_back(page);
        }
        fixtures::write_pdf(dir->file("a4.pdf"), three);
        fixtures::write_pdf(dir->file("landscape.pdf"),
                            fixtures::doc_of({fixtures::page_of(842, 595)}));
        fixtures::write_heavy_page_pdf(dir->file("heavy.pdf"), 150'000);
        // Page 1 draws an image too large to decode: its boxes read fine.
        fixtures::write_raw_pdf(
            dir->file("unrenderable.pdf"),
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources "
             "<< /XObject << /I 5 0 R >> >> >>",
             "<< /Length 27 >>\nstream\nq 595 0 0 842 0 0 cm /I Do Q\nendstream",
             "<< /Type /XObject /Subtype /Image /Width 100000 /Height 100000 /BitsPerComponent 8 "
             "/ColorSpace /DeviceRGB /Length 0 >>\nstream\n\nendstream"});
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    // Waits for the answer to the last request, then a little longer so that
    // a stale answer still on its way would show up in the spies.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.busy(); }, kWaitMs));
        QTest::qWait(50);
    }

    static inline fixtures::TempDir* dir = nullptr;
    PageRenderService service;
    QSignalSpy rendered{&service, &PageRenderService::rendered};
    QSignalSpy failed{&service, &PageRenderService::failed};
};

TEST_F(PageRenderServiceTest, PictureHasTheWantedSizeTimesTheDevicePixelRatio) {
    const auto slot = slot_with(dir->file("a4.pdf"));
    struct Case {
        QSize logical;
        qreal dpr;
        QSize pixels;
    };
    const Case cases[] = {
        {{381, 540}, 1.0, {381, 540}},
        {{381, 540}, 2.0, {762, 1080}},
        {{445, 630}, 1.5, {668, 945}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpr);
        rendered.clear();
        const quint64 id = service.request(slot, 0, fixed(c.logical), c.dpr);
        settle();
        ASSERT_EQ(rendered.size(), 1);
        EXPECT_EQ(rendered[0][0].value<quint64>(), id);
        EXPECT_EQ(rendered[0][1].toInt(), 0);
        const QImage image = rendered[0][2].value<QImage>();
        EXPECT_EQ(image.size(), c.pixels);
        EXPECT_EQ(image.devicePixelRatio(), c.dpr);
        // A4 at the render scale 1500 / 842: the page view's geometry base.
        EXPECT_EQ(rendered[0][3].toSize(), QSize(1060, 1500));
        // The whole page, not a part of it: red top-left and blue bottom-right
        // corner squares (40 of 595 x 842 points), white between.
        const QColor top_left =
            image.pixelColor(image.width() * 20 / 595, image.height() * 20 / 842);
        const QColor bottom_right =
            image.pixelColor(image.width() * 575 / 595, image.height() * 822 / 842);
        EXPECT_GT(top_left.red(), 220);
        EXPECT_LT(top_left.blue(), 40);
        EXPECT_GT(bottom_right.blue(), 220);
        EXPECT_LT(bottom_right.red(), 40);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white));
    }
    EXPECT_EQ(failed.size(), 0);
}

TEST_F(PageRenderServiceTest, TargetSizeFollowsThePagesOwnSize) {
    const auto slot = slot_with(dir->file("landscape.pdf"));
    QSize seen;
    // The rule gets the page's pixels at the render scale and halves them.
    service.request(
        slot, 0,
        [&seen](QSize pixels) {
            seen = pixels;
            return pixels / 2;
        },
        1.0);
    settle();
    ASSERT_EQ(rendered.size(), 1);
    EXPECT_EQ(seen, QSize(1500, 1060));
    EXPECT_EQ(rendered[0][2].value<QImage>().size(), QSize(750, 530));
}

TEST_F(PageRenderServiceTest, NewestRequestWins) {
    const auto slot = slot_with(dir->file("a4.pdf"));
    quint64 last = 0;
    // The drawing job cannot start while a step holds the lock: every
    // request but the last is replaced before it starts.
    slot->with_document([&](pdf::Document*) {
        service.request(slot, 0, fixed({100, 140}), 1.0);
        service.request(slot, 1, fixed({100, 140}), 1.0);
        last = service.request(slot, 2, fixed({200, 280}), 1.0);
        EXPECT_TRUE(service.busy());
    });
    settle();
    ASSERT_EQ(rendered.size(), 1);
    EXPECT_EQ(rendered[0][0].value<quint64>(), last);
    EXPECT_EQ(rendered[0][1].toInt(), 2);
    EXPECT_EQ(rendered[0][2].value<QImage>().size(), QSize(200, 280));
}

TEST_F(PageRenderServiceTest, StaleResultIsDropped) {
    const auto heavy = slot_with(dir->file("heavy.pdf"));
    const auto light = slot_with(dir->file("a4.pdf"));
    // The heavy page is being recorded or drawn when the next request comes.
    service.request(heavy, 0, fixed({800, 1130}), 2.0);
    QTest::qWait(100);
    const quint64 last = service.request(light, 1, fixed({100, 140}), 1.0);
    settle();
    ASSERT_EQ(rendered.size(), 1);
    EXPECT_EQ(rendered[0][0].value<quint64>(), last);
    EXPECT_EQ(rendered[0][1].toInt(), 1);

    // Cancelled: nothing is answered at all.
    rendered.clear();
    service.request(heavy, 0, fixed({800, 1130}), 2.0);
    QTest::qWait(100);
    service.cancel();
    EXPECT_FALSE(service.busy());
    QTest::qWait(3000);
    EXPECT_EQ(rendered.size(), 0);
    EXPECT_EQ(failed.size(), 0);
}

TEST_F(PageRenderServiceTest, DocumentReplacedMidRenderDeliversNothingOfTheOldDocument) {
    const auto slot = slot_with(dir->file("heavy.pdf"));
    service.request(slot, 0, fixed({800, 1130}), 2.0);
    QTest::qWait(100);
    // As opening another file does: the old document goes under the lock
    // while its page may still be drawn from the recording.
    slot->swap_documents(*slot_with(dir->file("landscape.pdf")));
    QTest::qWait(3000);
    // Either the request met the new document before its recording, or its
    // answer was withheld: a picture of the heavy portrait page never comes.
    for (const QList<QVariant>& answer : rendered) EXPECT_EQ(answer[3].toSize(), QSize(1500, 1060));
    EXPECT_EQ(failed.size(), 0);

    // The slot emptied under a render: no answer, no crash.
    rendered.clear();
    slot->swap_documents(*slot_with(dir->file("heavy.pdf")));
    service.request(slot, 0, fixed({800, 1130}), 2.0);
    QTest::qWait(100);
    {
        pdf::DocumentSlot empty;
        slot->swap_documents(empty);
    }
    QTest::qWait(3000);
    EXPECT_EQ(rendered.size(), 0);
}

TEST_F(PageRenderServiceTest, FailuresAreReportedWithTheirKind) {
    struct Case {
        const char* file;
        int page;
        bool unreadable;
    };
    const Case cases[] = {
        {"unrenderable.pdf", 0, false},  // the drawing fails
        {"a4.pdf", 7, true},             // no such page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        failed.clear();
        const auto slot = slot_with(dir->file(c.file));
        const quint64 id = service.request(slot, c.page, fixed({381, 540}), 1.0);
        settle();
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed[0][0].value<quint64>(), id);
        EXPECT_EQ(failed[0][1].toInt(), c.page);
        EXPECT_FALSE(failed[0][2].toString().isEmpty());
        EXPECT_EQ(failed[0][3].toBool(), c.unreadable);
    }
    EXPECT_EQ(rendered.size(), 0);
}

TEST(PageRenderServiceLifetime, ServiceDestroyedWhileDrawing) {
    fixtures::TempDir dir("page_render_service_lifetime");
    fixtures::write_heavy_page_pdf(dir.file("heavy.pdf"), 150'000);
    auto slot = slot_with(dir.file("heavy.pdf"));
    {
        PageRenderService service;
        service.request(slot, 0, fixed({800, 1130}), 2.0);
        QTest::qWait(100);
    }
    // The worker finishes on its own and lets go of the slot; the last
    // reference then is ours.
    EXPECT_TRUE(QTest::qWaitFor([&] { return slot.use_count() == 1; }, kWaitMs));
    slot.reset();
}

}  // namespace
}  // namespace carvelle::model
