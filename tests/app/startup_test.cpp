// Start-up: window geometry and font rules, and the state right after start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/control_panel.h"
#include "app/main_window.h"
#include "app/theme_manager.h"
#include "platform/dpi.h"
#include "ui/dialogs.h"
#include "ui/resource_path.h"
#include "ui/theme/theme.h"
#include "ui/translations.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/window_geometry.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

// Checks the start-up rules as plain functions first, then windows that are really built. The
// rules turn a screen's resolution or size into a font size or a window position. A MainWindow
// shows itself, loads its icon and sets its defaults while it is constructed, so the tests only
// create one and read its state or what it printed. The icon test relies on the working directory
// being searched, and the last test on a timer that answers a modal question from inside its own
// event loop.
TEST(WindowRules, DefaultFontSizeFollowsDpi) {
    // The sizes fit 10 x 96 / dpi, cut to a whole number and held between 7 and 10. 100 dpi gives
    // 9.6 and so 9, 144 gives 6.67 and is raised to 7, and 72 gives 13.3 and is lowered to 10.
    struct Case {
        int dpi, size;
    } cases[] = {{72, 10}, {96, 10}, {100, 9}, {120, 8}, {144, 7}, {192, 7}, {288, 7}};
    for (const Case& c : cases) EXPECT_EQ(platform::default_font_size(c.dpi), c.size) << c.dpi;
}

TEST(WindowRules, MainWindowPositionIsUnclamped) {
    // For a window of 1200 x 800 these are the centred positions moved up by 30: (1920 - 1200) / 2
    // = 360 and (1080 - 800) / 2 - 30 = 110.
    EXPECT_EQ(main_window_position(1920, 1080), (WindowPosition{360, 110}));
    // A screen lower than the window gives a negative top: (768 - 800) / 2 - 30 = -46. It is kept
    // and not raised to 0.
    EXPECT_EQ(main_window_position(1366, 768), (WindowPosition{83, -46}));
    EXPECT_EQ(centered_on_screen(1920, 1080, 450, 200), (WindowPosition{735, 440}));
    // Halves round down, not towards zero: (300 - 451) / 2 = -75.5 becomes -76, and (100 - 201) /
    // 2 = -50.5 becomes -51.
    EXPECT_EQ(centered_on_screen(300, 100, 451, 201), (WindowPosition{-76, -51}));
}

// The usual place where the window fits, frame included; otherwise inside
// the free area, smaller where it must be.
TEST(WindowRules, MainWindowPlaceStaysInsideTheFreeArea) {
    struct Case {
        const char* name;
        WindowBox screen, available;
        MainWindowPlace place;
    } cases[] = {
        {"large screen: the usual place",
         {0, 0, 1920, 1080},
         {0, 0, 1920, 1040},
         {360, 110, 1200, 800}},
        {"second screen to the right",
         {1920, 0, 1920, 1080},
         {1920, 0, 1920, 1080},
         {2280, 110, 1200, 800}},
        {"1366 x 768: shorter, its title bar on the screen",
         {0, 0, 1366, 768},
         {0, 0, 1366, 768},
         {78, 0, 1200, 728}},
        {"1366 x 768 with a panel at the top",
         {0, 0, 1366, 768},
         {0, 28, 1366, 740},
         {78, 28, 1200, 700}},
        {"usual place above the top", {0, 0, 1920, 850}, {0, 0, 1920, 850}, {355, 5, 1200, 800}},
        {"narrow and short", {0, 0, 800, 600}, {0, 0, 800, 600}, {0, 0, 790, 560}},
    };
    for (const Case& c : cases) {
        const MainWindowPlace place = main_window_place(c.screen, c.available, 10, 40);
        EXPECT_EQ(place, c.place) << c.name;
        EXPECT_TRUE(c.available.contains({place.x, place.y, place.w + 10, place.h + 40})) << c.name;
    }
}

TEST(Startup, FreshWindowShowsNothingOpen) {
    MainWindow window;
    MainWindow& app = window;

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Carvelle - 页面分割工具"));
    // 1200 x 800 where that fits; the test screen is smaller, so the window
    // lies inside it.
    const QRect free = window.screen()->availableGeometry();
    EXPECT_EQ(window.size(),
              free.size().boundedTo(QSize(1200, 800) + QSize(10, 40)) - QSize(10, 40));
    EXPECT_TRUE(free.contains(window.frameGeometry()));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(app.page_list()->view()->model()->rowCount(), 0);
    EXPECT_TRUE(app.page_area()->info_bar()->text().isEmpty());
    EXPECT_FALSE(app.page_area()->previous_button()->isVisible());
    EXPECT_FALSE(app.page_area()->next_button()->isVisible());
    EXPECT_FALSE(app.has_document());
    EXPECT_EQ(theme::current_theme().name, QStringLiteral("cosmo"));
    EXPECT_EQ(app.theme_manager()->default_font().family(), QStringLiteral("Microsoft YaHei"));
    EXPECT_EQ(app.theme_manager()->default_font().pointSize(), 10);

    // Switch defaults: grid off, auto-rotate, filter and all pages on, stretch
    // and the true cut off.
    std::map<QString, bool> expected = {
        {QStringLiteral("启用网格模式"), false}, {QStringLiteral("自适应横竖版"), true},
        {QStringLiteral("强制页面拉伸"), false}, {QStringLiteral("智能过滤切片"), true},
        {QStringLiteral("导出所有页面"), true},  {QStringLiteral("清除区域外内容"), false},
        {QStringLiteral("裁掉空白边"), false}};
    for (auto* toggle : app.control_panel()->findChildren<ToggleSwitch*>()) {
        auto* label = toggle->parentWidget()->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(expected.count(label->text())) << label->text().toStdString();
        EXPECT_EQ(toggle->isChecked(), expected[label->text()]) << label->text().toStdString();
        expected.erase(label->text());
    }
    EXPECT_TRUE(expected.empty());

    QToolButton* horizontal = nullptr;
    QToolButton* vertical = nullptr;
    for (auto* b : app.control_panel()->findChildren<QToolButton*>()) {
        if (b->text() == QStringLiteral("\u2630 横向分割")) horizontal = b;
        if (b->text() == QStringLiteral("\u2AF4 纵向分割")) vertical = b;
    }
    ASSERT_TRUE(horizontal && vertical);
    EXPECT_TRUE(horizontal->isChecked());
    EXPECT_FALSE(vertical->isChecked());
}

