/*
 * Appends PDF tokens to the end of a caller's string and turns a MuPDF object into text. The
 * append functions add no separator, so the caller must put whitespace between neighbouring
 * numbers. Only object_text needs a MuPDF context, since it alone calls the library.
 */
#include "pdf/pdf_text.h"

#include <charconv>
#include <cmath>

namespace carvelle::pdf::detail {

void append_real(std::string& out, double value) {
    float f = static_cast<float>(value);
    if (!std::isfinite(f) || f == 0.0f) f = 0.0f;  // also turns -0 into 0
    // The longest plain form of a float (the smallest subnormal) has 48 characters.
    char buffer[64];
    // Converting the float, not the double, gives the shortest digits for single precision: one
    // third becomes 0.33333334.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, f, std::chars_format::fixed);
    out.append(buffer, result.ptr);
}

void append_int(std::string& out, std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_reference(std::string& out, int num) {
    append_int(out, num);
    out += " 0 R";
}

void append_string(std::string& out, std::string_view bytes) {
    bool printable = true;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7e) {
            printable = false;
            break;
        }
    }
    // Empty input counts as printable and gives ().
    if (printable) {
        out += '(';
        for (const char c : bytes) {
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        out += ')';
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '<';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    out += '>';
}

std::string object_text(fz_context* ctx, pdf_obj* obj) {
    char small[256];
    char* text = nullptr;
    std::size_t length = 0;
    guarded(ctx, [&] { text = pdf_sprint_obj(ctx, small, sizeof small, &length, obj, 1, 0); });
    std::string result;
    // When the text outgrows `small`, MuPDF returns an allocated block, which must be freed even
    // if the copy throws.
    try {
        result.assign(text, length);
    } catch (...) {
        if (text != small) fz_free(ctx, text);
        throw;
    }
    if (text != small) fz_free(ctx, text);
    return result;
}

}  // namespace carvelle::pdf::detail
