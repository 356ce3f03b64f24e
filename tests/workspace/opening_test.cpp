// Opening documents into the page workspace and moving between its pages.
// The window's own ways in (a dropped file, the recent-files menu, the page
// keys) are tested with the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>

#include "ui/dialogs.h"
#include "tests/support/workspace_harness.h"
#include "model/pool_jobs.h"
#include "model/recent_files.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/workspace_setup.h"
#include "ui/dialogs.h"
#include "ui/widgets/elided_label.h"
#include "workspace/page_area.h"
#include "workspace/page_list.h"
#include "workspace/page_view.h"

namespace carvelle {
namespace {

using fixtures::FixtureDoc;
using fixtures::FixturePage;

using test_support::ScriptedDialogs;

// Runs a workspace harness against scripted dialogs and real PDF files in a temporary folder, and
// checks what opening a file leaves behind. A test writes its fixture, gives the path to open(),
// which sets the dialog's answer, starts the load and waits for the background work to end. It
// then reads the result from the workspace model, the page view, the info bar and the recorded
// errors and prompts. Turning a page afterwards starts a background render of its own, so
// wait_for_page() has to run before the info bar or the page buttons are read. Tests of failed
// openings first move page, lines or zoom off their defaults, so that an unwanted reset would
// show.
class OpeningTest : public ::testing::Test {
  protected:
    // The dialogs object belongs to the fixture. It is installed before each test body and taken
    // out in TearDown(), while the fixture's members still exist, so no pointer to it outlasts the
    // test.
    void SetUp() override { set_dialogs(&dialogs_); }
    void TearDown() override { set_dialogs(nullptr); }

    // Writing under a name already used in the same test gives the same path again, as the layout
    // test does with layout.pdf for each of its cases.
    QString write(const std::string& name, const FixtureDoc& fixture) {
        fixtures::fs::path path = dir_.file(name);
        fixtures::write_pdf(path, fixture);
        return QString::fromStdString(path.string());
    }
    // Sizes are width, then height, and the list order is the page order: {{595, 842}, {842, 595}}
    // gives a portrait page followed by a landscape one.
    static FixtureDoc pages(std::initializer_list<std::pair<double, double>> sizes) {
        FixtureDoc fixture;
        for (auto [w, h] : sizes) fixture.pages.push_back(FixturePage{.width = w, .height = h});
        return fixture;
    }
    // The open dialog's choice is opened in the background: waits for the
    // opening to end (opened, refused or cancelled).
    void open(const QString& path) {
        // The answer has to be in place before load_pdf() runs, because the scripted dialog
        // replies without waiting for anyone. A null path plays the user cancelling the dialog.
        dialogs_.next_open = path;
        app_.load_pdf();
        wait_for_opening();
    }
    // Returns void because the ASSERT macros leave a function with a plain return. A timeout
    // therefore ends this helper and marks the test failed, but the caller's next lines still run.
    void wait_for_opening() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app_.is_opening(); }, 20000));
    }
    // Pages are rendered in the background: waits for the page's picture,
    // which brings the info bar and the page buttons up to date.
    void wait_for_page() {
        // Waits on the render, not on the opening. After next_page() or prev_page() the model
        // already holds the new page number while the picture is still on its way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app_.page_view()->render_pending(); }, 20000));
    }

    // Members are destroyed in reverse order: the window goes first, then the dialogs, and the
    // folder with the PDF files last, so the files outlive the window that opened them.
    fixtures::TempDir dir_{"opening"};
    ScriptedDialogs dialogs_;
    test_support::WorkspaceHarness window_;
    // Another name for window_, not a second harness. Tests use window_ where they treat it as a
    // widget, for its size or exposure, and app_ for everything else.
    test_support::WorkspaceHarness& app_ = window_;
};

