// What the program remembers from one start to the next, as the user sees
// it: the export switches, the theme, and where the window was left.
#include <gtest/gtest.h>

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <memory>

#include "app/control_panel.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "app/theme_manager.h"
#include "model/settings_store.h"
#include "ui/theme/theme.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/window_geometry.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

// One run of the program: a main window and its application object.
struct ProgramRun {
    MainWindow window;
    MainWindow& app = window;

    // A switch is named by the text of its row.
    ToggleSwitch* toggle_for(const QString& name) {
        for (auto* t : app.control_panel()->findChildren<ToggleSwitch*>())
            if (t->accessibleName() == name) return t;
        return nullptr;
    }
};

// "吸附到间隙" switched off stays off at the next start, and the page view
// follows the switch.
TEST(RememberedSettings, SnappingAsLastSet) {
    {
        ProgramRun first;
        QAction* snap = first.app.menu_bar()->snap_action();
        EXPECT_TRUE(snap->isChecked());
        EXPECT_TRUE(first.app.page_view()->snapping());
        snap->trigger();
        EXPECT_FALSE(first.app.page_view()->snapping());
    }
    {
        ProgramRun second;
        EXPECT_FALSE(second.app.menu_bar()->snap_action()->isChecked());
        EXPECT_FALSE(second.app.page_view()->snapping());
        second.app.menu_bar()->snap_action()->trigger();
        EXPECT_TRUE(second.app.page_view()->snapping());
    }
    ProgramRun third;
    EXPECT_TRUE(third.app.page_view()->snapping());
}

TEST(RememberedSettings, ExportSwitchesAsLastSet) {
    {
        ProgramRun first;
        EXPECT_TRUE(
            first.app.workspace().export_options().auto_rotate);  // a first start's defaults
        EXPECT_FALSE(first.app.workspace().export_options().strip_outside);
        QTest::mouseClick(first.toggle_for(QStringLiteral("清除区域外内容")), Qt::LeftButton);
        QTest::mouseClick(first.toggle_for(QStringLiteral("自适应横竖版")), Qt::LeftButton);
    }
    ProgramRun second;
    EXPECT_TRUE(second.app.workspace().export_options().strip_outside);
    EXPECT_FALSE(second.app.workspace().export_options().auto_rotate);
    EXPECT_FALSE(second.app.workspace().export_options().force_fit);
    EXPECT_TRUE(second.toggle_for(QStringLiteral("清除区域外内容"))->isChecked());
    EXPECT_FALSE(second.toggle_for(QStringLiteral("自适应横竖版"))->isChecked());
}

TEST(RememberedSettings, ChosenTheme) {
    ProgramRun run;
    run.app.theme_manager()->change_theme(QStringLiteral("darkly"));
    EXPECT_EQ(model::SettingsStore().theme(theme::theme_names(), QStringLiteral("cosmo")),
              QStringLiteral("darkly"));
    run.app.theme_manager()->change_theme(QStringLiteral("cosmo"));
}

TEST(RememberedSettings, WindowWhereItWasLeftWhenItStillFits) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect left_at;
    {
        ProgramRun first;
        first.window.setGeometry(screen.x() + 20, screen.y() + 30, 100, 100);
        left_at = first.window.geometry();  // no smaller than the window allows
        ASSERT_TRUE(screen.contains(left_at));
        first.window.close();
    }
    {
        ProgramRun second;
        EXPECT_EQ(second.window.geometry(), left_at);
    }

    // Left on a screen that is gone: the centred default of a first start.
    model::SettingsStore().set_window_placement({QRect(-5000, -5000, 600, 400), false});
    ProgramRun third;
    const QRect whole = third.window.screen()->geometry();
    const QRect free = third.window.screen()->availableGeometry();
    const MainWindowPlace at =
        main_window_place({whole.x(), whole.y(), whole.width(), whole.height()},
                          {free.x(), free.y(), free.width(), free.height()}, 10, 40);
    EXPECT_EQ(third.window.size(), QSize(at.w, at.h));
    EXPECT_EQ(third.window.pos(), QPoint(at.x, at.y));
}

}  // namespace
}  // namespace carvelle
