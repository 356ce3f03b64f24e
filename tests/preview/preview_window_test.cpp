// The preview window: opening guards, batches, single-page mode, closing,
// placement, wheel scrolling, the ratio filter and the card layout.
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <chrono>

#include "layout/page_selection.h"
#include "model/pool_jobs.h"
#include "pdf/document_slot.h"
#include "preview/region_card.h"
#include "preview_test_support.h"
#include "tests/support/workspace_setup.h"
#include "ui/dialogs.h"

namespace carvelle::preview_test {
namespace {

// The offscreen platform warns about every window feature it lacks; those
// lines would bury the test output.
class QuietOffscreenPlatform : public ::testing::Environment {
  public:
    void SetUp() override {
        // The handler is passed as a plain function pointer, so the lambda can't capture anything;
        // the handler it replaces is therefore kept in a static member.
        previous_ = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (message.startsWith("This plugin does not support")) return;
                // Other messages still reach the handler that was installed before, so real
                // warnings stay visible.
                if (previous_) previous_(type, context, message);
            });
    }

  private:
    static inline QtMessageHandler previous_ = nullptr;
};
// Registered during static initialisation, so that SetUp runs before the first test. The framework
// takes ownership of the environment and deletes it; the variable exists just to run the
// registration.
[[maybe_unused]] ::testing::Environment* const quiet_platform =
    ::testing::AddGlobalTestEnvironment(new QuietOffscreenPlatform);

// Waits for the whole batch first, because the frames after the first page's are added in later
// turns of the event loop.
QStringList page_frame_titles(PreviewDialog* window) {
    wait_until_built(window);
    QStringList titles;
    for (QGroupBox* box : window->findChildren<QGroupBox*>()) titles << box->title();
    return titles;
}

// The titles expected for pages `first` to `last`, both counted from 1 and both included.
QStringList frame_titles(int first, int last) {
    QStringList titles;
    for (int n = first; n <= last; ++n) titles << QStringLiteral("第 %1 页").arg(n);
    return titles;
}

// Stands in for the real dialogs and notes each warning as "title|text", so a test can compare the
// wording without a message box waiting for a click.
class RecordingDialogs : public StandardDialogs {
  public:
    QStringList warnings;
    void show_warning(QWidget*, const QString& title, const QString& text) override {
        warnings << title + "|" + text;
    }
};

using PreviewWindowTest = PreviewTest;

// Two refusals that differ: with no document the preview stays silent, while a document without
// cut lines brings up exactly one warning.
TEST_F(PreviewWindowTest, OpensNothingWithoutADocumentAndWarnsWithoutCutLines) {
    RecordingDialogs recorder;
    set_dialogs(&recorder);
    open_preview();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(recorder.warnings.isEmpty());

    open(pages(1));
    // A newly opened document has a default cut line, which must be removed to reach the warning.
    test_support::set_lines(workspace, {}, {});
    open_preview();
    // The recorder lives on this test's stack, so it is unhooked before it goes out of scope.
    set_dialogs(nullptr);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(recorder.warnings, QStringList{"警告|请先添加分割线"});
}

