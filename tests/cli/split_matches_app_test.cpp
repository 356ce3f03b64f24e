// carvelle-split writes the very file that the application's export writes
// for the same document, cut lines, choices and options.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "export_view/progress_dialog.h"
#include "tests/cli/child_process.h"
#include "tests/support/fixtures.h"
#include "tests/support/read_back.h"
#include "tests/support/workspace_setup.h"
#include "ui/dialogs.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

namespace fs = std::filesystem;

// Each qWaitFor returns as soon as its condition holds, so only a failing run spends the full
// minute.
constexpr int kWaitMs = 60'000;  // upper bound only

// Lets the export run without a person at the screen: the save question gets a preset path, and an
// error box becomes a test failure instead of a modal window that would block the run.
class AnswerSave : public StandardDialogs {
  public:
    // The path check is ignored, so the answer has to be a path other than the open document; the
    // test uses app.pdf beside in.pdf.
    QString save_file(QWidget*, const QString&, const QString&, const QString&, const QString&,
                      const SavePathCheck&) override {
        return answer;
    }
    void show_error(QWidget*, const QString& title, const QString& text) override {
        ADD_FAILURE() << "error box: " << title.toStdString() << ": " << text.toStdString();
    }
    QString answer;
};

// Pages of every kind the export treats differently: stored rotations, a
// landscape page, an offset crop box.
fixtures::FixtureDoc mixed_document() {
    fixtures::FixtureDoc fixture;
    auto add = [&fixture](double w, double h, std::optional<int> rotate) {
        fixtures::FixturePage p = fixtures::page_of(w, h, rotate);
        p.text = "Carvelle";
        fixture.pages.push_back(p);
        // The pointer goes into the vector and may dangle after the next push_back, so it is only
        // good until another page is added. Only the last call's result is used.
        return &fixture.pages.back();
    };
    add(200, 300, std::nullopt);
    add(200, 300, 90);
    add(300, 200, 270);
    fixtures::FixturePage* cropped = add(300, 400, 180);
    cropped->origin_x = 40;
    cropped->origin_y = 60;
    // The crop box starts at 60, 90 while the page's origin is 40, 60, so the two share no corner
    // and neither starts at zero.
    cropped->crop_box = fixtures::Rect{60, 90, 300, 420};
    return fixture;
}

