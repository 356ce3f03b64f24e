// A theme switch on the real main window: the three custom styles, the page
// view's border and background, what is painted on it, and the default font.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <memory>

#include "app/control_panel.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "ui/theme/theme.h"
#include "app/theme_manager.h"
#include "ui/widgets/elided_label.h"
#include "tests/ui/themes_test_util.h"
#include "workspace/page_list.h"
#include "tests/support/fixtures.h"
#include "workspace/page_area.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

using namespace theme_test;

// The page view's drawing (inside its border) as painted.
QImage drawing_of(PageView* view) {
    // The copy starts at the contents rectangle, so the border is left out: its colour changes
    // with theme and focus and would drown the drawing in differences.
    return view->grab().toImage().copy(QRect(view->contentsRect().topLeft(), view->drawing_size()));
}

// Pixels that differ between two paintings of the page view, other than
// the background turning from `old_background` to `new_background` and the
// smoothed edges that blend into it.
int changed_besides_background(const QImage& before, const QImage& after,
                               const QColor& old_background, const QColor& new_background) {
    // Pictures of different size count as wholly changed, so a view that was resized cannot pass
    // as unchanged. Past this line one pair of coordinates is valid in both pictures.
    if (before.size() != after.size()) return before.width() * before.height();
    // Searches the 3 by 3 block around a pixel in the earlier painting only. The valid() test
    // keeps the search inside the picture for pixels on its edge.
    const auto touches_background = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (before.valid(x + dx, y + dy) &&
                    before.pixelColor(x + dx, y + dy) == old_background)
                    return true;
        return false;
    };
    int changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QColor b = before.pixelColor(x, y), a = after.pixelColor(x, y);
            // The neighbour search comes last because it is the costly test: equal pixels and
            // plain background pixels are settled before it runs.
            if (a == b || (b == old_background && a == new_background) || touches_background(x, y))
                continue;
            ++changed;
        }
    }
    return changed;
}

// Each test runs once per theme name, read with GetParam(). The window is built under "cosmo" and
// the test itself switches, so what is checked is a live window being restyled, not one created in
// the new theme.
class ThemeSwitch : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        // The current theme is shared by the whole process, so it is set before the window is
        // built from it.
        theme::use_theme("cosmo");
        window = std::make_unique<MainWindow>();
        app = window.get();
        QApplication::setActiveWindow(window.get());
        // There is no show() call because the window is already visible once constructed. The wait
        // makes sure it is really on screen before pixels are read or the pointer is moved.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        park_pointer();
    }
    void TearDown() override {
        // The order matters: the pointer can only be parked while the window exists, the plain
        // pointer is cleared before its target is destroyed, and "cosmo" comes back last, with no
        // window left to restyle.
        park_pointer();
        app = nullptr;
        window.reset();
        theme::use_theme("cosmo");
    }
    // Looks the theme up at every call, so after change_theme() it gives the new theme's colours.
    const theme::Theme& t() const { return theme::current_theme(); }
    // The pointer rests in the window's bottom-right margin, over nothing
    // that reacts to it, so hover checks start from a known state.
    void park_pointer() {
        QTest::mouseMove(window.get(), QPoint(window->width() - 2, window->height() - 2));
        // Handles the pending events, so a control the pointer has just left can drop its hover
        // look before the next picture.
        QApplication::processEvents();
    }
    QList<QToolButton*> menu_buttons() const {
        return app->menu_bar()->findChildren<QToolButton*>();
    }
    void open_fixture() {
        fixtures::write_pdf(dir.file("doc.pdf"), fixtures::FixtureDoc{{fixtures::FixturePage{}}});
        app->open_document(QString::fromStdString(dir.file("doc.pdf").string()));
        ASSERT_TRUE(app->has_document());
        QApplication::processEvents();  // the layout settles and the page is drawn
    }

    // Declared ahead of the window, so it is destroyed after it.
    fixtures::TempDir dir{"themes"};
    std::unique_ptr<MainWindow> window;
    MainWindow* app = nullptr;  // the window itself
};

