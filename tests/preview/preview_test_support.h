#pragma once

// Shared set-up of the preview tests: a workspace model with a document
// opened into it, a window for the preview to open over, fixture documents,
// and ways to find and wait for the preview's cards.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsPixmapItem>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/widgets/toggle_switch.h"
#include "model/workspace_model.h"
#include "preview/large_preview.h"
#include "preview/pagination_bar.h"
#include "preview/preview_dialog.h"
#include "preview/preview_render.h"
#include "tests/support/fixtures.h"
#include "tests/support/open_document.h"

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

inline bool drawn(const ItemCanvas* canvas) {
    return canvas->background() == QColor("#f0f0f0");
}

inline QStringList texts_on(const ItemCanvas* canvas) {
    QStringList texts;
    for (QGraphicsItem* item : canvas->all_items()) {
        if (auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item)) texts << text->text();
    }
    return texts;
}

inline QGraphicsPixmapItem* picture_on(const ItemCanvas* canvas) {
    for (QGraphicsItem* item : canvas->all_items()) {
        if (auto* pixmap = dynamic_cast<QGraphicsPixmapItem*>(item)) return pixmap;
    }
    return nullptr;
}

inline PreviewMeta meta_of(const PreviewCanvas* canvas) {
    return meta_from_variant(canvas->property(kPreviewMetaProperty)).value();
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
    std::vector<PreviewCanvas*> cards() const {
        std::vector<PreviewCanvas*> found;
        if (!dialog) return found;
        // The cards of a batch are made over a few turns of the event loop.
        wait_until_built(dialog);
        if (!dialog) return found;
        for (PreviewCanvas* canvas : dialog->findChildren<PreviewCanvas*>()) {
            found.push_back(canvas);
        }
        std::sort(found.begin(), found.end(), [](PreviewCanvas* a, PreviewCanvas* b) {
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

    static ToggleSwitch* toggle_of(const PreviewCanvas* canvas) {
        return canvas->parentWidget()->findChild<ToggleSwitch*>();
    }
    static QString title_of(const PreviewCanvas* canvas) {
        return canvas->parentWidget()->findChild<QLabel*>()->text();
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
