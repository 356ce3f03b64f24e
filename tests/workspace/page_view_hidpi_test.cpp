// The page view on a screen with a device pixel ratio of 2 (the test runs
// with QT_SCALE_FACTOR=2): the page is drawn at device resolution.
#include <gtest/gtest.h>

#include <QGraphicsPixmapItem>
#include <QTest>

#include "app/carvelle_app.h"
#include "app/main_window.h"
#include "app/widgets/item_canvas.h"
#include "tests/support/fixtures.h"

namespace carvelle {
namespace {

TEST(PageViewHiDpi, PageIsDrawnAtDeviceResolution) {
    fixtures::TempDir dir("page_view_hidpi");
    fixtures::write_pdf(dir.file("a4.pdf"), fixtures::doc_of({fixtures::page_of(595, 842)}));
    MainWindow window;
    CarvelleApp app(&window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(app.canvas->viewport()->devicePixelRatioF(), 2.0);

    app.open_document(QString::fromStdString(dir.file("a4.pdf").string()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.page_render_pending(); }, 20000));
    ASSERT_TRUE(app.pdf_image.has_value());
    const layout::DrawParams p = app.get_draw_params();
    ASSERT_GT(p.w, 0);
    EXPECT_EQ(app.pdf_image->size(), QSize(p.w * 2, p.h * 2));
    EXPECT_EQ(app.pdf_image->devicePixelRatio(), 2.0);

    // Painted one image pixel per device pixel: no stretching on the canvas.
    QGraphicsPixmapItem* page = nullptr;
    for (QGraphicsItem* item : app.canvas->all_items())
        if (auto* pixmap = qgraphicsitem_cast<QGraphicsPixmapItem*>(item)) page = pixmap;
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->transform().isIdentity());
    EXPECT_EQ(page->sceneBoundingRect().size(), QSizeF(p.w, p.h));
}

}  // namespace
}  // namespace carvelle