// The window cannot be made so small that the page view is a sliver: at
// its smallest the page view keeps a usable width and height.
TEST(Startup, TheSmallestWindowKeepsAUsablePageView) {
    MainWindow window;
    window.resize(500, 300);
    QApplication::processEvents();
    EXPECT_GE(window.width(), 760);
    // The control panel keeps the height its controls need.
    EXPECT_GE(window.control_panel()->height(), window.control_panel()->minimumSizeHint().height());
    EXPECT_GE(window.page_view()->width(), 400);
    EXPECT_GE(window.page_view()->height(), 300);
    // Nothing of the right column is squeezed out of the window.
    EXPECT_LE(
        window.control_panel()->mapTo(&window, QPoint(0, 0)).x() + window.control_panel()->width(),
        window.width());
}

// Runs the icon step with the working directory in a scratch folder and
// returns what it printed on standard output.
std::string icon_output(const std::string& png_bytes, bool create) {
    auto dir = std::filesystem::temp_directory_path() / "carvelle-icon-test";
    // Leftovers of an interrupted run could supply an icon where none is wanted.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the window looks for them.
    if (create) std::ofstream(dir / "APP.PNG", std::ios::binary) << png_bytes;
    QString old_cwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(dir.string()));

    // The window takes its icon while it is built.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    { MainWindow window; }
    // Text still in the C buffer is pushed out while the capture is running, so that it counts as
    // the window's output.
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    // The directory is restored before the scratch folder goes, since some systems refuse to
    // remove the current directory.
    QDir::setCurrent(old_cwd);
    std::filesystem::remove_all(dir);
    return out;
}

TEST(Startup, IconFromTheWorkingDirectory) {
    EXPECT_EQ(icon_output("", false), "");  // missing: silently the default icon
    std::string broken = icon_output("not a png at all", true);
    // rfind with position 0 can match only at the very start, so this tests for a prefix. What
    // follows the prefix is left open.
    EXPECT_EQ(broken.rfind("图标加载失败: ", 0), 0u) << broken;
    // One line break means one message, however often the file was tried.
    EXPECT_EQ(std::count(broken.begin(), broken.end(), '\n'), 1);
}

TEST(Startup, ResourcePathFallsBackToTheWorkingDirectory) {
    // Tests run without a resources folder beside them.
    EXPECT_EQ(resource_path("APP.PNG"), QDir::current().absoluteFilePath("APP.PNG"));
}

// Qt's own texts follow the program's language: the standard buttons of a
// message box, and the question before a file is replaced.
// Qt's own file dialog (used where the desktop has none): its type column
// names a folder in Chinese, and the dialog is wide enough for its columns.
TEST(Startup, TheFileDialogNamesFoldersInChinese) {
    ASSERT_TRUE(install_translations(*qApp, Language::chinese));
    const auto root = std::filesystem::temp_directory_path() / "carvelle-file-dialog-test";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "sub");
    std::ofstream(root / "a.pdf") << "%PDF-1.4\n";
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(root.string()));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    prepare_file_dialog(dialog);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex sub = model->index(QString::fromStdString((root / "sub").string()));
    ASSERT_TRUE(sub.isValid());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->data(sub.siblingAtColumn(2)).isValid(); }));
    EXPECT_EQ(model->data(sub.siblingAtColumn(2)).toString(), QStringLiteral("文件夹"));

    // Every column's header text fits its column.
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(tree, nullptr);
    EXPECT_GE(dialog.width(), 900);
    QHeaderView* header = tree->header();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column)) continue;
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(title))
            << title.toStdString();
    }
    // A folder's type and a date fit their columns, and the name takes the rest.
    const QFontMetrics metrics(tree->font());
    EXPECT_GE(header->sectionSize(2), metrics.horizontalAdvance(QStringLiteral("文件夹")));
    const QString date =
        QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
    EXPECT_GE(header->sectionSize(3), metrics.horizontalAdvance(date)) << date.toStdString();
    EXPECT_LE(header->sectionPosition(3) + header->sectionSize(3), tree->viewport()->width());
    EXPECT_GE(header->sectionSize(0), 300);
    dialog.close();
    std::filesystem::remove_all(root);
}

TEST(Startup, QtTextsAreChinese) {
    ASSERT_TRUE(install_translations(*qApp, Language::chinese));
    QMessageBox box(QMessageBox::Warning, "t", "x", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));

    QString asked;
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr);
        asked = question->text();
        for (QAbstractButton* button : question->buttons()) buttons << button->text();
        question->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(dialogs().confirm_overwrite(nullptr, "/some/folder/out.pdf"));
    EXPECT_EQ(asked, QStringLiteral("文件“out.pdf”已存在。\n要替换它吗？"));
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));
}

}  // namespace
}  // namespace carvelle