TEST_F(OpeningTest, FirstPageChoosesTheDefaultLayout) {
    // A page wider than tall (842 by 595) gets one vertical line at 0.5. A taller one gets a
    // horizontal line, and so does the square 500 by 500 page, which fixes how a tie is decided.
    struct Case {
        double w, h;
        layout::Axis mode;
        std::vector<double> h_lines, v_lines;
    } cases[] = {{842, 595, layout::Axis::Vertical, {}, {0.5}},
                 {595, 842, layout::Axis::Horizontal, {0.5}, {}},
                 {500, 500, layout::Axis::Horizontal, {0.5}, {}}};
    // The cases share one harness, so from the second case on the opening also replaces the
    // document and the lines of the case before.
    for (const Case& c : cases) {
        // A second, differently shaped page never decides.
        open(write("layout.pdf", pages({{c.w, c.h}, {c.h, c.w}})));
        EXPECT_EQ(dialogs_.last_filter, QStringLiteral("PDF Files (*.pdf)"));
        // The first dialog starts in its own default, later ones where the
        // last file was opened.
        if (&c == &cases[0])
            EXPECT_TRUE(dialogs_.last_folder.isEmpty());
        else
            EXPECT_EQ(QDir(dialogs_.last_folder), QDir(dir_.file("").c_str()));
        EXPECT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join(";").toStdString();
        EXPECT_EQ(app_.workspace().direction(), c.mode) << c.w << "x" << c.h;
        EXPECT_EQ(app_.workspace().lines_h(), c.h_lines);
        EXPECT_EQ(app_.workspace().lines_v(), c.v_lines);
        EXPECT_FALSE(app_.workspace().grid_mode());
    }
}

TEST_F(OpeningTest, RotationsAreRecordedAndCleared) {
    FixtureDoc fixture = pages({{595, 842}, {595, 842}, {595, 842}});
    // The first page is 595 by 842 as stored. If its quarter turn counted, it would be 842 wide
    // and 595 high and get the vertical layout, so the horizontal one expected below shows that
    // the turn is left out.
    fixture.pages[0].rotate = 90;
    fixture.pages[2].rotate = 270;
    open(write("rotated.pdf", fixture));
    app_.workspace().document()->with_open_document([](pdf::Document& document) {
        // The stored rotation must still report what the file said, while the rotation in effect
        // is 0 for each page. The middle page has no rotation of its own and stands for the plain
        // case.
        const int stored[] = {90, 0, 270};
        for (int page = 0; page < 3; ++page) {
            EXPECT_EQ(document.stored_rotation(page), stored[page]) << page;
            EXPECT_EQ(document.rotation(page), 0) << page;
        }
    });
    // Stored portrait with a quarter turn still chooses the horizontal layout.
    EXPECT_EQ(app_.workspace().direction(), layout::Axis::Horizontal);
}

TEST_F(OpeningTest, SecondDocumentReplacesTheFirstAndResetsTheView) {
    open(write("first.pdf", pages({{595, 842}, {595, 842}, {595, 842}})));
    app_.next_page();
    // Everything set from here to the second opening differs from what that opening should leave:
    // page 2, grid mode on, a vertical line at 0.3, two region choices, zoom 2.0 and a pan of 40.
    // A value carried over would fail its check below.
    app_.workspace().set_grid_mode(true);
    test_support::set_lines(app_.workspace(), app_.workspace().lines_h(), {0.3});
    test_support::set_choices(app_.workspace(), {true, false});
    app_.page_view()->set_view(2.0, QPoint(40, 0));

    QString second = write("second.pdf", pages({{842, 595}, {842, 595}}));
    open(second);
    EXPECT_EQ(app_.workspace().page_count(), 2);
    EXPECT_EQ(app_.workspace().current_page(), 0);
    const QAbstractItemModel* rows = app_.page_list()->view()->model();
    EXPECT_EQ(rows->rowCount(), 2);
    // Row indexes count from 0 and labels from 1, so row 1 is the second page.
    EXPECT_EQ(rows->index(1, 0).data().toString(), QStringLiteral("第 2 页"));
    // The second document is landscape, so its default is one vertical line at 0.5 and no
    // horizontal one. That tells a true reset from the first document's portrait default and from
    // the 0.3 set by hand.
    EXPECT_EQ(app_.workspace().lines_v(), (std::vector<double>{0.5}));
    EXPECT_TRUE(app_.workspace().lines_h().empty());
    EXPECT_FALSE(app_.workspace().grid_mode());
    EXPECT_TRUE(app_.workspace().region_choices().empty());
    EXPECT_EQ(app_.page_view()->zoom(), 1.0);
    EXPECT_EQ(app_.page_view()->pan(), QPoint(0, 0));
    EXPECT_EQ(app_.page_area()->info_bar()->text(),
              QStringLiteral("当前文件: ") + second + QStringLiteral("  |  第 1 / 2 页"));
}

