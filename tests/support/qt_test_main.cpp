// Test entry for widget tests: one QApplication (offscreen) for the run, with
// its settings in a fresh folder so that no test reads a user's settings or
// another run's, emptied before each test so that every test starts as a
// first start does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {
class FreshSettings : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        QSettings settings;
        settings.clear();
        settings.sync();
    }
};
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings_dir;
    // The offscreen screen as large as a usual desktop (its own default is
    // 800 x 600), so that the main window starts at its usual size.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile config(settings_dir.filePath(QStringLiteral("offscreen.json")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write(R"({"screens": [{"name": "OffscreenScreen", "x": 0, "y": 0,
                "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96,
                "dpr": 1}]})");
            config.close();
            qputenv("QT_QPA_PLATFORM",
                    "offscreen:configfile=" + QFile::encodeName(config.fileName()));
        }
    }
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settings_dir.path());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Carvelle"));
    QApplication::setApplicationName(QStringLiteral("Carvelle"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSettings);
    return RUN_ALL_TESTS();
}
