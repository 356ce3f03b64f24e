// The program's language: Chinese unless English is chosen (CARVELLE_LANG,
// then the remembered choice), whatever the system's locale; with English the
// main window and Qt's own texts are English; the language menu remembers
// the choice and says, in the language chosen, that it applies after a
// restart. Runs in the resources folder of the build, where the program
// finds its translations by the working-directory rule.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeView>

#include "app/control_panel.h"
#include "app/help_dialog.h"
#include "app/main_window.h"
#include "app/menu_bar.h"
#include "app/startup_language.h"
#include "model/settings_store.h"
#include "tests/support/fixtures.h"
#include "ui/dialogs.h"
#include "ui/translations.h"
#include "workspace/page_list.h"

namespace carvelle {
namespace {

// Tests the script of each character, so one Han character in an English sentence is enough, while
// Chinese punctuation alone does not count.
bool has_chinese(const QString& text) {
    for (QChar c : text)
        if (c.script() == QChar::Script_Han) return true;
    return false;
}

// Appends to the caller's list and calls itself for an entry that opens a submenu, so nested menus
// are covered to their full depth.
void add_menu_texts(const QMenu* menu, QStringList& into) {
    into << menu->title();
    for (const QAction* action : menu->actions()) {
        into << action->text() << action->toolTip();
        if (action->menu()) add_menu_texts(action->menu(), into);
    }
}

// Every text the window shows or names: labels, buttons, group titles,
// tooltips, menus and their entries.
QStringList shown_texts(const QWidget& window) {
    // The window's own title is put in first because findChildren returns only what lies below the
    // window. A menu may be reached both as a child widget and through its parent menu; the
    // repeats do no harm, since the list is only searched.
    QStringList texts{window.windowTitle()};
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        texts << w->toolTip() << w->accessibleName();
        if (auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
        if (auto* group = qobject_cast<const QGroupBox*>(w)) texts << group->title();
        if (auto* menu = qobject_cast<const QMenu*>(w)) add_menu_texts(menu, texts);
    }
    // Widgets without a tooltip or an accessible name give empty strings, which are dropped.
    texts.removeAll(QString());
    return texts;
}

// The titles come in the order findChildren gives them, and the tests compare whole lists, so a
// menu added, removed or moved shows up as a difference. The same goes for panel_button_texts.
QStringList menu_titles(const MainWindow& window) {
    QStringList titles;
    for (const QToolButton* b : window.menu_bar()->findChildren<QToolButton*>())
        titles << b->text();
    return titles;
}

QStringList panel_button_texts(const MainWindow& window) {
    QStringList texts;
    for (const QPushButton* b : window.control_panel()->findChildren<QPushButton*>())
        texts << b->text();
    return texts;
}

// Finds a language's entry by its own name, which is the same in both interface languages. The
// entry must be checkable, so an ordinary entry with the same text is passed over. Returns null
// when there is none.
QAction* language_entry(const MainWindow& window, const QString& name) {
    for (const QToolButton* b : window.menu_bar()->findChildren<QToolButton*>())
        for (QAction* a : b->menu()->actions())
            if (a->text() == name && a->isCheckable()) return a;
    return nullptr;
}

// The label of a standard button comes from Qt's translations and not from the program's, so this
// shows whether Qt's own texts follow the language. The box is never shown, and the text is that
// of the language installed when the box is made.
QString ok_button_text() {
    QMessageBox box(QMessageBox::Information, "t", "x", QMessageBox::Ok);
    return box.button(QMessageBox::Ok)->text();
}

// Stands in for the information box and returns at once, so triggering a language entry does not
// wait for a user. Each note is kept as title, text and button joined by bars, which lets one
// comparison cover all three.
class NoteRecorder : public StandardDialogs {
  public:
    void show_information(QWidget*, const QString& title, const QString& text,
                          const QString& button) override {
        notes << title + QLatin1Char('|') + text + QLatin1Char('|') + button;
    }
    QStringList notes;
};

// The environment variable, the dialogs in use and the installed translations are shared by the
// whole process, so they are put in order around each test. The remembered language is not reset
// here; the tests that write it end by storing "zh".
class LanguageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qunsetenv("CARVELLE_LANG");
        set_dialogs(&dialogs_);
    }
    // The recorder is a member of the fixture and is destroyed with it, so it is withdrawn here
    // first. Chinese is installed again because a test may have left English in place.
    void TearDown() override {
        set_dialogs(nullptr);
        qunsetenv("CARVELLE_LANG");
        install_translations(*qApp, Language::chinese);
    }
    NoteRecorder dialogs_;
};

