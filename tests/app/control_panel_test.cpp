// Control panel: the widgets run the model's edits and show its values,
// also the values changed from elsewhere.
#include <gtest/gtest.h>

#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/carvelle_app.h"
#include "app/main_window.h"
#include "app/widgets/toggle_switch.h"
#include "tests/support/workspace_setup.h"

namespace carvelle {
namespace {

using model::ExportOptionSettings;
using test_support::set_choices;
using test_support::set_lines;

QToolButton* direction_button(CarvelleApp& app, const QString& text) {
    for (auto* b : app.control_panel->findChildren<QToolButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// A switch is named by the text of its row.
ToggleSwitch* toggle_named(CarvelleApp& app, const QString& name) {
    for (auto* t : app.control_panel->findChildren<ToggleSwitch*>())
        if (t->accessibleName() == name) return t;
    return nullptr;
}

const QString kGrid = QStringLiteral("启用网格模式");

class ControlPanelTest : public ::testing::Test {
  protected:
    MainWindow window;
    CarvelleApp app{&window};
    model::WorkspaceModel& workspace = app.workspace();
};

TEST_F(ControlPanelTest, ClickOnSelectedDirectionRunsTheOperationAgain) {
    QToolButton* horizontal = direction_button(app, QStringLiteral("\u2630 横向分割"));
    ASSERT_NE(horizontal, nullptr);
    set_choices(workspace, {true, false});
    QTest::mouseClick(horizontal, Qt::LeftButton);
    EXPECT_EQ(workspace.direction(), "horizontal");
    EXPECT_TRUE(workspace.region_choices().empty());  // the mode operation ran
    EXPECT_TRUE(horizontal->isChecked());
}

TEST_F(ControlPanelTest, DirectionClickMovesLinesToTheNewAxis) {
    set_lines(workspace, {0.2, 0.7}, {});
    QTest::mouseClick(direction_button(app, QStringLiteral("\u2AF4 纵向分割")), Qt::LeftButton);
    EXPECT_EQ(workspace.direction(), "vertical");
    EXPECT_EQ(workspace.lines_v(), (std::vector<double>{0.2, 0.7}));
    EXPECT_TRUE(workspace.lines_h().empty());
    EXPECT_FALSE(direction_button(app, QStringLiteral("\u2630 横向分割"))->isChecked());
}

TEST_F(ControlPanelTest, GridSwitchRunsTheGridRule) {
    ToggleSwitch* grid = toggle_named(app, kGrid);
    ASSERT_NE(grid, nullptr);
    QTest::mouseClick(grid, Qt::LeftButton);
    EXPECT_TRUE(workspace.grid_mode());
    set_lines(workspace, {0.5}, {0.3});
    QTest::mouseClick(grid, Qt::LeftButton);  // off again: the inactive axis goes
    EXPECT_FALSE(workspace.grid_mode());
    EXPECT_FALSE(grid->isChecked());
    EXPECT_EQ(workspace.lines_h(), (std::vector<double>{0.5}));
    EXPECT_TRUE(workspace.lines_v().empty());
}

TEST_F(ControlPanelTest, WidgetsShowChangesMadeElsewhere) {
    workspace.set_direction("vertical");
    workspace.set_grid_mode(true);
    EXPECT_TRUE(direction_button(app, QStringLiteral("\u2AF4 纵向分割"))->isChecked());
    EXPECT_FALSE(direction_button(app, QStringLiteral("\u2630 横向分割"))->isChecked());
    EXPECT_TRUE(toggle_named(app, kGrid)->isChecked());
    test_support::set_option(workspace, &ExportOptionSettings::strip_outside, true);
    EXPECT_TRUE(toggle_named(app, QStringLiteral("清除区域外内容"))->isChecked());
    // Undo brings the panel back with the layout.
    workspace.undo();
    EXPECT_FALSE(toggle_named(app, kGrid)->isChecked());
}

TEST_F(ControlPanelTest, ExportSwitchesOnlySetTheirOption) {
    set_lines(workspace, {0.5}, {});
    set_choices(workspace, {false});
    EXPECT_FALSE(workspace.export_options().strip_outside);  // the true cut is off by default
    const struct {
        const char* name;
        bool ExportOptionSettings::*option;
    } switches[] = {
        {"自适应横竖版", &ExportOptionSettings::auto_rotate},
        {"强制页面拉伸", &ExportOptionSettings::force_fit},
        {"智能过滤切片", &ExportOptionSettings::filter_by_ratio},
        {"导出所有页面", &ExportOptionSettings::export_all_pages},
        {"清除区域外内容", &ExportOptionSettings::strip_outside},
    };
    for (const auto& s : switches) {
        ToggleSwitch* toggle = toggle_named(app, QString::fromUtf8(s.name));
        ASSERT_NE(toggle, nullptr) << s.name;
        const bool before = workspace.export_options().*s.option;
        EXPECT_EQ(toggle->isChecked(), before) << s.name;
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_EQ(workspace.export_options().*s.option, !before) << s.name;
        EXPECT_EQ(toggle->isChecked(), !before) << s.name;
    }
    EXPECT_EQ(workspace.lines_h(), (std::vector<double>{0.5}));
    EXPECT_EQ(workspace.region_choices().size(), 1u);
}

TEST_F(ControlPanelTest, ButtonsWithoutDocumentChangeNothingButClear) {
    set_lines(workspace, {0.4}, {});
    for (auto* b : app.control_panel->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("+ 添加分割线")) QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(workspace.lines_h(), (std::vector<double>{0.4}));  // needs a document
    for (auto* b : app.control_panel->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("- 清除所有线")) QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_TRUE(workspace.lines_h().empty());
}

TEST_F(ControlPanelTest, BottomButtonsStayAtTheBottom) {
    QPushButton* export_button = nullptr;
    for (auto* b : app.control_panel->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("\u27A4 导出PDF")) export_button = b;
    ASSERT_NE(export_button, nullptr);
    for (int height : {800, 1000}) {
        window.resize(1200, height);
        QCoreApplication::processEvents();
        QPoint bottom = export_button->mapTo(app.control_panel, QPoint(0, export_button->height()));
        EXPECT_EQ(app.control_panel->height() - bottom.y(), 20) << height;
    }
}

}  // namespace
}  // namespace carvelle
