#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace carvelle {

// The small modal dialog that asks for the password of an encrypted
// document: a masked field, "打开" and "取消", and a line that says why it
// asks again after a wrong password.
class PasswordDialog : public QDialog {
    Q_OBJECT
  public:
    // `problem` is shown in the danger colour above the field; empty for none.
    PasswordDialog(QWidget* parent, const QString& file_name, const QString& problem);

    QLineEdit* field() const { return field_; }
    QLabel* problem_label() const { return problem_; }
    QPushButton* open_button() const { return open_; }
    QPushButton* cancel_button() const { return cancel_; }

    // Runs the dialog; the password typed, or nothing when cancelled.
    static std::optional<QString> ask(QWidget* parent, const QString& file_name,
                                      const QString& problem);

  private:
    QLineEdit* field_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace carvelle
