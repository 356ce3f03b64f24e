// The main window's export button runs the export through the export
// controller, and the program ends cleanly after it.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "export_view/progress_dialog.h"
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

}  // namespace
}  // namespace carvelle
