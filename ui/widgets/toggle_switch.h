#pragma once

#include <QAbstractButton>
#include <QString>

namespace carvelle {

// A round toggle switch, painted in a theme colour role. A user's click
// flips it and emits toggled_by_user() with the new state; setChecked() from
// code (a model's value shown) only repaints.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ToggleSwitch(QString role, QString text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    const QString& role() const { return role_; }

  signals:
    void toggled_by_user(bool checked);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

  private:
    QString role_;
};

}  // namespace carvelle
