/*
 * Maps failures of PDF work, page lists and layout files to translated text. An exception goes
 * through the overloads to the one taking a kind, which picks a short reason and joins it with the
 * library's message. The other two functions turn a parser's problem code into a sentence, and
 * layout_file_text calls page_list_text when the fault is a page list inside the layout file.
 */
#include "model/error_text.h"

#include <QCoreApplication>
#include <cerrno>

namespace carvelle::model {
namespace {

// Must equal the literal context in the QT_TRANSLATE_NOOP calls: those only mark text for
// extraction, while the lookup at run time uses this one. If they differed, the source text would
// be shown untranslated.
constexpr const char* kContext = "ErrorText";

QString translated(const char* source) {
    return QCoreApplication::translate(kContext, source);
}

// The reason for a file system failure, or nullptr when there is no short
// one for it.
const char* io_reason(int error_number) {
    switch (error_number) {
        case ENOENT:
            return QT_TRANSLATE_NOOP("ErrorText", "文件或文件夹不存在");
        case EACCES:
        case EPERM:
        // A read-only file system is reported like a missing permission.
        case EROFS:
            return QT_TRANSLATE_NOOP("ErrorText", "没有访问权限");
        case ENOSPC:
#ifdef EDQUOT
        // Guarded because not every platform defines this code; an exceeded quota then reads as a
        // full disk, as does a file grown too big.
        case EDQUOT:
#endif
        case EFBIG:
            return QT_TRANSLATE_NOOP("ErrorText", "磁盘空间不足");
#ifdef ETXTBSY
        case ETXTBSY:
#endif
        case EBUSY:
            return QT_TRANSLATE_NOOP("ErrorText", "文件正被其他程序使用");
        // Also taken by 0, the default error number, so an Io failure without a code shows the
        // library's message alone.
        default:
            return nullptr;
    }
}

}  // namespace

QString error_text(pdf::ErrorKind kind, const std::string& library_message, int error_number) {
    using pdf::ErrorKind;
    const QString message = QString::fromStdString(library_message);
    const char* reason = nullptr;
    switch (kind) {
        // The kinds that return directly drop the library's message; those that set `reason` and
        // break keep it.
        case ErrorKind::PasswordRequired:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "文档已加密，需要密码"));
        case ErrorKind::PasswordWrong:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "密码错误，无法打开文档"));
        case ErrorKind::NothingToExport:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "没有可导出的区域"));
        case ErrorKind::BookletLayout:
            return translated(
                QT_TRANSLATE_NOOP("ErrorText", "小册子顺序只适用于一条竖线切成左右两半的布局"));
        case ErrorKind::BookletHalves:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "小册子顺序需要半页总数为 4 的倍数"));
        case ErrorKind::NothingPlaced:
            reason = QT_TRANSLATE_NOOP("ErrorText", "没有一个区域能够导出");
            break;
        case ErrorKind::NotPdf:
            reason = QT_TRANSLATE_NOOP("ErrorText", "不是 PDF 文件");
            break;
        case ErrorKind::Damaged:
            reason = QT_TRANSLATE_NOOP("ErrorText", "文件已损坏");
            break;
        case ErrorKind::NoPages:
            reason = QT_TRANSLATE_NOOP("ErrorText", "文档没有页面");
            break;
        case ErrorKind::Io:
            reason = io_reason(error_number);
            break;
        // These have no short reason, so `reason` stays null and the message is returned
        // unchanged.
        case ErrorKind::TooLarge:
        case ErrorKind::Timeout:
        case ErrorKind::Other:
            break;
    }
    // The null test comes first because `reason` is translated afterwards; the empty test avoids a
    // pair of empty parentheses. Both values then go into a single arg call, so a "%1" inside the
    // library's message is not taken for a placeholder. NotPdf with the message "bad header" reads
    // "不是 PDF 文件（bad header）".
    if (reason == nullptr) return message;
    if (message.isEmpty()) return translated(reason);
    //: A failure's short reason, then the library's own text in parentheses.
    return QCoreApplication::translate("ErrorText", "%1（%2）").arg(translated(reason), message);
}

QString error_text(const pdf::PdfError& error) {
    return error_text(error.kind(), error.what(), error.error_number());
}

QString error_text(const std::exception& error) {
    // The pointer form of dynamic_cast yields null for other exceptions instead of throwing. It
    // recovers the kind and error number when the caller caught only a std::exception.
    if (const auto* pdf_error = dynamic_cast<const pdf::PdfError*>(&error))
        return error_text(*pdf_error);
    return QString::fromStdString(error.what());
}

QString page_list_text(const layout::PageSelectionParse& parsed) {
    using P = layout::PageSelectionProblem;
    const QString item = QString::fromStdString(parsed.item);
    switch (parsed.problem) {
        case P::None:
            return {};
        case P::Empty:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "没有输入页码"));
        case P::Malformed:
            return translated(
                       QT_TRANSLATE_NOOP(
                           "ErrorText",
                           "无法识别的页码 \"%1\"（可写 N、N-M、N-、last、odd、even，以逗号分隔）"))
                .arg(item);
        case P::Zero:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "页码从 1 开始: \"%1\"")).arg(item);
        case P::Reversed:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "页码范围的终点小于起点: \"%1\""))
                .arg(item);
        case P::TooLarge:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "页码太大: \"%1\"")).arg(item);
    }
    // Reached only by a value that is none of the enumerators. The switch has no default, so
    // compilers can warn when a new problem is not handled.
    return {};
}

QString layout_file_text(const layout::LayoutFileRead& read) {
    using P = layout::LayoutFileProblem;
    const QString where = QString::fromStdString(read.where);
    switch (read.problem) {
        case P::None:
            return {};
        case P::Unreadable:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "无法读取布局文件"));
        case P::TooLarge:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "布局文件太大"));
        // All three share one text and differ only in the byte offset, which is shown as stored.
        case P::NotUtf8:
        case P::TooDeep:
        case P::NotJson:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "不是布局文件（第 %1 字节处有误）"))
                .arg(static_cast<qulonglong>(read.offset));
        case P::NotALayout:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "不是布局文件（%1）")).arg(where);
        case P::NewerVersion:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "布局文件的版本 %1 比本程序新"))
                .arg(read.version);
        case P::TooManySets:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "布局文件中的页面组太多"));
        case P::TooManyLines:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "布局文件中的分割线太多（%1）"))
                .arg(where);
        case P::BadLine:
            return translated(QT_TRANSLATE_NOOP("ErrorText", "分割线位置须在 0 与 1 之间（%1）"))
                .arg(where);
        // Repacks the stored problem and item as a parse result, so that page lists typed by hand
        // and those in a file are explained in the same words. The location comes first, then a
        // colon and that text.
        case P::BadPages: {
            layout::PageSelectionParse pages;
            pages.problem = read.pages;
            pages.item = read.item;
            return where + QStringLiteral(": ") + page_list_text(pages);
        }
    }
    return {};
}

}  // namespace carvelle::model
