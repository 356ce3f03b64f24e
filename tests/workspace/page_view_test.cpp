// Page view and cut-line overlay: the painted page, zoom, pan, the
// placeholder, and pointer editing driven by real Qt events on the view.
#include "workspace/page_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "layout/cut_lines.h"
#include "model/rendered_image.h"
#include "tests/support/fixtures.h"
#include "tests/support/workspace_harness.h"
#include "tests/support/workspace_setup.h"
#include "ui/dialogs.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/image_convert.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"

namespace carvelle {
namespace {

// ---- helpers ------------------------------------------------------------------

class RecordingDialogs : public StandardDialogs {
  public:
    struct Box {
        QString title, text;
    };
    void show_error(QWidget*, const QString& title, const QString& text) override {
        errors.push_back({title, text});
    }
    void show_warning(QWidget*, const QString& title, const QString& text) override {
        errors.push_back({title, text});
    }
    std::vector<Box> errors;
};

// A PDF whose second page renders with an error while its boxes read fine:
// it draws an image too wide for MuPDF to decode.
void write_unrenderable_second_page(const fixtures::fs::path& path) {
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
        "<< /Length 24 >>\nstream\n0 0 0 rg 0 0 100 100 re f\nendstream",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 6 0 R /Resources "
        "<< /XObject << /I 7 0 R >> >> >>",
        "<< /Length 27 >>\nstream\nq 595 0 0 842 0 0 cm /I Do Q\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 100000 /Height 100000 /BitsPerComponent 8 "
        "/ColorSpace /DeviceRGB /Length 0 >>\nstream\n\nendstream",
    };
    fixtures::write_raw_pdf(path, bodies);
}

void send_mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, modifiers);
    QApplication::sendEvent(target, &event);
}

