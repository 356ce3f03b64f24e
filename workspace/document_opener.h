#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

namespace carvelle {
namespace model {
class WorkspaceModel;
}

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

    // The open dialog (starting in the folder used last), then open().
    void choose_and_open();
    // Opens `path`, asking for its password when it needs one.
    void open(const QString& path);
    // `carvelle FILE.pdf`: opens the first argument after the program name
    // once the event loop runs, so the window is up before any message.
    void open_from_arguments(const QStringList& arguments);

  signals:
    // The new document is in the model; its first page, drawn while it was
    // read, for the page view to show at once.
    void first_page_drawn(const QImage& image);

  private:
    model::WorkspaceModel* workspace_;
    QWidget* dialog_parent_;
};

}  // namespace carvelle
