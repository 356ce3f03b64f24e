/*
 * Builds a small password prompt in code and runs it as a blocking question. The static ask() is
 * the whole round trip: it puts a dialog on the stack, runs its event loop, and reads the field
 * only if the dialog was accepted. The constructor's two button connections decide which of the
 * two outcomes exec() reports. A wrong password is not checked here; the caller asks again with a
 * non-empty problem text.
 */
#include "ui/password_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/theme/theme.h"

namespace carvelle {

namespace {
constexpr int kPromptMinWidth = 320;
constexpr int kPromptMaxWidth = 480;
}  // namespace

PasswordDialog::PasswordDialog(QWidget* parent, const QString& file_name, const QString& problem)
    : QDialog(parent) {
    setObjectName(QStringLiteral("password_dialog"));
    setWindowTitle(tr("需要密码"));
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 15, 20, 15);
    layout->setSpacing(8);

    auto* prompt = new QLabel(tr("文档“%1”已加密，请输入密码：").arg(file_name), this);
    prompt->setObjectName(QStringLiteral("password_prompt"));
    prompt->setWordWrap(true);
    // A wrapping label asks for little width, and the dialog would squeeze
    // the prompt into short lines broken inside words: it gets the width of
    // its text, within bounds, so that a usual name fits on one line.
    prompt->setMinimumWidth(std::clamp(prompt->fontMetrics().horizontalAdvance(prompt->text()) + 2,
                                       kPromptMinWidth, kPromptMaxWidth));
    layout->addWidget(prompt);

    problem_ = new QLabel(problem, this);
    problem_->setObjectName(QStringLiteral("password_problem"));
    theme::set_role(problem_, QStringLiteral("danger"), QStringLiteral("label"));
    // A hidden widget takes no room in the layout, so the first prompt shows no gap where the
    // problem line would be.
    problem_->setVisible(!problem.isEmpty());
    layout->addWidget(problem_);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("password_field"));
    // Masked, and kept out of the clipboard and of input-method history.
    field_->setEchoMode(QLineEdit::Password);
    field_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    layout->addWidget(field_);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    open_ = new QPushButton(tr("打开"), this);
    open_->setObjectName(QStringLiteral("password_open"));
    // Return pressed in the field triggers the default button, so typing and Return is enough to
    // accept.
    open_->setDefault(true);
    theme::set_role(open_, QStringLiteral("primary"), QStringLiteral("solid"));
    cancel_ = new QPushButton(tr("取消"), this);
    cancel_->setObjectName(QStringLiteral("password_cancel"));
    theme::set_role(cancel_, QStringLiteral("secondary"), QStringLiteral("outline"));
    buttons->addWidget(open_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    connect(open_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    field_->setFocus();
}

std::optional<QString> PasswordDialog::ask(QWidget* parent, const QString& file_name,
                                           const QString& problem) {
    PasswordDialog dialog(parent, file_name, problem);
    // Escape and the window's close button end in a rejection too, so they return nothing just as
    // cancel does.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // An accepted but empty field gives an empty string, which callers must tell apart from
    // nullopt. The text is taken before the field is cleared.
    QString password = dialog.field()->text();
    dialog.field()->clear();
    return password;
}

}  // namespace carvelle