// Opened in the background: a newer opening overtakes one still on its way,
// which shows nothing; an opener gone meanwhile shows nothing either.
TEST_F(OpeningTest, ANewerOpeningOvertakesOneOnItsWay) {
    const QString first = write("first.pdf", pages({{595, 842}}));
    const QString second = write("second.pdf", pages({{842, 595}, {842, 595}}));
    // Counts the document changes from before the first load. One signal for two loads means that
    // the overtaken opening never reached the model, not even for a moment before the second
    // replaced it.
    QSignalSpy changed(&app_.workspace(), &model::WorkspaceModel::document_changed);
    dialogs_.next_open = first;
    app_.load_pdf();
    // No events are processed between the two loads, so the first opening's result cannot have
    // been delivered when the second begins.
    dialogs_.next_open = second;
    app_.load_pdf();
    EXPECT_TRUE(app_.is_opening());
    wait_for_opening();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(app_.workspace().document_path(), second);
    EXPECT_EQ(app_.workspace().page_count(), 2);
    EXPECT_EQ(app_.workspace().direction(), layout::Axis::Vertical);  // the landscape page's
    ASSERT_TRUE(app_.page_view()->picture().has_value());
    // The first document is portrait and the second landscape, so a picture wider than tall can
    // only come from the second.
    EXPECT_GT(app_.page_view()->picture()->width(), app_.page_view()->picture()->height());

    auto gone = std::make_unique<test_support::WorkspaceHarness>();
    dialogs_.next_open = first;
    gone->load_pdf();
    // Destroys the harness right after its load was started, without processing events in between,
    // so the result has no window left to arrive at.
    gone.reset();
    // Waits for the pool, then delivers what the job posted, then waits again for any job those
    // events may have started. Only after that does an empty error list mean that nothing was
    // shown.
    ASSERT_TRUE(wait_for_pool_jobs(std::chrono::seconds(20)));
    QApplication::processEvents();
    ASSERT_TRUE(wait_for_pool_jobs(std::chrono::seconds(20)));
    EXPECT_TRUE(dialogs_.errors.isEmpty());
    EXPECT_EQ(app_.workspace().document_path(), second);
}

TEST_F(OpeningTest, CancelChangesNothing) {
    QString path = write("keep.pdf", pages({{595, 842}}));
    open(path);
    // Two lines at 0.2 and 0.4 are no default layout, so opening the same file again by mistake
    // would be noticed even though the path would match.
    test_support::set_lines(app_.workspace(), {0.2, 0.4}, app_.workspace().lines_v());
    open(QString());
    EXPECT_EQ(app_.workspace().document_path(), path);
    EXPECT_EQ(app_.workspace().lines_h(), (std::vector<double>{0.2, 0.4}));
    EXPECT_TRUE(dialogs_.errors.isEmpty());
}

