#include "ui/dialogs.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "ui/password_dialog.h"

namespace carvelle {

namespace {

constexpr int kFileDialogWidth = 900;
constexpr int kFileDialogHeight = 560;

// The file dialog's type column: folders and drives named through the
// catalogue entries Qt's translations ship, files by their MIME comment as
// Qt does.
// Held in names, so that the program's own catalogue does not take these
// entries of Qt's in.
constexpr const char* kQtContext = "QFileDialog";
constexpr const char* kDrive = "Drive";
constexpr const char* kFolder = "Folder";

class TranslatedTypes : public QFileIconProvider {
  public:
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QCoreApplication::translate(kQtContext, kDrive);
        if (info.isDir()) return QCoreApplication::translate(kQtContext, kFolder);
        return QFileIconProvider::type(info);
    }
};

}  // namespace

void prepare_file_dialog(QFileDialog& dialog) {
    // One provider for every dialog, kept for the program's life: a dialog's
    // model and its gatherer thread may still ask it while they are torn down.
    static auto* const types = new TranslatedTypes;
    dialog.setIconProvider(types);
    dialog.resize(std::max(dialog.width(), kFileDialogWidth),
                  std::max(dialog.height(), kFileDialogHeight));
    // Qt's list gives its columns fixed widths that clip the dates: each
    // column is given the width of what it shows (measured on samples, not
    // on the folder's entries, which may be many), the name the rest.
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (tree == nullptr) return;
    QHeaderView* header = tree->header();
    if (header->count() < 4) return;
    const QFontMetrics metrics(tree->font());
    const int padding = 3 * metrics.horizontalAdvance(QLatin1Char('0'));
    const auto fit = [&](int column, const QStringList& samples) {
        int width = header->fontMetrics().horizontalAdvance(
                        tree->model()->headerData(column, Qt::Horizontal).toString()) +
                    padding;
        for (const QString& sample : samples)
            width = std::max(width, metrics.horizontalAdvance(sample) + padding);
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, width);
    };
    header->setStretchLastSection(false);
    fit(1, {QLocale().formattedDataSize(999'900'000)});
    fit(2, {QCoreApplication::translate(kQtContext, kFolder), QStringLiteral("PDF document")});
    fit(3, {QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)),
                               QLocale::ShortFormat)});
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

QString StandardDialogs::open_file(QWidget* parent, const QString& filter, const QString& folder) {
    QFileDialog dialog(parent, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    prepare_file_dialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString StandardDialogs::save_file(QWidget* parent, const QString& title,
                                   const QString& default_suffix, const QString& filter,
                                   const QString& folder, const SavePathCheck& refused) {
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_suffix);
    // The overwrite question is asked here, so that it is Chinese whichever
    // dialog (Qt's or the platform's) picked the file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    prepare_file_dialog(dialog);
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString path = dialog.selectedFiles().first();
        // A name that cannot be used is refused before anyone is asked
        // whether to replace it.
        if (refused && refused(parent, path)) continue;
        if (!QFileInfo::exists(path) || confirm_overwrite(parent, path)) return path;
    }
    return {};
}

bool StandardDialogs::confirm_overwrite(QWidget* parent, const QString& path) {
    const QString text =
        QCoreApplication::translate("carvelle::StandardDialogs", "文件“%1”已存在。\n要替换它吗？")
            .arg(QFileInfo(path).fileName());
    return QMessageBox::question(
               parent, QCoreApplication::translate("carvelle::StandardDialogs", "确认另存为"), text,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void StandardDialogs::show_error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void StandardDialogs::show_warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void StandardDialogs::show_information(QWidget* parent, const QString& title, const QString& text,
                                       const QString& button) {
    if (button.isEmpty()) {
        QMessageBox::information(parent, title, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, parent);
    box.setDefaultButton(box.addButton(button, QMessageBox::AcceptRole));
    box.exec();
}

std::optional<QString> StandardDialogs::ask_password(QWidget* parent, const QString& file_name,
                                                     const QString& problem) {
    return PasswordDialog::ask(parent, file_name, problem);
}

namespace {
StandardDialogs qt_dialogs;
StandardDialogs* current = nullptr;
}  // namespace

bool StandardDialogs::open_url(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

StandardDialogs& dialogs() {
    return current ? *current : qt_dialogs;
}
void set_dialogs(StandardDialogs* replacement) {
    current = replacement;
}

}  // namespace carvelle
