// What the program remembers between runs: values come back as written, and
// a first start, values of the wrong kind or an unreadable file give the
// defaults. Each test starts with empty settings in a folder of its own.
#include "model/settings_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace carvelle::model {
namespace {

// Checks the settings store by writing through one object and reading through another, so that a
// value has to pass through the stored settings and not just a member. Good values are written
// with the store's own setters. Bad ones go in through a plain QSettings or as raw bytes over the
// settings file, since only the reading side is then under test. The screen check at the end is a
// plain function of rectangles and touches no settings.
const QStringList kThemes = {"cosmo", "darkly"};

TEST(SettingsStore, FirstStartGivesTheDefaults) {
    const SettingsStore store;
    EXPECT_EQ(store.theme(kThemes, "cosmo"), QStringLiteral("cosmo"));
    EXPECT_TRUE(store.language().isEmpty());
    EXPECT_EQ(store.export_options(), exporting::ExportOptions{});
    EXPECT_TRUE(store.open_folder().isEmpty());
    EXPECT_TRUE(store.save_folder().isEmpty());
    EXPECT_FALSE(store.window_placement().has_value());
}

TEST(SettingsStore, ValuesComeBackAsWritten) {
    // Both folders must outlive the reads below: QTemporaryDir deletes its folder when destroyed,
    // and a stored folder that no longer exists reads back as empty.
    QTemporaryDir open_dir, save_dir;
    SettingsStore store;
    store.set_theme("darkly");
    store.set_language("en");
    exporting::ExportOptions options{false, true, false, false, true};
    // Fractions such as 120.5 would show up a value rounded to whole millimetres on the way.
    options.paper = {exporting::PaperKind::Custom, 120.5, 300};
    options.margin_mm = 7.5;
    options.order = exporting::ReadingOrder::Booklet;
    options.overlap_mm = 6.5;
    options.trim = true;
    store.set_export_options(options);
    store.set_open_folder(open_dir.path());
    store.set_save_folder(save_dir.path());
    store.set_window_placement({QRect(30, 40, 900, 700), true});

    // Built while the first store is still alive, so the values must be visible without waiting
    // for its destructor.
    const SettingsStore later;
    EXPECT_EQ(later.theme(kThemes, "cosmo"), QStringLiteral("darkly"));
    EXPECT_EQ(later.language(), QStringLiteral("en"));
    EXPECT_EQ(later.export_options(), options);
    EXPECT_EQ(later.open_folder(), open_dir.path());
    EXPECT_EQ(later.save_folder(), save_dir.path());
    EXPECT_EQ(later.window_placement(), (WindowPlacement{QRect(30, 40, 900, 700), true}));
}

TEST(SettingsStore, ValuesOfTheWrongKindGiveTheDefaults) {
    {
        // The block ends this object, and with it any pending writes, before the store reads.
        QSettings settings;
        settings.setValue("appearance/theme", "no such theme");
        settings.setValue("appearance/language", QStringList{"en", "zh"});
        settings.setValue("export/auto_rotate", "maybe");
        settings.setValue("export/force_fit", QStringList{"true", "true"});
        settings.setValue("export/strip_outside", "TRUE");  // hand-edited, still clear
        settings.setValue("export/paper", "custom");        // with a size that leaves no room
        // Even one 12 mm margin is wider than this 3 mm paper.
        settings.setValue("export/paper_width_mm", "3");
        settings.setValue("export/paper_height_mm", "abc");
        settings.setValue("export/margin_mm", "12");
        settings.setValue("export/order", "upside-down");
        settings.setValue("export/overlap_mm", "-4");
        settings.setValue("export/trim", "often");
        settings.setValue("folders/open", QDir::temp().filePath("carvelle-no-such-folder"));
        settings.setValue("folders/save", 42);
        settings.setValue("window/geometry", "wide");
    }
    const SettingsStore store;
    EXPECT_EQ(store.theme(kThemes, "cosmo"), QStringLiteral("cosmo"));
    EXPECT_TRUE(store.language().isEmpty());
    // One field differs from the defaults: a bad value falls back alone and does not discard a
    // readable neighbour.
    exporting::ExportOptions expected;
    expected.strip_outside = true;
    EXPECT_EQ(store.export_options(), expected);
    EXPECT_TRUE(store.open_folder().isEmpty());
    EXPECT_TRUE(store.save_folder().isEmpty());
    EXPECT_FALSE(store.window_placement().has_value());
}

TEST(SettingsStore, UnreadableFileGivesTheDefaults) {
    // Each store is a temporary, gone by the end of its statement, so none is left holding values
    // when the file is overwritten.
    SettingsStore().set_theme("darkly");
    SettingsStore().set_language("en");
    exporting::ExportOptions switched{false, true, false, false, true};
    switched.paper = {exporting::PaperKind::Letter};
    switched.order = exporting::ReadingOrder::RightToLeft;
    SettingsStore().set_export_options(switched);
    const QString path = QSettings().fileName();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text theme=darkly is still among these bytes, yet must not be picked up. The length
        // is passed because a zero byte inside would end a measured string early.
        file.write(
            QByteArray("\x89PNG\r\n\x1a\n[appearance\x00theme=darkly\n\xff\xfe[export]\x01", 37));
    }
    EXPECT_EQ(SettingsStore().theme(kThemes, "cosmo"), QStringLiteral("cosmo"));
    EXPECT_TRUE(SettingsStore().language().isEmpty());
    EXPECT_EQ(SettingsStore().export_options(), exporting::ExportOptions{});
}

TEST(SettingsStore, WindowMustFitInsideAScreenAsTheyAreNow) {
    // The screens touch at x = 1920. A window from 1800 to 2200 is fully covered by the two
    // together, with 120 pixels on the first and 280 on the second, but is refused because one
    // screen must hold it whole.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    const struct {
        QRect window;
        bool fits;
    } cases[] = {
        {QRect(100, 100, 1200, 800), true},
        {QRect(2000, 50, 1000, 900), true},   // on the second screen
        {QRect(1800, 100, 400, 300), false},  // across both
        {QRect(-900, 100, 800, 600), false},  // a screen that is gone
        {QRect(0, 0, 2000, 1000), false},     // larger than any screen
        {QRect(10, 10, 0, 0), false},
    };
    // The x printed on failure identifies the row, as no two windows share one.
    for (const auto& c : cases) EXPECT_EQ(fits_a_screen(c.window, screens), c.fits) << c.window.x();
    // With no screens there is nothing to fit into, so even a small window is refused.
    EXPECT_FALSE(fits_a_screen(QRect(0, 0, 100, 100), {}));
}

}  // namespace
}  // namespace carvelle::model