TEST_F(PreviewWindowTest, ShowsBatchesOfTenPages) {
    // Each row opens its own document, moves to `batch` and lists what the bar and the page frames
    // must then show. The two rows of 11 pages look at the same document from its first and its
    // last batch.
    const struct {
        int pages;
        int batch;  // shown after go_next_page from batch 1
        const char* label;
        bool prev_enabled, next_enabled;
        int first, last;
    } cases[] = {
        {10, 1, "当前显示页面: 1 - 10 (共 10 页)", false, false, 1, 10},
        {11, 1, "当前显示页面: 1 - 10 (共 11 页)", false, true, 1, 10},
        {11, 2, "当前显示页面: 11 - 11 (共 11 页)", true, false, 11, 11},
        {25, 3, "当前显示页面: 21 - 25 (共 25 页)", true, false, 21, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        open(pages(c.pages), "doc" + std::to_string(c.pages) + ".pdf");
        open_preview();
        ASSERT_FALSE(dialog.isNull());
        // The event that builds and shows the window makes only the first
        // page's cards; the others follow in later turns of the event loop.
        EXPECT_EQ(dialog->findChildren<QGroupBox*>().size(), 1);
        EXPECT_EQ(dialog->windowTitle(), "全部分割预览");
        // Adding 9 before the integer division rounds up: 11 pages give 20 / 10 = 2 batches.
        EXPECT_EQ(dialog->batch_count(), (c.pages + 9) / 10);
        // No events have run since the window opened, so these steps leave a batch of which just
        // the first page is built. Cards still pending from it must not turn up in the batch
        // checked below.
        for (int b = 1; b < c.batch; ++b) dialog->go_next_batch();
        EXPECT_EQ(dialog->batch(), c.batch);
        EXPECT_EQ(page_label()->text().toStdString(), c.label);
        EXPECT_EQ(dialog->pagination()->prev_button()->isEnabled(), c.prev_enabled);
        EXPECT_EQ(dialog->pagination()->next_button()->isEnabled(), c.next_enabled);
        EXPECT_TRUE(dialog->pagination()->isVisibleTo(dialog));
        // Comparing the full list of titles also catches frames left over from a batch shown
        // earlier.
        EXPECT_EQ(page_frame_titles(dialog), frame_titles(c.first, c.last));
        // Every page of the batch has its two cards (the default cut line).
        EXPECT_EQ(cards().size(), static_cast<std::size_t>(2 * (c.last - c.first + 1)));

        // The buttons at the ends change nothing.
        if (!c.next_enabled) {
            dialog->go_next_batch();
            EXPECT_EQ(dialog->batch(), c.batch);
        }
        if (!c.prev_enabled) {
            dialog->go_prev_batch();
            EXPECT_EQ(dialog->batch(), c.batch);
        }
        // The next row opens another document in the same workspace, so this preview has to end
        // first.
        close_preview();
    }
}

// Two steps forward and one back over 25 pages end on the middle batch, pages 11 to 20, which
// shows that both buttons rebuild the frames from the current batch.
TEST_F(PreviewWindowTest, BatchButtonsStepThroughTheBatches) {
    open(pages(25));
    open_preview();
    dialog->pagination()->next_button()->click();
    dialog->pagination()->next_button()->click();
    EXPECT_EQ(dialog->batch(), 3);
    dialog->pagination()->prev_button()->click();
    EXPECT_EQ(dialog->batch(), 2);
    EXPECT_EQ(page_frame_titles(dialog), frame_titles(11, 20));
}

// A long document: any batch by its number, and the paging keys.
TEST_F(PreviewWindowTest, BatchFieldAndKeysReachAnyBatch) {
    open(pages(45));
    open_preview();
    ASSERT_FALSE(dialog.isNull());
    auto* field = dialog->findChild<QSpinBox*>(QStringLiteral("batch_field"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->maximum(), 5);
    EXPECT_EQ(field->accessibleName(), QStringLiteral("跳转到"));
    // Focus and key presses depend on the window being active, so the test waits for that before
    // typing.
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));

    field->setFocus();
    // With the old value selected, the typed 4 replaces it; otherwise the digit would be added to
    // the 1 already there and exceed the maximum of 5.
    field->selectAll();
    QTest::keyClicks(field, "4");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(dialog->batch(), 4);
    EXPECT_EQ(page_label()->text(), "当前显示页面: 31 - 40 (共 45 页)");

    // The keys build on one another, each starting from the batch the last one left: End goes to
    // 5, Page Down stays there, Page Up gives 4, Home gives 1, Page Up stays, and Page Down ends
    // on 2.
    const struct {
        Qt::Key key;
        int batch;
    } keys[] = {{Qt::Key_End, 5},  {Qt::Key_PageDown, 5}, {Qt::Key_PageUp, 4},
                {Qt::Key_Home, 1}, {Qt::Key_PageUp, 1},   {Qt::Key_PageDown, 2}};
    for (const auto& k : keys) {
        QTest::keyClick(dialog, k.key);
        EXPECT_EQ(dialog->batch(), k.batch) << k.key;
        EXPECT_EQ(field->value(), k.batch) << k.key;  // the field follows
    }
    EXPECT_EQ(page_frame_titles(dialog), frame_titles(11, 20));
    close_preview();
}

TEST_F(PreviewWindowTest, SinglePageModeShowsTheCurrentPageWithoutPagination) {
    open(pages(11));
    test_support::set_option(workspace, &exporting::ExportOptions::export_all_pages, false);
    workspace.set_current_page(4);
    open_preview();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(dialog->windowTitle(), "单页预览");
    EXPECT_EQ(dialog->batch_count(), 1);
    EXPECT_EQ(page_label()->text(), "当前单页预览: 第 5 页");
    EXPECT_FALSE(dialog->pagination()->isVisibleTo(dialog));
    EXPECT_EQ(page_frame_titles(dialog), frame_titles(5, 5));
    for (RegionPicture* card : cards()) EXPECT_EQ(meta_of(card).page_num, 4);
}

TEST_F(PreviewWindowTest, CardsComeInTheOrderOfTheExportsPages) {
    // Cut in two at the spine: left half first, or right half first when the
    // book is read right to left.
    for (const auto order :
         {exporting::ReadingOrder::LeftToRight, exporting::ReadingOrder::RightToLeft}) {
        SCOPED_TRACE(static_cast<int>(order));
        open(pages(1));
        test_support::set_lines(workspace, {}, {0.5});
        exporting::ExportOptions options = workspace.export_options();
        options.order = order;
        workspace.set_export_options(options);
        open_preview();
        ASSERT_FALSE(dialog.isNull());
        const std::vector<RegionPicture*> shown = cards();  // left half, right half
        ASSERT_EQ(shown.size(), 2u);
        const int left_x = shown[0]->mapTo(dialog, QPoint(0, 0)).x();
        const int right_x = shown[1]->mapTo(dialog, QPoint(0, 0)).x();
        if (order == exporting::ReadingOrder::RightToLeft)
            EXPECT_LT(right_x, left_x);
        else
            EXPECT_LT(left_x, right_x);
        close_preview();
    }
}

