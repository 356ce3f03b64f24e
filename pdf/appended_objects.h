#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Objects written into a saved file after MuPDF's own, as PDF text the engine
// made itself. Their numbers are reserved in the document (MuPDF lists them
// as free and writes nothing for them); the file's cross-reference table is
// then rewritten to list them in use.
namespace carvelle::pdf::detail {

struct AppendedObjects {
    std::vector<int> numbers;
    std::string text;               // the bodies, one after another
    std::vector<std::size_t> ends;  // where each body ends in `text`

    bool empty() const { return numbers.empty(); }
    void add(int num, std::string_view body) {
        numbers.push_back(num);
        text.append(body);
        ends.push_back(text.size());
    }
};

// The offset that the "startxref" at the end of a file gives, from the file's
// last bytes `end`; -1 when they hold none.
std::int64_t startxref_offset(std::string_view end);

// The end of a file that MuPDF wrote with a classic cross-reference table,
// rewritten to hold `objects` too. `tail` is the file from its "xref" line
// on, found at `xref_offset`. Passes what replaces it there to `write`, in
// pieces: the objects, the table with their entries in use and the free
// entries chained anew, the trailer as it was, and a "startxref" for the new
// table. Throws PdfError (before writing anything) when `tail` is not such a
// table or lists one of the numbers as in use.
void insert_before_xref(std::string_view tail, std::uint64_t xref_offset,
                        const AppendedObjects& objects,
                        const std::function<void(std::string_view)>& write);

}  // namespace carvelle::pdf::detail