void send_wheel(QWidget* target, QPoint at, int delta) {
    QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

QStringList texts_of(const std::vector<PageView::OverlayText>& texts) {
    QStringList list;
    for (const PageView::OverlayText& text : texts) list << text.text;
    return list;
}

// Pixels of `image` inside `box` within `tolerance` of `colour` in every channel.
int count_near(const QImage& image, const QRect& box, const QColor& colour, int tolerance = 24) {
    int count = 0;
    const QRect inside = box & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// The page workspace with a three-page A4 document open (white pages, a red
// square in the top-left and a blue one in the bottom-right corner).
class PageViewTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new fixtures::TempDir("page_view");
        fixtures::FixtureDoc document;
        for (int i = 0; i < 3; ++i) {
            fixtures::FixturePage page;
            page.width = 595;
            page.height = 842;
            page.background = false;
            document.pages.push_back(page);
        }
        fixtures::write_pdf(dir->file("a4.pdf"), document);
        write_unrenderable_second_page(dir->file("broken.pdf"));
        fixtures::write_overcounted_pdf(dir->file("overcounted.pdf"), 8);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }

    void SetUp() override {
        set_dialogs(&dialogs_);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override { set_dialogs(nullptr); }

    void open(const std::string& name) {
        app.open_document(QString::fromStdString(dir->file(name).string()));
        ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors.front().text.toStdString();
    }

    PageView* view() const { return app.page_view(); }
    ElidedLabel* info_bar() const { return app.page_area()->info_bar(); }
    const PageViewInteraction& interaction() const { return view()->interaction(); }
    // The drawing's origin on the view (inside its border).
    QPoint origin() const { return view()->contentsRect().topLeft(); }

    // The page is rendered in the background: waits for its picture.
    void wait_for_page() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view()->render_pending(); }, 20000));
    }

    // The view as painted, in the drawing's coordinates.
    QImage painted() const {
        return view()->grab().toImage().copy(QRect(origin(), view()->drawing_size()));
    }

    // View point at a fraction of the displayed page.
    QPoint at_fraction(double fx, double fy) const {
        const layout::DrawParams p = view()->page_rect();
        return origin() + QPoint(p.x + static_cast<int>(fx * p.w + 0.5),
                                 p.y + static_cast<int>(fy * p.h + 0.5));
    }
    double one_pixel() const { return 1.0 / view()->page_rect().h + 1e-9; }

    void press(QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send_mouse(view(), QEvent::MouseButtonPress, at, button, button, modifiers);
        held_ = button;
    }
    void move(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send_mouse(view(), QEvent::MouseMove, at, Qt::NoButton, held_, modifiers);
    }
    void release(QPoint at, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        held_ = Qt::NoButton;
        send_mouse(view(), QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
    }

    // The right-button menu on screen, if any.
    QMenu* shown_menu() const {
        for (QMenu* menu : window.findChildren<QMenu*>(QStringLiteral("page_view_menu"),
                                                       Qt::FindDirectChildrenOnly)) {
            if (menu->isVisible()) return menu;
        }
        return nullptr;
    }

    // The paper placeholder's hint as painted: its grey pixels around the
    // centre of the drawing, and how wide they spread.
    struct Hint {
        int pixels = 0;
        int width = 0;
    };
    Hint placeholder_hint() const {
        const QImage shot = painted();
        const QColor grey(0x66, 0x66, 0x66);
        Hint hint;
        int left = shot.width(), right = -1;
        const int cy = shot.height() / 2;
        for (int y = cy - 20; y <= cy + 20; ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (count_near(shot, QRect(x, y, 1, 1), grey, 12) == 0) continue;
                ++hint.pixels;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        hint.width = right >= left ? right - left + 1 : 0;
        return hint;
    }

    static inline fixtures::TempDir* dir = nullptr;
    RecordingDialogs dialogs_;
    test_support::WorkspaceHarness window;
    test_support::WorkspaceHarness& app = window;
    Qt::MouseButtons held_ = Qt::NoButton;
};

// ---- rendering -------------------------------------------------------------------

TEST_F(PageViewTest, RenderedPageLiesInTheDisplayRectangle) {
    open("a4.pdf");
    ASSERT_TRUE(view()->picture().has_value());
    // A4 at 1500 / 842 px per point: the longer side is 1500 pixels. The
    // display rectangle is computed from that size.
    EXPECT_EQ(view()->page_pixels().height(), 1500);
    EXPECT_NEAR(view()->page_pixels().width(), 1060, 1);
    wait_for_page();

    const layout::DrawParams p = view()->page_rect();
    // Drawn for the display rectangle itself: painted without scaling.
    EXPECT_EQ(view()->picture()->size(), QSize(p.w, p.h));
    // In the screen's own pixel format: the UI thread does not convert it.
    EXPECT_EQ(view()->picture()->format(),
              QPixmap::fromImage(*view()->picture()).toImage().format());
    ASSERT_GT(p.x, 10);
    ASSERT_GT(p.y, 10);
    const QImage shot = painted();
    auto colour_at = [&](double fx, double fy) {
        return QColor(
            shot.pixel(p.x + static_cast<int>(fx * p.w), p.y + static_cast<int>(fy * p.h)));
    };
    // The 40-point corner squares: 40 / 595 of the width, 40 / 842 of the height.
    const double mx = 20.0 / 595, my = 20.0 / 842;
    const QColor red = colour_at(mx, my);
    EXPECT_GT(red.red(), 220);
    EXPECT_LT(red.green(), 40);
    const QColor blue = colour_at(1 - mx, 1 - my);
    EXPECT_GT(blue.blue(), 220);
    EXPECT_LT(blue.red(), 40);
    EXPECT_EQ(colour_at(0.1, 0.4), QColor(Qt::white));
    EXPECT_EQ(colour_at(0.9, 0.1), QColor(Qt::white));
    const QColor background(0x55, 0x55, 0x55);
    EXPECT_EQ(QColor(shot.pixel(p.x - 5, p.y + p.h / 2)), background);
    EXPECT_EQ(QColor(shot.pixel(p.x + p.w / 2, p.y - 5)), background);
    EXPECT_EQ(QColor(shot.pixel(p.x + p.w / 2, p.y + p.h + 5)), background);
    EXPECT_EQ(view()->background(), background);
}

TEST_F(PageViewTest, PageChangeKeepsZoomAndPanAndNamesThePage) {
    open("a4.pdf");
    view()->set_view(2.0, QPoint(12, -30));
    wait_for_page();
    const QImage before = *view()->picture();
    app.workspace().set_current_page(1);
    // Until the new page arrives the view shows the page before.
    const QString path = QString::fromStdString(dir->file("a4.pdf").string());
    EXPECT_TRUE(view()->render_pending());
    EXPECT_EQ(info_bar()->text(), QStringLiteral("当前文件: %1  |  第 1 / 3 页").arg(path));
    EXPECT_EQ(view()->picture()->cacheKey(), before.cacheKey());
    wait_for_page();
    EXPECT_EQ(view()->zoom(), 2.0);
    EXPECT_EQ(view()->pan(), QPoint(12, -30));
    EXPECT_EQ(info_bar()->text(), QStringLiteral("当前文件: %1  |  第 2 / 3 页").arg(path));
    EXPECT_NE(view()->picture()->cacheKey(), before.cacheKey());
    EXPECT_EQ(view()->picture()->size(), QSize(view()->page_rect().w, view()->page_rect().h));
}

// A part of the view painted again (uncovered by a dialog that closed)
// shows what a whole painting shows there: the page, the region numbers and
// the lines with their labels, with the picture of this view or one
// stretched while the next is on its way.
TEST_F(PageViewTest, APartialRepaintMatchesTheWholePainting) {
    open("a4.pdf");
    wait_for_page();
    test_support::set_lines(app.workspace(), {0.5}, {});
    for (int stretched = 0; stretched < 2; ++stretched) {
        if (stretched) {
            view()->zoom_in();  // painted stretched until the new picture comes
            ASSERT_TRUE(view()->render_pending());
        }
        const QImage whole = view()->grab().toImage();
        const QRect all = view()->rect();
        const QRect parts[] = {
            QRect(all.center() - QPoint(200, 150), QSize(400, 300)),  // a dialog's place
            QRect(all.left(), all.center().y() - 40, all.width(), 80),
            QRect(all.center().x(), all.top(), 37, all.height()),
        };
        for (const QRect& part : parts) {
            QImage painted(whole.size(), whole.format());
            painted.setDevicePixelRatio(whole.devicePixelRatio());
            painted.fill(Qt::magenta);
            view()->render(&painted, part.topLeft(), QRegion(part));
            int differing = 0;
            const QRect inside = part & all;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    if (painted.pixel(x, y) != whole.pixel(x, y)) ++differing;
            EXPECT_EQ(differing, 0) << "stretched " << stretched << " part " << part.x() << ","
                                    << part.y() << " " << part.width() << "x" << part.height();
        }
    }
    wait_for_page();
}

// A notice in the info bar outlasts a sharper picture of the same page; the
// name of another page replaces it.
TEST_F(PageViewTest, ANoticeOutlastsANewPictureOfTheSamePage) {
    open("a4.pdf");
    wait_for_page();
    app.page_area()->show_notice(QStringLiteral("提示"), 60000);
    view()->zoom_in();
    wait_for_page();
    EXPECT_EQ(info_bar()->text(), QStringLiteral("提示"));
    app.workspace().set_current_page(1);
    wait_for_page();
    EXPECT_TRUE(info_bar()->text().endsWith(QStringLiteral("第 2 / 3 页")));
}

// Paging back before the new page arrived: the page shown stays, and the
// late picture of the other page is not shown.
TEST_F(PageViewTest, PageChangeUndoneBeforeItsPictureKeepsThePageShown) {
    open("a4.pdf");
    wait_for_page();
    const qint64 shown = view()->picture()->cacheKey();
    app.next_page();
    app.prev_page();
    EXPECT_FALSE(view()->render_pending());
    QTest::qWait(300);
    EXPECT_EQ(app.workspace().current_page(), 0);
    EXPECT_EQ(view()->picture()->cacheKey(), shown);
    EXPECT_TRUE(info_bar()->text().endsWith(QStringLiteral("第 1 / 3 页")));
}

// A line drag only paints again: the same picture, nothing asked of MuPDF;
// a zoom stretches the picture held at once and asks for a sharp one.
TEST_F(PageViewTest, LineDragRepaintsWithoutRenderingThePage) {
    open("a4.pdf");
    wait_for_page();
    const qint64 shown = view()->picture()->cacheKey();
    press(at_fraction(0.5, 0.5));
    move(at_fraction(0.5, 0.6));
    move(at_fraction(0.5, 0.7));
    EXPECT_NEAR(app.workspace().lines_h().at(0), 0.7, one_pixel());
    EXPECT_EQ(view()->picture()->cacheKey(), shown);
    EXPECT_FALSE(view()->render_pending());
    // The repaint did happen: the line is drawn at its new place, and no
    // more at the old one.
    const layout::DrawParams p = view()->page_rect();
    const QImage shot = painted();
    const QColor red(0xff, 0x33, 0x33);
    const int moved = p.y + static_cast<int>(app.workspace().lines_h()[0] * p.h);
    EXPECT_EQ(QColor(shot.pixel(p.x + 5, moved)), red);
    EXPECT_EQ(QColor(shot.pixel(p.x + 5, p.y + p.h / 2)), QColor(Qt::white));
    release(at_fraction(0.5, 0.7));
    EXPECT_FALSE(view()->render_pending());

    // A new display size: the picture held is stretched over it at once,
    // and the one drawn for it follows.
    send_wheel(view(), at_fraction(0.5, 0.5), 120);
    const layout::DrawParams zoomed = view()->page_rect();
    ASSERT_GT(zoomed.w, p.w);
    EXPECT_EQ(view()->picture()->cacheKey(), shown);
    EXPECT_TRUE(view()->render_pending());
    const QImage stretched = painted();
    // The red corner square at the corner of the larger page.
    const QColor corner(stretched.pixel(zoomed.x + static_cast<int>(20.0 / 595 * zoomed.w),
                                        zoomed.y + static_cast<int>(20.0 / 842 * zoomed.h)));
    EXPECT_GT(corner.red(), 220);
    EXPECT_LT(corner.green(), 40);
    wait_for_page();
    EXPECT_NE(view()->picture()->cacheKey(), shown);
    EXPECT_EQ(view()->picture()->size(), QSize(zoomed.w, zoomed.h));
}

// Threads of the global pool held by a test. Static, so it exists before any
// thread starts: the pool's threads get their tasks through Qt's own locks,
// which thread checkers do not see, and touch it only under its mutex.
struct PoolHold {
    int holding = 0;    // tasks holding a thread now
    bool done = false;  // the tasks may let go
    int gave_up = 0;    // tasks that let go at the safety limit
    std::mutex mutex;
    std::condition_variable changed;
    // Back to the start; the caller holds the mutex.
    void reset() {
        holding = 0;
        done = false;
        gave_up = 0;
    }
};
PoolHold pool_hold;

void hold_a_pool_thread() {
    std::unique_lock lock(pool_hold.mutex);
    ++pool_hold.holding;
    pool_hold.changed.notify_all();
    if (!pool_hold.changed.wait_for(lock, std::chrono::seconds(10), [] { return pool_hold.done; }))
        ++pool_hold.gave_up;
    --pool_hold.holding;
    pool_hold.changed.notify_all();
}

// A picture stretched over a new display size until its successor comes:
// painted in bands on the UI thread alone, with the pixels of one drawing.
class StretchedPictureTest : public PageViewTest {
  protected:
    // A picture of the current page with no white in it, smaller than the
    // page's place, so that it is stretched and any gap shows the sheet.
    void show_stretched_picture() {
        // No cut line and no region number over the page.
        for (const layout::Axis axis : {layout::Axis::Horizontal, layout::Axis::Vertical})
            while (!app.workspace().lines(axis).empty()) app.workspace().delete_cut_line(0, axis);
        QImage image(301, 427, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(40 + (x * 7) % 150, 30 + (y * 5) % 170, (x + y) % 200));
        view()->show_picture(PagePicture{image, QString()});
        ASSERT_TRUE(view()->render_pending());
        const layout::DrawParams p = view()->page_rect();
        ASSERT_NE(QSize(p.w, p.h), image.size());
        picture_ = image;
    }
    QImage picture_;
};

TEST_F(StretchedPictureTest, PaintedWithoutThePoolThreads) {
    open("a4.pdf");
    wait_for_page();
    show_stretched_picture();
    // Every thread of the global pool held; a painting that handed work to
    // the pool would end only when they let go at the safety limit.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    {
        std::lock_guard lock(pool_hold.mutex);
        pool_hold.reset();
    }
    for (int i = 0; i < threads; ++i) pool->start(hold_a_pool_thread);
    {
        std::unique_lock lock(pool_hold.mutex);
        ASSERT_TRUE(pool_hold.changed.wait_for(lock, std::chrono::seconds(20),
                                               [&] { return pool_hold.holding == threads; }));
    }
    const QImage shot = painted();
    {
        std::unique_lock lock(pool_hold.mutex);
        pool_hold.done = true;
        pool_hold.changed.notify_all();
        pool_hold.changed.wait(lock, [] { return pool_hold.holding == 0; });
        EXPECT_EQ(pool_hold.gave_up, 0);
    }
    // And the picture was painted: a pixel of it in the middle of the page.
    const layout::DrawParams p = view()->page_rect();
    EXPECT_NE(QColor(shot.pixel(p.x + p.w / 2, p.y + p.h / 2)), QColor(Qt::white));
}

