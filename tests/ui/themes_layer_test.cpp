// The theming layer on its own: the theme table, the palette, and what each
// role and look draws, checked on rendered widgets.
#include <gtest/gtest.h>

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <set>

#include "ui/theme/theme.h"
#include "tests/ui/themes_test_util.h"

namespace carvelle {
namespace {

using theme::Theme;
using namespace theme_test;

// The names are compared as an ordered list, so moving a theme fails just as adding or dropping
// one does. The size check then holds all_themes() to the same 18 entries.
TEST(ThemeTable, AllThemesInFileOrder) {
    const QStringList expected = {"cosmo",     "flatly",  "litera",   "minty",  "lumen",
                                  "sandstone", "yeti",    "pulse",    "united", "morph",
                                  "journal",   "simplex", "cerulean", "darkly", "superhero",
                                  "solar",     "cyborg",  "vapor"};
    EXPECT_EQ(theme::theme_names(), expected);
    ASSERT_EQ(theme::all_themes().size(), 18u);
}

TEST(ThemeTable, EveryThemeHasItsTypeAndAllRoles) {
    const QStringList roles = {"primary", "secondary", "success", "info",  "warning",  "danger",
                               "light",   "dark",      "bg",      "fg",    "selectbg", "selectfg",
                               "border",  "inputfg",   "inputbg", "active"};
    // Walks 16 roles for each theme; a failure prints the theme and the role, so one missing
    // colour can be found without a debugger.
    for (const Theme& t : theme::all_themes()) {
        EXPECT_TRUE(t.type == "light" || t.type == "dark") << t.name.toStdString();
        for (const QString& role : roles)
            EXPECT_TRUE(t.color(role).isValid())
                << t.name.toStdString() << " " << role.toStdString();
    }
}

// Spot checks two light and two dark themes. The morph row has neither a white background nor a
// white selectfg, so a plain white default could not pass for it. The comparison is by text, so
// hex() has to give lower-case digits after a "#".
TEST(ThemeTable, ValuesComeFromTheThemeFile) {
    struct Case {
        const char* name;
        const char* type;
        const char* bg;
        const char* primary;
        const char* selectfg;
    } cases[] = {{"cosmo", "light", "#ffffff", "#2780e3", "#ffffff"},
                 {"morph", "light", "#d9e3f1", "#378dfc", "#fbfdff"},
                 {"darkly", "dark", "#222222", "#375a7f", "#ffffff"},
                 {"vapor", "dark", "#190831", "#6e40c0", "#ffffff"}};
    for (const Case& c : cases) {
        const Theme* t = theme::find_theme(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->type, c.type) << c.name;
        EXPECT_EQ(t->hex("bg"), c.bg) << c.name;
        EXPECT_EQ(t->hex("primary"), c.primary) << c.name;
        EXPECT_EQ(t->hex("selectfg"), c.selectfg) << c.name;
    }
    // An unknown name gives a null pointer, not a fallback theme, so callers have to check before
    // they dereference.
    EXPECT_EQ(theme::find_theme("no such theme"), nullptr);
}

TEST(UseTheme, PaletteFollowsTheTheme) {
    // Starts dark and ends light: the window colour has to go from #222222 under darkly to #ffffff
    // under cosmo, so a palette set only once would fail.
    for (const char* name : {"darkly", "minty", "cosmo"}) {
        theme::use_theme(name);
        const Theme& t = theme::current_theme();
        // Stops the test if the switch did not happen, since the checks below take their expected
        // colours from the current theme and would agree with the old one.
        ASSERT_EQ(t.name, name);
        const QPalette p = QApplication::palette();
        EXPECT_EQ(p.color(QPalette::Window), t.color("bg")) << name;
        EXPECT_EQ(p.color(QPalette::WindowText), t.color("fg")) << name;
        EXPECT_EQ(p.color(QPalette::Base), t.color("inputbg")) << name;
        EXPECT_EQ(p.color(QPalette::Text), t.color("inputfg")) << name;
        EXPECT_EQ(p.color(QPalette::Highlight), t.color("selectbg")) << name;
        EXPECT_EQ(p.color(QPalette::HighlightedText), t.color("selectfg")) << name;
    }
}

TEST(UseTheme, NotifiesEverySwitchAndIgnoresUnknownNames) {
    // Done before the spy exists, so this switch is not counted.
    theme::use_theme("cosmo");
    QSignalSpy spy(theme::notifier(), &theme::Notifier::theme_changed);
    theme::use_theme("solar");
    // Choosing the theme already in use still notifies, which makes the count 2 and not 1.
    // Listeners must therefore cope with a signal that changes nothing.
    theme::use_theme("solar");
    EXPECT_EQ(spy.count(), 2);
    theme::use_theme("no such theme");
    // A rejected name sends no signal and leaves solar in use.
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(theme::current_theme().name, "solar");
    // The theme is shared by the whole process, so it is put back for the tests that run later.
    theme::use_theme("cosmo");
}

TEST(OnColor, TextOnEveryRoleFillIsReadable) {
    // WCAG contrast of at least 2:1 between a fill and the text drawn on it.
    auto luminance = [](const QColor& c) {
        // Turns an sRGB channel from 0 to 1 into linear light. A channel of 10 is 0.0392 and takes
        // the straight part, giving about 0.003; from 11 upwards the power curve applies.
        auto lin = [](double x) {
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    for (const Theme& t : theme::all_themes()) {
        for (const char* role : {"primary", "secondary", "info", "danger", "light", "dark", "bg"}) {
            double a = luminance(t.color(role)), b = luminance(theme::on_color(t, role));
            // The lighter colour goes on top, so the order of fill and text does not matter. White
            // has luminance 1 and black 0, which gives 1.05 / 0.05 = 21; two equal colours give 1.
            double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
            EXPECT_GE(ratio, 2.0) << t.name.toStdString() << " " << role;
        }
    }
}

// One widget drawn in a role and look, and what its picture must show under
// the theme in use.
struct LookCase {
    // Printed through SCOPED_TRACE, so it names the row in a failure message.
    const char* what;
    // Creates the widget under the given parent, which owns and deletes it.
    std::function<QWidget*(QWidget* parent)> make;
    const char* role;  // nullptr: no role set at all
    // Read only when role is not null. An empty role is not null and still goes through
    // set_role().
    const char* look;
    // Runs after the theme switch and gets the theme then in use. It must take its colours from
    // that argument, because the same row is checked under several themes.
    std::function<void(QWidget*, const Theme&)> check;
};

// Large bold letters have strokes with solid cores. At a small size antialiasing would blend most
// text pixels with the background, and counting exact colours would find too few.
QLabel* big_label(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(28);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// The helpers below return closures that capture by value, since the rows are used after this
// function has returned and its locals are gone. The captured role pointers stay valid because
// they point at string literals.
std::vector<LookCase> look_cases() {
    auto button = [](QWidget* p) {
        auto* b = new QPushButton("Button", p);
        // A fixed size stops the layout from stretching the button and keeps the sampled pixels
        // where the checks expect them: the middle row of a height of 32 is row 16.
        b->setFixedSize(120, 32);
        return b;
    };
    auto tool = [](bool checked) {
        // The outer call fixes the checked state and returns the factory that a row needs, so one
        // helper serves both the checked and the unchecked row.
        return [checked](QWidget* p) -> QWidget* {
            auto* b = new QToolButton(p);
            b->setText("Tool");
            // Must come before setChecked(), which does nothing on a button that is not checkable.
            b->setCheckable(true);
            b->setChecked(checked);
            b->setFixedSize(120, 32);
            return b;
        };
    };
    // The pixel `x` from the left edge, halfway down, is in `role`.
    auto column_is = [](int x, const char* role) {
        return [x, role](QWidget* w, const Theme& t) {
            QImage img = snapshot(w);
            EXPECT_TRUE(near(at(img, x, img.height() / 2), t.color(role)))
                << hex(at(img, x, img.height() / 2)) << " want " << role << " "
                << hex(t.color(role));
        };
    };
    // Column 3 lies inside the border and left of the centred text, so it shows the fill; column 0
    // shows the border itself.
    auto interior_is = [column_is](const char* role) { return column_is(3, role); };
    auto edge_is = [column_is](const char* role) { return column_is(0, role); };
    // An outline on the background: its role colour where that shows at
    // 3:1, the readable shade of it otherwise.
    auto outline_is = [](const char* role) {
        return [role](QWidget* w, const Theme& t) {
            QImage img = snapshot(w);
            const QColor want = theme::readable(t.color(role), t.color("bg"), 3.0);
            EXPECT_TRUE(near(at(img, 0, img.height() / 2), want))
                << hex(at(img, 0, img.height() / 2)) << " want " << hex(want);
            // The wanted colour comes from readable() too, so its contrast is checked separately.
            // Otherwise a shade that is too faint would pass as long as the button drew the same
            // one.
            EXPECT_GE(theme::contrast(want, t.color("bg")), 3.0);
        };
    };
    // Joins two checks into one. Both run even if the first reports a failure, because EXPECT
    // macros do not stop the test.
    auto both = [](auto f, auto g) {
        return [f, g](QWidget* w, const Theme& t) {
            f(w, t);
            g(w, t);
        };
    };
    // Text on the background: in its role colour made readable at 4.5:1.
    auto text_in = [](const char* role, int min_pixels) {
        return [role, min_pixels](QWidget* w, const Theme& t) {
            const QColor want = theme::readable(t.color(role), t.color("bg"));
            // Counts matching pixels anywhere in the picture, since the exact place of the letters
            // depends on the font in use.
            EXPECT_GE(count_near(snapshot(w), want), min_pixels) << role << " " << hex(want);
        };
    };
    // A row holds its description, factory, role, look and check. The row with a null role leaves
    // the widget as made, which tests how an unmarked button looks by default.
    return {
        {"solid button fills with its role", button, "success", "solid",
         both(interior_is("success"), edge_is("success"))},
        {"button without a role is solid primary", button, nullptr, nullptr,
         interior_is("primary")},
        {"outline button: border in its role on the background", button, "danger", "outline",
         both(interior_is("bg"), outline_is("danger"))},
        {"unchecked tool button is outlined", tool(false), "primary", "toolbutton",
         both(interior_is("bg"), outline_is("primary"))},
        {"checked tool button is filled", tool(true), "primary", "toolbutton",
         interior_is("primary")},
        {"radio drawn as a checked tool button is filled",
         [](QWidget* p) -> QWidget* {
             auto* b = new QRadioButton("Radio", p);
             b->setChecked(true);
             b->setFixedSize(120, 32);
             return b;
         },
         "warning", "toolbutton", both(interior_is("warning"), edge_is("warning"))},
        {"label text in its role", [](QWidget* p) { return big_label(p, "MMM"); }, "info", "label",
         text_in("info", 40)},
        {"label with the default role uses the foreground",
         [](QWidget* p) { return big_label(p, "MMM"); }, "", "label", text_in("fg", 40)},
        {"inverse light label: light fill, dark text",
         [](QWidget* p) { return big_label(p, "MMM"); }, "light", "inverse",
         [](QWidget* w, const Theme& t) {
             QImage img = snapshot(w);
             // The pixel next to the corner is clear of the letters, so it shows the fill alone.
             EXPECT_TRUE(near(at(img, 1, 1), t.color("light"))) << hex(at(img, 1, 1));
             EXPECT_GE(count_near(img, theme::on_color(t, "light")), 40);
         }},
        {"frame fills with its role",
         [](QWidget* p) {
             auto* f = new QFrame(p);
             f->setFixedSize(40, 40);
             return f;
         },
         "secondary", "frame", interior_is("secondary")},
        {"plain widget frame fills with its role too",
         [](QWidget* p) {
             auto* f = new QWidget(p);
             f->setFixedSize(40, 40);
             return f;
         },
         "light", "frame", interior_is("light")},
        {"group box title in its role",
         [](QWidget* p) {
             auto* g = new QGroupBox("MMMM", p);
             QFont font = g->font();
             // Enlarged for the same reason as in big_label(): the title needs at least 40 pixels
             // of its pure colour.
             font.setPointSize(24);
             font.setBold(true);
             g->setFont(font);
             g->setFixedSize(200, 90);
             return g;
         },
         "success", "labelframe", text_in("success", 40)},
        {"separator is a one-pixel line in its role",
         [](QWidget* p) {
             auto* f = new QFrame(p);
             f->setFrameShape(QFrame::HLine);
             // Only the width is fixed. The height is left to the look, because the check expects
             // the look itself to bring it to 1.
             f->setFixedWidth(60);
             return f;
         },
         "border", "separator",
         [](QWidget* w, const Theme& t) {
             EXPECT_EQ(w->height(), 1);
             // Samples the middle of the 60-pixel line, in its single row 0.
             EXPECT_TRUE(near(at(snapshot(w), 30, 0), t.color("border")));
         }},
        {"striped progress chunk: role colour with lighter stripes",
         [](QWidget* p) {
             auto* bar = new QProgressBar(p);
             bar->setRange(0, 100);
             // A full bar makes the chunk span the whole width, and the hidden text cannot cover
             // the sampled row.
             bar->setValue(100);
             bar->setTextVisible(false);
             bar->setFixedSize(200, 24);
             return bar;
         },
         "warning", "striped",
         [](QWidget* w, const Theme& t) {
             QImage img = snapshot(w);
             QColor base = t.color("warning");
             // Moves each channel a quarter of the way to white, in whole numbers: 100 becomes 100
             // + 155 / 4 = 138, and 255 stays 255.
             QColor stripe(base.red() + (255 - base.red()) / 4,
                           base.green() + (255 - base.green()) / 4,
                           base.blue() + (255 - base.blue()) / 4);
             // One row halfway down the 24-pixel bar. Of its 200 pixels at least 40 must have the
             // base colour and 40 the stripe colour, so a plain fill fails.
             QRect row(0, 12, 200, 1);
             EXPECT_GE(count_near(img, base, 4, row), 40);
             EXPECT_GE(count_near(img, stripe, 4, row), 40);
         }},
        {"round scrollbar: handle in its role with rounded corners",
         [](QWidget* p) {
             auto* bar = new QScrollBar(Qt::Vertical, p);
             bar->setRange(0, 100);
             // The handle's share of the groove is page step / (range + page step), here 100 /
             // 200. At value 0 it fills about the top half of the 200 pixels, so row 50 falls well
             // inside it.
             bar->setPageStep(100);
             bar->setFixedSize(12, 200);
             return bar;
         },
         "primary", "round",
         [](QWidget* w, const Theme& t) {
             QImage img = snapshot(w);
             EXPECT_TRUE(near(at(img, 6, 50), t.color("primary"))) << hex(at(img, 6, 50));
             // The corner must not have the handle's colour, which shows the rounding; the next
             // check does the same for the left edge beside the handle, so the handle is narrower
             // than the bar.
             EXPECT_FALSE(near(at(img, 2, 2), t.color("primary"), 40)) << hex(at(img, 2, 2));
             EXPECT_FALSE(near(at(img, 0, 50), t.color("primary"), 40));
         }},
    };
}

// Widgets are made and given their role under "cosmo" while shown, then the
// theme switches: the pictures must show the new theme's colours.
class Looks : public ::testing::TestWithParam<const char*> {};

TEST_P(Looks, EachLookDrawsItsRoleColours) {
    for (const LookCase& c : look_cases()) {
        SCOPED_TRACE(c.what);
        // Each row starts from the same theme, whatever the previous row switched to.
        theme::use_theme("cosmo");
        // A new host for each row keeps earlier widgets out of the layout. The smart pointer
        // deletes it and its children even when an ASSERT leaves the test early.
        auto host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        QWidget* widget = c.make(host.get());
        layout->addWidget(widget);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        // Keep the pointer and the keyboard focus off the widget: only
        // resting looks are checked here (focus marks have a test of their own).
        QTest::mouseMove(host.get(), QPoint(host->width() - 2, host->height() - 2));
        host->setFocus();
        if (c.role) theme::set_role(widget, c.role, c.look);
        // The switch comes after set_role(), so the widget has to be restyled while it is visible;
        // nothing sets its role again.
        theme::use_theme(GetParam());
        QApplication::processEvents();
        c.check(widget, theme::current_theme());
    }
    theme::use_theme("cosmo");
}

// Runs the whole table once per theme. With cosmo the switch selects the theme already in use,
// while darkly and vapor cover dark backgrounds.
INSTANTIATE_TEST_SUITE_P(Themes, Looks, ::testing::Values("cosmo", "journal", "darkly", "vapor"));

TEST(Looks, HoverOnOutlineButtonFillsWithRole) {
    theme::use_theme("litera");
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* button = new QPushButton("Button", &host);
    button->setFixedSize(120, 32);
    theme::set_role(button, "info", "outline");
    layout->addWidget(button);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QTest::mouseMove(button, QPoint(60, 16));
    QApplication::processEvents();
    // Tells a pointer that never arrived from a wrong hover look: without this, a missed mouse
    // move would appear as a colour failure below.
    ASSERT_TRUE(button->underMouse());
    QImage img = snapshot(button);
    // The same spot as interior_is() samples. At rest an outline button shows the background
    // there, so the role colour can only come from the hover look.
    EXPECT_TRUE(near(at(img, 3, 16), theme::current_theme().color("info"))) << hex(at(img, 3, 16));
    theme::use_theme("cosmo");
}

TEST(CustomStyles, RedefiningAStyleRestylesItsWidgets) {
    theme::use_theme("cosmo");
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* frame = new QFrame(&host);
    frame->setFixedSize(40, 40);
    layout->addWidget(frame);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QString s = theme::style_selector("QFrame", "Test.Frame");
    // The name is given before the style has any rules, so each definition below must reach a
    // widget that already carries the name.
    theme::set_style_name(frame, "Test.Frame");
    for (const char* colour : {"#123456", "#abcdef"}) {
        // The two-argument arg() fills both places in one pass: %1 takes the selector and %2 the
        // colour. The second round redefines the style while the widget is shown.
        theme::define_style("Test.Frame", QString("%1 { background-color: %2; }").arg(s, colour));
        EXPECT_TRUE(near(at(snapshot(frame), 20, 20), QColor(colour))) << colour;
    }
    // A theme switch keeps the custom style as it was last defined.
    theme::use_theme("darkly");
    EXPECT_TRUE(near(at(snapshot(frame), 20, 20), QColor("#abcdef")));
    EXPECT_EQ(theme::defined_style("Test.Frame"),
              QString("%1 { background-color: #abcdef; }").arg(s));
    // The definition and the theme outlive this test's widgets, so both are reset.
    theme::define_style("Test.Frame", QString());
    theme::use_theme("cosmo");
}

TEST(StyleBatch, InstallsOnceWhenTheOutermostBatchEnds) {
    theme::use_theme("cosmo");
    const QString before = qApp->styleSheet();
    // The check below looks for this text verbatim in the application's style sheet, so the rules
    // have to be installed unchanged.
    const QString rules =
        theme::style_selector("QFrame", "Test.Batch") + " { background-color: #010203; }\n";
    {
        theme::StyleBatch outer;
        {
            theme::StyleBatch inner;
            theme::use_theme("darkly");
        }
        theme::define_style("Test.Batch", rules);
        // The inner batch has already ended here with a theme switch pending, yet the sheet is
        // still the old one: only the end of the outer batch installs anything.
        EXPECT_EQ(qApp->styleSheet(), before);
    }
    EXPECT_TRUE(qApp->styleSheet().contains(rules));
    // The theme's own sheet comes first and the custom rules follow it. The theme chosen inside
    // the inner batch is the one installed.
    EXPECT_TRUE(qApp->styleSheet().startsWith(
        theme::application_style_sheet(*theme::find_theme("darkly"))));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              theme::find_theme("darkly")->color("bg"));
    theme::define_style("Test.Batch", QString());
    theme::use_theme("cosmo");
}

TEST(FocusBorder, ColourFollowsKeyboardFocus) {
    theme::use_theme("cosmo");
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* other = new QPushButton("other", &host);
    auto* framed = new QFrame(&host);
    framed->setFocusPolicy(Qt::StrongFocus);
    framed->setFixedSize(60, 60);
    layout->addWidget(other);
    layout->addWidget(framed);
    // Green is the colour at rest and red the one with focus, two colours that cannot be confused
    // in the samples.
    theme::set_focus_border(framed, 1, QColor("#00ff00"), QColor("#ff0000"));
    host.show();
    QApplication::setActiveWindow(&host);
    // A widget only has keyboard focus while its window is active, so the test waits for that
    // before moving the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // Parks the focus on the button, so the frame is first drawn at rest.
    other->setFocus();
    QApplication::processEvents();
    QImage img = snapshot(framed);
    EXPECT_TRUE(near(at(img, 0, 30), QColor("#00ff00"))) << hex(at(img, 0, 30));
    EXPECT_FALSE(near(at(img, 1, 30), QColor("#00ff00"), 40)) << "border is one pixel wide";
    framed->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(framed->hasFocus());
    // Needs a new snapshot, since img still holds the picture taken before the focus moved.
    EXPECT_TRUE(near(at(snapshot(framed), 0, 30), QColor("#ff0000")));
}

}  // namespace
}  // namespace carvelle
