/*
 * Rewrites the end of a saved PDF so that further objects stand in front of its cross-reference
 * table. startxref_offset finds where the table begins; insert_before_xref takes the bytes from
 * there on, checks them, passes on the objects and then a patched copy of the table. Its checks
 * all come before the first write, so a table it refuses leaves the output untouched. New offsets
 * are counted from `xref_offset`, so what `write` receives must land in the file from there.
 */
#include "pdf/appended_objects.h"

#include <charconv>
#include <cstdio>

#include "pdf/error.h"

namespace carvelle::pdf::detail {

namespace {

// One entry of a classic table: "oooooooooo ggggg n \n", 20 bytes.
constexpr std::size_t kEntrySize = 20;

[[noreturn]] void unexpected(const char* what) {
    throw PdfError(std::string("unexpected cross-reference table: ") + what);
}

// Reads the decimal number at `*at` in `text` and moves past it.
bool read_number(std::string_view text, std::size_t* at, std::uint64_t* value) {
    const char* begin = text.data() + *at;
    const auto result = std::from_chars(begin, text.data() + text.size(), *value);
    // from_chars skips no spaces and takes no sign here; a number beyond 64 bits fails too, and
    // `*at` then stays put.
    if (result.ec != std::errc() || result.ptr == begin) return false;
    *at = static_cast<std::size_t>(result.ptr - text.data());
    return true;
}

// Offset 1234 with generation 00000 and type n gives "0000001234 00000 n " and a newline. The 20
// bytes need an offset of at most ten digits.
void write_entry(char* entry, std::uint64_t offset, const char* gen, char type) {
    char line[32];
    std::snprintf(line, sizeof line, "%010llu %.5s %c \n", static_cast<unsigned long long>(offset),
                  gen, type);
    // Copies the 20 bytes without the terminating null, which would overwrite the next entry.
    std::copy(line, line + kEntrySize, entry);
}

}  // namespace

std::int64_t startxref_offset(std::string_view end) {
    // The last one counts, since a file updated in place can hold several.
    const std::size_t keyword = end.rfind("startxref");
    if (keyword == std::string_view::npos) return -1;
    std::size_t at = keyword + 9;
    while (at < end.size() && (end[at] == '\r' || end[at] == '\n' || end[at] == ' ')) ++at;
    std::uint64_t offset = 0;
    // A larger value would turn negative in the cast and could pass for the -1 that means none.
    if (!read_number(end, &at, &offset) || offset > static_cast<std::uint64_t>(INT64_MAX))
        return -1;
    return static_cast<std::int64_t>(offset);
}

void insert_before_xref(std::string_view tail, std::uint64_t xref_offset,
                        const AppendedObjects& objects,
                        const std::function<void(std::string_view)>& write) {
    // "xref\n0 N\n", N entries, then the trailer.
    if (tail.substr(0, 7) != "xref\n0 ") unexpected("no single section from object 0");
    std::size_t at = 7;
    std::uint64_t count = 0;
    if (!read_number(tail, &at, &count) || at >= tail.size() || tail[at] != '\n')
        unexpected("no entry count");
    ++at;
    const std::size_t table_start = at;
    // Divided rather than multiplied, so a huge count cannot overflow: 100 bytes left allow at
    // most 5 entries.
    if (count > (tail.size() - table_start) / kEntrySize) unexpected("entries missing");
    const std::size_t table_end = table_start + count * kEntrySize;
    const std::size_t startxref = tail.rfind("startxref");
    if (startxref == std::string_view::npos || startxref < table_end) unexpected("no startxref");

    // `tail` is a read-only view, so the entries are changed in a copy.
    std::string table(tail.substr(table_start, count * kEntrySize));
    const auto entry = [&](std::uint64_t num) { return table.data() + num * kEntrySize; };
    // The type letter follows ten offset digits, a space, five generation digits and a space,
    // hence byte 17.
    for (std::uint64_t num = 0; num < count; ++num)
        if (entry(num)[17] != 'n' && entry(num)[17] != 'f') unexpected("entry of unknown type");
    for (const int num : objects.numbers) {
        // Entry 0 heads the free list and can never hold an object.
        if (num <= 0 || static_cast<std::uint64_t>(num) >= count) unexpected("number out of range");
        if (entry(static_cast<std::uint64_t>(num))[17] != 'f') unexpected("number in use");
    }

    // The objects, each where the table will say, passed on in large pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    std::string piece;
    piece.reserve(kPiece + 64);
    // The file position of the first byte in `piece`; adding piece.size() gives that of the next
    // byte.
    std::uint64_t offset = xref_offset;
    const auto flush = [&] {
        write(piece);
        offset += piece.size();
        piece.clear();
    };
    std::size_t begin = 0;
    for (std::size_t k = 0; k < objects.numbers.size(); ++k) {
        const int num = objects.numbers[k];
        // Entered before the header is appended, so the offset points at the object number. From
        // 1000, object 7 with a 30-byte body takes 8 + 30 + 9 bytes, and the next starts at 1047.
        write_entry(entry(static_cast<std::uint64_t>(num)), offset + piece.size(), "00000", 'n');
        char header[24];
        const auto made = std::to_chars(header, header + sizeof header, num);
        piece.append(header, made.ptr);
        piece += " 0 obj\n";
        const std::string_view body(objects.text.data() + begin, objects.ends[k] - begin);
        begin = objects.ends[k];
        if (body.size() > kPiece) {
            // The header waiting in `piece` has to go out before the body, which is passed on
            // without being copied.
            flush();
            write(body);
            offset += body.size();
        } else {
            piece.append(body);
        }
        piece += "\nendobj\n\n";
        if (piece.size() >= kPiece) flush();
    }

    // The free entries linked anew in increasing order from entry 0, the
    // last back to 0, generations as they were.
    std::uint64_t last_free = 0;
    // Runs one past the table to close the chain. With 6 entries, of which 0, 3 and 5 are free, 0
    // points to 3, 3 to 5 and, at num 6, 5 back to 0.
    for (std::uint64_t num = 1; num <= count; ++num) {
        if (num < count && entry(num)[17] != 'f') continue;
        const std::uint64_t next = num < count ? num : 0;
        char gen[6];
        std::copy(entry(last_free) + 11, entry(last_free) + 16, gen);
        gen[5] = '\0';
        write_entry(entry(last_free), next, gen, 'f');
        if (num < count) last_free = num;
    }

    const std::uint64_t new_xref = offset + piece.size();
    flush();
    // The entry count is unchanged, as the objects took numbers already listed, so this heading
    // and the trailer still hold.
    write(tail.substr(0, table_start));
    write(table);
    write(tail.substr(table_end, startxref - table_end));
    char end[48];
    const int length = std::snprintf(end, sizeof end, "startxref\n%llu\n%%%%EOF\n",
                                     static_cast<unsigned long long>(new_xref));
    write(std::string_view(end, static_cast<std::size_t>(length)));
}

}  // namespace carvelle::pdf::detail
