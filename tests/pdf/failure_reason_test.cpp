// The user reads a short Chinese reason; the library's text stays beside it.
#include "pdf/failure_reason.h"

#include <gtest/gtest.h>

namespace carvelle::pdf {
namespace {

TEST(FailureReason, CommonFailuresGetAChineseReason) {
    struct Case {
        const char* message;
        const char* expected;
    } cases[] = {
        {"no objects found", "不是 PDF 文件（no objects found）"},
        {"cannot tell in file", "文件已损坏（cannot tell in file）"},
        {"not a dict (null)", "文件已损坏（not a dict (null)）"},
        {"cannot find page tree", "文件已损坏（cannot find page tree）"},
        {"Page not found: 1", "文档没有页面（Page not found: 1）"},
        // The system's reason decides, not the words around it.
        {"cannot open /x/a.pdf: No such file or directory",
         "文件或文件夹不存在（cannot open /x/a.pdf: No such file or directory）"},
        {"cannot create a temporary file in \"/ro\": Permission denied",
         "没有访问权限（cannot create a temporary file in \"/ro\": Permission denied）"},
        {"cannot write output file: No space left on device",
         "磁盘空间不足（cannot write output file: No space left on device）"},
        {"cannot replace \"a.pdf\": Text file busy",
         "文件正被其他程序使用（cannot replace \"a.pdf\": Text file busy）"},
        // A Chinese path inside quotes does not make a message Chinese.
        {"cannot open \"/home/用户/a.pdf\": Permission denied",
         "没有访问权限（cannot open \"/home/用户/a.pdf\": Permission denied）"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_reason(c.message), c.expected) << c.message;
}

TEST(FailureReason, ChineseAndUnknownMessagesStayAsTheyAre) {
    for (const char* message :
         {"文档没有页面", "文档已加密，需要密码", "page size must be positive", ""})
        EXPECT_EQ(failure_reason(message), message);
}

}  // namespace
}  // namespace carvelle::pdf
