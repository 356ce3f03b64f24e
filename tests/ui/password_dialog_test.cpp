// The password prompt: masked field, its two buttons, the problem line, and
// what ask() returns for each button.
#include "ui/password_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace carvelle {
namespace {

TEST(PasswordDialog, MaskedFieldButtonsAndProblemLine) {
    PasswordDialog first(nullptr, QStringLiteral("a.pdf"), QString());
    EXPECT_EQ(first.field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(first.open_button()->text(), QStringLiteral("打开"));
    EXPECT_EQ(first.cancel_button()->text(), QStringLiteral("取消"));
    EXPECT_TRUE(first.isModal());
    EXPECT_TRUE(first.problem_label()->isHidden());

    PasswordDialog again(nullptr, QStringLiteral("a.pdf"),
                         QStringLiteral("密码错误，请重新输入。"));
    EXPECT_FALSE(again.problem_label()->isHidden());
    EXPECT_EQ(again.problem_label()->text(), QStringLiteral("密码错误，请重新输入。"));
}

// The prompt has the width of its text (within bounds): a usual name stays
// on one line instead of being wrapped inside its words, and a very long
// one wraps without widening the dialog past the bound.
TEST(PasswordDialog, ThePromptIsWideEnoughForItsText) {
    const struct {
        const char* name;
        bool one_line;
    } cases[] = {
        {"a.pdf", true},
        {"Annual report 2026 (final).pdf", true},
        {"A very long file name of many words that no sensible dialog shows on one line at all, "
         "repeated: a very long file name of many words.pdf",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PasswordDialog dialog(nullptr, QString::fromUtf8(c.name), QString());
        dialog.show();
        QApplication::processEvents();
        auto* prompt = dialog.findChild<QLabel*>(QStringLiteral("password_prompt"));
        ASSERT_NE(prompt, nullptr);
        const int line = prompt->fontMetrics().lineSpacing();
        EXPECT_GE(dialog.width(), 360);
        EXPECT_LE(dialog.width(), 560);
        if (c.one_line) {
            EXPECT_LT(prompt->height(), 2 * line);
        } else {
            EXPECT_GE(prompt->height(), 2 * line);
        }
        // Every line of the wrapped text is shown.
        EXPECT_GE(prompt->height(), prompt->heightForWidth(prompt->width()));
    }
}

// Answers the dialog that ask() is about to run: types `text`, then presses
// the button named `button`.
void answer_next_dialog(const QString& text, const char* button) {
    QTimer::singleShot(0, [text, button] {
        auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->field()->insert(text);
        dialog->findChild<QPushButton*>(button)->click();
    });
}

TEST(PasswordDialog, AskReturnsTheTypedPasswordOrNothing) {
    answer_next_dialog(QStringLiteral("s3cret 密码"), "password_open");
    EXPECT_EQ(PasswordDialog::ask(nullptr, QStringLiteral("a.pdf"), QString()),
              std::optional<QString>(QStringLiteral("s3cret 密码")));
    answer_next_dialog(QStringLiteral("typed"), "password_cancel");
    EXPECT_EQ(PasswordDialog::ask(nullptr, QStringLiteral("a.pdf"), QString()), std::nullopt);
}

}  // namespace
}  // namespace carvelle
