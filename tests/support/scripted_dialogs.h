#pragma once

// Message boxes and file dialogs answered by the test: the open and save
// dialogs with set paths, password prompts from a list; every message box
// and prompt is recorded.
#include <QString>
#include <QStringList>
#include <optional>

#include "ui/dialogs.h"

namespace carvelle::test_support {

class ScriptedDialogs : public StandardDialogs {
  public:
    QString next_open;
    QStringList errors;
    QString open_file(QWidget*, const QString& filter, const QString& folder) override {
        last_filter = filter;
        last_folder = folder;
        return next_open;
    }
    QString next_save;
    QString save_file(QWidget*, const QString& title, const QString&, const QString& filter,
                      const QString&, const SavePathCheck&) override {
        last_save_title = title;
        last_filter = filter;
        return next_save;
    }
    QString last_save_title;
    void show_error(QWidget*, const QString& title, const QString& text) override {
        errors << title + "|" + text;
    }
    void show_warning(QWidget*, const QString& title, const QString& text) override {
        errors << title + "|" + text;
    }
    // Password prompts: answered from `passwords` in turn (nothing left:
    // cancelled); each prompt's file name and problem line are recorded.
    std::optional<QString> ask_password(QWidget*, const QString& file_name,
                                        const QString& problem) override {
        prompts << file_name + "|" + problem;
        if (passwords.isEmpty()) return std::nullopt;
        return passwords.takeFirst();
    }
    QStringList passwords;
    QStringList prompts;
    QString last_filter;
    QString last_folder;
};

}  // namespace carvelle::test_support
