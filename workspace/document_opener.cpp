// Opening a document: read it and its first page, put it in the model with
// its default layout. Stored rotations are read page by page as the pages
// are used (pdf::Document::stored_rotation), not here.
#include "workspace/document_opener.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "ui/dialogs.h"
#include "model/recent_files.h"
#include "layout/cut_lines.h"
#include "model/error_text.h"
#include "model/settings_store.h"
#include "model/workspace_model.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "workspace/page_picture.h"

namespace carvelle {

namespace {

// How many passwords the user may try before the open fails.
constexpr int kPasswordTries = 3;

// Opens `path`, asking for its password when it needs one. Returns nullptr
// when the user cancels. The password lives only in this function's locals
// and is wiped after each try; it is never logged.
std::shared_ptr<pdf::DocumentSlot> open_asking_password(QWidget* parent, const QString& path) {
    const std::string utf8_path = path.toStdString();
    std::optional<std::string> password;
    const auto wipe = [&password] {
        if (password) std::fill(password->begin(), password->end(), '\0');
        password.reset();
    };
    for (int tries = 0;; ++tries) {
        try {
            std::shared_ptr<pdf::DocumentSlot> opened =
                pdf::DocumentSlot::open(utf8_path, password);
            wipe();
            return opened;
        } catch (const pdf::PdfError& error) {
            wipe();
            const bool wrong = error.kind() == pdf::ErrorKind::PasswordWrong;
            const bool asks = wrong || error.kind() == pdf::ErrorKind::PasswordRequired;
            if (!asks || tries >= kPasswordTries) throw;
            const QString problem = wrong ? QCoreApplication::translate("carvelle::DocumentOpener",
                                                                   "密码错误，请重新输入。") : QString();
            std::optional<QString> answer =
                dialogs().ask_password(parent, QFileInfo(path).fileName(), problem);
            if (!answer) return nullptr;
            password = answer->toStdString();
            answer->fill(QChar(0));
        }
    }
}

}  // namespace

DocumentOpener::DocumentOpener(model::WorkspaceModel* workspace, QWidget* dialog_parent,
                               QObject* parent)
    : QObject(parent), workspace_(workspace), dialog_parent_(dialog_parent) {}

void DocumentOpener::choose_and_open() {
    model::SettingsStore settings;
    QString path = dialogs().open_file(dialog_parent_, QStringLiteral("PDF Files (*.pdf)"),
                                       settings.open_folder());
    if (path.isEmpty()) return;
    settings.set_open_folder(QFileInfo(path).absolutePath());
    open(path);
}

void DocumentOpener::open_from_arguments(const QStringList& arguments) {
    if (arguments.size() < 2 || arguments.at(1).isEmpty()) return;
    QTimer::singleShot(0, this, [this, path = arguments.at(1)] { open(path); });
}

namespace {

// Everything the window needs of a new document, read before anything
// visible changes: a failure in any step leaves the open document, its page,
// lines, zoom and choices exactly as they were.
struct PreparedDocument {
    std::shared_ptr<pdf::DocumentSlot> session;
    std::uint64_t serial = 0;
    int page_count = 0;
    layout::Rect first_crop;
    PagePicture first_page;
};

// A failure lets the session go, which releases the document.
PreparedDocument prepare_document(std::shared_ptr<pdf::DocumentSlot> opened) {
    PreparedDocument prepared;
    opened->with_open_document([&](pdf::Document& document) {
        prepared.serial = document.serial();
        prepared.page_count = document.page_count();
        // The program's own check: the library has nothing to add to it.
        if (prepared.page_count == 0) throw pdf::PdfError(std::string(), pdf::ErrorKind::NoPages);
        prepared.first_crop = document.crop_box(0);
        prepared.first_page = render_page_picture(document, 0);
        // Worded for the user already (see render_page_picture).
        if (!prepared.first_page.failure.isEmpty())
            throw pdf::PdfError(prepared.first_page.failure.toStdString());
    });
    prepared.session = std::move(opened);
    return prepared;
}

}  // namespace

void DocumentOpener::open(const QString& path) {
    try {
        std::shared_ptr<pdf::DocumentSlot> opened = open_asking_password(dialog_parent_, path);
        // Cancelled at the password prompt: everything stays as it was.
        if (!opened) return;
        PreparedDocument prepared = prepare_document(std::move(opened));
        const std::uint64_t serial = prepared.serial;
        workspace_->replace_document(std::move(prepared.session), path, prepared.page_count);

        layout::DefaultLayout chosen =
            layout::default_layout_for(prepared.first_crop.width(), prepared.first_crop.height());
        // The new document's starting layout: no choices, nothing to undo.
        workspace_->start_layout(std::move(chosen.lines_h), std::move(chosen.lines_v),
                                 chosen.split_mode);
        emit first_page_drawn(prepared.first_page.image);
        workspace_->read_page_tree_ahead(serial);
        RecentFiles::add(path);
    } catch (const std::exception& error) {
        // A remembered file that is gone leaves the list.
        if (!QFileInfo::exists(path)) RecentFiles::remove(path);
        dialogs().show_error(dialog_parent_, tr("错误"),
                             tr("无法打开PDF: ") + model::error_text(error));
    }
}

}  // namespace carvelle
