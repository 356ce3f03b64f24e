#pragma once

#include <stdexcept>
#include <string>

namespace carvelle::pdf {

// A failure reported by MuPDF (or by the engine's own checks), carrying the
// library's message text.
class PdfError : public std::runtime_error {
public:
    explicit PdfError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace carvelle::pdf