// A known code in the environment wins over the remembered one: "zh" with "en" gives Chinese. An
// unknown code is passed over and not an error, so "fr" with "en" gives English. Case and
// surrounding spaces are ignored, as " EN " shows, but a full name such as "english" is not a code
// and ends at Chinese.
TEST(StartupLanguage, EnvironmentThenRememberedChoiceThenChinese) {
    const struct {
        const char* environment;
        const char* remembered;
        Language expected;
    } cases[] = {
        {"", "", Language::chinese},     {"", "en", Language::english},
        {"", "zh", Language::chinese},   {"", "fr", Language::chinese},
        {"en", "", Language::english},   {"en", "zh", Language::english},
        {"zh", "en", Language::chinese}, {" EN ", "", Language::english},
        {"fr", "en", Language::english}, {"english", "", Language::chinese},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            startup_language(QString::fromUtf8(c.environment), QString::fromUtf8(c.remembered)),
            c.expected)
            << "'" << c.environment << "' / '" << c.remembered << "'";
    // The code stored for a language must read back as the same language, or a remembered choice
    // would be lost at the next start.
    for (Language language : {Language::chinese, Language::english})
        EXPECT_EQ(language_from_code(language_code(language)), language);
}

// The form without arguments gathers both values itself. The first check needs a settings store
// with no English choice in it.
TEST_F(LanguageTest, StartupReadsCarvelleLangThenTheSettings) {
    EXPECT_EQ(startup_language(), Language::chinese);
    model::SettingsStore().set_language(QStringLiteral("en"));
    // The choice was written through a temporary store and is seen here at once, so the value is
    // read anew and not kept from the call before.
    EXPECT_EQ(startup_language(), Language::english);
    qputenv("CARVELLE_LANG", "zh");
    EXPECT_EQ(startup_language(), Language::chinese);
    model::SettingsStore().set_language(QStringLiteral("zh"));
    // The reverse of the pair above: English from the environment against a remembered "zh", so
    // neither result can come from simply preferring one language.
    qputenv("CARVELLE_LANG", "en");
    EXPECT_EQ(startup_language(), Language::english);
}

// An English system changes nothing: no translation of the program's is
// installed and Qt's own texts are Chinese too.
TEST_F(LanguageTest, ChineseByDefaultWhateverTheLocale) {
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
    // Also makes English the default locale inside the running process, so the Chinese locale
    // expected below can only come from install_translations.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_TRUE(install_translations(*qApp, startup_language()));
    EXPECT_EQ(current_language(), Language::chinese);
    // A QLocale made without arguments is the process's default, which governs how Qt formats
    // numbers and dates.
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(ok_button_text(), QStringLiteral("确定"));

    // The window is built after the translations are installed, because a translator affects only
    // texts looked up from then on.
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Carvelle - 页面分割工具"));
    EXPECT_EQ(menu_titles(window), (QStringList{"文件(&F)", "编辑(&E)", "视图(&V)", "主题(&T)",
                                                "语言(&L)", "帮助(&H)"}));
    EXPECT_EQ(panel_button_texts(window),
              (QStringList{"+ 添加分割线", "- 清除所有线", "\u2317 自动检测分割线",
                           "\u25CE 预览分割结果", "\u27A4 导出PDF"}));
    EXPECT_TRUE(language_entry(window, QStringLiteral("中文"))->isChecked());
}

TEST_F(LanguageTest, EnglishMakesTheWindowAndQtsTextsEnglish) {
    ASSERT_TRUE(install_translations(*qApp, Language::english));
    EXPECT_EQ(current_language(), Language::english);
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(ok_button_text(), QStringLiteral("OK"));

    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Carvelle - Page Splitter"));
    EXPECT_EQ(menu_titles(window),
              (QStringList{"&File", "&Edit", "&View", "&Theme", "&Language", "&Help"}));
    EXPECT_EQ(panel_button_texts(window),
              (QStringList{"+ Add cut line", "- Clear all lines", "\u2317 Detect cut lines",
                           "\u25CE Preview split result", "\u27A4 Export PDF"}));
    // Nothing Chinese is left but the name of the language itself.
    QStringList chinese;
    // Collects the offending texts first, so that a failure lists them together and not just the
    // first one.
    for (const QString& text : shown_texts(window))
        if (has_chinese(text) && text != QStringLiteral("中文")) chinese << text;
    EXPECT_TRUE(chinese.isEmpty()) << chinese.join(" | ").toStdString();
    EXPECT_TRUE(language_entry(window, QStringLiteral("English"))->isChecked());
    // The help dialog is not open here, so its texts are not among the window's children and are
    // checked from their source.
    for (const help::Section& section : help::sections()) {
        EXPECT_FALSE(has_chinese(section.title)) << section.title.toStdString();
        EXPECT_FALSE(has_chinese(section.lines.join(' '))) << section.title.toStdString();
    }
}