// An encrypted document asks for its password up to three times; cancel or
// three wrong answers leave the document that was open before.
TEST_F(OpeningTest, EncryptedDocumentAsksForItsPassword) {
    const QString wrong_line = QStringLiteral("密码错误，请重新输入。");
    // The passwords are given in order, and running out of them acts as a cancel. With {"bad"} the
    // first prompt is answered wrongly, the second carries the wrong-password line and is
    // cancelled, so there are two prompts and no error box. With three wrong answers the "secret"
    // in fourth place is never asked for, and the error box appears.
    struct Case {
        QStringList passwords;
        bool opens;
        QStringList problems;  // one per prompt
        QString error;         // the message box, if any
    } cases[] = {
        {{"secret"}, true, {""}, ""},
        {{"owner"}, true, {""}, ""},
        {{"bad", "worse", "secret"}, true, {"", wrong_line, wrong_line}, ""},
        {{}, false, {""}, ""},
        {{"bad"}, false, {"", wrong_line}, ""},
        {{"bad", "bad", "bad", "secret"},
         false,
         {"", wrong_line, wrong_line},
         QStringLiteral("错误|无法打开PDF: 密码错误，无法打开文档")},
    };
    const QString before = write("before.pdf", pages({{595, 842}, {595, 842}}));
    const fixtures::fs::path locked = dir_.file("locked.pdf");
    // The document has a user password and an owner password, and the first two cases show that
    // either one opens it. Its single landscape page gives a layout unlike that of before.pdf.
    fixtures::write_encrypted_pdf(locked, pages({{842, 595}}), "secret", "owner");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passwords.join(",").toStdString());
        // Each case starts from before.pdf again, because a case that succeeds leaves the locked
        // file open.
        open(before);
        app_.next_page();
        wait_for_page();
        test_support::set_lines(app_.workspace(), {0.2, 0.4}, app_.workspace().lines_v());
        const QString info = app_.page_area()->info_bar()->text();
        // Cleared only after before.pdf is open, so what is recorded from here on belongs to the
        // locked file alone.
        dialogs_.prompts.clear();
        dialogs_.errors.clear();
        dialogs_.passwords = c.passwords;

        open(QString::fromStdString(locked.string()));
        QStringList expected_prompts;
        // The prompt names the file without its folder.
        for (const QString& problem : c.problems) expected_prompts << "locked.pdf|" + problem;
        EXPECT_EQ(dialogs_.prompts, expected_prompts);
        EXPECT_EQ(dialogs_.errors, c.error.isEmpty() ? QStringList() : QStringList{c.error});
        if (c.opens) {
            EXPECT_EQ(app_.workspace().document_path(), QString::fromStdString(locked.string()));
            EXPECT_EQ(app_.workspace().page_count(), 1);
            EXPECT_EQ(app_.workspace().direction(), layout::Axis::Vertical);
            ASSERT_TRUE(app_.page_view()->picture().has_value());
            // The checks below are for refused openings only: the earlier document must still be
            // on its second page, with its two lines and the same info text.
            continue;
        }
        EXPECT_EQ(app_.workspace().document_path(), before);
        EXPECT_EQ(app_.workspace().page_count(), 2);
        EXPECT_EQ(app_.workspace().current_page(), 1);
        EXPECT_EQ(app_.workspace().lines_h(), (std::vector<double>{0.2, 0.4}));
        EXPECT_EQ(app_.page_area()->info_bar()->text(), info);
    }
}

TEST_F(OpeningTest, OwnerPasswordOnlyOpensWithoutAsking) {
    const fixtures::fs::path path = dir_.file("owner-only.pdf");
    fixtures::write_encrypted_pdf(path, pages({{595, 842}}), "", "owner");
    open(QString::fromStdString(path.string()));
    // The scripted dialogs record each prompt, so an empty list proves that the password was never
    // asked for, not merely that the opening succeeded.
    EXPECT_TRUE(dialogs_.prompts.isEmpty());
    EXPECT_TRUE(dialogs_.errors.isEmpty());
    EXPECT_EQ(app_.workspace().page_count(), 1);
}