// One setting written twice, as arguments for the command line and as calls on the window. The two
// must say the same, or the files differ although both programs work as intended.
struct MatchCase {
    const char* name;
    std::vector<std::string> cli_args;
    std::function<void(MainWindow&)> set_up_app;  // after opening
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MatchCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitMatchesApp : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SplitMatchesApp, ByteForByte) {
    const MatchCase& c = GetParam();
    fixtures::TempDir dir("split-matches-app");
    fixtures::TempDir scratch("split-matches-app-streams");
    fixtures::write_pdf(dir.file("in.pdf"), mixed_document());

    // The application's export.
    AnswerSave dialogs_answer;
    dialogs_answer.answer = QString::fromStdString(dir.file("app.pdf").string());
    set_dialogs(&dialogs_answer);
    auto* root = new MainWindow;
    {
        MainWindow& app = *root;
        app.open_document(QString::fromStdString(dir.file("in.pdf").string()));
        c.set_up_app(app);
        // The page view's picture is drawn in the background: the export
        // starts once it is there, as after a user's page change.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app.page_view()->render_pending(); }, kWaitMs));
        app.export_pdf();
        // The export goes on after export_pdf returns, so the dialog is looked up while the job
        // runs. The QPointer turns null if the dialog is deleted during the waits.
        QPointer<ExportProgressDialog> dialog = root->findChild<ExportProgressDialog*>();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialog->state() != ExportProgressDialog::State::Running; }, kWaitMs));
        ASSERT_EQ(dialog->state(), ExportProgressDialog::State::Succeeded);
        // The job keeps a reference to the document until it has closed its output. A count of 1
        // means that only the workspace still holds it, and the window can then be deleted.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return app.workspace().document().use_count() == 1; }, kWaitMs));
    }
    // The window goes before the dialogs are reset, so the answers stay installed for as long as
    // it lives.
    delete root;
    set_dialogs(nullptr);

    // The command line.
    std::vector<std::string> args = c.cli_args;
    // The options come first, then the input path, then the output path.
    args.push_back(dir.file("in.pdf").string());
    args.push_back(dir.file("cli.pdf").string());
    const testing_support::ChildResult r =
        testing_support::run_child(CARVELLE_SPLIT_PATH, args, scratch.path());
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const auto app_bytes = fixtures::read_bytes(dir.file("app.pdf"));
    const auto cli_bytes = fixtures::read_bytes(dir.file("cli.pdf"));
    // Two equally empty results would also match byte for byte, so the output must have pages.
    EXPECT_GT(testing_support::ReadBack(dir.file("cli.pdf")).page_count(), 0);
    // Compared inside EXPECT_TRUE so that a mismatch reports the two sizes and not the contents of
    // both files.
    EXPECT_TRUE(app_bytes == cli_bytes)
        << "application: " << app_bytes.size() << " bytes, carvelle-split: " << cli_bytes.size()
        << " bytes";
}

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cli, SplitMatchesApp,
    ::testing::Values(
        MatchCase{"defaults", {}, [](MainWindow&) {}},
        MatchCase{
            "grid_fixed_orientation_stretched",
            {"--horizontal", "0.3,0.6", "--vertical", "0.5", "--no-auto-rotate", "--force-fit"},
            [](MainWindow& app) {
                // Horizontal lines come first, then vertical ones: two and one here, which makes 3
                // x 2 = 6 regions on a page.
                test_support::set_lines(app.workspace(), {0.3, 0.6}, {0.5});
                test_support::set_option(app.workspace(), &exporting::ExportOptions::auto_rotate,
                                         false);
                test_support::set_option(app.workspace(), &exporting::ExportOptions::force_fit,
                                         true);
            }},
        MatchCase{"one_page_with_a_region_off",
                  {"--page", "2", "--skip", "2"},
                  [](MainWindow& app) {
                      test_support::set_option(app.workspace(),
                                               &exporting::ExportOptions::export_all_pages, false);
                      // The argument counts pages from 1 and go_to_page from 0, so both mean the
                      // second page.
                      app.go_to_page(1);
                      // With the default cut of two regions a page, entries 0 and 1 belong to the
                      // first page and entry 2 is the first region of the second, the one --skip 2
                      // names. Regions past the end of the list stay on.
                      test_support::set_choices(app.workspace(), {true, true, false});
                  }},
        MatchCase{"thin_slices_unfiltered",
                  {"--vertical", "0.04", "--no-filter"},
                  [](MainWindow& app) {
                      // The empty list removes the default horizontal cut, as giving only
                      // --vertical does. On a page 200 wide the line at 0.04 leaves a slice 8
                      // wide, which the ratio filter could drop if it were on.
                      test_support::set_lines(app.workspace(), {}, {0.04});
                      test_support::set_option(app.workspace(),
                                               &exporting::ExportOptions::filter_by_ratio, false);
                  }},
        MatchCase{"letter_with_a_margin_right_to_left",
                  {"--vertical", "0.5", "--paper", "letter", "--margin", "12.5", "--order", "rtl"},
                  [](MainWindow& app) {
                      test_support::set_lines(app.workspace(), {}, {0.5});
                      // The options are copied, changed and set back as a whole, so fields not
                      // named here keep their defaults, as arguments left out do.
                      exporting::ExportOptions options = app.workspace().export_options();
                      options.paper = {exporting::PaperKind::Letter};
                      options.margin_mm = 12.5;
                      options.order = exporting::ReadingOrder::RightToLeft;
                      app.workspace().set_export_options(options);
                  }},
        MatchCase{"source_size_booklet",
                  {"--vertical", "0.5", "--paper", "source", "--order", "booklet"},
                  [](MainWindow& app) {
                      test_support::set_lines(app.workspace(), {}, {0.5});
                      exporting::ExportOptions options = app.workspace().export_options();
                      options.paper = {exporting::PaperKind::Source};
                      options.order = exporting::ReadingOrder::Booklet;
                      app.workspace().set_export_options(options);
                  }},
        MatchCase{"custom_paper",
                  {"--paper", "100x150"},
                  [](MainWindow& app) {
                      exporting::ExportOptions options = app.workspace().export_options();
                      // No lines are set on either side, so this case also compares the default
                      // cut.
                      options.paper = {exporting::PaperKind::Custom, 100, 150};
                      app.workspace().set_export_options(options);
                  }},
        MatchCase{"overlap_trimmed_true_cut",
                  {"--horizontal", "0.5", "--vertical", "0.5", "--overlap", "7.5", "--trim",
                   "--strip-outside"},
                  [](MainWindow& app) {
                      // Four quarters, so every region has an inner edge in both directions for
                      // the overlap to act on.
                      test_support::set_lines(app.workspace(), {0.5}, {0.5});
                      exporting::ExportOptions options = app.workspace().export_options();
                      options.overlap_mm = 7.5;
                      options.trim = true;
                      options.strip_outside = true;
                      app.workspace().set_export_options(options);
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace carvelle
