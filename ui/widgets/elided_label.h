#pragma once

#include <QLabel>
#include <QString>

namespace carvelle {

// A one-line label whose text is prefix + middle + suffix, where only the
// middle (a file path) gives way: when the whole text does not fit, the
// middle is elided in its centre so that its start and its file name stay
// readable, and the full middle becomes the tooltip. The label never asks
// for the width of its text, so a long path cannot widen the window.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void set_parts(const QString& prefix, const QString& middle, const QString& suffix);
    // Shows `notice` in place of the parts for `milliseconds`, then the parts
    // again; new parts end the notice at once.
    void show_notice(const QString& notice, int milliseconds);
    // The text with nothing elided.
    QString full_text() const { return prefix_ + middle_ + suffix_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void update_shown_text();

    QString prefix_;
    QString middle_;
    QString suffix_;
    QString notice_;
    int notice_serial_ = 0;
};

}  // namespace carvelle
