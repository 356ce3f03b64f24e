// Readable text in every theme: the real widgets are drawn offscreen in each
// theme and the contrast of their text and outlines against what is behind
// them is measured from the pixels (WCAG relative luminance).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <map>

#include "app/control_panel.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "app/theme_manager.h"
#include "export_view/progress_dialog.h"
#include "preview/pagination_bar.h"
#include "preview/preview_dialog.h"
#include "tests/support/fixtures.h"
#include "tests/ui/themes_test_util.h"
#include "ui/dialogs.h"
#include "ui/theme/theme.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"

namespace carvelle {
namespace {

using theme_test::hex;
using theme_test::snapshot;

constexpr double kText = 4.5;
constexpr double kOutline = 3.0;

// What a widget shows: the colour most of it is (what is behind its text) and
// the colour that stands out most from it (the core of its text or outline).
struct Ink {
    QColor behind, ink;
    double ratio() const { return theme::contrast(behind, ink); }
};

Ink ink_of(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    QRgb most = 0;
    int best = -1;
    for (const auto& [rgb, n] : counts)
        if (n > best) best = n, most = rgb;
    Ink result{QColor(most), QColor(most)};
    for (const auto& [rgb, n] : counts)
        if (theme::contrast(QColor(rgb), result.behind) > result.ratio()) result.ink = QColor(rgb);
    return result;
}

std::string describe(const QWidget* w, const Ink& ink) {
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
    return (w->metaObject()->className() + QStringLiteral(" \"") + text.left(20) +
            QStringLiteral("\" ") + ink.ink.name() + " on " + ink.behind.name())
        .toStdString();
}

// The part of `w` that is on screen: a card scrolled below the preview's
// viewport is visible to Qt but shows nothing, and grabbing it would read
// pixels from outside the window.
QRect shown_part(QWidget* w) {
    return w->visibleRegion().boundingRect().intersected(w->rect());
}

QImage snapshot_part(QWidget* w, const QRect& part) {
    QWidget* window = w->window();
    const QRect area(w->mapTo(window, part.topLeft()), part.size());
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// Every shown, enabled text widget under `root` reaches 4.5:1; a button with
// no text (a switch, a colour swatch) 3:1 for its outline.
void expect_readable(QWidget* root, int* measured) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!w->isVisible() || !w->isEnabled()) continue;
        QRect part = shown_part(w);
        double need = kText;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().trimmed().isEmpty() || l->text().startsWith('<')) continue;
            // The help's section icons are colour pictures (emoji), not text.
            if (l->objectName().startsWith(QLatin1String("help_icon_"))) continue;
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) need = kOutline;
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            if (g->title().isEmpty()) continue;
            const int h = g->fontMetrics().height() + 2;
            const int width = g->fontMetrics().horizontalAdvance(g->title()) + 16;
            const QRect title(0, 0, std::min(width, g->width()), h);
            // A title scrolled partly out of view is skipped whole: half a
            // line of text is not a fair reading.
            if (!part.contains(title)) continue;
            part = title;
        } else {
            continue;
        }
        if (part.width() < 4 || part.height() < 4) continue;
        const Ink ink = ink_of(snapshot_part(w, part));
        EXPECT_GE(ink.ratio(), need) << describe(w, ink);
        ++*measured;
    }
}

class CollectingDialogs : public StandardDialogs {
  public:
    void show_error(QWidget*, const QString&, const QString&) override {}
    void show_warning(QWidget*, const QString&, const QString&) override {}
};

class ThemeContrast : public ::testing::TestWithParam<QString> {
  protected:
    static void SetUpTestSuite() {
        fixtures::FixtureDoc doc;
        doc.pages.assign(12, fixtures::FixturePage{.width = 300, .height = 400});
        fixtures::write_pdf(dir().file("twelve.pdf"), doc);
    }
    static fixtures::TempDir& dir() {
        static fixtures::TempDir d{"contrast"};
        return d;
    }
    void SetUp() override {
        set_dialogs(&dialogs_);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
        window_.open_document(QString::fromStdString(dir().file("twelve.pdf").string()));
        ASSERT_TRUE(window_.has_document());
        window_.theme_manager()->change_theme(GetParam());
        QApplication::processEvents();
    }
    void TearDown() override {
        set_dialogs(nullptr);
        theme::use_theme("cosmo");
    }
    const theme::Theme& t() const { return theme::current_theme(); }

    CollectingDialogs dialogs_;
    MainWindow window_;
};

