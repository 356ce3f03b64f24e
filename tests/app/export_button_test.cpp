// The main window's export button runs the export through the export
// controller, and the program ends cleanly after it.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "app/main_window.h"
#include "export_view/progress_dialog.h"
#include "layout/page_selection.h"
#include "model/workspace_model.h"
#include "tests/support/fixtures.h"
#include "tests/support/read_back.h"
#include "ui/dialogs.h"

namespace carvelle {
namespace {

using testing_support::ReadBack;

constexpr int kWaitMs = 60'000;  // upper bound only; the waits end as soon as the state is reached

// Answers the save dialog with a set path and counts its calls.
class FakeDialogs : public StandardDialogs {
  public:
    QString save_file(QWidget*, const QString&, const QString&, const QString&, const QString&,
                      const SavePathCheck&) override {
        ++save_calls;
        return save_answer;
    }
    void show_error(QWidget*, const QString& title, const QString& text) override {
        ADD_FAILURE() << title.toStdString() << ": " << text.toStdString();
    }
    void show_warning(QWidget* parent, const QString& title, const QString& text) override {
        show_error(parent, title, text);
    }

    QString save_answer;
    int save_calls = 0;
};

// The same, recording warnings instead of failing on them.
class WarnedDialogs : public FakeDialogs {
  public:
    void show_warning(QWidget*, const QString&, const QString& text) override { warnings << text; }
    QStringList warnings;
};

QString qpath(const fixtures::fs::path& p) {
    return QString::fromStdString(p.string());
}

// The export button of the main window runs the export controller.
TEST(ExportFromTheApp, TheExportButtonSavesThroughTheController) {
    FakeDialogs fake;
    set_dialogs(&fake);
    fixtures::TempDir dir{"export-app"};
    const fixtures::FixturePage portrait = fixtures::page_of(200, 300);
    fixtures::write_pdf(dir.file("in.pdf"), fixtures::doc_of({portrait, portrait}));
    {
        MainWindow window;
        MainWindow& app = window;
        app.open_document(qpath(dir.file("in.pdf")));
        fake.save_answer = qpath(dir.file("out.pdf"));
        QPushButton* button = nullptr;
        for (QPushButton* candidate : window.findChildren<QPushButton*>()) {
            if (candidate->text() == QStringLiteral("\u27A4 导出PDF")) button = candidate;
        }
        ASSERT_NE(button, nullptr);
        button->click();
        EXPECT_EQ(fake.save_calls, 1);
        auto* dialog = window.findChild<ExportProgressDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialog->state() != ExportProgressDialog::State::Running; }, kWaitMs));
        EXPECT_EQ(dialog->state(), ExportProgressDialog::State::Succeeded);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return app.workspace().document().use_count() == 1; }, kWaitMs));
    }
    set_dialogs(nullptr);
    EXPECT_EQ(ReadBack(dir.file("out.pdf")).page_count(), 4);
}

// Each page is cut by the layout it follows, and without "all pages" the
// pages typed are exported (the page shown when none are): a five-page
// document cut once across, its covers made whole.
TEST(ExportFromTheApp, PageSetsAndTheExportRangeDecideThePagesWritten) {
    const struct {
        const char* name;
        bool all_pages;
        const char* typed;  // the export range
        bool covers_whole;
        int written;  // -1: refused before the save dialog
    } cases[] = {
        {"all pages, one layout", true, "", false, 10},
        {"all pages, covers whole", true, "", true, 1 + 3 * 2 + 1},
        {"the page shown (the cover)", false, "", true, 1},
        {"a range", false, "2-3", false, 4},
        {"a range with a cover", false, "1,2", true, 1 + 2},
        {"a range typed, all pages on", true, "3", false, 10},
        {"a reversed range", false, "3-1", false, -1},
        {"past the end", false, "9-", false, -1},
    };
    fixtures::TempDir dir{"export-range"};
    const fixtures::FixturePage portrait = fixtures::page_of(200, 300);
    fixtures::write_pdf(dir.file("in.pdf"),
                        fixtures::doc_of({portrait, portrait, portrait, portrait, portrait}));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSettings().clear();  // no layout remembered from the case before
        WarnedDialogs fake;
        set_dialogs(&fake);
        const fixtures::fs::path out = dir.file("out" + std::to_string(n++) + ".pdf");
        {
            MainWindow window;
            window.open_document(qpath(dir.file("in.pdf")));
            model::WorkspaceModel& workspace = window.workspace();
            ASSERT_EQ(workspace.lines_h().size(), 1u);
            if (c.covers_whole)
                ASSERT_TRUE(workspace.make_whole(layout::parse_page_selection("1,last").selection));
            exporting::ExportOptions options = workspace.export_options();
            options.export_all_pages = c.all_pages;
            workspace.set_export_options(options);
            workspace.set_export_pages(QString::fromUtf8(c.typed));
            fake.save_answer = qpath(out);
            window.export_pdf();
            if (c.written < 0) {
                EXPECT_EQ(fake.save_calls, 0);
                EXPECT_EQ(fake.warnings.size(), 1);
            } else {
                EXPECT_TRUE(fake.warnings.isEmpty()) << fake.warnings.join(' ').toStdString();
                auto* dialog = window.findChild<ExportProgressDialog*>();
                ASSERT_NE(dialog, nullptr);
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return dialog->state() != ExportProgressDialog::State::Running; },
                    kWaitMs));
                EXPECT_EQ(dialog->state(), ExportProgressDialog::State::Succeeded);
            }
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return window.workspace().document().use_count() == 1; }, kWaitMs));
        }
        set_dialogs(nullptr);
        if (c.written >= 0) EXPECT_EQ(ReadBack(out).page_count(), c.written);
    }
}

}  // namespace
}  // namespace carvelle