TEST_F(StretchedPictureTest, BandsMeetAsOneDrawingAtEveryPixelRatio) {
    open("a4.pdf");
    wait_for_page();
    show_stretched_picture();
    const layout::DrawParams p = view()->page_rect();
    const QRectF page(p.x, p.y, p.w, p.h);
    const QPoint offset = origin();
    const QPixmap pixmap = QPixmap::fromImage(picture_);
    for (double ratio : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(ratio);
        const QSize device_size = (QSizeF(view()->size()) * ratio).toSize();
        QImage shot(device_size, QImage::Format_RGB32);
        shot.setDevicePixelRatio(ratio);
        shot.fill(Qt::black);
        view()->render(&shot);
        // The whole picture in one drawing, as a painter without bands draws it.
        QImage expected(device_size, QImage::Format_RGB32);
        expected.setDevicePixelRatio(ratio);
        expected.fill(Qt::black);
        {
            QPainter painter(&expected);
            painter.translate(offset);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawPixmap(page, pixmap, QRectF(pixmap.rect()));
        }
        // Inside the page (its antialiased edge aside) every device pixel
        // agrees.
        const QRect inside = QTransform::fromScale(ratio, ratio)
                                 .mapRect(page.translated(offset))
                                 .toAlignedRect()
                                 .adjusted(2, 2, -2, -2);
        int differing = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                if (shot.pixel(x, y) != expected.pixel(x, y)) ++differing;
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(PageViewTest, PlaceholderWithoutDocument) {
    // Painted from the start, before any document.
    EXPECT_FALSE(view()->picture().has_value());
    const QSize size = view()->drawing_size();
    const std::optional<layout::PlaceholderGeometry> g =
        layout::placeholder_geometry(size.width(), size.height());
    ASSERT_TRUE(g.has_value());
    const QImage shot = painted();
    // Shadow, sheet, title bar and text lines in their greys.
    for (QColor colour : {QColor(0x33, 0x33, 0x33), QColor(Qt::white), QColor(0xcc, 0xcc, 0xcc),
                          QColor(0xe0, 0xe0, 0xe0)})
        EXPECT_GT(count_near(shot, shot.rect(), colour, 2), 20) << colour.name().toStdString();
    // The hint in bold 微软雅黑, as wide as its text in that font.
    QFont font(QStringLiteral("微软雅黑"), g->hint_points);
    font.setBold(true);
    const double advance =
        QFontMetricsF(font).horizontalAdvance(QStringLiteral("点击文件菜单打开 PDF"));
    const Hint hint = placeholder_hint();
    EXPECT_GT(hint.pixels, 50);
    EXPECT_NEAR(hint.width, advance, advance * 0.1);
}

TEST_F(PageViewTest, RenderFailureIsReportedAndLeavesThePlaceholder) {
    open("broken.pdf");
    ASSERT_TRUE(view()->picture().has_value());
    const QString first_page_text = info_bar()->text();

    app.workspace().set_current_page(1);
    wait_for_page();

    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0].title, QStringLiteral("预览错误"));
    EXPECT_TRUE(dialogs_.errors[0].text.startsWith(QStringLiteral("无法生成页面预览: ")))
        << dialogs_.errors[0].text.toStdString();
    EXPECT_GT(dialogs_.errors[0].text.size(), QStringLiteral("无法生成页面预览: ").size());
    EXPECT_FALSE(view()->picture().has_value());
    EXPECT_EQ(info_bar()->text(), first_page_text);

    // The view shows the placeholder although a document is open, and the
    // pointer operations find no page to work on.
    EXPECT_EQ(view()->page_rect(), layout::DrawParams{});
    EXPECT_GT(placeholder_hint().pixels, 50);
    press(QPoint(100, 100));
    EXPECT_EQ(interaction().state(), PageViewInteraction::State::idle);
    release(QPoint(100, 100));
    send_wheel(view(), QPoint(100, 100), 120);
    EXPECT_EQ(view()->zoom(), 1.0);
}

