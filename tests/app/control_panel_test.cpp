// Control panel: the widgets run the model's edits and show its values,
// also the values changed from elsewhere; what it cannot do it asks for.
#include "app/control_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/main_window.h"
#include "model/workspace_model.h"
#include "tests/support/workspace_setup.h"
#include "ui/widgets/toggle_switch.h"

namespace carvelle {
namespace {

using exporting::ExportOptions;
using test_support::set_choices;
using test_support::set_lines;

// The lookups below compare these strings with a widget's text or accessible name character for
// character, so a changed label in the panel makes the lookup return null instead of finding a
// near match.
const QString kGrid = QStringLiteral("启用网格模式");
const QString kHorizontal = QStringLiteral("\u2630 横向分割");
const QString kVertical = QStringLiteral("\u2AF4 纵向分割");
const QString kDetect = QStringLiteral("\u2317 自动检测分割线");

// Each test gets a fresh model and a panel of its own, so choices, lines and options set in one
// test never reach the next.
class ControlPanelTest : public ::testing::Test {
  protected:
    // Searches all descendants, not just direct children, and returns the first match. Null means
    // no button carries the text; several tests pass the result on unchecked, so a renamed button
    // crashes those instead of failing an expectation.
    QToolButton* direction_button(const QString& text) {
        for (auto* b : panel.findChildren<QToolButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // A switch is named by the text of its row.
    ToggleSwitch* toggle_named(const QString& name) {
        for (auto* t : panel.findChildren<ToggleSwitch*>())
            if (t->accessibleName() == name) return t;
        return nullptr;
    }
    QPushButton* button(const QString& text) {
        for (auto* b : panel.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }

    // Declared before the panel, which holds a pointer to it: members are destroyed in reverse
    // order, so the model outlives the panel.
    model::WorkspaceModel workspace;
    ControlPanel panel{&workspace};
};

TEST_F(ControlPanelTest, ClickOnSelectedDirectionRunsTheOperationAgain) {
    QToolButton* horizontal = direction_button(kHorizontal);
    ASSERT_NE(horizontal, nullptr);
    // These two choices are a marker. The direction does not change with the click, so only their
    // disappearance shows that the operation ran at all.
    set_choices(workspace, {true, false});
    QTest::mouseClick(horizontal, Qt::LeftButton);
    EXPECT_EQ(workspace.direction(), layout::Axis::Horizontal);
    EXPECT_TRUE(workspace.region_choices().empty());  // the mode operation ran
    // A click on a button that is already checked must not toggle it off.
    EXPECT_TRUE(horizontal->isChecked());
}

TEST_F(ControlPanelTest, DirectionClickMovesLinesToTheNewAxis) {
    // Only the horizontal list is filled, so the click has to carry the positions 0.2 and 0.7 over
    // unchanged and leave their old list empty.
    set_lines(workspace, {0.2, 0.7}, {});
    QTest::mouseClick(direction_button(kVertical), Qt::LeftButton);
    EXPECT_EQ(workspace.direction(), layout::Axis::Vertical);
    EXPECT_EQ(workspace.lines_v(), (std::vector<double>{0.2, 0.7}));
    EXPECT_TRUE(workspace.lines_h().empty());
    EXPECT_FALSE(direction_button(kHorizontal)->isChecked());
}

TEST_F(ControlPanelTest, GridSwitchRunsTheGridRule) {
    ToggleSwitch* grid = toggle_named(kGrid);
    ASSERT_NE(grid, nullptr);
    QTest::mouseClick(grid, Qt::LeftButton);
    EXPECT_TRUE(workspace.grid_mode());
    // Both lists are filled while grid mode is on. The direction is still horizontal, so switching
    // off keeps 0.5 in lines_h and drops 0.3 from lines_v.
    set_lines(workspace, {0.5}, {0.3});
    QTest::mouseClick(grid, Qt::LeftButton);  // off again: the inactive axis goes
    EXPECT_FALSE(workspace.grid_mode());
    EXPECT_FALSE(grid->isChecked());
    EXPECT_EQ(workspace.lines_h(), (std::vector<double>{0.5}));
    EXPECT_TRUE(workspace.lines_v().empty());
}

// While the preview is open the model refuses layout edits: the clicked
// controls fall back to the model's values.
TEST_F(ControlPanelTest, RefusedClicksShowTheModelsValues) {
    // Set before the clicks, so that both of them meet a model that refuses. The widgets are
    // checked as well as the model, because a click can change a control's own state even when the
    // edit behind it is turned down.
    workspace.set_previewing(true);
    QTest::mouseClick(direction_button(kVertical), Qt::LeftButton);
    QTest::mouseClick(toggle_named(kGrid), Qt::LeftButton);
    EXPECT_EQ(workspace.direction(), layout::Axis::Horizontal);
    EXPECT_FALSE(workspace.grid_mode());
    EXPECT_TRUE(direction_button(kHorizontal)->isChecked());
    EXPECT_FALSE(direction_button(kVertical)->isChecked());
    EXPECT_FALSE(toggle_named(kGrid)->isChecked());
}

TEST_F(ControlPanelTest, WidgetsShowChangesMadeElsewhere) {
    // The two edits that follow are separate undo steps. The option set later is not one of them:
    // the first undo takes back grid mode, the second the direction.
    workspace.start_layout({}, {}, layout::Axis::Horizontal);  // as an opened document starts
    workspace.set_direction(layout::Axis::Vertical);
    workspace.set_grid_mode(true);
    EXPECT_TRUE(direction_button(kVertical)->isChecked());
    EXPECT_FALSE(direction_button(kHorizontal)->isChecked());
    EXPECT_TRUE(toggle_named(kGrid)->isChecked());
    test_support::set_option(workspace, &ExportOptions::strip_outside, true);
    EXPECT_TRUE(toggle_named(QStringLiteral("清除区域外内容"))->isChecked());
    // Undo brings the panel back with the layout: grid mode, then direction.
    workspace.undo();
    EXPECT_FALSE(toggle_named(kGrid)->isChecked());
    EXPECT_TRUE(direction_button(kVertical)->isChecked());
    workspace.undo();
    EXPECT_TRUE(direction_button(kHorizontal)->isChecked());
    EXPECT_FALSE(direction_button(kVertical)->isChecked());
    // One redo brings back the direction alone; grid mode would need a second one.
    workspace.redo();
    EXPECT_TRUE(direction_button(kVertical)->isChecked());
}

TEST_F(ControlPanelTest, ExportSwitchesOnlySetTheirOption) {
    // One line and one choice are laid down first, so the checks after the loop can tell that no
    // switch touched the layout.
    set_lines(workspace, {0.5}, {});
    set_choices(workspace, {false});
    EXPECT_FALSE(workspace.export_options().strip_outside);  // the true cut is off by default
    // Each row pairs a switch's text with a pointer to the option it sets, so one loop body can
    // read and compare every option through s.option.
    const struct {
        const char* name;
        bool ExportOptions::*option;
    } switches[] = {
        {"自适应横竖版", &ExportOptions::auto_rotate},
        {"强制页面拉伸", &ExportOptions::force_fit},
        {"智能过滤切片", &ExportOptions::filter_by_ratio},
        {"导出所有页面", &ExportOptions::export_all_pages},
        {"清除区域外内容", &ExportOptions::strip_outside},
    };
    for (const auto& s : switches) {
        ToggleSwitch* toggle = toggle_named(QString::fromUtf8(s.name));
        ASSERT_NE(toggle, nullptr) << s.name;
        // Named for screen readers by the text shown beside it.
        EXPECT_EQ(toggle->parentWidget()->findChild<QLabel*>()->text(), QString::fromUtf8(s.name));
        // Read from the model, not assumed, so the loop holds for either default. The options stay
        // flipped, so each later switch is tested with the earlier ones already changed.
        const bool before = workspace.export_options().*s.option;
        EXPECT_EQ(toggle->isChecked(), before) << s.name;
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(workspace.export_options().*s.option, !before) << s.name;
        EXPECT_EQ(toggle->isChecked(), !before) << s.name;
    }
    EXPECT_EQ(workspace.lines_h(), (std::vector<double>{0.5}));
    EXPECT_EQ(workspace.region_choices().size(), 1u);
}

TEST_F(ControlPanelTest, OutputSettingsSetTheirOptionsAndRefuseWhatLeavesNoRoom) {
    // The unnamed pointer is never read; it only lets the compiler deduce W, which is why the
    // calls pass a typed null pointer.
    const auto named = [this]<typename W>(W*, const QString& name) -> W* {
        for (auto* w : panel.findChildren<W*>())
            if (w->accessibleName() == name) return w;
        return nullptr;
    };
    auto* paper = named(static_cast<QComboBox*>(nullptr), QStringLiteral("纸张"));
    auto* margin = named(static_cast<QDoubleSpinBox*>(nullptr), QStringLiteral("边距"));
    auto* overlap = named(static_cast<QDoubleSpinBox*>(nullptr), QStringLiteral("重叠"));
    auto* width = named(static_cast<QDoubleSpinBox*>(nullptr), QStringLiteral("宽度"));
    auto* height = named(static_cast<QDoubleSpinBox*>(nullptr), QStringLiteral("高度"));
    ToggleSwitch* trim = toggle_named(QStringLiteral("裁掉空白边"));
    // The list's element type is spelled out because the pointers have different classes. A null
    // ends the test here, before anything below dereferences it.
    for (QWidget* w : std::initializer_list<QWidget*>{paper, margin, overlap, width, height, trim})
        ASSERT_NE(w, nullptr);
    // isVisible() is true only when the ancestors are shown too. Without this the hidden checks
    // would pass for the wrong reason and the visible one would fail.
    panel.show();

    // The custom size's boxes show only with the custom paper, from A4's size.
    EXPECT_FALSE(width->isVisible());
    // The row is found by its stored enum value, so the order of the entries does not matter.
    // setCurrentIndex() does not emit activated(), which stands for a user's choice, so the signal
    // is emitted by hand.
    paper->setCurrentIndex(paper->findData(static_cast<int>(exporting::PaperKind::Custom)));
    emit paper->activated(paper->currentIndex());
    EXPECT_TRUE(width->isVisible());
    EXPECT_EQ(workspace.export_options().paper,
              (exporting::Paper{exporting::PaperKind::Custom, 210, 297}));
    width->setValue(100);
    height->setValue(150);
    EXPECT_EQ(workspace.export_options().paper,
              (exporting::Paper{exporting::PaperKind::Custom, 100, 150}));

    // 6.5 has an exact binary form, so comparing with plain equality is sound here.
    overlap->setValue(6.5);
    EXPECT_EQ(workspace.export_options().overlap_mm, 6.5);
    QTest::mouseClick(trim, Qt::LeftButton);
    EXPECT_TRUE(workspace.export_options().trim);

    // 50 mm on each side of a 100 mm wide page leaves nothing: refused, and
    // the box shows the margin in force again.
    margin->setValue(20);
    // 20 mm on each side of 100 x 150 leaves 60 x 110, so this margin is accepted and becomes the
    // value the refused 50 must fall back to.
    EXPECT_EQ(workspace.export_options().margin_mm, 20);
    margin->setValue(50);
    EXPECT_EQ(workspace.export_options().margin_mm, 20);
    EXPECT_EQ(margin->value(), 20);

    // Values set elsewhere show.
    ExportOptions elsewhere = workspace.export_options();
    // The copy keeps the other options, such as the margin of 20, and the three changes reach the
    // panel in a single write.
    elsewhere.paper = {exporting::PaperKind::Letter};
    elsewhere.overlap_mm = 0;
    elsewhere.trim = false;
    workspace.set_export_options(elsewhere);
    EXPECT_EQ(paper->currentText(), QStringLiteral("Letter"));
    EXPECT_FALSE(width->isVisible());
    EXPECT_EQ(overlap->value(), 0);
    EXPECT_FALSE(trim->isChecked());
}

TEST_F(ControlPanelTest, ButtonsWithoutDocumentChangeNothingButClear) {
    set_lines(workspace, {0.4}, {});
    QTest::mouseClick(button(QStringLiteral("+ 添加分割线")), Qt::LeftButton);
    EXPECT_EQ(workspace.lines_h(), (std::vector<double>{0.4}));  // needs a document
    QTest::mouseClick(button(QStringLiteral("- 清除所有线")), Qt::LeftButton);
    EXPECT_TRUE(workspace.lines_h().empty());
}

// Detection, preview and export are asked for; the layout stays as it is.
TEST_F(ControlPanelTest, RequestButtonsAskForTheirOperation) {
    // A spy counts only what is emitted after its construction, so all three exist before the
    // first click. The counts are read after the last click, so a button that also raised
    // another's signal would show up as a 2.
    QSignalSpy detect(&panel, &ControlPanel::detect_requested);
    QSignalSpy preview(&panel, &ControlPanel::preview_requested);
    QSignalSpy exported(&panel, &ControlPanel::export_requested);
    set_lines(workspace, {0.4}, {});
    const model::LayoutSnapshot before = workspace.layout();
    QTest::mouseClick(button(kDetect), Qt::LeftButton);
    QTest::mouseClick(button(QStringLiteral("\u25CE 预览分割结果")), Qt::LeftButton);
    QTest::mouseClick(button(QStringLiteral("\u27A4 导出PDF")), Qt::LeftButton);
    EXPECT_EQ(detect.count(), 1);
    EXPECT_EQ(preview.count(), 1);
    EXPECT_EQ(exported.count(), 1);
    EXPECT_EQ(workspace.layout(), before);
}

TEST_F(ControlPanelTest, DetectButtonShowsTheWorkInProgress) {
    // Found by object name because the text changes during the work: a lookup by kDetect would
    // return null while detection is shown as running.
    QPushButton* detect = panel.findChild<QPushButton*>(QStringLiteral("detect_gutters"));
    ASSERT_NE(detect, nullptr);
    EXPECT_EQ(detect->text(), kDetect);
    EXPECT_EQ(detect->accessibleName(), kDetect);
    panel.set_detecting(true);
    EXPECT_FALSE(detect->isEnabled());
    EXPECT_EQ(detect->text(), QStringLiteral("\u2317 正在检测…"));
    EXPECT_EQ(detect->accessibleName(), detect->text());
    panel.set_detecting(false);
    EXPECT_TRUE(detect->isEnabled());
    EXPECT_EQ(detect->text(), kDetect);
    EXPECT_EQ(detect->accessibleName(), kDetect);
}

// In the main window: the right column, 220 pixels wide, its bottom buttons
// 20 pixels above its bottom edge whatever the window's height.
// The detect button disables itself while detection runs: the focus stays
// out of the export switches (a Space there would flip a remembered
// option) and comes back to the button afterwards.
TEST(ControlPanelInWindow, DetectButtonKeepsTheFocusWhileItWorks) {
    // Declared before the window, which owns the panel, so the panel is gone before the model it
    // points to.
    model::WorkspaceModel workspace;
    workspace.set_has_document(true);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new ControlPanel(&workspace, &window);
    layout->addWidget(panel);
    window.show();
    // hasFocus() is true only inside the active window, so the test stops here if activation does
    // not come.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* detect = panel->findChild<QPushButton*>(QStringLiteral("detect_gutters"));
    ASSERT_NE(detect, nullptr);
    detect->setFocus();
    ASSERT_TRUE(detect->hasFocus());
    const ExportOptions before = workspace.export_options();

    panel->set_detecting(true);
    // This may be null, when disabling the button leaves nothing focused. That passes too: the
    // cast of null gives null, and the key press is skipped.
    QWidget* focused = QApplication::focusWidget();
    EXPECT_EQ(qobject_cast<ToggleSwitch*>(focused), nullptr);
    if (focused) QTest::keyClick(focused, Qt::Key_Space);
    EXPECT_EQ(workspace.export_options(), before);

    panel->set_detecting(false);
    EXPECT_TRUE(detect->hasFocus());
}

TEST(ControlPanelInWindow, BottomButtonsStayAtTheBottom) {
    MainWindow window;
    MainWindow& app = window;
    ControlPanel* panel = app.control_panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), 220);
    QPushButton* export_button = nullptr;
    for (auto* b : panel->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("\u27A4 导出PDF")) export_button = b;
    ASSERT_NE(export_button, nullptr);
    // One height alone would also pass with a fixed position; two show that the gap follows the
    // bottom edge.
    for (int height : {800, 1000}) {
        window.resize(1200, height);
        // Lets pending resize and layout events run, so the geometry read next belongs to the new
        // height.
        QCoreApplication::processEvents();
        // The point just under the button, mapped into the panel's coordinates so that containers
        // in between do not matter. In a panel 700 pixels high it must lie at 680.
        QPoint bottom = export_button->mapTo(panel, QPoint(0, export_button->height()));
        EXPECT_EQ(panel->height() - bottom.y(), 20) << height;
        // At a width of 1200 the panel's left edge must lie beyond 600, which puts it in the right
        // half.
        EXPECT_GT(panel->mapTo(&window, QPoint(0, 0)).x(), window.width() / 2);
    }
}

}  // namespace
}  // namespace carvelle