// The control panel, its buttons and the help dialog have fixed widths:
// every text fits in both languages.
TEST_F(LanguageTest, FixedWidthTextsFitInEveryLanguage) {
    for (Language language : {Language::chinese, Language::english}) {
        install_translations(*qApp, language);
        MainWindow window;
        // The window is the parent and deletes the dialog at the end of the round, so there is no
        // delete here.
        auto* help = new HelpDialog(&window);
        help->show();
        // Lets the layouts run, since widths read before that would not be the final ones.
        QCoreApplication::processEvents();
        QList<QWidget*> fixed = window.control_panel()->findChildren<QWidget*>();
        fixed += help->findChildren<QWidget*>();
        for (const QWidget* w : fixed) {
            // The search returns containers and other widgets too; only labels and buttons have a
            // text that could be cut off.
            if (!qobject_cast<const QLabel*>(w) && !qobject_cast<const QAbstractButton*>(w))
                continue;
            const std::string what =
                language_code(language).toStdString() + ": " +
                (qobject_cast<const QLabel*>(w) ? qobject_cast<const QLabel*>(w)->text()
                                                : qobject_cast<const QAbstractButton*>(w)->text())
                    .toStdString();
            // The size hint is the width the text asks for with the current font, so a hint wider
            // than the widget means clipped text.
            EXPECT_LE(w->sizeHint().width(), w->width()) << what;
            // ... and the widget lies inside its fixed-width container.
            const QWidget* box =
                w->window() == help ? static_cast<const QWidget*>(help) : window.control_panel();
            // Maps the widget's right edge into the box: a label at 10 with a width of 200 ends at
            // 210 and fits a box of 240.
            EXPECT_LE(w->mapTo(box, QPoint(w->width(), 0)).x(), box->width()) << what;
        }
    }
}

// The page list is as narrow as the panel's design makes it: a five-digit
// page's name beside its picture still shows whole, in both languages.
TEST_F(LanguageTest, LongDocumentsPageNamesFitTheList) {
    fixtures::TempDir dir{"language_pages"};
    const fixtures::fs::path path = dir.file("long.pdf");
    // With 20000 pages the row numbers below reach 19999, so the list holds five-digit page names.
    fixtures::write_page_tree_pdf(path, {.pages = 20000, .same_size = true});
    for (Language language : {Language::chinese, Language::english}) {
        install_translations(*qApp, language);
        MainWindow window;
        window.show();
        window.open_document(QString::fromStdString(path.string()));
        ASSERT_TRUE(window.has_document());
        QTreeView* view = window.page_list()->view();
        QCoreApplication::processEvents();
        // The first row, the row where a count from 1 reaches five digits (9999 is page 10000),
        // and the last row.
        for (int row : {0, 9999, 19999}) {
            const QModelIndex index = view->model()->index(row, 0);
            // Describes the row as the view would when drawing it, so that the delegate measures
            // with the view's font and icon size. The rectangle gets the viewport's width, the
            // room a row really has.
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.widget = view;
            option.rect = view->visualRect(index);
            option.rect.setWidth(view->viewport()->width());
            option.decorationSize = view->iconSize();
            option.features |= QStyleOptionViewItem::HasDisplay;
            // The delegate's hint covers the picture and the name together; if it is wider than
            // the viewport, the name would be cut short.
            const int needed = view->itemDelegate()->sizeHint(option, index).width();
            EXPECT_LE(needed, view->viewport()->width())
                << language_code(language).toStdString() << ": "
                << index.data().toString().toStdString();
        }
    }
}

// The choice is remembered; only a change of language gets the note, in
// the language chosen.
TEST_F(LanguageTest, ChoiceIsRememberedAndNotedInTheLanguageChosen) {
    install_translations(*qApp, Language::chinese);
    {
        // The inner block destroys this window before English is installed for the second half.
        MainWindow window;
        language_entry(window, QStringLiteral("English"))->trigger();
        EXPECT_EQ(model::SettingsStore().language(), QStringLiteral("en"));
        EXPECT_EQ(startup_language(), Language::english);  // at the next start
        // This run is in Chinese, yet the note is in English: it follows the language just chosen,
        // so its text cannot come from the translations installed now.
        EXPECT_EQ(dialogs_.notes,
                  QStringList{QStringLiteral(
                      "Language|The language will change when Carvelle is restarted.|OK")});
        language_entry(window, QStringLiteral("中文"))->trigger();
        EXPECT_EQ(model::SettingsStore().language(), QStringLiteral("zh"));
        // The choice is compared with the language of this run and not with the one stored a
        // moment ago. Going back from "en" to "zh" is saved, but nothing would change at a
        // restart, so no second note appears.
        EXPECT_EQ(dialogs_.notes.size(), 1);  // Chinese is the language of this run
    }
    // Empties the record so that the last comparison sees only the note from the English run.
    dialogs_.notes.clear();
    install_translations(*qApp, Language::english);
    MainWindow window;
    language_entry(window, QStringLiteral("中文"))->trigger();
    EXPECT_EQ(model::SettingsStore().language(), QStringLiteral("zh"));
    EXPECT_EQ(dialogs_.notes,
              QStringList{QStringLiteral("语言|语言将在重启 Carvelle 后生效。|确定")});
}

}  // namespace
}  // namespace carvelle