TEST_P(ThemeSwitch, PageListTakesTheNewColours) {
    const fixtures::fs::path path = dir.file("three.pdf");
    fixtures::write_pdf(path, fixtures::doc_of({fixtures::page_of(200, 300),
                                                fixtures::page_of(200, 300),
                                                fixtures::page_of(200, 300)}));
    app->open_document(QString::fromStdString(path.string()));
    // Pages count from zero: this selects the second row, which covers y 42 to 83. It is selected
    // before the switch, so the restyling has to carry an existing selection over.
    app->go_to_page(1);
    QTreeView* tree = app->page_list()->view();
    app->theme_manager()->change_theme(GetParam());
    QApplication::processEvents();

    QImage img = snapshot(tree->viewport());
    // Three pixels in from the right edge, to read a row's fill and not its name.
    const int right = img.width() - 3;
    EXPECT_TRUE(near(at(img, right, 12), t().color("bg"))) << hex(at(img, right, 12));
    // 42 + 21 = 63 is the middle of the selected second row.
    EXPECT_TRUE(near(at(img, right, 42 + 21), t().color("primary"))) << hex(at(img, right, 63));
    // Three rows end at 42 * 3 = 126, so y = 146 lies in the empty area below them.
    EXPECT_TRUE(near(at(img, right, 42 * 3 + 20), t().color("bg")));
    // Text is looked for one row at a time, since the selected row needs the colour that goes on
    // primary instead of fg. A handful of matching pixels is enough because smoothed glyph edges
    // blend with the fill.
    EXPECT_GE(count_near(img, t().color("fg"), 24, QRect(0, 0, img.width(), 42)), 5);
    EXPECT_GE(count_near(img, theme::on_color(t(), "primary"), 24, QRect(0, 42, img.width(), 42)),
              5);

    // The style leaves the font alone, and rows stay 42 pixels whatever it is.
    EXPECT_EQ(tree->font().family(), app->theme_manager()->default_font().family());
    EXPECT_EQ(tree->font().pointSize(), app->theme_manager()->default_font().pointSize());
    QFont big = tree->font();
    big.setPointSize(24);
    tree->setFont(big);
    QApplication::processEvents();
    EXPECT_EQ(tree->visualRect(tree->model()->index(0, 0)).height(), 42);
    // The third row starts at 2 * 42 = 84 only if both rows above it kept their height.
    EXPECT_EQ(tree->visualRect(tree->model()->index(2, 0)).top(), 84);
}

