// Opening a document: read it and its first page, put it in the model with
// its default layout. Stored rotations are read page by page as the pages
// are used (pdf::Document::stored_rotation), not here.
#include "workspace/document_opener.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "ui/dialogs.h"
#include "model/recent_files.h"
#include "layout/cut_lines.h"
#include "model/error_text.h"
#include "model/pool_jobs.h"
#include "model/settings_store.h"
#include "model/ui_post.h"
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
// when the user cancels. The password lives in this function's locals, wiped
// after each try, and in the opened document only (which keeps the one that
// opened it for an export that keeps the encryption); it is never logged.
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

DocumentOpener::~DocumentOpener() {
    *alive_ = false;
}

void DocumentOpener::choose_and_open() {
    model::SettingsStore settings;
    QString path = dialogs().open_file(dialog_parent_, QStringLiteral("PDF Files (*.pdf)"),
                                       settings.open_folder());
    if (path.isEmpty()) return;
    settings.set_open_folder(QFileInfo(path).absolutePath());
    open_in_background(path);
}

void DocumentOpener::open_from_arguments(const QStringList& arguments) {
    if (arguments.size() < 2 || arguments.at(1).isEmpty()) return;
    QTimer::singleShot(0, this, [this, path = arguments.at(1)] { open_in_background(path); });
}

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

namespace {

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

// A session not taken: released on a pool thread, as the UI thread never
// waits for the document lock.
void release_elsewhere(std::shared_ptr<pdf::DocumentSlot> session) {
    if (!session) return;
    start_pool_job(JobPool::Chores, [session = std::move(session)]() mutable { session.reset(); });
}

}  // namespace

void DocumentOpener::open(const QString& path) {
    try {
        std::shared_ptr<pdf::DocumentSlot> opened = open_asking_password(dialog_parent_, path);
        // Cancelled at the password prompt: everything stays as it was.
        if (!opened) return;
        show(path, prepare_document(std::move(opened)));
    } catch (const std::exception& error) {
        report(path, error);
    }
}

void DocumentOpener::open_in_background(const QString& path) {
    start_opening(path, std::nullopt, 0);
}

// The file opened, unlocked, and its first page recorded and drawn on a pool
// thread; the outcome taken on the UI thread, where a password is asked for
// and tried again in the background.
void DocumentOpener::start_opening(const QString& path, std::optional<std::string> password,
                                   int tries) {
    const quint64 attempt = ++attempts_;
    opening_ = true;
    start_pool_job(JobPool::Opening, [this, alive = alive_, attempt, tries, path,
                                      utf8_path = path.toStdString(),
                                      password = std::move(password)]() mutable {
        auto outcome = std::make_shared<PreparedDocument>();
        std::exception_ptr failure;
        try {
            *outcome = prepare_document(pdf::DocumentSlot::open(utf8_path, password));
        } catch (...) {
            failure = std::current_exception();
        }
        if (password) std::fill(password->begin(), password->end(), '\0');
        password.reset();
        // `this` is used on the UI thread only, while `alive` says it is there.
        post_to_ui([this, alive, attempt, tries, path, outcome, failure] {
            if (!*alive) {
                release_elsewhere(std::move(outcome->session));
                return;
            }
            take_outcome(attempt, tries, path, std::move(*outcome), failure);
        });
    });
}

void DocumentOpener::take_outcome(quint64 attempt, int tries, const QString& path,
                                  PreparedDocument prepared, std::exception_ptr failure) {
    // Overtaken by a newer opening: nothing of this one shows.
    if (attempt != attempts_) {
        release_elsewhere(std::move(prepared.session));
        return;
    }
    opening_ = false;
    try {
        if (failure) std::rethrow_exception(failure);
        show(path, std::move(prepared));
    } catch (const pdf::PdfError& error) {
        const bool wrong = error.kind() == pdf::ErrorKind::PasswordWrong;
        const bool asks = wrong || error.kind() == pdf::ErrorKind::PasswordRequired;
        if (!asks || tries >= kPasswordTries) {
            report(path, error);
        } else {
            const QString problem = wrong ? QCoreApplication::translate("carvelle::DocumentOpener",
                                                                        "密码错误，请重新输入。")
                                          : QString();
            std::optional<QString> answer =
                dialogs().ask_password(dialog_parent_, QFileInfo(path).fileName(), problem);
            // Cancelled at the password prompt: everything stays as it was.
            if (answer) {
                std::optional<std::string> password = answer->toStdString();
                answer->fill(QChar(0));
                start_opening(path, std::move(password), tries + 1);
            }
        }
    } catch (const std::exception& error) {
        report(path, error);
    }
    if (!opening_) emit opening_finished();
}

void DocumentOpener::show(const QString& path, PreparedDocument prepared) {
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
}

void DocumentOpener::report(const QString& path, const std::exception& error) {
    // A remembered file that is gone leaves the list.
    if (!QFileInfo::exists(path)) RecentFiles::remove(path);
    dialogs().show_error(dialog_parent_, tr("错误"),
                         tr("无法打开PDF: ") + model::error_text(error));
}

}  // namespace carvelle
