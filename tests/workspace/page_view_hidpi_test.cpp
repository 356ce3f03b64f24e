// The page view and the screen's device pixel ratio (the test runs with
// QT_SCALE_FACTOR=2): the page is drawn at device resolution, and drawn again
// when the ratio changes while the view keeps its size.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <mutex>

#include "tests/support/workspace_harness.h"
#include "model/gutter_service.h"
#include "model/page_render_service.h"
#include "model/workspace_model.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "tests/support/fixtures.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

TEST(PageViewHiDpi, PageIsDrawnAtDeviceResolution) {
    fixtures::TempDir dir("page_view_hidpi");
    fixtures::write_pdf(dir.file("a4.pdf"), fixtures::doc_of({fixtures::page_of(595, 842)}));
    test_support::WorkspaceHarness window;
    test_support::WorkspaceHarness& app = window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PageView* view = app.page_view();
    ASSERT_EQ(view->devicePixelRatioF(), 2.0);

    app.open_document(QString::fromStdString(dir.file("a4.pdf").string()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->render_pending(); }, 20000));
    ASSERT_TRUE(view->picture().has_value());
    const layout::DrawParams p = view->page_rect();
    ASSERT_GT(p.w, 0);
    EXPECT_EQ(view->picture()->size(), QSize(p.w * 2, p.h * 2));
    EXPECT_EQ(view->picture()->devicePixelRatio(), 2.0);

    // Painted one picture pixel per device pixel: the painted view at device
    // resolution shows the picture's own pixels at the page's place.
    const QImage shot = view->grab().toImage();
    ASSERT_EQ(shot.devicePixelRatio(), 2.0);
    const QPoint origin = view->contentsRect().topLeft() * 2;
    const QImage& picture = *view->picture();
    int same = 0;
    for (int i = 1; i < 40; ++i) {
        const QPoint at(picture.width() * i / 40, picture.height() * i / 40);
        same += shot.pixel(origin + QPoint(p.x, p.y) * 2 + at) == picture.pixel(at);
    }
    EXPECT_GE(same, 37);
}

// A page view whose screen changes its pixel ratio at will.
class RatioView : public PageView {
  public:
    using PageView::PageView;
    double ratio = 2.0;

  protected:
    int metric(PaintDeviceMetric metric) const override {
        if (metric == PdmDevicePixelRatio) return static_cast<int>(ratio);
        if (metric == PdmDevicePixelRatioScaled)
            return static_cast<int>(ratio * devicePixelRatioFScale());
        return PageView::metric(metric);
    }
};

TEST(PageViewHiDpi, RatioChangeWithoutResizeDrawsThePageAgain) {
    fixtures::TempDir dir("page_view_ratio");
    const std::string path = dir.file("a4.pdf").string();
    fixtures::write_pdf(path, fixtures::doc_of({fixtures::page_of(595, 842)}));
    model::WorkspaceModel workspace;
    model::PageRenderService renderer;
    model::GutterService gutters(&workspace);
    RatioView view(&workspace, &renderer, &gutters);
    view.resize(400, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    std::shared_ptr<pdf::DocumentSlot> session = pdf::DocumentSlot::open(path);
    const PagePicture first = session->with_open_document(
        [](pdf::Document& document) { return render_page_picture(document, 0); });
    // The model takes the document lock itself.
    workspace.replace_document(std::move(session), QString::fromStdString(path), 1);
    // The opener's picture is the only one asked for until it is shown.
    EXPECT_FALSE(view.render_pending());
    view.show_picture(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.render_pending(); }, 20000));
    const layout::DrawParams p = view.page_rect();
    EXPECT_EQ(view.picture()->size(), QSize(p.w * 2, p.h * 2));

    const QSize size = view.size();
    view.ratio = 3.0;
    QEvent changed(QEvent::ScreenChangeInternal);
    QCoreApplication::sendEvent(&view, &changed);
    EXPECT_TRUE(view.render_pending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.render_pending(); }, 20000));
    EXPECT_EQ(view.size(), size);
    EXPECT_EQ(view.page_rect(), p);
    EXPECT_EQ(view.picture()->size(), QSize(p.w * 3, p.h * 3));
    EXPECT_EQ(view.picture()->devicePixelRatio(), 3.0);
}

}  // namespace
}  // namespace carvelle
