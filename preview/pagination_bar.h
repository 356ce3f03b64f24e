#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;
class QSpinBox;

namespace carvelle {

// The preview's batch bar: "< 上一页", the text of the batch shown, "下一页 >",
// and a field that takes a batch number (Enter goes there). It only shows
// what it is told and reports the batch the user asks for.
class PaginationBar : public QFrame {
    Q_OBJECT
  public:
    explicit PaginationBar(QWidget* parent = nullptr);

    // Shows batch `batch` of `count` with `text`; the buttons are enabled
    // only where there is a batch to go to.
    void show_batch(int batch, int count, const QString& text);

    QPushButton* prev_button() const { return prev_; }
    QPushButton* next_button() const { return next_; }
    QLabel* page_label() const { return label_; }
    QSpinBox* batch_field() const { return field_; }

  signals:
    // The user asked for `batch` (from 1; not checked against the range).
    void batch_requested(int batch);

  private:
    QPushButton* prev_ = nullptr;
    QLabel* label_ = nullptr;
    QPushButton* next_ = nullptr;
    QSpinBox* field_ = nullptr;
    int batch_ = 1;
};

}  // namespace carvelle
