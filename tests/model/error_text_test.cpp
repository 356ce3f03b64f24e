// The user reads a short Chinese reason for each kind of failure; the
// library's text stays beside it.
#include "model/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

namespace carvelle::model {
namespace {

using pdf::ErrorKind;

TEST(ErrorText, EachKindGetsItsReason) {
    struct Case {
        ErrorKind kind;
        const char* message;
        int error_number;
        const char* expected;
    } cases[] = {
        {ErrorKind::NotPdf, "no objects found", 0, "不是 PDF 文件（no objects found）"},
        {ErrorKind::Damaged, "cannot tell in file", 0, "文件已损坏（cannot tell in file）"},
        {ErrorKind::NoPages, "Page not found: 1", 0, "文档没有页面（Page not found: 1）"},
        // The program's own check has no library text to add.
        {ErrorKind::NoPages, "", 0, "文档没有页面"},
        {ErrorKind::Io, "cannot open /x/a.pdf: No such file or directory", ENOENT,
         "文件或文件夹不存在（cannot open /x/a.pdf: No such file or directory）"},
        {ErrorKind::Io, "cannot create a temporary file in \"/ro\": Permission denied", EACCES,
         "没有访问权限（cannot create a temporary file in \"/ro\": Permission denied）"},
        {ErrorKind::Io, "cannot open \"/home/用户/a.pdf\": Read-only file system", EROFS,
         "没有访问权限（cannot open \"/home/用户/a.pdf\": Read-only file system）"},
        {ErrorKind::Io, "cannot write output file: No space left on device", ENOSPC,
         "磁盘空间不足（cannot write output file: No space left on device）"},
        {ErrorKind::Io, "cannot replace \"a.pdf\": Text file busy", ETXTBSY,
         "文件正被其他程序使用（cannot replace \"a.pdf\": Text file busy）"},
        // Regions there were, but none could be written: not "nothing to export".
        {ErrorKind::NothingPlaced, "none of the 2 region(s) could be placed (bad image)", 0,
         "没有一个区域能够导出（none of the 2 region(s) could be placed (bad image)）"},
        // Said in full by the reason alone.
        {ErrorKind::PasswordRequired, "the document needs a password", 0, "文档已加密，需要密码"},
        {ErrorKind::PasswordWrong, "the password does not open the document", 0,
         "密码错误，无法打开文档"},
        {ErrorKind::NothingToExport, "no region to export", 0, "没有可导出的区域"},
        {ErrorKind::BookletLayout, "booklet order needs a layout of one vertical cut", 0,
         "小册子顺序只适用于一条竖线切成左右两半的布局"},
        {ErrorKind::BookletHalves, "booklet order needs a half count that is a multiple of 4", 0,
         "小册子顺序需要半页总数为 4 的倍数"},
        // No short reason: the library's text as it is.
        {ErrorKind::Io, "cannot save to \"/tmp/\"", EISDIR, "cannot save to \"/tmp/\""},
        {ErrorKind::TooLarge, "page content is larger than 256 MB", 0,
         "page content is larger than 256 MB"},
        {ErrorKind::Timeout, "drawing the page took longer than 10 s", 0,
         "drawing the page took longer than 10 s"},
        {ErrorKind::Other, "page size must be positive", 0, "page size must be positive"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_text(c.kind, c.message, c.error_number), QString::fromUtf8(c.expected))
            << c.message;
    }
}

// What reaches a view as an exception: a PdfError is worded by its kind,
// anything else (a text the program wrote itself) stays as it is.
TEST(ErrorText, ExceptionsAreWordedByTheirKind) {
    const pdf::PdfError io = pdf::PdfError::io("cannot open a.pdf: Permission denied", EACCES);
    const std::exception& as_exception = io;
    EXPECT_EQ(error_text(as_exception),
              QStringLiteral("没有访问权限（cannot open a.pdf: Permission denied）"));
    EXPECT_EQ(error_text(pdf::PdfError("cannot find page tree", ErrorKind::Damaged)),
              QStringLiteral("文件已损坏（cannot find page tree）"));
    EXPECT_EQ(error_text(std::runtime_error("页面的裁剪框没有面积")),
              QStringLiteral("页面的裁剪框没有面积"));
}

}  // namespace
}  // namespace carvelle::model