TEST_F(OpeningTest, UnreadableFileKeepsThePreviousDocument) {
    QString good = write("good.pdf", pages({{595, 842}, {595, 842}}));
    open(good);
    app_.next_page();
    // Lets the second page finish rendering first, so the info bar text checked after the failure
    // is that page's and not a late update.
    wait_for_page();
    fixtures::write_random_bytes(dir_.file("noise.pdf"), 4096, 7);
    open(QString::fromStdString(dir_.file("noise.pdf").string()));
    ASSERT_EQ(dialogs_.errors.size(), 1);
    EXPECT_TRUE(dialogs_.errors[0].startsWith(QStringLiteral("错误|无法打开PDF: ")))
        << dialogs_.errors[0].toStdString();
    EXPECT_EQ(app_.workspace().document_path(), good);
    EXPECT_EQ(app_.workspace().current_page(), 1);
    EXPECT_TRUE(app_.page_area()->info_bar()->text().endsWith(QStringLiteral("第 2 / 2 页")));
    app_.prev_page();  // the old document is still usable
    EXPECT_EQ(app_.workspace().current_page(), 0);
    wait_for_page();
    EXPECT_TRUE(app_.page_area()->info_bar()->text().endsWith(QStringLiteral("第 1 / 2 页")));
}

// A long path never widens the window: the info bar elides the path in its
// middle, keeps the page number whole and shows the full path as a tooltip.
TEST_F(OpeningTest, LongPathIsElidedInsteadOfWideningTheWindow) {
    // The window has to be on screen before its size is taken, since layout may still change the
    // size of a window not yet shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    const QSize size_before = window_.size();
    // The folder is built from parts of 40 characters until the path reaches 250, which makes the
    // whole path long while each name stays well within the usual limit for a single file name.
    fixtures::fs::path folder = dir_.file("");
    while (folder.string().size() < 250) folder /= std::string(40, 'd');
    fixtures::fs::create_directories(folder);
    const QString path = QString::fromStdString((folder / "long.pdf").string());
    fixtures::write_pdf(folder / "long.pdf", pages({{595, 842}}));
    open(path);
    ASSERT_TRUE(dialogs_.errors.isEmpty()) << dialogs_.errors.join(";").toStdString();
    QApplication::processEvents();

    EXPECT_EQ(window_.size(), size_before);
    // The current size alone is not enough: a minimum wider than the window would force it to grow
    // at a later layout.
    EXPECT_LE(window_.minimumSizeHint().width(), size_before.width());
    const QString shown = app_.page_area()->info_bar()->text();
    // U+2026 is the ellipsis character. Together with the checks of both ends below, it shows that
    // the cut lies in the middle of the path.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("当前文件: ")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("long.pdf  |  第 1 / 1 页"))) << shown.toStdString();
    EXPECT_LE(app_.page_area()->info_bar()->fontMetrics().horizontalAdvance(shown),
              app_.page_area()->info_bar()->width());
    EXPECT_EQ(app_.page_area()->info_bar()->toolTip(), path);
}

// The page list's bar shows a handle only when there is something to scroll.
TEST_F(OpeningTest, PageListBarHasAHandleOnlyWhenItCanScroll) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Counts the distinct colours in a picture of the scroll bar. A bare trough is one flat
    // colour, so 1 means no handle and more than 1 means that something is drawn on it.
    const auto colours = [this] {
        QApplication::processEvents();
        const QImage image = app_.page_list()->scroll_bar()->grab().toImage();
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
        return seen.size();
    };
    EXPECT_EQ(colours(), 1);  // empty list: the trough alone
    FixtureDoc many;
    many.pages.assign(200, FixturePage{.width = 595, .height = 842});
    open(write("many.pdf", many));
    EXPECT_GT(colours(), 1);
    // Going back to a single page checks that the handle goes away again, not just that it
    // appears.
    open(write("one.pdf", pages({{595, 842}})));
    EXPECT_EQ(colours(), 1);
}

