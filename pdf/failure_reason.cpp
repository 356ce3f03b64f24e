#include "pdf/failure_reason.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace carvelle::pdf {
namespace {

struct Reason {
    std::string_view fragment;  // lower case, matched anywhere in the message
    std::string_view text;
};

// The first match wins: system errors before the library's parse failures,
// because "cannot open X: No such file or directory" is about the file.
constexpr std::array kReasons{
    Reason{"no such file or directory", "文件或文件夹不存在"},
    Reason{"permission denied", "没有访问权限"},
    Reason{"operation not permitted", "没有访问权限"},
    Reason{"read-only file system", "没有访问权限"},
    Reason{"no space left on device", "磁盘空间不足"},
    Reason{"disk quota exceeded", "磁盘空间不足"},
    Reason{"file too large", "磁盘空间不足"},
    Reason{"text file busy", "文件正被其他程序使用"},
    Reason{"resource busy", "文件正被其他程序使用"},
    Reason{"used by another process", "文件正被其他程序使用"},
    Reason{"sharing violation", "文件正被其他程序使用"},
    Reason{"needs a password", "文档已加密，需要密码"},
    Reason{"no objects found", "不是 PDF 文件"},
    Reason{"not a pdf", "不是 PDF 文件"},
    Reason{"cannot recognize version marker", "不是 PDF 文件"},
    Reason{"page not found", "文档没有页面"},
    Reason{"cannot find page tree", "文件已损坏"},
    Reason{"cannot tell in file", "文件已损坏"},
    Reason{"not a dict", "文件已损坏"},
    Reason{"startxref", "文件已损坏"},
    Reason{"xref", "文件已损坏"},
    Reason{"syntax error", "文件已损坏"},
    Reason{"object out of range", "文件已损坏"},
    Reason{"cannot parse", "文件已损坏"},
    Reason{"cannot load object", "文件已损坏"},
    Reason{"unexpected end of", "文件已损坏"},
    Reason{"corrupt", "文件已损坏"},
    Reason{"damaged", "文件已损坏"},
    Reason{"premature end", "文件已损坏"},
    Reason{"truncated", "文件已损坏"},
};

bool has_non_ascii(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

std::string failure_reason(const std::string& library_message) {
    // Messages this program wrote itself are Chinese already. A path in a
    // library message may hold Chinese too, so only a message that is wholly
    // ASCII outside quotes counts as the library's.
    std::string unquoted;
    bool quoted = false;
    for (char c : library_message) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            unquoted += c;
    }
    if (has_non_ascii(unquoted)) return library_message;

    std::string lower = unquoted;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Reason& reason : kReasons) {
        if (lower.find(reason.fragment) != std::string::npos)
            return std::string(reason.text) + "（" + library_message + "）";
    }
    return library_message;
}

}  // namespace carvelle::pdf
