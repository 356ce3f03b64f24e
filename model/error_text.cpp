#include "model/error_text.h"

#include <QCoreApplication>
#include <cerrno>

namespace carvelle::model {
namespace {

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
        case EROFS:
            return QT_TRANSLATE_NOOP("ErrorText", "没有访问权限");
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        case EFBIG:
            return QT_TRANSLATE_NOOP("ErrorText", "磁盘空间不足");
#ifdef ETXTBSY
        case ETXTBSY:
#endif
        case EBUSY:
            return QT_TRANSLATE_NOOP("ErrorText", "文件正被其他程序使用");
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
        case ErrorKind::TooLarge:
        case ErrorKind::Timeout:
        case ErrorKind::Other:
            break;
    }
    if (reason == nullptr) return message;
    if (message.isEmpty()) return translated(reason);
    //: A failure's short reason, then the library's own text in parentheses.
    return QCoreApplication::translate("ErrorText", "%1（%2）").arg(translated(reason), message);
}

QString error_text(const pdf::PdfError& error) {
    return error_text(error.kind(), error.what(), error.error_number());
}

QString error_text(const std::exception& error) {
    if (const auto* pdf_error = dynamic_cast<const pdf::PdfError*>(&error))
        return error_text(*pdf_error);
    return QString::fromStdString(error.what());
}

}  // namespace carvelle::model
