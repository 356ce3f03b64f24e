// Opening damaged and hostile files in the page workspace: a file that cannot
// be opened is reported in the error box and the document open before stays
// usable; extreme pages are shown within the render pixel cap; opening and
// exporting never write the source file.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <functional>
#include <mutex>
#include <ostream>

#include "ui/dialogs.h"
#include "tests/support/workspace_harness.h"
#include "ui/widgets/elided_label.h"
#include "exporting/export_runner.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/output_document.h"
#include "tests/support/read_back.h"
#include "tests/support/fixtures.h"
#include "workspace/page_area.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

using fixtures::doc_of;
using fixtures::page_of;
using fixtures::with_crop;

namespace fs = std::filesystem;
using fixtures::FixtureDoc;
using fixtures::FixturePage;

// Records every message box as "title|text"; answers every password prompt
// with a wrong password.
class RecordingDialogs : public StandardDialogs {
  public:
    QStringList boxes;
    std::optional<QString> ask_password(QWidget*, const QString&, const QString&) override {
        return QStringLiteral("not-the-password");
    }
    void show_error(QWidget*, const QString& title, const QString& text) override {
        boxes << title + "|" + text;
    }
    void show_warning(QWidget*, const QString& title, const QString& text) override {
        boxes << title + "|" + text;
    }
};

QString q(const fs::path& path) {
    const std::u8string s = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(s.data()), static_cast<int>(s.size()));
}

class HostileOpen : public ::testing::Test {
  protected:
    void SetUp() override { set_dialogs(&dialogs_); }
    void TearDown() override { set_dialogs(nullptr); }

    // Opens a good two-page document and moves to its second page.
    QString open_good_document() {
        const fs::path good = dir_.file("good.pdf");
        fixtures::write_pdf(good, doc_of({page_of(595, 842), page_of(842, 595)}));
        app_.open_document(q(good));
        app_.next_page();
        wait_for_page();
        return q(good);
    }

    // Pages are rendered in the background: waits for the page's picture.
    void wait_for_page() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app_.page_view()->render_pending(); }, 20000));
    }

    std::int64_t image_pixels() const {
        return app_.page_view()->picture() ? std::int64_t{app_.page_view()->picture()->width()} *
                                                 app_.page_view()->picture()->height()
                                           : 0;
    }

    fixtures::TempDir dir_{"hostile-open"};
    RecordingDialogs dialogs_;
    test_support::WorkspaceHarness window_;
    test_support::WorkspaceHarness& app_ = window_;
};

// ---------------------------------------------------------------------------

struct DamagedCase {
    std::string name;
    std::function<void(const fs::path&)> write;  // none: the file does not exist
    std::string reason;                          // part of the error text, when known
};

