// The export controller on the offscreen platform: the save dialog, the
// same-file refusal, the progress dialog through a whole job, the outcome.
// The main window's export button is tested with the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <memory>
#include <vector>

#include "export_view/export_controller.h"
#include "export_view/progress_dialog.h"
#include "model/workspace_model.h"
#include "tests/support/fixtures.h"
#include "tests/support/open_document.h"
#include "tests/support/read_back.h"
#include "tests/support/workspace_setup.h"
#include "ui/dialogs.h"

namespace carvelle {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadBack;

constexpr int kWaitMs = 60'000;  // upper bound only; the waits end as soon as the state is reached

class FakeDialogs : public StandardDialogs {
  public:
    QString open_file(QWidget*, const QString&, const QString&) override { return {}; }
    QString save_file(QWidget*, const QString& title, const QString& suffix, const QString& filter,
                      const QString& folder, const SavePathCheck& refused) override {
        ++save_calls;
        save_check = refused;
        save_folder = folder;
        save_title = title;
        save_suffix = suffix;
        save_filter = filter;
        return save_answer;
    }
    void show_error(QWidget*, const QString& title, const QString& text) override {
        errors.push_back({title, text});
    }
    void show_warning(QWidget*, const QString& title, const QString& text) override {
        warnings.push_back({title, text});
    }
    // Nothing is launched: the URL is kept, and the answer is `open_answer`.
    bool open_url(const QUrl& url) override {
        opened.push_back(url);
        return open_answer;
    }

    QString save_answer;
    bool open_answer = true;
    std::vector<QUrl> opened;
    int save_calls = 0;
    SavePathCheck save_check;
    QString save_title, save_suffix, save_filter, save_folder;
    std::vector<std::pair<QString, QString>> errors;
    std::vector<std::pair<QString, QString>> warnings;
};

QString qpath(const fs::path& p) {
    return QString::fromStdString(p.string());
}

class ExportDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        set_dialogs(&fake);
        root = new QWidget;
        root->show();
        controller = std::make_unique<ExportController>(workspace, root);
        const fixtures::FixturePage portrait = fixtures::page_of(200, 300);
        fixtures::write_pdf(dir.file("in.pdf"), fixtures::doc_of({portrait, portrait, portrait}));
    }
    void TearDown() override {
        wait_for_job_end();
        controller.reset();
        delete root;
        set_dialogs(nullptr);
    }

    // Opens the three-page fixture: each page is cut in two by default.
    void open_fixture() {
        test_support::open_document(workspace, dir.file("in.pdf"));
        ASSERT_EQ(workspace.page_count(), 3);
    }

    ExportProgressDialog* progress_dialog() const {
        return root->findChild<ExportProgressDialog*>();
    }

    // Runs the event loop until the job has posted its outcome.
    void wait_for_outcome(ExportProgressDialog* dialog) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialog->state() != ExportProgressDialog::State::Running; }, kWaitMs));
    }

    // The job holds a reference to the document slot until it has closed its
    // new document.
    void wait_for_job_end() {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return workspace.document().use_count() == 1; }, kWaitMs));
    }

    FakeDialogs fake;
    fixtures::TempDir dir{"export-dialog"};
    model::WorkspaceModel workspace;
    QWidget* root = nullptr;  // the main window the dialogs belong to
    std::unique_ptr<ExportController> controller;
};

// Records what the dialog shows, in order.
struct Recorder {
    explicit Recorder(ExportProgressDialog* dialog) {
        QObject::connect(dialog, &ExportProgressDialog::progress_shown,
                         [this](double value, const QString&) { values.push_back(value); });
        QObject::connect(dialog, &ExportProgressDialog::status_shown,
                         [this](const QString& text) { statuses.push_back(text); });
    }
    std::vector<double> values;
    QStringList statuses;
};