// A page that cannot be loaded (here: one the page tree counts but does not
// hold) is reported when its rendering answers, and the view returns to the
// page it shows.
TEST_F(PageViewTest, UnreadablePageIsReportedAndThePageBeforeStays) {
    open("overcounted.pdf");
    wait_for_page();
    const QString first_page_text = info_bar()->text();
    const qint64 shown = view()->picture()->cacheKey();

    app.workspace().set_current_page(7);
    wait_for_page();

    ASSERT_EQ(dialogs_.errors.size(), 1u);
    EXPECT_EQ(dialogs_.errors[0].title, QStringLiteral("错误"));
    EXPECT_TRUE(dialogs_.errors[0].text.startsWith(QStringLiteral("无法加载页面: ")))
        << dialogs_.errors[0].text.toStdString();
    EXPECT_EQ(app.workspace().current_page(), 0);
    EXPECT_EQ(info_bar()->text(), first_page_text);
    EXPECT_EQ(view()->picture()->cacheKey(), shown);
    EXPECT_EQ(app.page_list()->current_row(), 0);
}

// ---- overlay drawing -----------------------------------------------------------------

TEST_F(PageViewTest, GridDrawsBothSetsInTheirStylesAndNumbersRowByRow) {
    open("a4.pdf");
    wait_for_page();
    app.workspace().set_grid_mode(true);
    app.workspace().set_direction(layout::Axis::Horizontal);
    test_support::set_lines(app.workspace(), {0.5}, {0.5});

    const layout::DrawParams p = view()->page_rect();
    const int yl = p.y + static_cast<int>(0.5 * p.h);
    const int xl = p.x + static_cast<int>(0.5 * p.w);
    const QImage shot = painted();
    // Two pixels wide, dashed 10 on and 8 off (active) or 6 off (inactive),
    // from the page's edge.
    struct Style {
        const char* name;
        QColor colour;
        int gap;
        std::function<QColor(int along, int across)> at;
    } styles[] = {
        {"horizontal", QColor("#ff3333"), 8,
         [&](int along, int across) { return QColor(shot.pixel(p.x + along, yl + across)); }},
        {"vertical", QColor("#aa0000"), 6,
         [&](int along, int across) { return QColor(shot.pixel(xl + across, p.y + along)); }},
    };
    for (const Style& s : styles) {
        SCOPED_TRACE(s.name);
        for (int along : {1, 5, 9, 10 + s.gap + 1, 10 + s.gap + 9}) {
            EXPECT_EQ(s.at(along, -1), s.colour) << along;
            EXPECT_EQ(s.at(along, 0), s.colour) << along;
            EXPECT_EQ(s.at(along, 1), QColor(Qt::white)) << along;
            EXPECT_EQ(s.at(along, -2), QColor(Qt::white)) << along;
        }
        for (int along : {11, 10 + s.gap - 1})
            EXPECT_EQ(s.at(along, 0), QColor(Qt::white)) << along;
    }
    // Round handles filled in the line's colour.
    const std::vector<QRect> handles = view()->handle_rects();
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(QColor(shot.pixel(handles[0].center() - origin())), QColor("#ff3333"));
    EXPECT_EQ(QColor(shot.pixel(handles[1].center() - origin())), QColor("#aa0000"));
    EXPECT_EQ(texts_of(view()->line_labels()), (QStringList{"50.0%", "50.0%"}));

    // Numbers row by row: 1 2 above, 3 4 below, in grey on the page.
    const std::vector<PageView::OverlayText> numbers = view()->region_numbers();
    ASSERT_EQ(texts_of(numbers), (QStringList{"1", "2", "3", "4"}));
    std::map<QString, QPointF> centre;
    for (const PageView::OverlayText& number : numbers) {
        centre[number.text] = number.box.center();
        EXPECT_TRUE(number.font.bold());
        EXPECT_EQ(number.font.family(), QStringLiteral("Arial"));
        EXPECT_GT(count_near(shot, number.box.toAlignedRect(), QColor(0x99, 0x99, 0x99)), 10)
            << number.text.toStdString();
    }
    EXPECT_LT(centre["1"].x(), centre["2"].x());
    EXPECT_NEAR(centre["1"].y(), centre["2"].y(), 0.5);
    EXPECT_LT(centre["2"].y(), centre["3"].y());
    EXPECT_LT(centre["3"].x(), centre["4"].x());

    // The inactive vertical line cannot be picked; after the switch it can,
    // and it is drawn in the active style.
    press(at_fraction(0.5, 0.1));
    EXPECT_EQ(interaction().drag_index(), -1);
    release(at_fraction(0.5, 0.1));
    app.workspace().set_direction(layout::Axis::Vertical);
    EXPECT_EQ(QColor(painted().pixel(xl, p.y + 5)), QColor("#ff3333"));
    press(at_fraction(0.52, 0.1));
    EXPECT_EQ(interaction().drag_index(), 0);
    EXPECT_EQ(interaction().drag_axis(), layout::Axis::Vertical);
    release(at_fraction(0.52, 0.1));
}