TEST_F(PreviewWindowTest, BookletCardsNameTheOutputPageTheyBecome) {
    // Spreads [8|1] [2|7] [6|3] [4|5], cut at the spine.
    open(pages(4));
    test_support::set_lines(workspace, {}, {0.5});
    exporting::ExportOptions options = workspace.export_options();
    options.order = exporting::ReadingOrder::Booklet;
    workspace.set_export_options(options);
    open_preview();
    ASSERT_FALSE(dialog.isNull());
    QStringList titles;
    for (RegionPicture* card : cards())  // page by page, left half first
        titles << qobject_cast<RegionCard*>(card->parentWidget())->title();
    EXPECT_EQ(titles, QStringList({"区域 1 \u2192 第 8 页", "区域 2 \u2192 第 1 页",
                                   "区域 1 \u2192 第 2 页", "区域 2 \u2192 第 7 页",
                                   "区域 1 \u2192 第 6 页", "区域 2 \u2192 第 3 页",
                                   "区域 1 \u2192 第 4 页", "区域 2 \u2192 第 5 页"}));
    close_preview();
}

// The expected position is the main window's centre less 525 and 400, the halves of 1050 and 800,
// with odd sizes halved downwards: 1201 gives 600 and 799 gives 399. Negative results are kept and
// not moved back onto the screen.
TEST_F(PreviewWindowTest, CentringUsesTheMainWindowsCentreRoundingDown) {
    const struct {
        QRect main;
        QPoint expected;
    } cases[] = {
        {QRect(100, 50, 1200, 800), QPoint(175, 50)},
        {QRect(10, 20, 1201, 799), QPoint(10 + 600 - 525, 20 + 399 - 400)},
        // Used as computed. (The main window cannot be much lower: the
        // control panel's rows need about 660 pixels.)
        {QRect(0, 0, 801, 721), QPoint(-125, -40)},
        {QRect(-300, 0, 1001, 701), QPoint(-300 + 500 - 525, 350 - 400)},
    };
    main_window.hide();
    // Without a parent its position is in screen coordinates, like that of the main window.
    QWidget popup(nullptr, Qt::Window);
    for (const auto& c : cases) {
        main_window.move(c.main.topLeft());
        main_window.resize(c.main.size());
        PreviewDialog::center_over(&popup, &main_window);
        EXPECT_EQ(popup.pos(), c.expected) << c.main.x() << "," << c.main.width();
    }
}

TEST_F(PreviewWindowTest, IsAModal1050By800WindowOverTheMainWindow) {
    open(pages(1));
    main_window.setGeometry(QRect(100, 50, 1200, 800));
    // Lets the new geometry take effect before the preview reads it to place itself.
    QCoreApplication::processEvents();
    open_preview();
    ASSERT_FALSE(dialog.isNull());
    // The widths 1200 and 1050 leave an offset of 75; both heights are 800, so the tops line up.
    EXPECT_EQ(dialog->pos(), main_window.pos() + QPoint(600 - 525, 400 - 400));
    EXPECT_EQ(dialog->size(), QSize(1050, 800));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->parentWidget(), &main_window);
    auto* bar = dialog->findChild<QWidget*>("preview_bottom_bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->property("role").toString(), "secondary");
    EXPECT_TRUE(bar->isAncestorOf(dialog->pagination()));
}

TEST_F(PreviewWindowTest, ClosingEmptiesTheQueueKillsTheCardsAndFreesTheWindow) {
    open(pages(25));
    test_support::set_lines(workspace, workspace.lines_h(), {0.5});
    open_preview();
    std::vector<QPointer<RegionPicture>> shown;
    for (RegionPicture* card : cards()) shown.push_back(card);
    ASSERT_EQ(shown.size(), 40u);
    QPointer<PreviewDialog> closed = dialog;
    EXPECT_TRUE(workspace.is_previewing());  // layout edits wait

    dialog->end();
    EXPECT_FALSE(workspace.is_previewing());
    EXPECT_TRUE(closed->has_ended());
    EXPECT_EQ(closed->waiting_pictures(), 0);
    // Pictures on their way when it ended do not land in its cards.
    std::vector<bool> drawn_at_end;
    for (const auto& card : shown) drawn_at_end.push_back(drawn(card));
    ASSERT_TRUE(wait_for_pool_jobs(std::chrono::seconds(30)));
    QCoreApplication::sendPostedEvents();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (!shown[i]) continue;
        EXPECT_EQ(drawn(shown[i]), drawn_at_end[i]) << i;
    }
    EXPECT_FALSE(closed->isVisible());
    flush_deletes();
    EXPECT_TRUE(closed.isNull());

    // The window's own close button closes the same way.
    open_preview();
    QPointer<PreviewDialog> second = dialog;
    QSignalSpy ended(second.data(), &PreviewDialog::ended);
    EXPECT_TRUE(workspace.is_previewing());
    second->close();
    EXPECT_FALSE(workspace.is_previewing());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(second->waiting_pictures(), 0);
    flush_deletes();
    EXPECT_TRUE(second.isNull());
}

TEST_F(PreviewWindowTest, ReopeningStartsAtBatchOneWithEarlierChoices) {
    open(pages(11));
    open_preview();
    // Turns off the second region of page 1, which is entry 1 of the choices.
    toggle_of(cards()[1])->click();
    EXPECT_FALSE(workspace.region_choices()[1]);
    // Leaves batch 1, so that finding batch 1 after reopening shows a fresh start and not a
    // remembered position.
    dialog->go_next_batch();
    close_preview();

    open_preview();
    EXPECT_EQ(dialog->batch(), 1);
    EXPECT_EQ(page_label()->text(), "当前显示页面: 1 - 10 (共 11 页)");
    // These are new cards, so their switches can have the earlier state just from the workspace's
    // choices.
    std::vector<RegionPicture*> shown = cards();
    EXPECT_TRUE(toggle_of(shown[0])->isChecked());
    EXPECT_FALSE(toggle_of(shown[1])->isChecked());
}