TEST_F(ExportDialog, ThreePagesShowProgressInOrderThenSuccess) {
    open_fixture();
    fake.save_answer = qpath(dir.file("out.pdf"));
    controller->export_pdf();

    EXPECT_EQ(fake.save_title, QStringLiteral("保存分割后的PDF"));
    EXPECT_EQ(fake.save_suffix, QStringLiteral("pdf"));
    EXPECT_EQ(fake.save_filter, QStringLiteral("PDF Files (*.pdf)"));
    EXPECT_TRUE(fake.save_folder.isEmpty());  // a first start: the dialog's own default

    QPointer<ExportProgressDialog> dialog = progress_dialog();
    ASSERT_TRUE(dialog);
    Recorder seen(dialog);

    // The running state, before any posted call has run.
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("正在导出..."));
    EXPECT_EQ(dialog->size(), QSize(450, 200));
    const QRect screen = root->screen()->geometry();
    EXPECT_EQ(dialog->pos(), QPoint(screen.x() + (screen.width() - 450) / 2,
                                    screen.y() + (screen.height() - 200) / 2));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->info_label()->text(), QStringLiteral("正在处理页面，请稍候..."));
    EXPECT_EQ(dialog->status_label()->text(), QStringLiteral("准备开始..."));
    EXPECT_EQ(dialog->progress_value(), 0.0);
    EXPECT_EQ(dialog->progress_bar()->width(), 350);
    EXPECT_FALSE(dialog->close_button()->isVisible());
    EXPECT_EQ(workspace.region_choices(), layout::RegionStatus(6, true));

    // Neither the window's close button nor Escape closes it while it runs.
    EXPECT_FALSE(dialog->close());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());

    wait_for_outcome(dialog);
    ASSERT_EQ(dialog->state(), ExportProgressDialog::State::Succeeded);
    ASSERT_EQ(seen.values.size(), 3u);
    EXPECT_DOUBLE_EQ(seen.values[0], 100.0 / 3);
    EXPECT_DOUBLE_EQ(seen.values[1], 200.0 / 3);
    EXPECT_DOUBLE_EQ(seen.values[2], 100.0);
    EXPECT_EQ(seen.statuses, QStringList({
                                 QStringLiteral("正在处理: 第 1 页 (已生成 2 个切片)"),
                                 QStringLiteral("正在处理: 第 2 页 (已生成 4 个切片)"),
                                 QStringLiteral("正在处理: 第 3 页 (已生成 6 个切片)"),
                                 QStringLiteral("正在写入磁盘..."),
                                 QStringLiteral("成功保存到文件。\n共生成 6 个页面。"),
                             }));
    EXPECT_EQ(dialog->progress_value(), 100.0);
    EXPECT_EQ(dialog->info_label()->text(), QStringLiteral("导出完成！"));
    EXPECT_EQ(dialog->info_label()->property("role").toString(), QStringLiteral("success"));
    EXPECT_TRUE(dialog->close_button()->isVisible());
    EXPECT_EQ(dialog->close_button()->text(), QStringLiteral("确定"));
    EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_count(), 6);

    // Once the outcome shows, the close button ends the dialog and its grab.
    QTest::mouseClick(dialog->close_button(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isNull(); }, kWaitMs));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The next save dialog starts in the folder this one saved to.
    fake.save_answer.clear();
    controller->export_pdf();
    EXPECT_EQ(QDir(fake.save_folder), QDir(qpath(dir.file(""))));
}

TEST_F(ExportDialog, CurrentPageOnlyIsOneStep) {
    open_fixture();
    test_support::set_option(workspace, &exporting::ExportOptions::export_all_pages, false);
    workspace.set_current_page(2);
    fake.save_answer = qpath(dir.file("out.pdf"));
    controller->export_pdf();

    ExportProgressDialog* dialog = progress_dialog();
    ASSERT_NE(dialog, nullptr);
    Recorder seen(dialog);
    wait_for_outcome(dialog);

    EXPECT_EQ(seen.values, std::vector<double>{100.0});
    EXPECT_EQ(seen.statuses, QStringList({
                                 QStringLiteral("正在处理: 第 3 页 (已生成 2 个切片)"),
                                 QStringLiteral("正在写入磁盘..."),
                                 QStringLiteral("成功保存到文件。\n共生成 2 个页面。"),
                             }));
    // The choices still cover the whole document.
    EXPECT_EQ(workspace.region_choices().size(), 6u);
}

TEST_F(ExportDialog, SwitchedOffRegionsAreLeftOut) {
    open_fixture();
    test_support::set_choices(workspace, {true, false});
    test_support::set_option(workspace, &exporting::ExportOptions::auto_rotate, false);
    fake.save_answer = qpath(dir.file("out.pdf"));
    controller->export_pdf();

    ExportProgressDialog* dialog = progress_dialog();
    ASSERT_NE(dialog, nullptr);
    wait_for_outcome(dialog);

    EXPECT_EQ(dialog->status_label()->text(),
              QStringLiteral("成功保存到文件。\n共生成 5 个页面。"));
    EXPECT_EQ(workspace.region_choices(),
              (layout::RegionStatus{true, false, true, true, true, true}));
    ReadBack out(dir.file("out.pdf"));
    EXPECT_EQ(out.page_sizes(),
              std::vector<testing_support::PageSize>(5, testing_support::kPortraitA4));
}