TEST_F(PageViewTest, SingleRegionShowsNoNumber) {
    open("a4.pdf");
    wait_for_page();
    test_support::set_lines(app.workspace(), {}, {});
    EXPECT_TRUE(view()->region_numbers().empty());
    EXPECT_TRUE(view()->line_labels().empty());
    const layout::DrawParams p = view()->page_rect();
    const QImage shot = painted();
    const QRect page(p.x, p.y, p.w, p.h);
    EXPECT_EQ(count_near(shot, page, QColor(0x99, 0x99, 0x99), 8), 0);
    EXPECT_EQ(count_near(shot, page, QColor(0xff, 0x33, 0x33), 8), 0);
}

// ---- pointer editing -----------------------------------------------------------------

TEST_F(PageViewTest, DraggedLinePassesOtherLinesAndKeepsTheChoices) {
    open("a4.pdf");
    test_support::set_lines(app.workspace(), {0.3, 0.6}, app.workspace().lines_v());
    test_support::set_choices(app.workspace(), {true, false, true});

    press(at_fraction(0.5, 0.31));
    EXPECT_EQ(interaction().state(), PageViewInteraction::State::dragging_line);
    EXPECT_EQ(interaction().drag_index(), 0);
    EXPECT_EQ(interaction().drag_axis(), layout::Axis::Horizontal);

    struct Step {
        double to;
        int index;  // of the dragged line afterwards
    } steps[] = {{0.65, 1}, {0.7, 1}, {0.4, 0}};
    for (const Step& s : steps) {
        move(at_fraction(0.5, s.to));
        ASSERT_EQ(app.workspace().lines_h().size(), 2u);
        EXPECT_EQ(interaction().drag_index(), s.index) << s.to;
        EXPECT_NEAR(app.workspace().lines_h()[s.index], s.to, one_pixel()) << s.to;
        EXPECT_EQ(app.workspace().lines_h()[1 - s.index], 0.6) << s.to;  // never moves
    }
    release(at_fraction(0.5, 0.4));
    EXPECT_EQ(interaction().state(), PageViewInteraction::State::idle);
    EXPECT_EQ(interaction().drag_index(), -1);
    EXPECT_FALSE(interaction().drag_axis().has_value());
    EXPECT_NEAR(app.workspace().lines_h()[0], 0.4, one_pixel());
    EXPECT_EQ(app.workspace().lines_h()[1], 0.6);
    EXPECT_EQ(app.workspace().region_choices(), (std::vector<bool>{true, false, true}));

    // Past the bottom of the page the line stops at 0.999.
    press(at_fraction(0.5, 0.6));
    move(at_fraction(0.5, 1.3));
    EXPECT_EQ(app.workspace().lines_h()[1], 0.999);
    EXPECT_EQ(view()->line_labels().at(1).text, QStringLiteral("99.9%"));
    release(at_fraction(0.5, 1.3));
}

