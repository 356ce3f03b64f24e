#pragma once

#include <QAbstractButton>
#include <QString>

namespace carvelle {

class BoolVar;

// A round toggle switch bound to a boolean observable variable, painted in a
// theme colour role. A user's click writes the variable first and then emits
// toggled_by_user(); setting the variable from code only repaints.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    ToggleSwitch(BoolVar* variable, QString role, QString text = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    BoolVar* variable() const { return variable_; }
    const QString& role() const { return role_; }

signals:
    void toggled_by_user();

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;

private:
    BoolVar* variable_;
    QString role_;
};

}  // namespace carvelle
