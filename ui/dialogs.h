#pragma once

#include <QString>
#include <functional>
#include <optional>

class QFileDialog;
class QUrl;
class QWidget;

namespace carvelle {

// The standard dialogs the program asks: a seam so that tests can answer
// them. The program itself uses Qt's standard dialogs.
class StandardDialogs {
  public:
    virtual ~StandardDialogs() = default;
    // Returns the chosen path, or an empty string when cancelled. The dialog
    // starts in `folder` (empty: its own default).
    virtual QString open_file(QWidget* parent, const QString& filter, const QString& folder);
    // Whether a chosen save path is refused; a check that refuses has told
    // the user why.
    using SavePathCheck = std::function<bool(QWidget* parent, const QString& path)>;
    // `default_suffix` without the dot ("pdf") is appended to a bare name. A
    // path that `refused` turns down is refused before the question whether
    // an existing file may be replaced, and the dialog opens again.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& default_suffix,
                              const QString& filter, const QString& folder,
                              const SavePathCheck& refused);
    // Asks whether an existing file may be replaced; true: replace it.
    virtual bool confirm_overwrite(QWidget* parent, const QString& path);
    virtual void show_error(QWidget* parent, const QString& title, const QString& text);
    virtual void show_warning(QWidget* parent, const QString& title, const QString& text);
    // `button`: the text of its one button (empty: Qt's own "OK").
    virtual void show_information(QWidget* parent, const QString& title, const QString& text,
                                  const QString& button = QString());
    // Asks for the password of the encrypted document `file_name`; `problem`
    // says why it asks again (empty the first time). Nothing when cancelled.
    virtual std::optional<QString> ask_password(QWidget* parent, const QString& file_name,
                                                const QString& problem);
    // Hands `url` (a file or a folder) to the desktop's default handler;
    // false when none took it.
    virtual bool open_url(const QUrl& url);
};

// Readies Qt's file dialog as the program shows it: large enough for its
// columns, and its type column in the language of Qt's own texts (Qt 6 asks
// for "Folder" and "Drive" under a name its shipped catalogues do not hold;
// they hold them under the file dialog's).
void prepare_file_dialog(QFileDialog& dialog);

// The dialogs in use (Qt's unless a test installed its own).
StandardDialogs& dialogs();
// Installs `replacement` (not owned); nullptr restores Qt's dialogs.
void set_dialogs(StandardDialogs* replacement);

}  // namespace carvelle