TEST_P(ThemeContrast, MainWindowControlPanelAndInfoBar) {
    int measured = 0;
    expect_readable(window_.menu_bar(), &measured);
    expect_readable(window_.control_panel(), &measured);
    auto* info = window_.page_area()->findChild<QLabel*>("info_bar");
    ASSERT_TRUE(info);
    expect_readable(info, &measured);
    expect_readable(window_.page_list(), &measured);
    EXPECT_GE(measured, 11);
    // The page list's rows: the selected first page and an unselected one.
    QWidget* rows = window_.page_list()->view()->viewport();
    const QImage list = snapshot(rows);
    // The rows' names, right of the page pictures.
    for (int row : {0, 1}) {
        const Ink ink = ink_of(list.copy(32, row * 42 + 2, std::min(list.width(), 120) - 32, 38));
        EXPECT_GE(ink.ratio(), kText)
            << "page list row " << row << " " << hex(ink.ink) << " on " << hex(ink.behind);
    }
}

TEST_P(ThemeContrast, PreviewPaginationBar) {
    QPointer<PreviewDialog> preview = PreviewDialog::open(window_.workspace(), &window_);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    auto* bar = preview->findChild<PaginationBar*>();
    ASSERT_TRUE(bar);
    int measured = 0;
    expect_readable(bar, &measured);
    EXPECT_GE(measured, 3);
    // The cards: page titles, region headers and their switches.
    // A bound only: the wait ends as soon as the cards are built, however
    // loaded the machine is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview || !preview->is_building(); }, 60'000));
    ASSERT_TRUE(preview);
    QApplication::processEvents();
    measured = 0;
    expect_readable(preview, &measured);
    EXPECT_GE(measured, 10);
    // On the first batch "上一页" is disabled: it shows, but fainter than the
    // enabled "下一页 >".
    QPushButton *prev = nullptr, *next = nullptr;
    for (auto* b : bar->findChildren<QPushButton*>()) (b->isEnabled() ? next : prev) = b;
    ASSERT_TRUE(prev && next);
    const Ink off = ink_of(snapshot(prev)), on = ink_of(snapshot(next));
    EXPECT_LT(off.ratio(), on.ratio()) << describe(prev, off) << " vs " << describe(next, on);
    EXPECT_GE(off.ratio(), 1.5) << describe(prev, off);
    preview->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_P(ThemeContrast, ProgressDialogTextAndTrough) {
    auto* dialog = new ExportProgressDialog(&window_, QStringLiteral("导出"));
    QPointer<ExportProgressDialog> guard = dialog;
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    dialog->show_progress(0, QStringLiteral("正在处理第 1/12 页"));
    QApplication::processEvents();
    int measured = 0;
    expect_readable(dialog, &measured);
    // The empty bar shows against the dialog: its outline at 3:1.
    auto* bar = dialog->findChild<QProgressBar*>();
    ASSERT_TRUE(bar);
    const QImage img = snapshot(bar);
    const QColor edge(img.pixel(0, img.height() / 2)), behind = t().color("bg");
    EXPECT_GE(theme::contrast(edge, behind), kOutline) << hex(edge) << " on " << hex(behind);
    // With a written file: its name and the buttons that open it or its folder.
    dialog->set_output_path(QStringLiteral("/tmp/out.pdf"));
    dialog->on_success(12);
    QApplication::processEvents();
    expect_readable(dialog, &measured);
    EXPECT_GE(measured, 7);
    if (guard) guard->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_P(ThemeContrast, HelpDialogAndMessages) {
    // Opened as the user does: the help menu's entry.
    for (auto* b : window_.menu_bar()->findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("帮助(&H)"))
            for (QAction* a : b->menu()->actions())
                if (a->text() == QStringLiteral("操作说明")) a->trigger();
    auto* help = window_.findChild<QDialog*>("help_dialog");
    ASSERT_TRUE(help);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(help));
    int measured = 0;
    expect_readable(help, &measured);
    EXPECT_GE(measured, 8);
    help->close();

    QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"),
                    QStringLiteral("第 12 页无法读取，已跳过"), QMessageBox::Ok, &window_);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    measured = 0;
    expect_readable(&box, &measured);
    EXPECT_GE(measured, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(AllThemes, ThemeContrast, ::testing::ValuesIn(theme::theme_names()),
                         [](const auto& info) { return info.param.toStdString(); });

}  // namespace
}  // namespace carvelle
