// Lifecycle races: another document opened, or an export run, while the
// preview worker still renders; quitting in the middle of a save.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <thread>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "export/progress_dialog.h"
#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/output_document.h"
#include "tests/support/fixtures.h"
#include "tests/support/workspace_setup.h"

namespace carvelle {
namespace {

using fixtures::FixtureDoc;
using fixtures::FixturePage;

class SaveTo : public StandardDialogs {
  public:
    QString path;
    QStringList errors;
    QString save_file(QWidget*, const QString&, const QString&, const QString&,
                      const QString&) override {
        return path;
    }
    void show_error(QWidget*, const QString& title, const QString& text) override {
        errors << title + "|" + text;
    }
};

FixtureDoc busy_pages(int count, double width, double height) {
    FixtureDoc fixture;
    for (int i = 0; i < count; ++i) {
        FixturePage page{.width = width, .height = height};
        page.text = "page " + std::to_string(i + 1);
        fixture.pages.push_back(page);
    }
    return fixture;
}

class LifecycleTest : public ::testing::Test {
  protected:
    void SetUp() override { set_dialogs(&dialogs_); }
    void TearDown() override { set_dialogs(nullptr); }

    fixtures::TempDir dir_{"lifecycle"};
    SaveTo dialogs_;
};

TEST_F(LifecycleTest, OpeningAnotherDocumentWhileTheWorkerRenders) {
    fixtures::write_pdf(dir_.file("a.pdf"), busy_pages(12, 1600, 1200));
    fixtures::write_pdf(dir_.file("b.pdf"), busy_pages(3, 595, 842));
    const QString a = QString::fromStdString(dir_.file("a.pdf").string());
    const QString b = QString::fromStdString(dir_.file("b.pdf").string());
    MainWindow window;
    MainWindow& app = window;
    for (int round = 0; round < 6; ++round) {
        app.open_document(a);
        test_support::set_lines(app.workspace(), app.workspace().lines_h(), {0.25, 0.5, 0.75});
        app.preview_cut();
        ASSERT_NE(app.preview_dialog(), nullptr);
        QTest::qWait(round * 7);  // let the worker take a task of the old document
        app.close_preview();
        app.open_document(b);  // waits for the region in the worker's hands
        EXPECT_EQ(app.workspace().page_count(), 3);
        QTest::qWait(5);
    }
    // The worker goes on serving the new document.
    test_support::set_lines(app.workspace(), {0.5}, app.workspace().lines_v());
    app.preview_cut();
    QTest::qWait(300);
    app.close_preview();
    EXPECT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join(";").toStdString();
}

TEST_F(LifecycleTest, ExportWhileThePreviewWorkerIsBusy) {
    fixtures::write_pdf(dir_.file("in.pdf"), busy_pages(10, 1600, 1200));
    MainWindow window;
    MainWindow& app = window;
    app.open_document(QString::fromStdString(dir_.file("in.pdf").string()));
    test_support::set_lines(app.workspace(), {0.5}, {});
    app.preview_cut();  // twenty region renders queued
    dialogs_.path = QString::fromStdString(dir_.file("out.pdf").string());
    app.export_pdf();
    auto* progress = window.findChild<ExportProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    for (int i = 0; i < 600 && progress->state() == ExportProgressDialog::State::Running; ++i)
        QTest::qWait(20);
    EXPECT_EQ(progress->state(), ExportProgressDialog::State::Succeeded);
    app.close_preview();
    std::lock_guard lock(pdf::document_mutex());
    auto out = pdf::Document::open(dir_.file("out.pdf").string());
    EXPECT_EQ(out->page_count(), 20);
}

TEST_F(LifecycleTest, EndingDuringASaveLeavesNoTemporaryFile) {
    fixtures::write_pdf(dir_.file("in.pdf"), busy_pages(1, 595, 842));
    const auto target = dir_.file("out.pdf");
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child builds a large export, starts saving it on another
        // thread, and ends at once as the program does when it quits.
        auto output = std::make_unique<pdf::OutputDocument>();
        {
            std::lock_guard lock(pdf::document_mutex());
            auto source = pdf::Document::open(dir_.file("in.pdf").string());
            for (int i = 0; i < 4000; ++i) {
                int page = output->add_page(595, 842);
                output->place(page, {0, 0, 595, 842}, *source, 0, {0, 0, 595, 421}, 0, true);
            }
        }
        std::thread([&] {
            try {
                output->save(target.string());
            } catch (...) {
            }
        }).detach();
        bool temp_seen = false;
        for (int i = 0; i < 20000 && !temp_seen; ++i) {
            for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
                if (e.path().extension() == ".tmp") temp_seen = true;
            if (!temp_seen) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        pdf::discard_unfinished_saves();
        std::_Exit(temp_seen ? 3 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Either the save was caught in the middle, or it had already finished.
    EXPECT_TRUE(WEXITSTATUS(status) == 3 || std::filesystem::exists(target));
    for (const std::string& name : dir_.entries()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
    if (std::filesystem::exists(target)) {  // finished before the end: complete
        std::lock_guard lock(pdf::document_mutex());
        EXPECT_EQ(pdf::Document::open(target.string())->page_count(), 4000);
    }
}

}  // namespace
}  // namespace carvelle