TEST_F(ExportDialog, TrimmedAwayRegionsAreCountedInTheCompletionMessage) {
    // White pages with a mark in the top half only: trimmed, each bottom
    // half has nothing to show and is left out.
    fixtures::FixturePage page = fixtures::page_of(200, 300);
    page.background = false;
    page.mark_size = 0;
    page.marks = {{layout::Rect{20, 20, 80, 80}, fixtures::kRed}};
    fixtures::write_pdf(dir.file("top.pdf"), fixtures::doc_of({page, page, page}));
    test_support::open_document(workspace, dir.file("top.pdf"));
    test_support::set_option(workspace, &exporting::ExportOptions::trim, true);
    fake.save_answer = qpath(dir.file("out.pdf"));
    controller->export_pdf();

    ExportProgressDialog* dialog = progress_dialog();
    ASSERT_NE(dialog, nullptr);
    wait_for_outcome(dialog);
    EXPECT_EQ(
        dialog->status_label()->text(),
        QStringLiteral("成功保存到文件。\n共生成 3 个页面。\n3 个区域过细或没有内容，已略过"));
    EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_count(), 3);
}

TEST_F(ExportDialog, NothingToExportFailsWithoutWritingAFile) {
    open_fixture();
    test_support::set_choices(workspace, std::vector<bool>(6, false));
    fake.save_answer = qpath(dir.file("out.pdf"));
    controller->export_pdf();

    ExportProgressDialog* dialog = progress_dialog();
    ASSERT_NE(dialog, nullptr);
    wait_for_outcome(dialog);
    ASSERT_EQ(dialog->state(), ExportProgressDialog::State::Failed);
    EXPECT_EQ(dialog->status_label()->text(), QStringLiteral("错误信息: 没有可导出的区域"));
    EXPECT_FALSE(fs::exists(dir.file("out.pdf")));
}

TEST_F(ExportDialog, BlankRegionsAreCountedInTheCompletionMessage) {
    ExportProgressDialog* dialog = create_progress_window(root);
    dialog->on_success(5);
    EXPECT_EQ(dialog->status_label()->text(),
              QStringLiteral("成功保存到文件。\n共生成 5 个页面。"));
    dialog->on_success(4, 2);
    EXPECT_EQ(dialog->status_label()->text(),
              QStringLiteral(
                  "成功保存到文件。\n共生成 4 个页面。\n其中 2 个区域无法导出，对应页面为空白"));
    dialog->close();
}

// A page counted but missing from the page tree: the other pages are
// exported and the completion message names the one left out.
TEST_F(ExportDialog, AnUnreadablePageIsSkippedAndNamed) {
    fixtures::write_overcounted_pdf(dir.file("overcounted.pdf"), 2);
    test_support::open_document(workspace, dir.file("overcounted.pdf"));
    fake.save_answer = qpath(dir.file("out.pdf"));
    testing::internal::CaptureStdout();
    controller->export_pdf();
    ExportProgressDialog* dialog = progress_dialog();
    ASSERT_NE(dialog, nullptr);
    wait_for_outcome(dialog);
    const std::string printed = testing::internal::GetCapturedStdout();

    ASSERT_EQ(dialog->state(), ExportProgressDialog::State::Succeeded);
    EXPECT_EQ(dialog->status_label()->text(),
              QStringLiteral("成功保存到文件。\n共生成 2 个页面。\n第 2 页无法读取，已跳过"));
    EXPECT_EQ(printed.rfind("第 2 页无法读取，已跳过: ", 0), 0u) << printed;
    EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_count(), 2);
}

TEST_F(ExportDialog, SkippedPagesAreListedCompactly) {
    struct Case {
        std::vector<int> pages;
        QString text;
    };
    const std::vector<Case> cases = {
        {{12}, QStringLiteral("第 12 页无法读取，已跳过")},
        {{3, 4, 5, 12}, QStringLiteral("第 3-5、12 页无法读取，已跳过")},
        {{1, 3, 5, 7, 9, 11, 13, 14, 15},
         QStringLiteral("第 1、3、5、7、9、11 等 9 页无法读取，已跳过")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportProgressDialog::skipped_pages_text(c.pages), c.text)
            << c.text.toStdString();
    }
}

