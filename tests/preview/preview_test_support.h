#pragma once

// Shared set-up of the preview tests: a workspace model with a document
// opened into it, a window for the preview to open over, fixture documents,
// and ways to find and wait for the preview's cards.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "model/workspace_model.h"
#include "preview/large_preview.h"
#include "preview/pagination_bar.h"
#include "preview/preview_dialog.h"
#include "preview/preview_render.h"
#include "preview/region_picture.h"
#include "tests/support/fixtures.h"
#include "tests/support/open_document.h"
#include "ui/widgets/toggle_switch.h"

namespace carvelle::preview_test {

// Processes events until `done` holds; false when it never did. The bound
// only keeps a broken build from hanging; nothing measures time.
inline bool wait_until(const std::function<bool()>& done, int limit_ms = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Waits until the preview has made every card of its batch (over a few
// turns of the event loop).
inline void wait_until_built(const QPointer<PreviewDialog>& dialog) {
    wait_until([&] { return !dialog || !dialog->is_building(); });
}

// Lets windows closed with deleteLater actually go.
inline void flush_deletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline fixtures::FixturePage page(double width, double height, std::optional<int> rotate = {}) {
    fixtures::FixturePage fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.rotate = rotate;
    fixture.mark_size = std::min({40.0, width / 4, height / 4});
    return fixture;
}

inline fixtures::FixtureDoc pages(int count, double width = 200, double height = 300) {
    fixtures::FixtureDoc fixture;
    for (int i = 0; i < count; ++i) fixture.pages.push_back(page(width, height));
    return fixture;
}

inline bool drawn(const PictureView* view) {
    return view->has_picture() && view->background() == QColor("#f0f0f0");
}

// The texts a picture view paints: its caption over a picture, or its
// placeholder without one.
inline QStringList texts_on(const PictureView* view) {
    const QString text = view->has_picture() ? view->caption() : view->placeholder();
    return text.isEmpty() ? QStringList{} : QStringList{text};
}

// A double click as the window system delivers it: a press and release,
// then the double click event in place of the second press.
inline void double_click(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

inline PreviewMeta meta_of(const RegionPicture* card) {
    return card->meta();
}

// Whether some pixel of `area` (in widget coordinates) of a painted view is
// close to `colour`: painted text is smoothed, but its strokes come near.
inline bool has_colour_near(const QImage& shot, const QRect& area, const QColor& colour) {
    const qreal ratio = shot.devicePixelRatio();
    const QRect pixels = QRect((area.topLeft() * ratio), area.size() * ratio) & shot.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 40 &&
                std::abs(c.green() - colour.green()) < 40 &&
                std::abs(c.blue() - colour.blue()) < 40)
                return true;
        }
    }
    return false;
}

// Whether the view, painted at its device resolution, shows its picture's
// own pixels, every one, at the picture's place (the part inside the view,
// apart from the caption painted over it).
inline bool paints_picture_in_place(PictureView* view) {
    const QImage& picture = view->picture();
    const QImage shot = view->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    const QPoint origin = view->picture_position() * ratio;
    const QRect inside = QRect(-origin, shot.size()) & picture.rect();
    if (inside.isEmpty()) return false;
    const QRect caption = view->caption().isEmpty() ? QRect()
                                                    : QRectF(view->caption_rect().topLeft() * ratio,
                                                             view->caption_rect().size() * ratio)
                                                          .toAlignedRect()
                                                          .translated(-origin);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (caption.contains(x, y)) continue;
            if ((shot.pixel(origin + QPoint(x, y)) & 0xffffff) != (picture.pixel(x, y) & 0xffffff))
                return false;
        }
    }
    return true;
}

// A preview opened on a workspace model over a plain main window.
class PreviewTest : public ::testing::Test {
  protected:
    fixtures::TempDir dir{"preview"};
    model::WorkspaceModel workspace;
    QWidget main_window;  // what the preview opens over (and is a child of)
    // The open preview; cleared by close_preview() as the application does.
    QPointer<PreviewDialog> dialog;

    PreviewTest() {
        main_window.setGeometry(100, 50, 1200, 800);
        main_window.show();
    }

    void open(const fixtures::FixtureDoc& fixture, const std::string& name = "doc.pdf") {
        fixtures::fs::path path = dir.file(name);
        fixtures::write_pdf(path, fixture);
        test_support::open_document(workspace, path);
        ASSERT_EQ(workspace.page_count(), static_cast<int>(fixture.pages.size()));
    }

    void open_preview() { dialog = PreviewDialog::open(workspace, &main_window); }
    void close_preview() {
        if (dialog) dialog->end();
        dialog = nullptr;
    }
    QLabel* page_label() const { return dialog->pagination()->page_label(); }

    // The cards of the preview in the order their tasks were queued: page by
    // page, row by row.
    std::vector<RegionPicture*> cards() const {
        std::vector<RegionPicture*> found;
        if (!dialog) return found;
        // The cards of a batch are made over a few turns of the event loop.
        wait_until_built(dialog);
        if (!dialog) return found;
        for (RegionPicture* card : dialog->findChildren<RegionPicture*>()) found.push_back(card);
        std::sort(found.begin(), found.end(), [](RegionPicture* a, RegionPicture* b) {
            PreviewMeta ma = meta_of(a), mb = meta_of(b);
            return std::tie(ma.page_num, ma.y_r1, ma.x_r1) <
                   std::tie(mb.page_num, mb.y_r1, mb.x_r1);
        });
        return found;
    }

    bool all_drawn() const {
        auto all = cards();
        return !all.empty() &&
               std::all_of(all.begin(), all.end(), [](auto* c) { return drawn(c); });
    }

    static ToggleSwitch* toggle_of(const RegionPicture* card) {
        return card->parentWidget()->findChild<ToggleSwitch*>();
    }
    static QString title_of(const RegionPicture* card) {
        return card->parentWidget()->findChild<QLabel*>()->text();
    }

    LargePreviewView* large_view() const {
        if (!dialog) return nullptr;
        for (LargePreviewView* view : dialog->findChildren<LargePreviewView*>()) {
            if (view->isVisible()) return view;
        }
        return nullptr;
    }
};

}  // namespace carvelle::preview_test