TEST_P(ThemeSwitch, MenuButtonsTurnPrimaryOnlyInTheirText) {
    app->theme_manager()->change_theme(GetParam());
    QApplication::processEvents();
    // Also guards the front() call below against an empty list.
    ASSERT_EQ(menu_buttons().size(), 6);  // file, edit, view, theme, language, help
    QToolButton* button = menu_buttons().front();
    EXPECT_EQ(button->font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(button->font().pointSize(), 10);

    // This is the idle look only because SetUp parked the pointer away from the buttons.
    QImage idle = snapshot(button);
    EXPECT_TRUE(near(at(idle, 1, 1), t().color("bg"))) << hex(at(idle, 1, 1));
    EXPECT_GE(count_near(idle, t().color("fg")), 5);
    EXPECT_EQ(count_near(idle, t().color("primary"), 10), 0);

    QTest::mouseMove(button, button->rect().center());
    QApplication::processEvents();
    // Without this check, a pointer move that never arrived would look like a missing hover
    // colour.
    ASSERT_TRUE(button->underMouse());
    QImage hover = snapshot(button);
    EXPECT_TRUE(near(at(hover, 1, 1), t().color("bg"))) << "the face does not light up";
    // The hover text is primary adjusted to be readable on the background, so it need not equal
    // the plain primary colour.
    EXPECT_GE(count_near(hover, theme::themed_color(t(), "primary/bg")), 5);

    // The bar behind the buttons has the theme's background too.
    QImage bar = snapshot(app->menu_bar());
    EXPECT_TRUE(near(at(bar, bar.width() - 3, bar.height() / 2), t().color("bg")));
}

TEST_P(ThemeSwitch, FloatingButtonsUseBorderAndSelectionColours) {
    app->theme_manager()->change_theme(GetParam());
    QPushButton* button = app->page_area()->previous_button();
    // A fixed 40 by 40 size gives known sample points at half height: x = 0 is the border and x =
    // 2 is the face inside it.
    button->setGeometry(10, 100, 40, 40);
    // With no document open the button is hidden, so it is shown by hand and raised above its
    // siblings for the pointer to reach it.
    button->show();
    button->raise();
    QApplication::processEvents();
    EXPECT_EQ(button->font().family(), QStringLiteral("Segoe UI"));
    EXPECT_EQ(button->font().pointSize(), 12);
    EXPECT_TRUE(button->font().bold());

    QImage idle = snapshot(button);
    EXPECT_TRUE(near(at(idle, 0, 20), t().color("border"))) << hex(at(idle, 0, 20));
    EXPECT_TRUE(near(at(idle, 2, 20), t().color("bg"))) << hex(at(idle, 2, 20));
    EXPECT_GE(count_near(idle, t().color("fg")), 5);

    QTest::mouseMove(button, button->rect().center());
    QApplication::processEvents();
    QImage hover = snapshot(button);
    EXPECT_TRUE(near(at(hover, 0, 20), t().color("border")));
    EXPECT_TRUE(near(at(hover, 2, 20), t().color("selectbg"))) << hex(at(hover, 2, 20));
    EXPECT_GE(count_near(hover, t().color("selectfg")), 5);
}

TEST_P(ThemeSwitch, PageViewWithoutDocumentTakesThemeBackground) {
    PageView* view = app->page_view();
    // The comparison below takes this grey as the old background, so the test stops here if the
    // view starts with another colour.
    ASSERT_EQ(view->background(), QColor("#555555"));
    const QImage before = drawing_of(view);
    // An empty drawing would pass the "nothing else changed" check without proving anything, so
    // the white paper must be there first.
    ASSERT_GT(count_near(before, QColor(Qt::white), 0), 1000)
        << "the paper placeholder is drawn at start";

    app->theme_manager()->change_theme(GetParam());
    QApplication::processEvents();
    EXPECT_EQ(view->background(), t().color("bg"));
    // Only the background changed: the placeholder stays as it was.
    EXPECT_EQ(
        changed_besides_background(before, drawing_of(view), QColor("#555555"), t().color("bg")),
        0);
    QImage img = snapshot(view);
    EXPECT_TRUE(near(at(img, 3, 3), t().color("bg"))) << hex(at(img, 3, 3));
}

TEST_P(ThemeSwitch, PageViewWithDocumentKeepsItsGreyAndItsDrawing) {
    open_fixture();
    // The sharp picture at the view's size replaces the first one.
    PageView* view = app->page_view();
    // A sharp picture arriving after the first grab would look like a change made by the theme
    // switch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->render_pending(); }, 20000));
    const QImage before = drawing_of(view);

    app->theme_manager()->change_theme(GetParam());
    QApplication::processEvents();
    EXPECT_EQ(view->background(), QColor("#555555"));
    // Compared pixel for pixel, with no allowance for the background, which must stay grey here.
    EXPECT_EQ(drawing_of(view), before);
    // The switch must not start a new rendering of the page either.
    EXPECT_FALSE(view->render_pending());
}

TEST_P(ThemeSwitch, PageViewBorderIsSecondaryUnfocusedPrimaryFocused) {
    app->theme_manager()->change_theme(GetParam());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Focus is put on the list explicitly, so the view is unfocused whatever had the focus before.
    app->page_list()->view()->setFocus();
    QApplication::processEvents();
    QImage unfocused = snapshot(app->page_view());
    const int mid = unfocused.height() / 2;
    EXPECT_TRUE(near(at(unfocused, 0, mid), t().color("secondary"))) << hex(at(unfocused, 0, mid));
    EXPECT_TRUE(near(at(unfocused, unfocused.width() - 1, mid), t().color("secondary")));

    app->page_view()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(app->page_view()->hasFocus());
    QImage focused = snapshot(app->page_view());
    EXPECT_TRUE(near(at(focused, 0, mid), t().color("primary"))) << hex(at(focused, 0, mid));
    // The pixel next to the edge must not be primary, which limits the focus border to one pixel.
    EXPECT_FALSE(near(at(focused, 1, mid), t().color("primary"), 10)) << "one pixel wide";
}

// Every kind of focusable control shows where the keyboard focus is: a mark
// that changes pixels along the control's edge or under its label, not a
// box inside it only.
TEST_P(ThemeSwitch, FocusedControlsShowAClearMark) {
    app->theme_manager()->change_theme(GetParam());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    std::vector<QWidget*> controls = {app->page_list()->view()};
    for (const char* kind : {"carvelle::ToggleSwitch", "QToolButton", "QPushButton"}) {
        for (QWidget* w : app->control_panel()->findChildren<QWidget*>()) {
            // Takes the first visible, focusable control of each kind. inherits() compares class
            // names, so the toggle's name carries its namespace, and subclasses match too.
            if (w->inherits(kind) && w->focusPolicy() != Qt::NoFocus && w->isVisible()) {
                controls.push_back(w);
                break;
            }
        }
    }
    // The list plus one control for each of the three kinds makes four; fewer means a kind was not
    // found and would go untested.
    ASSERT_EQ(controls.size(), 4u);
    for (QWidget* control : controls) {
        // Moving the focus to the page view first takes it off the control tested in the previous
        // round, so "before" is an unfocused picture.
        app->page_view()->setFocus();
        QApplication::processEvents();
        const QImage before = snapshot(control);
        // Focus is given as the Tab key would give it, since the mark is for keyboard users.
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(control->hasFocus()) << control->metaObject()->className();
        const QImage after = snapshot(control);
        int changed = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (!near(at(before, x, y), at(after, x, y), 40)) ++changed;
        EXPECT_GE(changed, 20) << control->metaObject()->className() << " in " << GetParam();
    }
}

TEST_P(ThemeSwitch, DefaultFontAndThemeNameSurvive) {
    // A copy taken before the switch, so the checks compare with the earlier font and not with
    // whatever the manager holds afterwards.
    const QFont expected = app->theme_manager()->default_font();
    app->theme_manager()->change_theme(GetParam());
    QApplication::processEvents();
    EXPECT_EQ(theme::current_theme().name, QString(GetParam()));
    EXPECT_EQ(theme::current_theme().name, QString(GetParam()));
    EXPECT_EQ(QApplication::font(), expected);

    // Widgets without a font of their own, themed by a role or not.
    std::vector<QWidget*> plain = {app->page_area()->info_bar(), menu_buttons().front()->menu()};
    for (QPushButton* b : app->control_panel()->findChildren<QPushButton*>()) plain.push_back(b);
    for (QWidget* w : plain) {
        // Family and size are compared separately, not the whole font, so a differing weight does
        // not fail the test.
        EXPECT_EQ(w->font().family(), expected.family()) << w->metaObject()->className();
        EXPECT_EQ(w->font().pointSize(), expected.pointSize()) << w->metaObject()->className();
    }
    // The theme menu's radio mark moves to the new theme.
    QMenu* theme_menu = nullptr;
    // The button's text includes the "&" of its shortcut, so the label is matched with it.
    for (QToolButton* b : menu_buttons())
        if (b->text() == QStringLiteral("主题(&T)")) theme_menu = b->menu();
    ASSERT_NE(theme_menu, nullptr);
    // Checks both directions: with "darkly", that entry must be checked and the others unchecked,
    // so a mark left on the old theme fails too.
    for (QAction* action : theme_menu->actions())
        EXPECT_EQ(action->isChecked(), action->text() == GetParam())
            << action->text().toStdString();
}

// "cosmo" is the theme already in use; then a light and two dark themes.
INSTANTIATE_TEST_SUITE_P(Themes, ThemeSwitch,
                         ::testing::Values("cosmo", "sandstone", "darkly", "solar"));

}  // namespace
}  // namespace carvelle