// `carvelle FILE.pdf` opens the file once the event loop runs; a bad
// argument gives the usual open error, after the window is up.
TEST_F(OpeningTest, FileNamedOnTheCommandLineOpens) {
    const QString pdf = write("argument.pdf", pages({{595, 842}}));
    app_.open_from_arguments({QStringLiteral("carvelle"), pdf});
    // Nothing may be open yet at this point, as the call only schedules the opening. Without
    // processEvents() below, wait_for_opening() could return before the opening had begun.
    EXPECT_FALSE(app_.has_document());
    QApplication::processEvents();
    wait_for_opening();
    EXPECT_EQ(app_.workspace().document_path(), pdf);

    // The first argument is the program's own name, as in argv, and the second is the file. The
    // failed opening must leave argument.pdf open.
    app_.open_from_arguments({QStringLiteral("carvelle"), QStringLiteral("/no/such/file.pdf")});
    QApplication::processEvents();
    wait_for_opening();
    ASSERT_EQ(dialogs_.errors.size(), 1);
    EXPECT_TRUE(
        dialogs_.errors[0].startsWith(QStringLiteral("错误|无法打开PDF: 文件或文件夹不存在（")))
        << dialogs_.errors[0].toStdString();
    EXPECT_EQ(app_.workspace().document_path(), pdf);
}

// The list as the next start reads it from the settings file, where a list
// of one entry is a plain string.
TEST_F(OpeningTest, RecentFilesReadBackFromTheSettingsFile) {
    // The third case drops the entries that are not full paths, "t" and "m", and the repeated
    // path, leaving one file. The last stores a value that QSettings reads as a rectangle, not as
    // text, and must give an empty list.
    const struct {
        const char* stored;
        QStringList listed;
    } cases[] = {
        {"recent_files=/docs/one.pdf", {"/docs/one.pdf"}},
        {"recent_files=/docs/one.pdf, /docs/two.pdf", {"/docs/one.pdf", "/docs/two.pdf"}},
        {"recent_files=/docs/one.pdf, t, m, /docs/one.pdf", {"/docs/one.pdf"}},
        {"recent_files=@Rect(1 2 3 4)", {}},
    };
    const QString file = QSettings().fileName();
    for (const auto& c : cases) {
        {
            // Writes out pending changes before the file is replaced by hand, so they are not
            // written over the test's text later. The inner block then closes the file, which
            // flushes it, before the list is read.
            QSettings().sync();
            QFile settings(file);
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
            settings.write(QByteArray("[General]\n") + c.stored + "\n");
        }
        EXPECT_EQ(RecentFiles::list(), c.listed) << c.stored;
    }
}

// A damaged file gets a short Chinese reason, with the library's text kept.
TEST_F(OpeningTest, FailureReasonIsChinese) {
    fixtures::write_random_bytes(dir_.file("noise.pdf"), 4096, 7);
    open(QString::fromStdString(dir_.file("noise.pdf").string()));
    ASSERT_EQ(dialogs_.errors.size(), 1);
    // The expected text stops at the opening bracket because the library's own message follows it.
    EXPECT_TRUE(dialogs_.errors[0].startsWith(QStringLiteral("错误|无法打开PDF: 不是 PDF 文件（")))
        << dialogs_.errors[0].toStdString();
}