// The completion message names the written file and offers to open it or
// its folder through the desktop; a failed export offers neither.
TEST_F(ExportDialog, TheCompletionMessageNamesTheFileAndOpensItOrItsFolder) {
    open_fixture();
    fake.save_answer = qpath(dir.file("out.pdf"));
    controller->export_pdf();
    ExportProgressDialog* dialog = progress_dialog();
    ASSERT_NE(dialog, nullptr);
    wait_for_outcome(dialog);
    ASSERT_EQ(dialog->state(), ExportProgressDialog::State::Succeeded);

    EXPECT_TRUE(dialog->file_label()->isVisible());
    EXPECT_EQ(dialog->file_label()->text(), QStringLiteral("文件: out.pdf"));
    EXPECT_EQ(dialog->file_label()->toolTip(), QDir::toNativeSeparators(fake.save_answer));
    ASSERT_TRUE(dialog->open_file_button()->isVisible());
    ASSERT_TRUE(dialog->open_folder_button()->isVisible());
    EXPECT_EQ(dialog->open_file_button()->text(), QStringLiteral("打开文件"));
    EXPECT_EQ(dialog->open_folder_button()->text(), QStringLiteral("打开所在文件夹"));
    // Every button lies inside the dialog, side by side.
    for (QPushButton* button :
         {dialog->open_file_button(), dialog->open_folder_button(), dialog->close_button()}) {
        const QRect at(button->mapTo(dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog->rect().contains(at)) << button->text().toStdString();
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }

    dialog->open_file_button()->click();
    dialog->open_folder_button()->click();
    ASSERT_EQ(fake.opened.size(), 2u);
    EXPECT_EQ(fake.opened[0], QUrl::fromLocalFile(qpath(dir.file("out.pdf"))));
    EXPECT_EQ(fake.opened[1], QUrl::fromLocalFile(QFileInfo(fake.save_answer).absolutePath()));
    EXPECT_TRUE(fake.warnings.empty());
    // The dialog stays until it is closed.
    EXPECT_TRUE(dialog->isVisible());

    // A desktop without a handler: the user is told, not left waiting.
    fake.open_answer = false;
    dialog->open_file_button()->click();
    ASSERT_EQ(fake.warnings.size(), 1u);
    EXPECT_EQ(fake.warnings[0].first, QStringLiteral("无法打开"));
    EXPECT_TRUE(fake.warnings[0].second.contains(QStringLiteral("out.pdf")));
    dialog->close();
}

TEST_F(ExportDialog, AFailedExportOffersNothingToOpen) {
    open_fixture();
    fake.save_answer = qpath(dir.file("no-such-folder") / "out.pdf");
    controller->export_pdf();
    ExportProgressDialog* dialog = progress_dialog();
    ASSERT_NE(dialog, nullptr);
    wait_for_outcome(dialog);
    ASSERT_EQ(dialog->state(), ExportProgressDialog::State::Failed);
    EXPECT_FALSE(dialog->file_label()->isVisible());
    EXPECT_FALSE(dialog->open_file_button()->isVisible());
    EXPECT_FALSE(dialog->open_folder_button()->isVisible());
    dialog->close();
}

TEST_F(ExportDialog, AFailedSaveShowsTheError) {
    open_fixture();
    fake.save_answer = qpath(dir.file("no-such-folder") / "out.pdf");
    controller->export_pdf();

    ExportProgressDialog* dialog = progress_dialog();
    ASSERT_NE(dialog, nullptr);
    wait_for_outcome(dialog);

    ASSERT_EQ(dialog->state(), ExportProgressDialog::State::Failed);
    EXPECT_EQ(dialog->progress_value(), 100.0);
    EXPECT_EQ(dialog->info_label()->text(), QStringLiteral("导出过程中发生错误"));
    EXPECT_EQ(dialog->info_label()->property("role").toString(), QStringLiteral("danger"));
    const QString status = dialog->status_label()->text();
    // The missing folder is said as such, the library's text beside it.
    EXPECT_TRUE(status.startsWith(QStringLiteral("错误信息: 文件或文件夹不存在（cannot create")))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("No such file or directory）")))
        << status.toStdString();
    dialog->status_label()->ensurePolished();
    EXPECT_EQ(dialog->status_label()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(dialog->close_button()->isVisible());
    EXPECT_EQ(dialog->close_button()->text(), QStringLiteral("关闭"));
    EXPECT_EQ(dialog->close_button()->property("role").toString(), QStringLiteral("danger"));
    EXPECT_FALSE(fs::exists(dir.file("no-such-folder")));

    // The window's close button now closes it.
    QPointer<ExportProgressDialog> guard(dialog);
    EXPECT_TRUE(dialog->close());
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, kWaitMs));
}

