#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace carvelle::pdf {

// What went wrong, as far as the engine can tell. The program words each
// kind for its user; the engine itself holds no user text.
enum class ErrorKind {
    Other,             // nothing more specific is known: the message says it
    NotPdf,            // the file holds nothing of a PDF
    Damaged,           // a PDF, but its structure cannot be read
    PasswordRequired,  // encrypted, and no password was given
    PasswordWrong,     // encrypted, and the password given does not open it
    NoPages,           // the document has no page (to show or to export)
    TooLarge,          // past one of the engine's size limits
    Io,                // the file system refused: error_number() says why
    Timeout,           // stopped at its time limit
    NothingToExport,   // an export without a single region to write
    NothingPlaced,     // an export with regions to write, none of which could be placed
    BookletLayout,     // booklet order asked of a layout other than one vertical cut
    BookletHalves,     // booklet order asked of a half count that is not a multiple of 4
};

// A failure reported by MuPDF or by the engine's own checks: its kind, the
// library's message text (English, for a bug report and the command line),
// MuPDF's error code (FZ_ERROR_*, 0 when the failure is not MuPDF's) and,
// for Io, the system's error number (an errno value).
class PdfError : public std::runtime_error {
  public:
    explicit PdfError(const std::string& message, ErrorKind kind = ErrorKind::Other,
                      int mupdf_code = 0)
        : std::runtime_error(message), kind_(kind), mupdf_code_(mupdf_code) {}

    // An Io failure with the system's reason `error_number` (errno).
    static PdfError io(const std::string& message, int error_number) {
        PdfError error(message, ErrorKind::Io);
        error.error_number_ = error_number;
        return error;
    }
    // An Io failure from a std::error_code, as its portable errno value.
    static PdfError io(const std::string& message, const std::error_code& ec) {
        return io(message, ec.default_error_condition().value());
    }

    ErrorKind kind() const { return kind_; }
    int mupdf_code() const { return mupdf_code_; }
    int error_number() const { return error_number_; }

    // The same failure (message, codes) as another kind: for a caller that
    // knows more about it than the place it was thrown.
    PdfError as(ErrorKind kind) const {
        PdfError error = *this;
        error.kind_ = kind;
        return error;
    }

  private:
    ErrorKind kind_;
    int mupdf_code_;
    int error_number_ = 0;
};

// The kind of a MuPDF error from its code and, only where the code says
// nothing more than FZ_ERROR_GENERIC, from its message (see error.cpp).
ErrorKind kind_of_mupdf_error(int code, const char* message);

}  // namespace carvelle::pdf
