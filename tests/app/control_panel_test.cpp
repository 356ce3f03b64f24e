// Control panel: the bound widgets write their variable first, then run the
// operation; values set from code only update the widgets.
#include <gtest/gtest.h>

#include <QFrame>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/carvelle_app.h"
#include "app/main_window.h"
#include "app/widgets/toggle_switch.h"

namespace carvelle {
namespace {

QToolButton* direction_button(CarvelleApp& app, const QString& text) {
    for (auto* b : app.control_panel->findChildren<QToolButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

ToggleSwitch* toggle_for(CarvelleApp& app, BoolVar* variable) {
    for (auto* t : app.control_panel->findChildren<ToggleSwitch*>())
        if (t->variable() == variable) return t;
    return nullptr;
}

class ControlPanelTest : public ::testing::Test {
  protected:
    MainWindow window;
    CarvelleApp app{&window};
};

TEST_F(ControlPanelTest, ClickOnSelectedDirectionRunsTheOperationAgain) {
    QToolButton* horizontal = direction_button(app, QStringLiteral("\u2630 横向分割"));
    ASSERT_NE(horizontal, nullptr);
    app.region_export_status = {true, false};
    QTest::mouseClick(horizontal, Qt::LeftButton);
    EXPECT_EQ(app.split_mode.get(), QStringLiteral("horizontal"));
    EXPECT_TRUE(app.region_export_status.empty());  // the mode operation ran
    EXPECT_TRUE(horizontal->isChecked());
}

TEST_F(ControlPanelTest, DirectionClickMovesLinesToTheNewAxis) {
    app.lines_h = {0.2, 0.7};
    QTest::mouseClick(direction_button(app, QStringLiteral("\u2AF4 纵向分割")), Qt::LeftButton);
    EXPECT_EQ(app.split_mode.get(), QStringLiteral("vertical"));
    EXPECT_EQ(app.lines_v, (std::vector<double>{0.2, 0.7}));
    EXPECT_TRUE(app.lines_h.empty());
    EXPECT_FALSE(direction_button(app, QStringLiteral("\u2630 横向分割"))->isChecked());
}

TEST_F(ControlPanelTest, GridSwitchWritesBeforeTheToggleOperationReadsIt) {
    ToggleSwitch* grid = toggle_for(app, &app.use_cross_mode);
    ASSERT_NE(grid, nullptr);
    QTest::mouseClick(grid, Qt::LeftButton);
    EXPECT_TRUE(app.use_cross_mode.get());
    app.lines_h = {0.5};
    app.lines_v = {0.3};
    QTest::mouseClick(grid, Qt::LeftButton);  // off again: the inactive axis goes
    EXPECT_FALSE(app.use_cross_mode.get());
    EXPECT_EQ(app.lines_h, (std::vector<double>{0.5}));
    EXPECT_TRUE(app.lines_v.empty());
}

TEST_F(ControlPanelTest, ValuesSetFromCodeRunNoOperation) {
    app.region_export_status = {false};
    app.split_mode.set("vertical");
    app.use_cross_mode.set(true);
    EXPECT_TRUE(direction_button(app, QStringLiteral("\u2AF4 纵向分割"))->isChecked());
    EXPECT_TRUE(toggle_for(app, &app.use_cross_mode)->isChecked());
    EXPECT_EQ(app.region_export_status.size(), 1u);
}

TEST_F(ControlPanelTest, ExportSwitchesOnlySetTheirVariable) {
    app.lines_h = {0.5};
    app.region_export_status = {false};
    EXPECT_FALSE(app.strip_outside.get());  // the true cut is off by default
    for (BoolVar* v : {&app.auto_rotate, &app.force_fit, &app.auto_filter_by_ratio,
                       &app.export_all_pages, &app.strip_outside}) {
        bool before = v->get();
        QTest::mouseClick(toggle_for(app, v), Qt::LeftButton);
        EXPECT_EQ(v->get(), !before);
    }
    EXPECT_EQ(app.lines_h, (std::vector<double>{0.5}));
    EXPECT_EQ(app.region_export_status.size(), 1u);
}

TEST_F(ControlPanelTest, ButtonsWithoutDocumentChangeNothingButClear) {
    app.lines_h = {0.4};
    for (auto* b : app.control_panel->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("+ 添加分割线")) QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_EQ(app.lines_h, (std::vector<double>{0.4}));  // needs a document
    for (auto* b : app.control_panel->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("- 清除所有线")) QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_TRUE(app.lines_h.empty());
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
