// Test entry for widget tests: one QApplication (offscreen) for the run, with
// its settings in a fresh folder so that no test reads a user's settings or
// another run's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings_dir;
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settings_dir.path());
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Carvelle"));
    QApplication::setApplicationName(QStringLiteral("Carvelle"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