// A double click on a line's percentage opens an editor over it: Enter
// applies the typed value (clamped as a pointer position is), one named step
// each, and selects the line; a text that is no number keeps the editor;
// Escape closes it and changes nothing.
TEST_F(PageViewTest, ALineValueIsTypedOverItsPercentage) {
    open("a4.pdf");
    wait_for_page();
    test_support::set_lines(app.workspace(), {0.3, 0.6}, app.workspace().lines_v());
    const auto double_click_label = [&](int label) {
        const QPoint at = origin() + view()->line_labels().at(label).box.center().toPoint();
        press(at);
        release(at);
        send_mouse(view(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        release(at);
        return view()->line_editor();
    };
    const struct {
        const char* typed;
        int label;      // double clicked
        double placed;  // where the line is afterwards (-1: the editor stays)
    } kTyped[] = {
        {"45.5", 0, 0.455}, {"12,5%", 1, 0.125}, {" 150 ", 0, 0.999},
        {"0", 0, 0.001},    {"abc", 0, -1},
    };
    for (const auto& t : kTyped) {
        const std::vector<double> before = app.workspace().lines_h();
        const int steps = app.workspace().history().count();
        QLineEdit* editor = double_click_label(t.label);
        ASSERT_NE(editor, nullptr) << t.typed;
        EXPECT_EQ(interaction().state(), PageViewInteraction::State::idle) << t.typed;
        EXPECT_EQ(editor->text() + "%", view()->line_labels().at(t.label).text) << t.typed;
        // Over its label.
        EXPECT_TRUE(editor->geometry().contains(
            origin() + view()->line_labels().at(t.label).box.center().toPoint()))
            << t.typed;
        editor->setText(QString::fromUtf8(t.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        if (t.placed < 0) {
            EXPECT_EQ(view()->line_editor(), editor) << t.typed;
            EXPECT_EQ(app.workspace().lines_h(), before) << t.typed;
            QTest::keyClick(editor, Qt::Key_Escape);
            EXPECT_EQ(view()->line_editor(), nullptr) << t.typed;
            continue;
        }
        EXPECT_EQ(view()->line_editor(), nullptr) << t.typed;
        const std::vector<double>& lines = app.workspace().lines_h();
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](double r) { return std::abs(r - t.placed) < 1e-9; });
        ASSERT_NE(found, lines.end()) << t.typed;
        EXPECT_EQ(interaction().selected_index(), found - lines.begin()) << t.typed;
        EXPECT_EQ(app.workspace().history().count(), steps + 1) << t.typed;
        EXPECT_EQ(app.workspace().history().undo_text(), QStringLiteral("输入分割线位置"));
    }
    // Escape changes nothing.
    const std::vector<double> before = app.workspace().lines_h();
    QLineEdit* editor = double_click_label(0);
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("50"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(view()->line_editor(), nullptr);
    EXPECT_EQ(app.workspace().lines_h(), before);
}

// The selected line is drawn solid with a ringed handle, and the arrow keys
// on the view move it; without a selection nothing on the page changes.
TEST_F(PageViewTest, TheSelectedLineIsHighlightedAndMovedByTheArrowKeys) {
    open("a4.pdf");
    wait_for_page();
    test_support::set_lines(app.workspace(), {0.5}, app.workspace().lines_v());
    const QColor ring(0xff, 0xd7, 0x00);
    const auto ring_pixels = [&] {
        const layout::DrawParams p = view()->page_rect();
        const layout::Rect h =
            layout::line_handle(p, app.workspace().lines_h()[0], layout::Axis::Horizontal);
        const QRect around = QRect(QPoint(h.x0, h.y0), QPoint(h.x1, h.y1)).adjusted(-6, -6, 6, 6);
        return count_near(painted(), around, ring, 40);
    };
    EXPECT_EQ(ring_pixels(), 0);
    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(app.workspace().lines_h()[0], 0.5);

    press(at_fraction(0.5, 0.5));
    release(at_fraction(0.5, 0.5));
    EXPECT_GT(ring_pixels(), 10);
    QTest::keyClick(view(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(app.workspace().lines_h()[0], 0.51, 1e-12);
    QTest::keyClick(view(), Qt::Key_Up);
    EXPECT_NEAR(app.workspace().lines_h()[0], 0.509, 1e-12);
    EXPECT_EQ(app.workspace().history().undo_text(), QStringLiteral("微调分割线"));
    EXPECT_GT(ring_pixels(), 10);  // still selected where it went
    QTest::keyClick(view(), Qt::Key_Escape);
    EXPECT_EQ(ring_pixels(), 0);
}

TEST_F(PageViewTest, PanDragsMoveThePageAndPickNoLine) {
    open("a4.pdf");
    wait_for_page();
    struct Case {
        const char* name;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {{"shift + left", Qt::LeftButton, Qt::ShiftModifier},
                 {"middle", Qt::MiddleButton, Qt::NoModifier}};
    for (const Case& c : cases) {
        view()->set_view(1.0, QPoint());
        const layout::DrawParams start_rect = view()->page_rect();
        const std::vector<double> lines = app.workspace().lines_h();
        const QPoint start = at_fraction(0.5, 0.5);  // right on the line
        press(start, c.button, c.modifiers);
        EXPECT_EQ(interaction().state(), PageViewInteraction::State::panning) << c.name;
        EXPECT_EQ(view()->cursor().shape(), Qt::SizeAllCursor) << c.name;
        move(start + QPoint(30, 20), c.modifiers);
        move(start + QPoint(45, -10), c.modifiers);
        EXPECT_EQ(view()->pan(), QPoint(45, -10)) << c.name;
        EXPECT_EQ(interaction().drag_index(), -1) << c.name;
        EXPECT_EQ(app.workspace().lines_h(), lines) << c.name;
        // The page moved with the pointer; a pan asks for no new picture.
        EXPECT_EQ(view()->page_rect().x, start_rect.x + 45) << c.name;
        EXPECT_EQ(view()->page_rect().y, start_rect.y - 10) << c.name;
        EXPECT_FALSE(view()->render_pending()) << c.name;
        release(start + QPoint(45, -10), c.button, c.modifiers);
        EXPECT_EQ(interaction().state(), PageViewInteraction::State::idle) << c.name;
        EXPECT_EQ(view()->cursor().shape(), Qt::CrossCursor) << c.name;
        // The page is painted where the pan left it.
        const layout::DrawParams p = view()->page_rect();
        const QColor corner(painted().pixel(p.x + static_cast<int>(20.0 / 595 * p.w),
                                            p.y + static_cast<int>(20.0 / 842 * p.h)));
        EXPECT_GT(corner.red(), 220) << c.name;
        EXPECT_LT(corner.green(), 40) << c.name;
    }
}

TEST_F(PageViewTest, HoverShowsADoubleArrowNearALineOfTheActiveSet) {
    open("a4.pdf");
    struct Case {
        layout::Axis mode;
        std::vector<double> lines_h, lines_v;
        double fx, fy;
        Qt::CursorShape cursor;
    } cases[] = {
        {layout::Axis::Horizontal, {0.5}, {}, 0.5, 0.51, Qt::SizeVerCursor},
        {layout::Axis::Horizontal, {0.5}, {}, 0.5, 0.6, Qt::CrossCursor},
        {layout::Axis::Horizontal, {0.5}, {0.5}, 0.51, 0.2, Qt::CrossCursor},  // only the inactive
                                                                               // set near
        {layout::Axis::Vertical, {}, {0.5}, 0.51, 0.5, Qt::SizeHorCursor},
        {layout::Axis::Vertical, {}, {0.5}, 0.3, 0.5, Qt::CrossCursor},
    };
    for (const Case& c : cases) {
        app.workspace().set_direction(c.mode);
        test_support::set_lines(app.workspace(), c.lines_h, c.lines_v);
        view()->setCursor(Qt::ArrowCursor);
        move(at_fraction(c.fx, c.fy));
        EXPECT_EQ(view()->cursor().shape(), c.cursor) << c.mode << " " << c.fx << "," << c.fy;
    }
}

TEST_F(PageViewTest, RightButtonMenuDeletesAddsOrSplits) {
    open("a4.pdf");
    struct Case {
        const char* name;
        double at;                  // fraction of the height clicked
        QStringList entries;        // top-level entries
        QString choose;             // entry to trigger (inside the submenu when it has "等分")
        std::vector<double> after;  // lines_h afterwards (the added line checked loosely)
    } cases[] = {
        {"delete", 0.52, {"删除此分割线"}, "删除此分割线", {}},
        {"add", 0.8, {"在此处添加分割线", "平均分割页面"}, "在此处添加分割线", {0.5, 0.8}},
        {"split", 0.8, {"在此处添加分割线", "平均分割页面"}, "3 等分", {1.0 / 3, 2.0 / 3}},
    };
    for (const Case& c : cases) {
        test_support::set_lines(app.workspace(), {0.5}, app.workspace().lines_v());
        const QPoint at = at_fraction(0.5, c.at);
        press(at, Qt::RightButton);
        EXPECT_EQ(shown_menu(), nullptr) << c.name;  // the menu opens on release
        release(at, Qt::RightButton);
        QMenu* menu = shown_menu();
        ASSERT_NE(menu, nullptr) << c.name;
        EXPECT_EQ(menu->parentWidget(), &window);
        QStringList entries;
        for (QAction* a : menu->actions()) entries << a->text();
        EXPECT_EQ(entries, c.entries) << c.name;

        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->text() == c.choose) chosen = a;
            if (a->menu()) {
                QStringList parts;
                for (QAction* sub : a->menu()->actions()) {
                    parts << sub->text();
                    if (sub->text() == c.choose) chosen = sub;
                }
                EXPECT_EQ(parts, (QStringList{"2 等分", "3 等分", "4 等分", "5 等分"}));
            }
        }
        ASSERT_NE(chosen, nullptr) << c.name;
        chosen->trigger();
        menu->hide();
        ASSERT_EQ(app.workspace().lines_h().size(), c.after.size()) << c.name;
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_NEAR(app.workspace().lines_h()[i], c.after[i], one_pixel())
                << c.name << " " << i;
    }
}

// In a narrow window the page fills the view's width: every percentage
// label stays wholly inside the view and no floating button covers a handle.
TEST_F(PageViewTest, LabelsAndButtonsLeaveTheHandlesVisible) {
    open("a4.pdf");
    const QSize size = window.size();
    window.resize(560, 420);
    QApplication::processEvents();
    app.next_page();  // both floating buttons shown
    wait_for_page();
    const QRectF drawing(QPointF(0, 0), QSizeF(view()->drawing_size()));
    PageArea* area = app.page_area();
    for (double position : {0.02, 0.3, 0.5, 0.52, 0.98}) {
        test_support::set_lines(app.workspace(), {position}, {position});
        app.workspace().set_grid_mode(true);
        QApplication::processEvents();
        const std::vector<PageView::OverlayText> labels = view()->line_labels();
        ASSERT_EQ(labels.size(), 2u);
        for (const PageView::OverlayText& label : labels)
            EXPECT_TRUE(drawing.contains(label.box)) << "label at " << position;
        const std::vector<QRect> handles = view()->handle_rects();
        ASSERT_EQ(handles.size(), 2u);
        for (const QRect& handle : handles) {
            const QRect in_area(view()->mapTo(area, handle.topLeft()), handle.size());
            for (QPushButton* button : {area->previous_button(), area->next_button()}) {
                ASSERT_TRUE(button->isVisible());
                EXPECT_FALSE(button->geometry().intersects(in_area)) << "handle at " << position;
            }
        }
    }
    app.workspace().set_grid_mode(false);
    window.resize(size);
    QApplication::processEvents();
}

// A white label with no room beside the page lies on the white page: it
// gets a dark plate there, so that it can be read; beside the page it has none.
TEST_F(PageViewTest, ALabelOnThePageHasADarkPlate) {
    open("a4.pdf");
    const QSize size = window.size();
    test_support::set_lines(app.workspace(), {0.5}, {});
    const struct {
        int width;
        bool on_page;
    } cases[] = {{1400, false}, {500, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        window.resize(c.width, 800);
        QApplication::processEvents();
        wait_for_page();
        const std::vector<PageView::OverlayText> labels = view()->line_labels();
        ASSERT_EQ(labels.size(), 1u);
        const layout::DrawParams p = view()->page_rect();
        const QRectF page(p.x, p.y, p.w, p.h);
        ASSERT_EQ(labels[0].box.intersects(page), c.on_page);
        const QImage shot = painted();
        // Just left of the text, inside the plate's margin.
        const QPoint beside = labels[0].box.toAlignedRect().topLeft() + QPoint(-2, 2);
        const QColor under(shot.pixel(beside));
        if (c.on_page) {
            EXPECT_LT(under.lightness(), 90) << under.name().toStdString();
        } else {
            EXPECT_NE(under, QColor(Qt::black)) << under.name().toStdString();
        }
    }
    window.resize(size);
    QApplication::processEvents();
}

// The percentage label of a line beside the page sits where a floating
// button would be at some widths and zooms: the button moves off it.
TEST_F(PageViewTest, FloatingButtonsLeaveTheLineLabelsVisible) {
    open("a4.pdf");
    const QSize size = window.size();
    app.next_page();  // both floating buttons shown
    wait_for_page();
    PageArea* area = app.page_area();
    test_support::set_lines(app.workspace(), {0.5}, {0.5});
    app.workspace().set_grid_mode(true);
    for (int width : {760, 900, 1000, 1200, 1500}) {
        window.resize(width, 700);
        for (double zoom : {1.0, 1.1, 1.2, 1.35, 1.5, 1.7, 2.0}) {
            view()->set_view(zoom, QPoint(0, 0));
            QApplication::processEvents();
            const QPoint drawing = view()->mapTo(area, view()->contentsRect().topLeft());
            for (const PageView::OverlayText& label : view()->line_labels()) {
                const QRect in_area = label.box.toAlignedRect().translated(drawing);
                for (QPushButton* button : {area->previous_button(), area->next_button()}) {
                    ASSERT_TRUE(button->isVisible());
                    EXPECT_FALSE(button->geometry().intersects(in_area))
                        << label.text.toStdString() << " at width " << width << ", zoom " << zoom;
                }
            }
        }
    }
    app.workspace().set_grid_mode(false);
    view()->set_view(1.0, QPoint(0, 0));
    window.resize(size);
    QApplication::processEvents();
}

// A drag whose release was taken by the right-button menu is over: a later
// left press far from every line picks nothing and moves nothing.
TEST_F(PageViewTest, MenuDuringADragEndsTheDrag) {
    open("a4.pdf");
    test_support::set_lines(app.workspace(), {0.465}, app.workspace().lines_v());
    press(at_fraction(0.5, 0.465));
    move(at_fraction(0.5, 0.5));
    ASSERT_EQ(interaction().drag_index(), 0);
    send_mouse(view(), QEvent::MouseButtonPress, at_fraction(0.5, 0.5), Qt::RightButton,
               Qt::LeftButton | Qt::RightButton);
    send_mouse(view(), QEvent::MouseButtonRelease, at_fraction(0.5, 0.5), Qt::RightButton,
               Qt::LeftButton);
    ASSERT_NE(shown_menu(), nullptr);
    EXPECT_EQ(interaction().state(), PageViewInteraction::State::idle);
    shown_menu()->hide();  // Escape; the left release never reaches the view
    held_ = Qt::NoButton;
    const double before = app.workspace().lines_h()[0];

    press(at_fraction(0.5, 0.9));
    move(at_fraction(0.5, 0.82));
    release(at_fraction(0.5, 0.82));
    ASSERT_EQ(app.workspace().lines_h().size(), 1u);
    EXPECT_EQ(app.workspace().lines_h()[0], before);
    EXPECT_EQ(interaction().drag_index(), -1);
}

TEST_F(PageViewTest, OnlyTheVerticalWheelZooms) {
    open("a4.pdf");
    for (QPoint delta : {QPoint(120, 0), QPoint(-120, 0), QPoint(120, 15)}) {
        QWheelEvent event(QPointF(at_fraction(0.5, 0.5)), QPointF(), QPoint(), delta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view(), &event);
        EXPECT_EQ(view()->zoom(), 1.0) << delta.x() << "," << delta.y();
    }
    send_wheel(view(), at_fraction(0.5, 0.5), 120);
    EXPECT_GT(view()->zoom(), 1.0);
}

TEST_F(PageViewTest, WheelZoomStopsAtItsLimits) {
    open("a4.pdf");
    struct Case {
        int delta, accepted;
        double last_level;
    } cases[] = {{120, 16, 4.595}, {-120, 21, 0.1094}};
    for (const Case& c : cases) {
        view()->set_view(1.0, QPoint());
        for (int i = 0; i < c.accepted; ++i) send_wheel(view(), at_fraction(0.5, 0.5), c.delta);
        EXPECT_NEAR(view()->zoom(), c.last_level, 1e-3) << c.delta;
        const double reached = view()->zoom();
        const layout::DrawParams shown = view()->page_rect();
        send_wheel(view(), at_fraction(0.5, 0.5), c.delta);
        EXPECT_EQ(view()->zoom(), reached) << c.delta;
        EXPECT_EQ(view()->page_rect(), shown) << c.delta;
    }
}

TEST_F(PageViewTest, PreviewLockRefusesEveryPointerOperation) {
    open("a4.pdf");
    app.workspace().set_previewing(true);
    ASSERT_TRUE(app.workspace().is_previewing());
    const std::vector<double> lines = app.workspace().lines_h();
    const QPoint on_line = at_fraction(0.5, 0.5);

    send_wheel(view(), on_line, 120);
    EXPECT_EQ(view()->zoom(), 1.0);

    for (auto [button, modifiers] :
         {std::pair{Qt::LeftButton, Qt::KeyboardModifiers()},
          std::pair{Qt::LeftButton, Qt::KeyboardModifiers(Qt::ShiftModifier)},
          std::pair{Qt::MiddleButton, Qt::KeyboardModifiers()}}) {
        press(on_line, button, modifiers);
        move(on_line + QPoint(20, 40), modifiers);
        EXPECT_EQ(interaction().state(), PageViewInteraction::State::idle);
        release(on_line + QPoint(20, 40), button, modifiers);
    }
    EXPECT_EQ(app.workspace().lines_h(), lines);
    EXPECT_EQ(view()->pan(), QPoint());

    view()->setCursor(Qt::ArrowCursor);
    move(on_line);
    EXPECT_EQ(view()->cursor().shape(), Qt::ArrowCursor);

    press(on_line, Qt::RightButton);
    release(on_line, Qt::RightButton);
    EXPECT_EQ(shown_menu(), nullptr);

    // The lock ends with the preview.
    app.workspace().set_previewing(false);
    EXPECT_FALSE(app.workspace().is_previewing());
    send_wheel(view(), on_line, 120);
    EXPECT_NEAR(view()->zoom(), 1.1, 1e-12);
}

// ---- Lanczos scaling -------------------------------------------------------------------

TEST(LanczosScaled, KeepsFlatColoursAndSizes) {
    struct Case {
        QSize from, to;
        QImage::Format format;
        QColor colour;
    } cases[] = {
        {{1060, 1500}, {381, 540}, QImage::Format_RGB888, QColor(255, 0, 0)},
        {{1060, 1500}, {2000, 2830}, QImage::Format_RGB888, QColor(0, 0, 255)},
        {{3, 5}, {7, 2}, QImage::Format_RGB888, QColor(10, 200, 30)},  // rows padded to 12 bytes
        {{101, 77}, {1, 1}, QImage::Format_RGB32, QColor(255, 255, 255)},
        {{64, 64}, {64, 64}, QImage::Format_RGB888, QColor(0x55, 0x66, 0x77)},
    };
    for (const Case& c : cases) {
        QImage source(c.from, c.format);
        source.fill(c.colour);
        const QImage scaled = lanczos_scaled(source, c.to.width(), c.to.height());
        ASSERT_EQ(scaled.size(), c.to);
        for (QPoint p : {QPoint(0, 0), QPoint(c.to.width() - 1, c.to.height() - 1),
                         QPoint(c.to.width() / 2, c.to.height() / 2)}) {
            const QColor got = scaled.pixelColor(p);
            EXPECT_LE(std::abs(got.red() - c.colour.red()), 1)
                << c.from.width() << "->" << c.to.width();
            EXPECT_LE(std::abs(got.green() - c.colour.green()), 1)
                << c.from.width() << "->" << c.to.width();
            EXPECT_LE(std::abs(got.blue() - c.colour.blue()), 1)
                << c.from.width() << "->" << c.to.width();
        }
    }
    EXPECT_TRUE(lanczos_scaled(QImage(), 10, 10).isNull());
    EXPECT_TRUE(lanczos_scaled(QImage(10, 10, QImage::Format_RGB888), 0, 10).isNull());
}

TEST(LanczosScaled, KeepsChannelsApartAtColouredEdges) {
    // Left half red, right half green: halving must not bleed chroma into
    // pixels far from the edge, nor turn the halves into other hues.
    QImage source(200, 40, QImage::Format_RGB888);
    source.fill(Qt::green);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) source.setPixelColor(x, y, Qt::red);
    const QImage scaled = lanczos_scaled(source, 100, 20);
    EXPECT_EQ(scaled.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(scaled.pixelColor(90, 10), QColor(Qt::green));
    // Near the edge the channels blend, but blue stays absent.
    EXPECT_EQ(scaled.pixelColor(49, 10).blue(), 0);
    EXPECT_EQ(scaled.pixelColor(50, 10).blue(), 0);
}

}  // namespace
}  // namespace carvelle
