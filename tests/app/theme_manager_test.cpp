// The theme manager on its own: the default font it keeps, the shared named
// styles in the colours of the theme in use however it was switched, and a
// switch remembered for the next start.
#include "app/theme_manager.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "ui/theme/theme.h"
#include "model/settings_store.h"

namespace carvelle {
namespace {

class ThemeManagerTest : public ::testing::Test {
  protected:
    void SetUp() override { theme::use_theme(QStringLiteral("cosmo")); }
    void TearDown() override { theme::use_theme(QStringLiteral("cosmo")); }
    static QString remembered() {
        return model::SettingsStore().theme(theme::theme_names(), QStringLiteral("none"));
    }
};

TEST_F(ThemeManagerTest, SharedStylesFollowEveryThemeSwitch) {
    ThemeManager manager;
    EXPECT_EQ(QApplication::font(), manager.default_font());
    // The list's selection fill is primary; the menu buttons' hover text is
    // primary made readable on the background.
    EXPECT_TRUE(
        theme::defined_style("NoBorder.Treeview").contains(theme::current_theme().hex("primary")));
    EXPECT_TRUE(theme::defined_style("menu_button")
                    .contains(theme::themed_color(theme::current_theme(), "primary/bg").name()));
    manager.change_theme(QStringLiteral("darkly"));
    EXPECT_EQ(theme::current_theme().name, QStringLiteral("darkly"));
    EXPECT_EQ(remembered(), QStringLiteral("darkly"));
    EXPECT_EQ(QApplication::font(), manager.default_font());
    // A switch made elsewhere restyles them too, without being remembered.
    theme::use_theme(QStringLiteral("solar"));
    const theme::Theme& solar = theme::current_theme();
    for (const char* style : {"NoBorder.Treeview", "menu_button"}) {
        EXPECT_TRUE(theme::defined_style(style).contains(solar.hex("primary"))) << style;
        EXPECT_TRUE(theme::defined_style(style).contains(solar.hex("bg"))) << style;
    }
    EXPECT_EQ(remembered(), QStringLiteral("darkly"));
}

}  // namespace
}  // namespace carvelle