void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedFile : public HostileOpen, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFile, IsReportedAndThePreviousDocumentStaysUsable) {
    const DamagedCase& c = GetParam();
    const QString good = open_good_document();
    ASSERT_TRUE(dialogs_.boxes.isEmpty()) << dialogs_.boxes.join(";").toStdString();
    const QString info = app_.page_area()->info_bar()->text();

    const fs::path damaged = dir_.file("damaged.pdf");
    if (c.write) c.write(damaged);
    app_.open_document(q(damaged));

    ASSERT_EQ(dialogs_.boxes.size(), 1);
    const QString prefix = QStringLiteral("错误|无法打开PDF: ");
    EXPECT_TRUE(dialogs_.boxes[0].startsWith(prefix)) << dialogs_.boxes[0].toStdString();
    EXPECT_GT(dialogs_.boxes[0].size(), prefix.size());
    EXPECT_TRUE(dialogs_.boxes[0].contains(QString::fromStdString(c.reason)))
        << dialogs_.boxes[0].toStdString();

    // Nothing changed, and the old document still renders its pages.
    EXPECT_EQ(app_.workspace().document_path(), good);
    EXPECT_EQ(app_.workspace().page_count(), 2);
    EXPECT_EQ(app_.workspace().current_page(), 1);
    EXPECT_EQ(app_.page_area()->info_bar()->text(), info);
    app_.prev_page();
    EXPECT_EQ(app_.workspace().current_page(), 0);
    wait_for_page();
    ASSERT_TRUE(app_.page_view()->picture().has_value());
    EXPECT_LT(app_.page_view()->picture()->width(),
              app_.page_view()->picture()->height());  // page 1 is portrait
    EXPECT_TRUE(app_.page_area()->info_bar()->text().endsWith(QStringLiteral("第 1 / 2 页")));
    EXPECT_EQ(dialogs_.boxes.size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Workspace, DamagedFile,
    ::testing::Values(
        DamagedCase{"missing", nullptr, "cannot open"},
        DamagedCase{"empty_file", [](const fs::path& p) { fixtures::write_empty_file(p); }, ""},
        DamagedCase{"random_bytes",
                    [](const fs::path& p) { fixtures::write_random_bytes(p, 5000, 11); },
                    "no objects found"},
        DamagedCase{"truncated_to_header",
                    [](const fs::path& p) {
                        fixtures::write_truncated_pdf(p, doc_of({page_of(200, 300)}), 0.02);
                    },
                    ""},
        DamagedCase{"user_password",
                    [](const fs::path& p) {
                        fixtures::write_encrypted_pdf(p, doc_of({page_of(200, 300)}), "secret",
                                                      "o");
                    },
                    "密码错误，无法打开文档"},
        DamagedCase{"folder_named_pdf", [](const fs::path& p) { fs::create_directory(p); }, ""}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Files that open: repaired damage, extreme boxes, unusual paths. Each shows
// its first page without any message box, within the pixel cap.

struct OpensCase {
    std::string name;
    std::function<fs::path(const fs::path& dir)> write;  // returns the file to open
    int pages;
};

void PrintTo(const OpensCase& c, std::ostream* os) {
    *os << c.name;
}

class OpensAndShows : public HostileOpen, public ::testing::WithParamInterface<OpensCase> {};

TEST_P(OpensAndShows, FirstPageWithinThePixelCap) {
    const OpensCase& c = GetParam();
    const fs::path path = c.write(dir_.path());
    app_.open_document(q(path));

    EXPECT_TRUE(dialogs_.boxes.isEmpty()) << dialogs_.boxes.join(";").toStdString();
    EXPECT_EQ(app_.workspace().document_path(), q(path));
    EXPECT_EQ(app_.workspace().page_count(), c.pages);
    ASSERT_TRUE(app_.page_view()->picture().has_value());
    EXPECT_GT(image_pixels(), 0);
    EXPECT_LE(image_pixels(), pdf::kMaxRenderPixels);
    EXPECT_TRUE(
        app_.page_area()->info_bar()->text().endsWith(QStringLiteral("第 1 / %1 页").arg(c.pages)));
}

fs::path written(const fs::path& path, const FixtureDoc& fixture) {
    fixtures::write_pdf(path, fixture);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Workspace, OpensAndShows,
    ::testing::Values(
        // Every object survives, the xref and trailer are gone: MuPDF
        // rebuilds them.
        OpensCase{"xref_and_trailer_cut_off",
                  [](const fs::path& dir) {
                      const fs::path path = dir / "t.pdf";
                      fixtures::write_pdf_without_xref(
                          path, doc_of({page_of(200, 300), page_of(200, 300), page_of(200, 300)}));
                      return path;
                  },
                  3},
        // 200 inches square: the render is scaled down to the pixel cap.
        OpensCase{"huge_page",
                  [](const fs::path& dir) {
                      return written(dir / "huge.pdf", doc_of({page_of(14400, 14400)}));
                  },
                  1},
        OpensCase{"one_point_page",
                  [](const fs::path& dir) {
                      FixturePage tiny = page_of(1, 1);
                      tiny.mark_size = 0;
                      return written(dir / "tiny.pdf", doc_of({tiny}));
                  },
                  1},
        // Boxes without area: MuPDF's rules give the page a size (US Letter
        // for an empty MediaBox, the MediaBox for an empty CropBox, a unit
        // box for anything under a point), so the page view always has an
        // area to show.
        OpensCase{
            "media_box_without_area",
            [](const fs::path& dir) { return written(dir / "m.pdf", doc_of({page_of(0, 0)})); }, 1},
        OpensCase{"crop_box_without_area",
                  [](const fs::path& dir) {
                      return written(dir / "c.pdf",
                                     doc_of({with_crop(page_of(200, 300), {50, 50, 50, 150})}));
                  },
                  1},
        OpensCase{"visible_box_under_a_point",
                  [](const fs::path& dir) {
                      return written(dir / "v.pdf",
                                     doc_of({with_crop(page_of(200, 300), {10, 10, 150, 10.5})}));
                  },
                  1},
        OpensCase{"non_ascii_path",
                  [](const fs::path& dir) {
                      fs::create_directory(dir / fs::path(u8"目录 ü"));
                      return written(dir / fs::path(u8"目录 ü") / fs::path(u8"测试 文件.pdf"),
                                     doc_of({page_of(200, 300), page_of(300, 200)}));
                  },
                  2},
        OpensCase{"long_path",
                  [](const fs::path& dir) {
                      fs::path folder = dir;
                      for (int depth = 0; depth < 10; ++depth)
                          folder /= std::string(200, static_cast<char>('a' + depth));
                      fs::create_directories(folder);
                      return written(folder / (std::string(246, 'n') + ".pdf"),
                                     doc_of({page_of(200, 300)}));
                  },
                  1}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------

TEST_F(HostileOpen, OpeningBrowsingAndExportingNeverWriteTheSource) {
    FixtureDoc fixture = doc_of({page_of(200, 300), page_of(300, 200), page_of(200, 300)});
    fixture.pages[0].rotate = 90;
    fixture.inherited_rotate = 180;
    const fs::path source = dir_.file("source.pdf");
    fixtures::write_pdf(source, fixture);
    const auto bytes = fixtures::read_bytes(source);
    const auto modified = fs::last_write_time(source);

    app_.open_document(q(source));
    app_.next_page();
    app_.next_page();
    app_.prev_page();
    ASSERT_TRUE(dialogs_.boxes.isEmpty()) << dialogs_.boxes.join(";").toStdString();

    // The export core on the workspace's open document, as the export
    // command runs it.
    exporting::ExportJob job;
    job.settings.grid = app_.workspace().grid_points();
    layout::extend_region_status(
        job.settings.region_status,
        std::int64_t{app_.workspace().page_count()} * job.settings.grid.regions_per_page());
    for (int p = 0; p < app_.workspace().page_count(); ++p) job.pages.push_back(p);
    const fs::path output = dir_.file("out.pdf");
    job.output_path = output.string();
    {
        pdf::OutputDocument out;
        EXPECT_EQ(exporting::run_export(*app_.workspace().document(), job, out), 6);
    }
    testing_support::ReadBack result(output);
    EXPECT_EQ(result.page_count(), 6);

    EXPECT_EQ(fixtures::read_bytes(source), bytes);
    EXPECT_EQ(fs::last_write_time(source), modified);
}

}  // namespace
}  // namespace carvelle