// A document that fails in a later step (no pages, a first page that
// cannot be drawn) changes nothing: the previous document stays open on its
// page, with its lines, zoom and choices.
TEST_F(OpeningTest, FailedOpenLeavesThePreviousDocumentAsItWas) {
    QString good = write("good.pdf", pages({{595, 842}, {595, 842}}));
    open(good);
    app_.next_page();
    wait_for_page();
    // Lines, zoom and choices are all moved off their defaults, and the info text is taken only
    // after the second page has rendered. The checks after each failure compare against exactly
    // these values.
    test_support::set_lines(app_.workspace(), {0.25, 0.75}, app_.workspace().lines_v());
    app_.page_view()->set_view(1.21, app_.page_view()->pan());
    test_support::set_choices(app_.workspace(), {true, false, true});
    const QString info = app_.page_area()->info_bar()->text();

    // One page drawing an image of 10^10 pixels: it opens, but cannot be drawn.
    const std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources "
        "<< /XObject << /I 5 0 R >> >> >>",
        "<< /Length 27 >>\nstream\nq 595 0 0 842 0 0 cm /I Do Q\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 100000 /Height 100000 /BitsPerComponent 8 "
        "/ColorSpace /DeviceRGB /Length 0 >>\nstream\n\nendstream",
    };
    // The bodies are numbered from 1 in list order, which their references rely on: "2 0 R" is the
    // page tree and "5 0 R" the image. Changing the order would break the file in a different way
    // from the one tested.
    fixtures::write_raw_pdf(dir_.file("unrenderable.pdf"), bodies);
    const QString unrenderable = QString::fromStdString(dir_.file("unrenderable.pdf").string());

    // The two files fail at different steps: the first has no page to show, the second has a page
    // whose image of 100000 by 100000 pixels stops the drawing.
    for (const QString& bad : {write("empty.pdf", FixtureDoc{}), unrenderable}) {
        dialogs_.errors.clear();
        open(bad);
        ASSERT_EQ(dialogs_.errors.size(), 1) << bad.toStdString();
        EXPECT_TRUE(dialogs_.errors[0].startsWith(QStringLiteral("错误|无法打开PDF: ")));
        EXPECT_EQ(app_.workspace().document_path(), good);
        EXPECT_EQ(app_.workspace().page_count(), 2);
        EXPECT_EQ(app_.workspace().current_page(), 1);
        EXPECT_EQ(app_.workspace().lines_h(), (std::vector<double>{0.25, 0.75}));
        EXPECT_EQ(app_.page_view()->zoom(), 1.21);
        EXPECT_EQ(app_.workspace().region_choices(), (std::vector<bool>{true, false, true}));
        EXPECT_EQ(app_.page_area()->info_bar()->text(), info);
        EXPECT_TRUE(app_.page_view()->picture().has_value());
    }
    app_.prev_page();  // the old document still renders its pages
    EXPECT_EQ(app_.workspace().current_page(), 0);
    wait_for_page();
    EXPECT_TRUE(app_.page_area()->info_bar()->text().endsWith(QStringLiteral("第 1 / 2 页")));
    // The list is cleared for each bad file, so the one entry left is from the last of them, and
    // turning the page added none.
    EXPECT_EQ(dialogs_.errors.size(), 1);
}

TEST_F(OpeningTest, FloatingButtonsSitAtTheEdgesOfTheCanvasArea) {
    open(write("three.pdf", pages({{595, 842}, {595, 842}, {595, 842}})));
    // The middle page of three has a neighbour on both sides, so both buttons have somewhere to
    // go.
    app_.next_page();
    wait_for_page();
    QWidget* area = app_.page_area();
    QRect prev = app_.page_area()->previous_button()->geometry();
    QRect next = app_.page_area()->next_button()->geometry();
    EXPECT_EQ(prev.left(), static_cast<int>(area->width() * 0.02));
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width. In an
    // area 1000 wide, a button ending at the 98% mark has right() 979, and adding 1 gives 980.
    EXPECT_EQ(next.right() + 1, static_cast<int>(area->width() * 0.98));
    // One pixel of tolerance covers the rounding when a height is halved in whole numbers.
    EXPECT_NEAR(prev.center().y(), area->height() / 2, 1);
    window_.resize(1400, 900);
    QCoreApplication::processEvents();
    // The geometry is read again because next is a copy from before the resize, while area points
    // to the live widget and already gives the new width.
    EXPECT_EQ(app_.page_area()->next_button()->geometry().right() + 1,
              static_cast<int>(area->width() * 0.98));
}

}  // namespace
}  // namespace carvelle