// A page tree that names 12 pages of which 11 exist: the second batch
// holds the missing page. It opens with the cards it can draw; the missing
// page's cards say why, and nothing is reported as a failed build.
TEST_F(PreviewWindowTest, AnUnreadablePageShowsItsCardsWithTheReason) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < 11; ++i) {
        kids += std::to_string(3 + i) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 12 >>";
    const fixtures::fs::path path = dir.file("twelve_of_eleven.pdf");
    fixtures::write_raw_pdf(path, objects);
    test_support::open_document(workspace, path);
    ASSERT_EQ(workspace.page_count(), 12);
    test_support::set_lines(workspace, {0.5}, {});

    testing::internal::CaptureStderr();
    open_preview();
    ASSERT_FALSE(dialog.isNull());
    dialog->go_next_batch();
    ASSERT_FALSE(dialog.isNull()) << "the batch with the missing page closed the preview";
    EXPECT_EQ(dialog->batch(), 2);
    EXPECT_EQ(page_label()->text(), "当前显示页面: 11 - 12 (共 12 页)");
    std::vector<RegionPicture*> shown = cards();
    ASSERT_EQ(shown.size(), 4u);
    ASSERT_TRUE(wait_until([&] { return drawn(shown[0]) && drawn(shown[1]); }));
    for (RegionPicture* card : {shown[2], shown[3]}) {
        EXPECT_EQ(meta_of(card).page_num, 11);
        EXPECT_FALSE(drawn(card));
        const QString text = card->placeholder();
        EXPECT_TRUE(text.startsWith(QStringLiteral("无法读取此页\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("12"))) << text.toStdString();
        EXPECT_FALSE(toggle_of(card)->isEnabled());
        EXPECT_FALSE(toggle_of(card)->isChecked());
    }
    // The page's choices stay as they were.
    EXPECT_TRUE(workspace.region_choices()[22]);
    EXPECT_TRUE(workspace.region_choices()[23]);
    // Back to the first batch and on again: the preview stays.
    dialog->go_prev_batch();
    dialog->go_next_batch();
    EXPECT_EQ(cards().size(), 4u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A batch that cannot be built at all (the document gone from its slot):
// the report on standard error, and the window closes.
TEST_F(PreviewWindowTest, AFailedBuildReportsOnStandardErrorAndLeavesNoWindow) {
    open(pages(12));
    open_preview();
    ASSERT_FALSE(dialog.isNull());
    pdf::DocumentSlot empty;
    workspace.document()->swap_documents(empty);
    testing::internal::CaptureStderr();
    dialog->go_next_batch();
    const std::string report = testing::internal::GetCapturedStderr();
    workspace.document()->swap_documents(empty);
    EXPECT_NE(report.find("预览窗口构建失败: "), std::string::npos) << report;
    EXPECT_NE(report.find("generate_page_preview_content (page 11)"), std::string::npos) << report;
    EXPECT_NE(report.find("load_current_preview_page (batch 2)"), std::string::npos) << report;
    flush_deletes();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_FALSE(workspace.is_previewing());

    // The next attempt works again.
    open_preview();
    EXPECT_FALSE(dialog.isNull());
}

// ---- wheel ----------------------------------------------------------------------

class PreviewWheelTest : public PreviewTest {
  protected:
    QScrollArea* area() { return dialog->findChild<QScrollArea*>("preview_scroll_area"); }
    QWidget* scroll_frame() { return dialog->findChild<QWidget*>("preview_scroll_frame"); }
    // Sends the pointer's arrival or departure straight to the scroll frame, so the tests don't
    // depend on where the real pointer is. Arrival needs its own event class because it carries
    // positions.
    void send(QEvent::Type type) {
        if (type == QEvent::Enter) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(scroll_frame(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(scroll_frame(), &leave);
        }
    }
    // `delta` is the vertical angle in Qt's units, 120 for one notch and positive when turned away
    // from the user. The pixel delta stays empty, as with an ordinary mouse wheel.
    static void wheel(QWidget* target, int delta) {
        QWheelEvent event(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(target, &event);
    }
};

TEST_F(PreviewWheelTest, ScrollsByTenthsOfTheViewOnlyWhileThePointerIsOverTheArea) {
    open(pages(10));
    open_preview();
    QScrollBar* bar = area()->verticalScrollBar();
    // The scroll range follows the cards once their layout has run.
    ASSERT_TRUE(wait_until([&] { return bar->maximum() > 1000; }));
    const int visible = area()->viewport()->height();
    // The wheel is turned over a card inside the area, which shows that the cards don't keep the
    // event from scrolling it.
    QWidget* over_card = cards()[3];

    // One unit is a tenth of the visible height; n units move by n tenths,
    // truncated.
    const struct {
        const char* what;
        bool pointer_inside;
        int start, delta, units;
    } cases[] = {
        {"one notch down", true, 0, -120, 1},      {"two notches down", true, 0, -240, 2},
        {"one notch up", true, 400, 120, -1},      {"three notches up", true, 600, 360, -3},
        {"less than a notch", true, 500, -119, 0}, {"less than a notch up", true, 500, 119, 0},
        {"a notch and a half", true, 0, -180, 1},  {"pointer left the area", false, 500, -120, 0},
    };
    for (const auto& c : cases) {
        send(c.pointer_inside ? QEvent::Enter : QEvent::Leave);
        bar->setValue(c.start);
        wheel(over_card, c.delta);
        // Truncation comes after multiplying by the units: with a visible height of 655, three
        // units up would move by 196, not by 3 * 65 = 195.
        EXPECT_EQ(bar->value(), c.start + static_cast<int>(c.units * 0.1 * visible)) << c.what;
    }
}

TEST_F(PreviewWheelTest, DoesNotScrollWhenEverythingFits) {
    open(pages(1));
    open_preview();
    wait_until_built(dialog);
    QCoreApplication::processEvents();
    // With the pointer inside, the wheel is allowed to scroll, so a bar that stays at 0 is due to
    // the content fitting and not to the pointer check.
    send(QEvent::Enter);
    QScrollBar* bar = area()->verticalScrollBar();
    wheel(cards()[0], -120);
    EXPECT_EQ(bar->value(), 0);
    wheel(area()->viewport(), -480);
    EXPECT_EQ(bar->value(), 0);
}

// ---- ratio filter -------------------------------------------------------------------

TEST_F(PreviewWindowTest, RatioFilterWritesTheChoicesOfBadRatioRegionsOnly) {
    // Left region 59.5 x 842 (ratio 0.07, bad), right 535.5 x 842 (good).
    open(pages(1, 595, 842));
    test_support::set_lines(workspace, {}, {0.1});
    const struct {
        const char* what;
        bool filter;
        bool click_left, click_right;  // the user's clicks before the next build
        bool left, right;              // entries after the build
    } steps[] = {
        {"first build, filter on", true, false, false, false, true},
        {"user turns the bad one on and the good one off", true, true, true, false, false},
        {"filter off turns bad ones back on", false, false, false, true, false},
        {"user turns the bad one off, filter still off", false, true, false, true, false},
        {"user turns the good one back on, filter on", true, false, true, false, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (dialog) {
            std::vector<RegionPicture*> shown = cards();
            if (step.click_left) toggle_of(shown[0])->click();
            if (step.click_right) toggle_of(shown[1])->click();
            close_preview();
        }
        test_support::set_option(workspace, &exporting::ExportOptions::filter_by_ratio,
                                 step.filter);
        open_preview();
        ASSERT_EQ(workspace.region_choices().size(), 2u);
        EXPECT_EQ(workspace.region_choices()[0], step.left);
        EXPECT_EQ(workspace.region_choices()[1], step.right);
        std::vector<RegionPicture*> shown = cards();
        EXPECT_EQ(toggle_of(shown[0])->isChecked(), step.left);
        EXPECT_EQ(toggle_of(shown[1])->isChecked(), step.right);
    }
}

// With the filter on, a bad-ratio card shows that it is left out: its
// switch off, locked and reading "已过滤", the reason as tooltip, the
// picture fainter. With the filter off, as the option is when the preview
// is opened or a batch built, the card is like any other.
TEST_F(PreviewWindowTest, AFilteredRegionsCardSaysSoAndItsSwitchCannotTurnOn) {
    // Left region 59.5 x 842 (ratio 0.07, bad), right 535.5 x 842 (good).
    open(pages(12, 595, 842));
    test_support::set_lines(workspace, {}, {0.1});
    for (const bool filter : {true, false, true}) {
        SCOPED_TRACE(filter);
        test_support::set_option(workspace, &exporting::ExportOptions::filter_by_ratio, filter);
        open_preview();
        for (int batch : {1, 2}) {
            if (batch == 2) dialog->go_next_batch();
            std::vector<RegionPicture*> shown = cards();
            ASSERT_TRUE(wait_until([&] { return all_drawn(); }));
            RegionPicture* bad = shown[0];
            RegionPicture* good = shown[1];
            ToggleSwitch* bad_switch = toggle_of(bad);
            EXPECT_EQ(bad_switch->isEnabled(), !filter);
            EXPECT_EQ(bad_switch->isChecked(), !filter);
            EXPECT_EQ(bad_switch->text(), filter ? "已过滤" : "导出");
            EXPECT_EQ(bad->toolTip(), filter ? "宽高比超出范围，已过滤" : "");
            EXPECT_EQ(bad->dimmed(), filter);
            bad_switch->click();
            EXPECT_FALSE(bad_switch->isChecked());
            EXPECT_EQ(
                workspace.region_choices()[static_cast<std::size_t>(2 * meta_of(bad).page_num)],
                false);
            // The good one as always.
            EXPECT_TRUE(toggle_of(good)->isEnabled());
            EXPECT_EQ(toggle_of(good)->text(), "导出");
            EXPECT_FALSE(good->dimmed());
            // The red corner mark in the bad region's top-left: plain red,
            // or pale on the filtered card.
            const QColor mark = bad->picture().pixelColor(2, 2);
            EXPECT_GT(mark.red(), 200);
            EXPECT_EQ(mark.green() > 100, filter) << mark.name().toStdString();
            // The turned-off bad region is on again when the filter goes on.
            if (!filter) bad_switch->click();
        }
        close_preview();
    }
}

// The option as it is when a batch is built: switched off while the
// preview is open, the next batch's bad-ratio cards are ordinary ones.
TEST_F(PreviewWindowTest, TheNextBatchFollowsTheFilterAsItIsThen) {
    open(pages(12, 595, 842));
    test_support::set_lines(workspace, {}, {0.1});
    open_preview();
    ASSERT_TRUE(toggle_of(cards()[0])->text() == "已过滤");
    test_support::set_option(workspace, &exporting::ExportOptions::filter_by_ratio, false);
    dialog->go_next_batch();
    RegionPicture* bad = cards()[0];
    EXPECT_EQ(meta_of(bad).page_num, 10);
    EXPECT_TRUE(toggle_of(bad)->isEnabled());
    EXPECT_TRUE(toggle_of(bad)->isChecked());
    EXPECT_EQ(toggle_of(bad)->text(), "导出");
    EXPECT_FALSE(bad->dimmed());
}

TEST_F(PreviewWindowTest, RatiosOfExactlyTheThresholdsKeepTheUsersChoice) {
    const struct {
        double width, height;
        const char* what;
    } cases[] = {
        {30, 100, "two 15 x 100 regions: ratio 0.15"},
        {2000, 100, "two 1000 x 100 regions: ratio 10"},
        {29.9, 100, "ratio 0.1495: bad"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(pages(1, c.width, c.height), "ratio" + std::to_string(n++) + ".pdf");
        test_support::set_lines(workspace, {}, {0.5});
        test_support::set_choices(workspace, {false, false});
        test_support::set_option(workspace, &exporting::ExportOptions::filter_by_ratio, false);
        open_preview();
        bool bad = c.width / 2 / c.height < 0.15;
        EXPECT_EQ(workspace.region_choices()[0], bad);
        EXPECT_EQ(workspace.region_choices()[1], bad);
        close_preview();
    }
}

TEST_F(PreviewWindowTest, BuildingExtendsTheChoicesAndTogglesWriteOnlyInsideTheList) {
    open(pages(12));
    test_support::set_lines(workspace, {0.5}, {0.5});
    test_support::set_choices(workspace, {false});
    open_preview();
    ASSERT_EQ(workspace.region_choices().size(), 48u);  // all pages, not only the batch
    EXPECT_FALSE(workspace.region_choices()[0]);        // kept
    EXPECT_TRUE(workspace.region_choices()[47]);

    std::vector<RegionPicture*> shown = cards();
    ToggleSwitch* seventh = toggle_of(shown[6]);
    EXPECT_EQ(title_of(shown[6]), "区域 3");  // page 2, row 1, column 0
    seventh->click();
    EXPECT_FALSE(workspace.region_choices()[6]);
    seventh->click();
    EXPECT_TRUE(workspace.region_choices()[6]);

    // The list was emptied by a new layout (a document opened meanwhile)
    // while the cards stayed.
    workspace.start_layout({}, {}, layout::Axis::Horizontal);
    seventh->click();
    EXPECT_TRUE(workspace.region_choices().empty());
}

// ---- region choices in bulk ---------------------------------------------------------

// The bulk menu as it opens: its entries' texts (a separator as "-").
QStringList bulk_entries(PreviewDialog* window) {
    QMenu* menu = window->bulk_button()->menu();
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
    return texts;
}

QAction* bulk_action(PreviewDialog* window, const QString& text, const QString& sub = {}) {
    QMenu* menu = window->bulk_button()->menu();
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (action->text() != text) continue;
        if (sub.isEmpty()) return action;
        for (QAction* inner : action->menu()->actions())
            if (inner->text() == sub) return inner;
    }
    return nullptr;
}

std::vector<bool> toggles_shown(const std::vector<RegionPicture*>& shown) {
    std::vector<bool> on;
    for (RegionPicture* card : shown)
        on.push_back(card->parentWidget()->findChild<ToggleSwitch*>()->isChecked());
    return on;
}

TEST_F(PreviewWindowTest, BulkMenuTurnsTheShownRegionsOrRegionKOfEveryPageOnAndOff) {
    open(pages(12));  // two batches; the default line cuts each page in two
    open_preview();
    ASSERT_EQ(workspace.region_choices().size(), 24u);
    EXPECT_EQ(bulk_entries(dialog), (QStringList{"显示的区域全部导出", "显示的区域全部不导出", "-",
                                                 "每一页的区域 1", "每一页的区域 2"}));
    const std::vector<RegionPicture*> shown = cards();
    ASSERT_EQ(shown.size(), 20u);
    QSignalSpy choices_changed(&workspace, &model::WorkspaceModel::choices_changed);

    // The regions shown (pages 1-10) go off, pages 11 and 12 keep theirs; the
    // cards follow.
    bulk_action(dialog, "显示的区域全部不导出")->trigger();
    EXPECT_EQ(choices_changed.count(), 1);
    layout::RegionStatus expected(24, true);
    std::fill(expected.begin(), expected.begin() + 20, false);
    EXPECT_EQ(workspace.region_choices(), expected);
    EXPECT_EQ(toggles_shown(shown), std::vector<bool>(20, false));

    // Region 2 of every page, on every page of the document.
    bulk_action(dialog, "每一页的区域 2", "全部导出")->trigger();
    for (std::size_t i = 1; i < 24; i += 2) expected[i] = true;
    EXPECT_EQ(workspace.region_choices(), expected);
    bulk_action(dialog, "每一页的区域 1", "全部不导出")->trigger();
    for (std::size_t i = 0; i < 24; i += 2) expected[i] = false;
    EXPECT_EQ(workspace.region_choices(), expected);
    EXPECT_EQ(toggles_shown(shown).front(), false);
    EXPECT_EQ(toggles_shown(shown)[1], true);

    // On the second batch "the regions shown" are its own.
    dialog->go_next_batch();
    EXPECT_EQ(dialog->shown_pages(), (std::vector<int>{10, 11}));
    bulk_action(dialog, "显示的区域全部导出")->trigger();
    std::fill(expected.begin() + 20, expected.end(), true);
    EXPECT_EQ(workspace.region_choices(), expected);
    EXPECT_EQ(toggles_shown(cards()), std::vector<bool>(4, true));
}

// A bulk choice reaches the cards, but a filtered card's switch stays off:
// the region is not exported whatever its choice says.
TEST_F(PreviewWindowTest, ABulkChoiceLeavesAFilteredCardsSwitchOff) {
    open(pages(12, 595, 842));
    test_support::set_lines(workspace, {}, {0.1});
    open_preview();
    const std::vector<RegionPicture*> shown = cards();
    ASSERT_TRUE(wait_until([&] { return all_drawn(); }));
    for (const auto& [entry, sub] :
         {std::pair<QString, QString>{"显示的区域全部导出", {}}, {"每一页的区域 1", "全部导出"}}) {
        SCOPED_TRACE(entry.toStdString());
        bulk_action(dialog, "显示的区域全部不导出")->trigger();
        bulk_action(dialog, entry, sub)->trigger();
        ToggleSwitch* bad = toggle_of(shown[0]);
        EXPECT_FALSE(bad->isChecked());
        EXPECT_FALSE(bad->isEnabled());
        EXPECT_EQ(bad->text(), "已过滤");
        EXPECT_TRUE(shown[0]->dimmed());
        // The good region beside it follows the bulk choice: on with the
        // shown regions, off when only region 1 was turned on.
        EXPECT_EQ(toggle_of(shown[1])->isChecked(), sub.isEmpty());
    }
}

// Each page is previewed with the layout it follows: covers left whole show
// one card, the odd pages' own layout its three; the cards' regions and the
// bulk choices follow the document-wide numbering of those pages.
TEST_F(PreviewWindowTest, EachPageShowsTheRegionsOfItsOwnLayout) {
    open(pages(5));  // the default line cuts each page in two
    ASSERT_TRUE(workspace.make_whole(layout::parse_page_selection("1,last").selection));
    workspace.set_current_page(2);
    workspace.set_apply_to(model::ApplyTo::OddPages);
    // The odd set comes after the covers' and wins on pages 1 and 5; the
    // last page is then made whole again.
    ASSERT_TRUE(workspace.split_equally(3));
    ASSERT_TRUE(workspace.make_whole(layout::PageSelection::last_page()));
    // Pages: 1 odd (3), 2 base (2), 3 odd (3), 4 base (2), 5 whole (1).
    const layout::RegionNumbering numbering = workspace.region_numbering();
    ASSERT_EQ(numbering.total(), 11);
    open_preview();
    EXPECT_EQ(workspace.region_choices().size(), 11u);
    const std::vector<RegionPicture*> shown = cards();
    ASSERT_EQ(shown.size(), 11u);
    EXPECT_EQ(bulk_entries(dialog).size(), 2u + 1 + 3);  // regions 1 ... 3

    bulk_action(dialog, "每一页的区域 3", "全部不导出")->trigger();
    layout::RegionStatus expected(11, true);
    expected[static_cast<std::size_t>(numbering.index_of(0, 3))] = false;
    expected[static_cast<std::size_t>(numbering.index_of(2, 3))] = false;
    EXPECT_EQ(workspace.region_choices(), expected);
    EXPECT_EQ(toggles_shown(shown), std::vector<bool>(expected.begin(), expected.end()));
}

// A region left out is faded, one exported is not; the switch, a bulk
// choice or a choice made elsewhere all change it.
TEST_F(PreviewWindowTest, AnUnchosenCardIsFaded) {
    open(pages(1));
    test_support::set_choices(workspace, {false, true});
    open_preview();
    const std::vector<RegionPicture*> shown = cards();
    ASSERT_EQ(shown.size(), 2u);
    const auto faded = [](RegionPicture* card) {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(card->graphicsEffect());
        return effect != nullptr && effect->opacity() < 0.5;
    };
    EXPECT_TRUE(faded(shown[0]));
    EXPECT_FALSE(faded(shown[1]));
    toggle_of(shown[0])->click();
    EXPECT_FALSE(faded(shown[0]));
    workspace.set_region_chosen(1, false);
    EXPECT_TRUE(faded(shown[1]));
    EXPECT_FALSE(toggle_of(shown[1])->isChecked());
}

// ---- card layout ------------------------------------------------------------------

struct CellPlace {
    int row, column;
    friend bool operator==(const CellPlace&, const CellPlace&) = default;
};

// The grid holds the cell around the card and not the card itself, so the lookup goes up one
// parent for the cell and another for the widget whose layout is the grid.
CellPlace place_of(const RegionPicture* card) {
    QWidget* cell = card->parentWidget();
    auto* grid = qobject_cast<QGridLayout*>(cell->parentWidget()->layout());
    int row = -1, column = -1, row_span = 0, column_span = 0;
    grid->getItemPosition(grid->indexOf(cell), &row, &column, &row_span, &column_span);
    return {row, column};
}

TEST_F(PreviewWindowTest, CardShapesFollowTheRegionAndColumnsFollowTheFirstRegion) {
    // The region as seen, after the page's stored rotation, picks the card: wider than tall gives
    // 360 x 280, otherwise 280 x 360. A first card of the wide shape means two columns, a tall one
    // three. In the fourth case the regions are 400, 320 and 80 wide by 300 high, so the third
    // card is tall but still wraps after two columns.
    const struct {
        const char* what;
        fixtures::FixturePage page;
        std::vector<double> lines_h, lines_v;
        std::vector<QSize> sizes;
        std::vector<CellPlace> places;
    } cases[] = {
        {"square regions: portrait cards, three columns",
         page(300, 600),
         {0.5},
         {},
         {{280, 360}, {280, 360}},
         {{0, 0}, {0, 1}}},
        {"tall regions on a page stored at 90 are seen wide: two columns",
         page(200, 300, 90),
         {},
         {0.3, 0.6},
         {{360, 280}, {360, 280}, {360, 280}},
         {{0, 0}, {0, 1}, {1, 0}}},
        {"a 2 x 2 grid flows into three display columns",
         page(400, 600),
         {0.5},
         {0.5},
         {{280, 360}, {280, 360}, {280, 360}, {280, 360}},
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}}},
        {"each card takes its own region's shape; the first region sets the columns",
         page(800, 300),
         {},
         {0.5, 0.9},
         {{360, 280}, {360, 280}, {280, 360}},
         {{0, 0}, {0, 1}, {1, 0}}},
        {"wide regions on a page stored at 270 are seen tall",
         page(800, 300, 270),
         {0.5},
         {},
         {{280, 360}, {280, 360}},
         {{0, 0}, {0, 1}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::FixtureDoc fixture;
        fixture.pages = {c.page};
        open(fixture, "shape" + std::to_string(n++) + ".pdf");
        test_support::set_lines(workspace, c.lines_h, c.lines_v);
        open_preview();
        std::vector<RegionPicture*> shown = cards();
        // Stops here on a wrong number of cards, since the loop uses the same index for the cards
        // and both expected lists.
        ASSERT_EQ(shown.size(), c.sizes.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->size(), c.sizes[i]) << "card " << i + 1;
            EXPECT_EQ(place_of(shown[i]), c.places[i]) << "card " << i + 1;
            EXPECT_EQ(title_of(shown[i]), QStringLiteral("区域 %1").arg(i + 1));
        }
        close_preview();
    }
}

// A wide and a tall card in one row: their headers (title and switch) start
// at the row's top, not centred against the taller card.
TEST_F(PreviewWindowTest, CardHeadersInARowOfMixedShapesAreTopAligned) {
    fixtures::FixtureDoc fixture;
    fixture.pages = {page(800, 300)};
    open(fixture);
    test_support::set_lines(workspace, {}, {0.7});  // 560 x 300 wide, 240 x 300 tall
    open_preview();
    const std::vector<RegionPicture*> shown = cards();
    ASSERT_EQ(shown.size(), 2u);
    ASSERT_EQ(place_of(shown[0]).row, place_of(shown[1]).row);
    ASSERT_NE(shown[0]->height(), shown[1]->height());
    QWidget* grid = shown[0]->parentWidget()->parentWidget();
    EXPECT_EQ(toggle_of(shown[0])->mapTo(grid, QPoint(0, 0)).y(),
              toggle_of(shown[1])->mapTo(grid, QPoint(0, 0)).y());
    EXPECT_EQ(shown[0]->mapTo(grid, QPoint(0, 0)).y(), shown[1]->mapTo(grid, QPoint(0, 0)).y());
}

TEST_F(PreviewWindowTest, CardsStartWithThePlaceholderAndCarryTheirRegion) {
    open(pages(2));
    // The left regions are 0.5 pt wide (0.8 pt high on a tenth of a page
    // in the second layout): they are never drawn, and say so for good
    // instead of waiting.
    test_support::set_lines(workspace, {0.25}, {0.0025});
    open_preview();
    // The pictures come through the event loop: before it runs, the first
    // page's drawable cards are waiting.
    for (RegionPicture* card : dialog->findChildren<RegionPicture*>()) {
        if (meta_of(card).x_r1 > 0) {
            EXPECT_EQ(texts_on(card), QStringList{"等待加载..."});
        }
    }
    std::vector<RegionPicture*> shown = cards();
    ASSERT_EQ(shown.size(), 8u);
    ASSERT_TRUE(wait_until([&] { return drawn(shown[7]); }));
    RegionPicture* card = shown[6];
    EXPECT_EQ(card->background(), QColor("#e0e0e0"));
    EXPECT_EQ(texts_on(card), QStringList{"区域过小"});
    EXPECT_EQ(card->accessibleName(), QStringLiteral("区域过小"));
    PreviewMeta meta = meta_of(card);
    EXPECT_EQ(meta.page_num, 1);
    EXPECT_EQ(meta.x_r1, 0.0);
    EXPECT_EQ(meta.x_r2, 0.0025);
    EXPECT_EQ(meta.y_r1, 0.25);
    EXPECT_EQ(meta.y_r2, 1.0);
}

}  // namespace
}  // namespace carvelle::preview_test
