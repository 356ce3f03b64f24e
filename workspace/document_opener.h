#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace carvelle {
namespace model {
class WorkspaceModel;
}
struct PreparedDocument;

// Opens documents into the workspace model: the open dialog, the password
// prompt, reading the new document and its first page before anything
// visible changes, the starting layout, the recent-files list, and the read
// of the rest of the page tree in the background. Every failure is reported
// in a message box and leaves the open document, its page, lines and choices
// as they were.
class DocumentOpener : public QObject {
    Q_OBJECT
  public:
    // Dialogs are shown over `dialog_parent`.
    DocumentOpener(model::WorkspaceModel* workspace, QWidget* dialog_parent,
                   QObject* parent = nullptr);
    // An opening still on its way ends without showing anything.
    ~DocumentOpener() override;

    // The open dialog (starting in the folder used last), then
    // open_in_background().
    void choose_and_open();
    // Opens `path`, asking for its password when it needs one, on the
    // calling thread: done when it returns.
    void open(const QString& path);
    // The same, with the file read and its first page recorded and drawn on
    // a pool thread, so that the UI thread never waits for them: returns at
    // once, and the document is in the model (or the failure reported, or
    // the password prompt cancelled) when opening_finished() comes. A newer
    // opening overtakes one still on its way, which then shows nothing.
    // What the open dialog, the command line, a drop and the recent-files
    // menu use.
    void open_in_background(const QString& path);
    // True from open_in_background() until opening_finished().
    bool is_opening() const { return opening_; }
    // `carvelle FILE.pdf`: opens the first argument after the program name
    // once the event loop runs, so the window is up before any message.
    void open_from_arguments(const QStringList& arguments);

  signals:
    // The new document is in the model; its first page, drawn while it was
    // read, for the page view to show at once.
    void first_page_drawn(const QImage& image);
    // An opening in the background has ended, however it ended.
    void opening_finished();

  private:
    void start_opening(const QString& path, std::optional<std::string> password, int tries);
    void take_outcome(quint64 attempt, int tries, const QString& path, PreparedDocument prepared,
                      std::exception_ptr failure);
    // Puts a prepared document in the model, on its first page.
    void show(const QString& path, PreparedDocument prepared);
    void report(const QString& path, const std::exception& error);

    model::WorkspaceModel* workspace_;
    QWidget* dialog_parent_;
    quint64 attempts_ = 0;  // the newest opening's number
    bool opening_ = false;
    // False once the opener is gone; read on the UI thread only.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace carvelle
