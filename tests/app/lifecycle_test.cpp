// Lifecycle races: another document opened, or an export run, while the
// preview worker still renders. (Quitting in the middle of a save is in
// quit_during_save_test.cpp.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <thread>

#include "ui/dialogs.h"
#include "app/main_window.h"
#include "export_view/progress_dialog.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "tests/support/fixtures.h"
#include "tests/support/workspace_setup.h"

namespace carvelle {
namespace {

using fixtures::FixtureDoc;
using fixtures::FixturePage;

// Each test drives a real MainWindow while the preview worker still has region renders queued,
// then checks that the next action finishes properly. SaveTo stands in for the standard dialogs:
// it answers the save prompt with a path set beforehand and collects error messages instead of
// showing them. The fixture installs it before a test and removes it afterwards, so an error
// raised in any round can still be checked at the end.
class SaveTo : public StandardDialogs {
  public:
    QString path;
    QStringList errors;
    QString save_file(QWidget*, const QString&, const QString&, const QString&, const QString&,
                      const SavePathCheck&) override {
        return path;
    }
    void show_error(QWidget*, const QString& title, const QString& text) override {
        errors << title + "|" + text;
    }
};

// Page texts count from 1, so no two pages of a fixture have the same content.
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
    // The registered pointer refers to a member of this fixture, so it must be cleared before the
    // fixture is destroyed.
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
    // The wait grows from 0 to 35 ms in steps of 7, so the switch meets the worker at a different
    // point each round.
    for (int round = 0; round < 6; ++round) {
        app.open_document(a);
        test_support::set_lines(app.workspace(), app.workspace().lines_h(), {0.25, 0.5, 0.75});
        app.preview_cut();
        ASSERT_NE(app.preview_dialog(), nullptr);
        QTest::qWait(round * 7);  // let the worker take a task of the old document
        app.close_preview();
        app.open_document(b);  // waits for the region in the worker's hands
        // The old document has twelve pages and the new one three, so the count shows which one is
        // loaded.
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
    // save_file() hands back whatever path holds when the export asks, so it must be set before
    // export_pdf().
    dialogs_.path = QString::fromStdString(dir_.file("out.pdf").string());
    app.export_pdf();
    auto* progress = window.findChild<ExportProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    // At most 600 waits of 20 ms, about 12 seconds. qWait() keeps the event loop running, and an
    // export that is still running afterwards fails the check below.
    for (int i = 0; i < 600 && progress->state() == ExportProgressDialog::State::Running; ++i)
        QTest::qWait(20);
    EXPECT_EQ(progress->state(), ExportProgressDialog::State::Succeeded);
    app.close_preview();
    // One horizontal line at 0.5 halves each of the ten pages, hence twenty pages in the exported
    // file.
    EXPECT_EQ(pdf::DocumentSlot::open(dir_.file("out.pdf").string())
                  ->with_open_document([](pdf::Document& out) { return out.page_count(); }),
              20);
}

}  // namespace
}  // namespace carvelle
