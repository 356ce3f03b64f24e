// The help dialog: its texts code point by code point, placement, fonts,
// colours per theme type, modality, and the three ways to close it.
#include "app/help_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/main_window.h"
#include "app/menu_bar.h"
#include "ui/theme/theme.h"
#include "app/theme_manager.h"
#include "platform/dpi.h"
#include "tests/ui/themes_test_util.h"

namespace carvelle {
namespace {

using namespace theme_test;
using CodePoints = std::vector<char32_t>;

// Compares text by whole code points rather than QString's UTF-16 units: toUcs4 joins a surrogate
// pair, so an emoji such as 0x1F680 is one entry here, while the variation selector 0xFE0F stays
// an entry of its own and must match too.
CodePoints code_points(const QString& s) {
    CodePoints out;
    for (char32_t c : s.toUcs4()) out.push_back(c);
    return out;
}

// The expected texts, typed as code points.
const CodePoints kTitle = {0x64CD, 0x4F5C, 0x6307, 0x5357};
// The last four entries are those of kTitle, so a change to the guide's name has to be made in
// both tables.
const CodePoints kHeading = {0x43, 0x61, 0x72,   0x76,   0x65,   0x6C,  0x6C,
                             0x65, 0x20, 0x64CD, 0x4F5C, 0x6307, 0x5357};
const CodePoints kButton = {0x6211, 0x5DF2, 0x4E86, 0x89E3};

// One section of the guide as the dialog should show it. The lines are kept apart here and joined
// by joined_lines, because the dialog shows them in one body label.
struct ExpectedSection {
    CodePoints icon;
    CodePoints title;
    std::vector<CodePoints> lines;
};

// The order counts: the entry at index i is compared with the labels numbered i + 1, so index 2 is
// checked against help_icon_3, help_title_3 and help_body_3. The bullet and the space after it
// (0x2022, 0x20) are part of each line's text, not something the label adds.
const std::vector<ExpectedSection> kSections = {
    {{0x1F5B1, 0xFE0F},
     {0x753B, 0x5E03, 0x4EA4, 0x4E92},
     {{0x2022, 0x20,   0x6DFB, 0x52A0, 0x2F,   0x5220, 0x9664, 0xFF1A, 0x53F3,
       0x952E, 0x70B9, 0x51FB, 0x753B, 0x5E03, 0xFF0C, 0x53EF, 0x6DFB, 0x52A0,
       0x6216, 0x5220, 0x9664, 0x5206, 0x5272, 0x7EBF, 0x3002},
      {0x2022, 0x20, 0x8C03, 0x6574, 0x4F4D, 0x7F6E, 0xFF1A, 0x5DE6, 0x952E, 0x6309, 0x4F4F, 0x7EA2,
       0x8272, 0x5206, 0x5272, 0x7EBF, 0x62D6, 0x52A8, 0x3002},
      {0x2022, 0x20, 0x89C6, 0x56FE, 0x7F29, 0x653E, 0xFF1A, 0x6EDA, 0x52A8, 0x9F20, 0x6807, 0x6EDA,
       0x8F6E, 0x3002},
      {0x2022, 0x20,   0x89C6, 0x56FE, 0x5E73, 0x79FB, 0xFF1A, 0x6309, 0x4F4F, 0x9F20,
       0x6807, 0x4E2D, 0x952E, 0x20,   0x28,   0x6216, 0x20,   0x53,   0x68,   0x69,
       0x66,   0x74,   0x2B,   0x5DE6, 0x952E, 0x29,   0x20,   0x62D6, 0x62FD, 0x3002}}},
    {{0x1F4D0},
     {0x5206, 0x5272, 0x6A21, 0x5F0F},
     {{0x2022, 0x20,   0x5355, 0x5411, 0x6A21, 0x5F0F, 0xFF1A, 0x9ED8, 0x8BA4,
       0x6A21, 0x5F0F, 0xFF0C, 0x4EC5, 0x652F, 0x6301, 0x6A2A, 0x5411, 0x6216,
       0x7EB5, 0x5411, 0x4E00, 0x79CD, 0x5206, 0x5272, 0x3002},
      {0x2022, 0x20,   0x7F51, 0x683C, 0x6A21, 0x5F0F, 0xFF1A, 0x52FE,
       0x9009, 0x5F00, 0x542F, 0xFF0C, 0x5141, 0x8BB8, 0x540C, 0x65F6,
       0x5B58, 0x5728, 0x6A2A, 0x7AD6, 0x5206, 0x5272, 0x7EBF, 0x3002}}},
    {{0x1F4A1},
     {0x7F16, 0x8F91, 0x6280, 0x5DE7},
     {{0x2022, 0x20,   0x989C, 0x8272, 0x533A, 0x5206, 0xFF1A, 0x1F534, 0x4EAE, 0x7EA2, 0x28,
       0x53EF, 0x7F16, 0x8F91, 0x29,   0x5206, 0x5272, 0x7EBF, 0x20,    0x2F,   0x20,   0x2B55,
       0x6697, 0x7EA2, 0x28,   0x5DF2, 0x9501, 0x5B9A, 0x29,   0x5206,  0x5272, 0x7EBF, 0x3002},
      {0x2022, 0x20,   0x5207, 0x6362, 0x65B9, 0x5411, 0xFF1A, 0x70B9, 0x51FB,
       0x201C, 0x2630, 0x20,   0x6A2A, 0x5411, 0x5206, 0x5272, 0x201D, 0x6216,
       0x201C, 0x2AF4, 0x20,   0x7EB5, 0x5411, 0x5206, 0x5272, 0x201D, 0x6309,
       0x94AE, 0x5207, 0x6362, 0x7F16, 0x8F91, 0x5BF9, 0x8C61, 0x3002}}},
    {{0x1F680},
     {0x5BFC, 0x51FA, 0x8BF4, 0x660E},
     {{0x2022, 0x20,   0x5E8F, 0x53F7, 0x9884, 0x89C8, 0xFF1A, 0x753B, 0x5E03, 0x4E0A,
       0x7684, 0x6570, 0x5B57, 0x20,   0x2460, 0x2461, 0x2462, 0x20,   0x4EE3, 0x8868,
       0x5BFC, 0x51FA, 0x540E, 0x7684, 0x9875, 0x9762, 0x987A, 0x5E8F, 0x3002},
      {0x2022, 0x20,   0x667A, 0x80FD, 0x8FC7, 0x6EE4, 0xFF1A, 0x5EFA, 0x8BAE, 0x5F00,
       0x542F, 0x201C, 0x667A, 0x80FD, 0x8FC7, 0x6EE4, 0x5207, 0x7247, 0x201D, 0xFF0C,
       0x81EA, 0x52A8, 0x5FFD, 0x7565, 0x8FC7, 0x7EC6, 0x533A, 0x57DF, 0x3002},
      {0x2022, 0x20, 0x7EB8, 0x5F20, 0x89C4, 0x683C, 0xFF1A, 0x5BFC, 0x51FA, 0x7684, 0x50,
       0x44,   0x46, 0x56FA, 0x5B9A, 0x4E3A, 0x41,   0x34,   0x5927, 0x5C0F, 0x3002}}},
};

// Puts a newline between lines but none after the last, so the four lines of the first section get
// three newlines. An empty list gives an empty result.
CodePoints joined_lines(const std::vector<CodePoints>& lines) {
    CodePoints out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back(U'\n');
        out.insert(out.end(), lines[i].begin(), lines[i].end());
    }
    return out;
}

// The offset is half of the screen size less the dialog's 600 by 560: 1920 gives (1920 - 600) / 2
// = 660 and 1080 gives 260. A screen smaller than the dialog gives a negative position, and the
// half must round down: 599 gives -0.5, which has to become -1, whereas plain integer division in
// C++ would give 0.
TEST(HelpRules, PositionIsCentredAndRoundsDown) {
    struct Case {
        int sw, sh, x, y;
    } cases[] = {
        {1920, 1080, 660, 260}, {1366, 768, 383, 104}, {599, 559, -1, -1}, {500, 400, -50, -80}};
    for (const Case& c : cases)
        EXPECT_EQ(help::dialog_position(c.sw, c.sh), QPoint(c.x, c.y)) << c.sw << "x" << c.sh;
}

// The type is compared exactly and dark is the fallback: "Light" with a capital and an empty type
// both get the light grey meant for dark themes.
TEST(HelpRules, BodyColourFollowsThemeType) {
    struct Case {
        const char* type;
        const char* colour;
    } cases[] = {{"light", "#555"}, {"dark", "#ccc"}, {"Light", "#ccc"}, {"", "#ccc"}};
    for (const Case& c : cases) EXPECT_EQ(help::body_color(c.type), c.colour) << c.type;
}

// The name must be exactly "Windows" to get the Segoe font; "windows" and "Linux" fall to the
// other family. The size is 16 points in each case.
TEST(HelpRules, IconFontFollowsSystemName) {
    struct Case {
        const char* os;
        const char* family;
    } cases[] = {{"Windows", "Segoe UI Emoji"},
                 {"Darwin", "Apple Color Emoji"},
                 {"Linux", "Apple Color Emoji"},
                 {"windows", "Apple Color Emoji"}};
    for (const Case& c : cases) {
        QFont font = help::icon_font(c.os);
        EXPECT_EQ(font.family(), c.family) << c.os;
        EXPECT_EQ(font.pointSize(), 16) << c.os;
    }
}

// Gives each test a fresh main window under the cosmo theme. Tests reach the dialog through open()
// and its labels and buttons through part(), which look widgets up by object name, so those names
// are part of what is tested. The dialog belongs to the window and is destroyed with it if a test
// leaves it open.
class HelpDialogTest : public ::testing::Test {
  protected:
    // The theme is set before the window exists, so that the window is built with it and not with
    // one left by an earlier test.
    void SetUp() override {
        theme::use_theme("cosmo");
        window = std::make_unique<MainWindow>();
        app = window.get();
    }
    // The plain pointer is cleared before the window it points to is destroyed. The theme is put
    // back last because it is shared by the whole process and a test may have switched it.
    void TearDown() override {
        app = nullptr;
        window.reset();
        theme::use_theme("cosmo");
    }
    // Opened as the user does: the help menu's entry.
    QDialog* open() {
        // The button and the entry are matched by their Chinese labels, so this works only while
        // the interface is in Chinese. If either label is not found nothing is triggered, the
        // lookup below gives null and the callers' ASSERT stops the test.
        for (auto* b : app->menu_bar()->findChildren<QToolButton*>())
            if (b->text() == QStringLiteral("帮助(&H)"))
                for (QAction* a : b->menu()->actions())
                    if (a->text() == QStringLiteral("操作说明")) a->trigger();
        // The dialog can be looked up straight after the trigger because opening it does not
        // block. The search goes by name, so a closed dialog still waiting for deletion could be
        // found in place of the new one; tests that open it repeatedly flush deferred deletions
        // first.
        auto* dialog = window->findChild<QDialog*>("help_dialog");
        if (dialog) {
            // Snapshots and key presses need a window that is really on screen. A timeout is
            // recorded as a failure, but the dialog is still returned.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }
    // Finds a widget by both type and name. It uses EXPECT, since the ASSERT macros cannot be used
    // in a function that returns a value; a missing widget is therefore reported and null is
    // returned.
    template <typename W>
    W* part(QDialog* dialog, const QString& name) {
        auto* w = dialog->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    // Owns the window, and through Qt's parent and child rule also the help dialog.
    std::unique_ptr<MainWindow> window;
    MainWindow* app = nullptr;  // the window itself
};

TEST_F(HelpDialogTest, TextsAreExact) {
    QDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(code_points(dialog->windowTitle()), kTitle);
    EXPECT_EQ(code_points(part<QLabel>(dialog, "help_heading")->text()), kHeading);
    EXPECT_EQ(code_points(part<QPushButton>(dialog, "help_close")->text()), kButton);
    // The widget names count from 1 and the table from 0, hence the i + 1 in both the name and the
    // trace.
    for (size_t i = 0; i < kSections.size(); ++i) {
        const QString n = QString::number(i + 1);
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(code_points(part<QLabel>(dialog, "help_icon_" + n)->text()), kSections[i].icon);
        EXPECT_EQ(code_points(part<QLabel>(dialog, "help_title_" + n)->text()), kSections[i].title);
        EXPECT_EQ(code_points(part<QLabel>(dialog, "help_body_" + n)->text()),
                  joined_lines(kSections[i].lines));
    }
    // After the guide, one section on everything beyond it, and no more.
    const std::vector<help::Section> shown = help::sections();
    // An ASSERT, because the checks below take the last section to be the fifth: four from the
    // table and one more.
    ASSERT_EQ(shown.size(), kSections.size() + 1);
    // The fifth section is compared with what help::sections() returns, not with typed code
    // points, so this proves that the dialog shows it but not what it says;
    // LastSectionTellsTheRest looks at its content.
    const help::Section& more = shown.back();
    EXPECT_EQ(part<QLabel>(dialog, "help_title_5")->text(), more.title);
    EXPECT_EQ(part<QLabel>(dialog, "help_body_5")->text(), more.lines.join('\n'));
    EXPECT_EQ(dialog->findChild<QLabel*>("help_icon_6"), nullptr);
}

// The last section names each feature the guide leaves out: undo and redo,
// the keys, detection, snapping, the ways to open a document and the
// password, the export options, the language.
TEST_F(HelpDialogTest, LastSectionTellsTheRest) {
    // A copy rather than a reference, so it stays valid even when the list it comes from is a
    // temporary.
    const help::Section more = help::sections().back();
    EXPECT_EQ(more.title, QStringLiteral("更多功能"));
    // The lines are searched as one text, so a feature may be named in any line and in any order;
    // only the snapping line must be there as a whole line.
    const QString body = more.lines.join('\n');
    EXPECT_TRUE(more.lines.contains(help::snapping_line()));
    for (const char* needle : {"Ctrl+Z",
                               "Ctrl+Y",
                               "Ctrl+Shift+Z",
                               "Ctrl+O",
                               "Ctrl+R",
                               "Ctrl+E",
                               "F1",
                               "PageUp",
                               "\u2317 自动检测分割线",
                               "8 像素",
                               "吸附",
                               "拖入窗口",
                               "命令行",
                               "最近打开",
                               "密码",
                               "自适应横竖版",
                               "强制页面拉伸",
                               "导出所有页面",
                               "清除区域外内容",
                               "保留加密",
                               "语言"})
        EXPECT_TRUE(body.contains(QString::fromUtf8(needle))) << needle;
}

// The icons are drawn large enough to make out, and the legend's red circle
// and hollow circle show in the colours of the editable and locked lines.
TEST_F(HelpDialogTest, IconsAreReadableAndTheLegendIsInColour) {
    QDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // Runs to 5 to include the section after the guide. The height is that of the label's font in
    // pixels, so it depends on the screen's resolution as well as on the point size.
    for (int i = 1; i <= 5; ++i)
        EXPECT_GE(
            QFontMetrics(part<QLabel>(dialog, "help_icon_" + QString::number(i))->font()).height(),
            20)
            << i;
    // Body 3 is the section whose first line holds the two circle characters, 0x1F534 and 0x2B55.
    // The locked circle is hollow and covers fewer pixels, so 8 are enough for it where the filled
    // one needs 20.
    const QImage legend = snapshot(part<QLabel>(dialog, "help_body_3"));
    EXPECT_GE(count_near(legend, QColor(0xff, 0x33, 0x33), 20), 20) << "editable: bright red";
    EXPECT_GE(count_near(legend, QColor(0xaa, 0x00, 0x00), 20), 8) << "locked: dark red";
    // The other bodies draw no red.
    EXPECT_EQ(
        count_near(snapshot(part<QLabel>(dialog, "help_body_2")), QColor(0xff, 0x33, 0x33), 20), 0);
}

// Control is back in the test while the dialog is still visible and modal, which a dialog run with
// exec() would not allow.
TEST_F(HelpDialogTest, PlacedFixedModalAndReturnsAtOnce) {
    QDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "opening does not wait for the dialog";
    EXPECT_EQ(dialog->parentWidget(), window.get());
    // A widget with a parent is normally drawn inside it; this one must have the main window as
    // parent and still be a window of its own.
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    // Equal minimum and maximum sizes are what fix the size. They are also the 600 and 560 that
    // dialog_position subtracts, so the size and the placement rule must change together.
    EXPECT_EQ(dialog->minimumSize(), QSize(600, 560));
    EXPECT_EQ(dialog->maximumSize(), QSize(600, 560));
    // Uses the full screen geometry, not the area left free by a taskbar. On a 1920 by 1080 screen
    // the dialog is expected at 660, 260.
    const QSize screen = window->screen()->geometry().size();
    EXPECT_EQ(dialog->pos(), help::dialog_position(screen.width(), screen.height()));
}

TEST_F(HelpDialogTest, FontsAreFixed) {
    QDialog* dialog = open();
    ASSERT_NE(dialog, nullptr);
    // One label of each kind, taken from different sections: the heading, a title and a body.
    struct Case {
        const char* name;
        int size;
        bool bold;
    } cases[] = {
        {"help_heading", 14, true}, {"help_title_1", 11, true}, {"help_body_4", 10, false}};
    // family() gives the name that was asked for, not the font finally drawn, so the check also
    // holds on a system without that font.
    for (const Case& c : cases) {
        QFont font = part<QLabel>(dialog, c.name)->font();
        EXPECT_EQ(font.family(), QStringLiteral("微软雅黑")) << c.name;
        EXPECT_EQ(font.pointSize(), c.size) << c.name;
        EXPECT_EQ(font.bold(), c.bold) << c.name;
    }
    // The expected family is worked out for the system the test runs on, since the icon font
    // differs between systems.
    QFont icon = part<QLabel>(dialog, "help_icon_2")->font();
    EXPECT_EQ(icon.family(), help::icon_font(platform::operating_system_name()).family());
    EXPECT_EQ(icon.pointSize(), 16);
    EXPECT_EQ(part<QPushButton>(dialog, "help_close")->font().family(),
              app->theme_manager()->default_font().family());
}

// The colours drawn: heading in primary, titles in info, the body in the
// fixed grey chosen by the theme type at the moment the dialog is built.
TEST_F(HelpDialogTest, ColoursFollowTheThemeInUse) {
    struct Case {
        const char* theme;
        const char* body;
    } cases[] = {
        {"cosmo", "#555555"}, {"united", "#555555"}, {"darkly", "#cccccc"}, {"cyborg", "#cccccc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        // The theme must change before the dialog is opened, because the body's grey is settled
        // while the dialog is built.
        app->theme_manager()->change_theme(c.theme);
        QPointer<QDialog> dialog = open();
        ASSERT_TRUE(dialog);
        const theme::Theme& t = theme::current_theme();
        // A point 5 pixels in from the corner lies in the margin, where only the background is
        // drawn.
        EXPECT_TRUE(near(at(snapshot(dialog), 5, 5), t.color("bg")));
        // The expected colour is the theme's primary after theme::readable has weighed it against
        // the background, so it may differ from the raw primary. The title is checked in the same
        // way.
        EXPECT_GE(count_near(snapshot(part<QLabel>(dialog, "help_heading")),
                             theme::readable(t.color("primary"), t.color("bg"))),
                  10);
        EXPECT_GE(count_near(snapshot(part<QLabel>(dialog, "help_title_2")),
                             theme::readable(t.color("info"), t.color("bg"))),
                  10);
        QImage body = snapshot(part<QLabel>(dialog, "help_body_2"));
        EXPECT_GE(count_near(body, QColor(c.body)), 10);
        // Without this check, a theme whose foreground is close to the grey could hide a body
        // drawn in the wrong colour.
        EXPECT_EQ(count_near(body, t.color("fg"), 10), 0) << "body is not in the theme foreground";
        // Indented 35 pixels from the section's left edge (where the icon starts).
        QLabel* body_label = part<QLabel>(dialog, "help_body_2");
        QLabel* icon_label = part<QLabel>(dialog, "help_icon_2");
        // Starts at the image's width, meaning no ink found yet. The loop tests one-pixel columns
        // from the left and ends at the first that holds the body's colour.
        int first_ink = body.width();
        for (int x = 0; x < body.width() && first_ink == body.width(); ++x)
            if (count_near(body, QColor(c.body), 40, QRect(x, 0, 1, body.height())) > 0)
                first_ink = x;
        // Both edges are turned into dialog coordinates, so they can be compared even if the two
        // labels have different parents.
        const int section_left = icon_label->mapTo(dialog, QPoint(0, 0)).x();
        // The glyph may begin a little to the right of its text position, so up to 5 pixels beyond
        // the 35 are accepted: with the icon at 20, ink first seen at 57 gives 37 and passes.
        EXPECT_GE(body_label->mapTo(dialog, QPoint(first_ink, 0)).x() - section_left, 35);
        EXPECT_LE(body_label->mapTo(dialog, QPoint(first_ink, 0)).x() - section_left, 40);
        dialog->close();
        // Deletes the closed dialog now, so that open() in the next round finds the new one with
        // the new theme's colours.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(HelpDialogTest, EveryWayOfClosingDestroysItAndReleasesTheGrab) {
    struct Way {
        const char* what;
        // A std::function, so that the different lambdas fit in one table.
        std::function<void(QDialog*)> close;
    } ways[] = {
        {"Escape on the dialog", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"Escape on its button",
         [](QDialog* d) {
             // Sends the key to the button, as when it has the focus; Escape has to travel on to
             // the dialog.
             QTest::keyClick(d->findChild<QPushButton*>("help_close"), Qt::Key_Escape);
         }},
        {"the button",
         [](QDialog* d) {
             QTest::mouseClick(d->findChild<QPushButton*>("help_close"), Qt::LeftButton);
         }},
        {"the window frame", [](QDialog* d) { d->close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // A QPointer turns null when its object is destroyed, which lets the test see the deletion
        // without touching freed memory.
        QPointer<QDialog> dialog = open();
        ASSERT_TRUE(dialog);
        ASSERT_EQ(QApplication::activeModalWidget(), dialog.data());
        way.close(dialog);
        QApplication::processEvents();
        // processEvents does not reliably carry out deletions queued for later when no event loop
        // is running, so they are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
        // A modal widget left behind would keep the main window blocked, and the next round would
        // start with the wrong one active.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

}  // namespace
}  // namespace carvelle