// Qt's own save dialog with the controller's check: the open document is
// refused before the question whether to replace it, and the dialog opens
// again; another existing file is asked about as before.
TEST_F(ExportDialog, TheSaveDialogRefusesTheOpenDocumentBeforeAskingToReplaceIt) {
    struct QtSaveDialog : StandardDialogs {
        bool confirm_overwrite(QWidget*, const QString& path) override {
            asked.push_back(QFileInfo(path).fileName());
            return false;
        }
        void show_error(QWidget*, const QString& title, const QString&) override {
            errors.push_back(title);
        }
        QStringList asked, errors;
    } qt_dialog;
    set_dialogs(&qt_dialog);
    open_fixture();
    fixtures::write_pdf(dir.file("other.pdf"), fixtures::doc_of({fixtures::page_of(100, 100)}));
    const QString answers[] = {qpath(dir.file("in.pdf")), qpath(dir.file("other.pdf")), QString()};
    int round = 0;
    QStringList errors_seen_when_answering;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* file_dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!file_dialog || !file_dialog->isVisible() || round >= 3) return;
        errors_seen_when_answering << QString::number(qt_dialog.errors.size());
        const QString answer = answers[round++];
        if (answer.isEmpty()) {
            file_dialog->reject();
            return;
        }
        // Typed into the name field, as the user does.
        file_dialog->setDirectory(QFileInfo(answer).absolutePath());
        auto* name = file_dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QFileInfo(answer).fileName());
        static_cast<QDialog*>(file_dialog)->accept();  // as its Save button does
    });
    driver.start(10);
    controller->export_pdf();
    driver.stop();
    set_dialogs(&fake);

    EXPECT_EQ(round, 3);
    EXPECT_EQ(qt_dialog.errors, QStringList{QStringLiteral("文件冲突")});
    EXPECT_EQ(qt_dialog.asked, QStringList{QStringLiteral("other.pdf")});
    // Refused while the dialog was still there to choose again.
    EXPECT_EQ(errors_seen_when_answering, (QStringList{"0", "1", "1"}));
    EXPECT_EQ(progress_dialog(), nullptr);
}

TEST_F(ExportDialog, TheOpenDocumentIsNeverTheTarget) {
    fs::create_directory(dir.file("sub"));
    open_fixture();
    const std::string d = dir.path().string();
    for (const std::string& answer :
         {d + "/in.pdf", d + "/sub/../in.pdf", d + "/./in.pdf", d + "//in.pdf"}) {
        fake.errors.clear();
        fake.save_answer = QString::fromStdString(answer);
        controller->export_pdf();
        ASSERT_EQ(fake.errors.size(), 1u) << answer;
        EXPECT_EQ(fake.errors[0].first, QStringLiteral("文件冲突"));
        EXPECT_EQ(fake.errors[0].second, QStringLiteral("无法直接覆盖当前正在打开的文件。\n"
                                                        "请选择不同的文件名或保存路径。"));
        EXPECT_EQ(progress_dialog(), nullptr) << answer;
        EXPECT_TRUE(workspace.region_choices().empty()) << answer;
        // The same check goes to the dialog, to refuse before it asks.
        ASSERT_TRUE(fake.save_check) << answer;
        fake.errors.clear();
        EXPECT_TRUE(fake.save_check(nullptr, fake.save_answer)) << answer;
        EXPECT_EQ(fake.errors.size(), 1u) << answer;
        EXPECT_FALSE(fake.save_check(nullptr, qpath(dir.file("other.pdf")))) << answer;
    }
    // A relative name of the same file, from the folder itself.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(qpath(dir.file("sub")));
    fake.errors.clear();
    fake.save_answer = QStringLiteral("../in.pdf");
    controller->export_pdf();
    QDir::setCurrent(previous);
    EXPECT_EQ(fake.errors.size(), 1u);
    EXPECT_EQ(progress_dialog(), nullptr);
}

TEST_F(ExportDialog, NothingHappensWithoutDocumentOrChoice) {
    controller->export_pdf();  // no document: not even the save dialog
    EXPECT_EQ(fake.save_calls, 0);

    open_fixture();
    fake.save_answer.clear();  // cancelled
    controller->export_pdf();
    EXPECT_EQ(fake.save_calls, 1);
    EXPECT_EQ(progress_dialog(), nullptr);
    EXPECT_TRUE(workspace.region_choices().empty());
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(ExportDialog, AClosedDialogIsLeftAloneByTheJob) {
    open_fixture();
    fake.save_answer = qpath(dir.file("out.pdf"));
    controller->export_pdf();
    delete progress_dialog();  // gone before any posted call runs

    wait_for_job_end();
    QCoreApplication::processEvents();  // the posted calls find no dialog
    EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_count(), 6);
}

}  // namespace
}  // namespace carvelle
