#pragma once

#include <QObject>
#include <QString>

namespace carvelle {

// Observable variables: values bound to widgets. Setting one from code
// updates the bound widgets (through `changed`) and calls no operation; a
// widget that the user works writes the variable first and then calls its
// operation itself.
class BoolVar : public QObject {
    Q_OBJECT
public:
    explicit BoolVar(bool value = false, QObject* parent = nullptr)
        : QObject(parent), value_(value) {}
    bool get() const { return value_; }
    void set(bool value) {
        value_ = value;
        emit changed(value_);
    }
signals:
    void changed(bool value);

private:
    bool value_;
};

class StringVar : public QObject {
    Q_OBJECT
public:
    explicit StringVar(QString value = {}, QObject* parent = nullptr)
        : QObject(parent), value_(std::move(value)) {}
    const QString& get() const { return value_; }
    std::string str() const { return value_.toStdString(); }
    void set(const QString& value) {
        value_ = value;
        emit changed(value_);
    }
signals:
    void changed(const QString& value);

private:
    QString value_;
};

}  // namespace carvelle
