#include "pdf/error.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

extern "C" {
#include <mupdf/fitz.h>
}

namespace carvelle::pdf {
namespace {

struct Fragment {
    std::string_view text;  // lower case, matched anywhere in the message
    ErrorKind kind;
};

// MuPDF 1.21 throws nearly every parse failure as FZ_ERROR_GENERIC, so for
// those the message is all there is to tell a damaged file from any other
// failure. These are the messages of its parser, its repair and its page
// tree; the first match wins.
constexpr std::array kGenericFragments{
    // The repair found not a single object.
    Fragment{"no objects found", ErrorKind::NotPdf},
    Fragment{"not a pdf", ErrorKind::NotPdf},
    Fragment{"cannot recognize version marker", ErrorKind::NotPdf},
    Fragment{"needs a password", ErrorKind::PasswordRequired},
    Fragment{"page not found", ErrorKind::NoPages},
    Fragment{"cannot find page tree", ErrorKind::Damaged},
    Fragment{"cannot tell in file", ErrorKind::Damaged},
    Fragment{"not a dict", ErrorKind::Damaged},
    Fragment{"startxref", ErrorKind::Damaged},
    Fragment{"xref", ErrorKind::Damaged},
    Fragment{"syntax error", ErrorKind::Damaged},
    Fragment{"object out of range", ErrorKind::Damaged},
    Fragment{"cannot parse", ErrorKind::Damaged},
    Fragment{"cannot load object", ErrorKind::Damaged},
    Fragment{"unexpected end of", ErrorKind::Damaged},
    Fragment{"corrupt", ErrorKind::Damaged},
    Fragment{"damaged", ErrorKind::Damaged},
    Fragment{"premature end", ErrorKind::Damaged},
    Fragment{"truncated", ErrorKind::Damaged},
};

}  // namespace

ErrorKind kind_of_mupdf_error(int code, const char* message) {
    switch (code) {
        case FZ_ERROR_SYNTAX:
        case FZ_ERROR_REPAIRED:
            return ErrorKind::Damaged;
        // An allocation failed: the document asks for more than the process
        // can have (a hostile image or page size).
        case FZ_ERROR_MEMORY:
            return ErrorKind::TooLarge;
        // Only the engine's render deadlines abort MuPDF's work.
        case FZ_ERROR_ABORT:
            return ErrorKind::Timeout;
        default:
            break;
    }
    if (code != FZ_ERROR_GENERIC || message == nullptr) return ErrorKind::Other;
    // A path in double quotes is the caller's, not the library's wording.
    std::string lower;
    bool quoted = false;
    for (const char* c = message; *c != '\0'; ++c) {
        if (*c == '"')
            quoted = !quoted;
        else if (!quoted)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    for (const Fragment& fragment : kGenericFragments)
        if (lower.find(fragment.text) != std::string::npos) return fragment.kind;
    return ErrorKind::Other;
}

}  // namespace carvelle::pdf
