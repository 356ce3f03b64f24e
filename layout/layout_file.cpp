/*
 * Turns JSON text into a DocumentLayout and back, and moves that text to and from disk. Reading
 * runs linear scans over the raw bytes before the JSON parser sees them, then walks the parsed
 * tree with small readers that check each value as they take it. Those readers stop by throwing a
 * Refusal, which parse_layout_text catches and turns into a LayoutFileRead for the caller to
 * inspect. Writing builds the whole text in memory first, then replaces the target by a rename.
 */
#include "layout/layout_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace carvelle::layout {

namespace {

using Json = nlohmann::json;

// The offset of the first byte that does not belong to a well-formed UTF-8
// sequence (overlong forms, surrogates and code points past U+10FFFF
// included), or npos.
std::size_t first_bad_utf8(std::string_view text) {
    // Unsigned bytes matter here: with a signed char, bytes from 0x80 up would be negative and
    // pass the ASCII test below.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte's high bits give the length, and `minimum` is the smallest code point that
        // needs that length. So C0 AF decodes to 0x2F, which is below 0x80, and is refused as
        // overlong.
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t minimum = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, code = c & 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, code = c & 0x07, minimum = 0x10000;
        } else {
            return i;
        }
        // Tested before the continuation bytes are read, so a sequence cut off by the end of the
        // text is reported at its lead byte.
        if (i + length > n) return i;
        for (std::size_t k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return i;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // The upper bound is needed because leads F5 to F7 pass the four-byte mask: F5 80 80 80
        // decodes to 0x140000.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
        i += length;
    }
    return std::string_view::npos;
}

// The offset of the first bracket that opens a level past `max_depth`, or
// npos. Brackets inside strings do not count.
std::size_t first_too_deep(std::string_view text, int max_depth) {
    // The kinds of bracket are not matched up here. Surplus closers can take the depth below zero,
    // but the parser stops with an error at the first of them and never reaches the brackets after
    // it.
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                // Steps over the escaped character, so that \" does not end the string. A
                // backslash at the very end moves i past the size, which the loop condition also
                // stops on.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

// Thrown by the read_ helpers to leave nested reading at once. It has room for a problem and a
// place only, so results that carry more (NewerVersion, BadPages) are returned directly instead.
struct Refusal {
    LayoutFileProblem problem;
    std::string where;
};

// A missing key means no lines. The lines keep the order they have in the file, and the count is
// checked before any of them is read.
std::vector<double> read_lines(const Json& object, const char* key, const std::string& where) {
    std::vector<double> lines;
    const auto it = object.find(key);
    if (it == object.end()) return lines;
    const std::string here = where + "." + key;
    if (!it->is_array()) throw Refusal{LayoutFileProblem::NotALayout, here};
    if (it->size() > kMaxLinesPerAxis) throw Refusal{LayoutFileProblem::TooManyLines, here};
    for (std::size_t i = 0; i < it->size(); ++i) {
        const Json& value = (*it)[i];
        const std::string at = here + "[" + std::to_string(i) + "]";
        if (!value.is_number()) throw Refusal{LayoutFileProblem::BadLine, at};
        const double line = value.get<double>();
        // Written as a negated range test so that a NaN would fail it too. Integers count as
        // numbers above but cannot lie between 0 and 1, so they end here.
        if (!(line > 0.0 && line < 1.0)) throw Refusal{LayoutFileProblem::BadLine, at};
        lines.push_back(line);
    }
    return lines;
}

// The fallback applies only to an absent key; a null, 0 or "true" is refused, not converted.
bool read_flag(const Json& object, const char* key, bool fallback, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) return fallback;
    if (!it->is_boolean()) throw Refusal{LayoutFileProblem::NotALayout, where + "." + key};
    return it->get<bool>();
}

// The lines are read before direction and grid because the defaults of both are worked out from
// them. Unknown keys are passed over, which lets a set's object be handed in whole, with its
// "pages" key.
CutLayout read_cut(const Json& object, const std::string& where) {
    if (!object.is_object()) throw Refusal{LayoutFileProblem::NotALayout, where};
    CutLayout cut;
    cut.whole = read_flag(object, "whole", false, where);
    cut.lines_h = read_lines(object, "horizontal", where);
    cut.lines_v = read_lines(object, "vertical", where);
    // Cleared after reading, so a malformed line is refused even in a whole layout. Clearing
    // before the defaults means that whole with vertical [0.5] gets Horizontal and no grid unless
    // the file names them.
    if (cut.whole) {
        cut.lines_h.clear();
        cut.lines_v.clear();
    }
    cut.direction = !cut.lines_v.empty() && cut.lines_h.empty() ? Axis::Vertical : Axis::Horizontal;
    if (const auto it = object.find("direction"); it != object.end()) {
        // get_ref throws the library's own exception on a non-string, which the handler for
        // Refusal would not catch, so the type is tested first.
        const std::optional<Axis> axis =
            it->is_string() ? axis_from_name(it->get_ref<const std::string&>()) : std::nullopt;
        if (!axis) throw Refusal{LayoutFileProblem::NotALayout, where + ".direction"};
        cut.direction = *axis;
    }
    cut.grid = read_flag(object, "grid", !cut.lines_h.empty() && !cut.lines_v.empty(), where);
    return cut;
}

// Writes every key, even where the value equals the default, so reading back does not depend on
// how read_cut derives defaults.
Json cut_json(const CutLayout& cut) {
    Json object = Json::object();
    object["direction"] = std::string(axis_name(cut.direction));
    object["grid"] = cut.grid;
    object["whole"] = cut.whole;
    object["horizontal"] = cut.whole ? std::vector<double>{} : cut.lines_h;
    object["vertical"] = cut.whole ? std::vector<double>{} : cut.lines_v;
    return object;
}

LayoutFileRead refused(LayoutFileProblem problem, std::string where = {}, std::size_t offset = 0) {
    LayoutFileRead read;
    read.problem = problem;
    read.where = std::move(where);
    read.offset = offset;
    return read;
}

}  // namespace

LayoutFileRead parse_layout_text(std::string_view text) {
    if (text.size() > kMaxLayoutFileBytes) return refused(LayoutFileProblem::TooLarge);
    // Added to every reported offset so that it counts from the start of the caller's text: a bad
    // byte at 10 after the mark is removed is reported as 13.
    std::size_t skipped = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
        skipped = 3;
    }
    if (const std::size_t bad = first_bad_utf8(text); bad != std::string_view::npos)
        return refused(LayoutFileProblem::NotUtf8, {}, bad + skipped);
    // Checked before parsing, so that the parser never builds a deep tree.
    if (const std::size_t deep = first_too_deep(text, kMaxLayoutFileDepth);
        deep != std::string_view::npos)
        return refused(LayoutFileProblem::TooDeep, {}, deep + skipped);

    Json document;
    try {
        document = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& error) {
        // The parser counts from 1 the byte it stopped at.
        const std::size_t at = error.byte > 0 ? error.byte - 1 : 0;
        return refused(LayoutFileProblem::NotJson, {}, at + skipped);
    } catch (const Json::exception&) {
        // Other library errors, such as a number too large for a double, carry no byte position,
        // so the offset is just the start of the JSON.
        return refused(LayoutFileProblem::NotJson, {}, skipped);
    }

    LayoutFileRead read;
    try {
        if (!document.is_object()) throw Refusal{LayoutFileProblem::NotALayout, ""};
        const auto format = document.find("format");
        if (format == document.end() || !format->is_string() ||
            format->get_ref<const std::string&>() != kLayoutFormat)
            throw Refusal{LayoutFileProblem::NotALayout, "format"};
        const auto version = document.find("version");
        if (version == document.end() || !version->is_number_integer())
            throw Refusal{LayoutFileProblem::NotALayout, "version"};
        // An unsigned value above the long long range is clamped before the cast. Otherwise
        // 9223372036854775808 would turn negative and be reported as NotALayout, not NewerVersion.
        const long long v =
            version->is_number_unsigned()
                ? static_cast<long long>(std::min<std::uint64_t>(
                      version->get<std::uint64_t>(),
                      static_cast<std::uint64_t>(std::numeric_limits<long long>::max())))
                : version->get<long long>();
        // Decided before "default" and "sets" are looked at, so a later format that changes them
        // is still reported as newer.
        if (v > kLayoutFileVersion) {
            LayoutFileRead newer = refused(LayoutFileProblem::NewerVersion, "version");
            newer.version = v;
            return newer;
        }
        if (v < 1) throw Refusal{LayoutFileProblem::NotALayout, "version"};

        const auto base = document.find("default");
        if (base == document.end()) throw Refusal{LayoutFileProblem::NotALayout, "default"};
        read.layout.base = read_cut(*base, "default");

        if (const auto sets = document.find("sets"); sets != document.end()) {
            if (!sets->is_array()) throw Refusal{LayoutFileProblem::NotALayout, "sets"};
            if (sets->size() > kMaxLayoutSets)
                throw Refusal{LayoutFileProblem::TooManySets, "sets"};
            read.layout.sets.reserve(sets->size());
            for (std::size_t i = 0; i < sets->size(); ++i) {
                const Json& set = (*sets)[i];
                const std::string where = "sets[" + std::to_string(i) + "]";
                if (!set.is_object()) throw Refusal{LayoutFileProblem::NotALayout, where};
                const auto pages = set.find("pages");
                if (pages == set.end() || !pages->is_string())
                    throw Refusal{LayoutFileProblem::NotALayout, where + ".pages"};
                PageSelectionParse parsed =
                    parse_page_selection(pages->get_ref<const std::string&>());
                // Returned without a Refusal, to pass on the parser's reason and the item at
                // fault.
                if (!parsed.ok()) {
                    LayoutFileRead bad = refused(LayoutFileProblem::BadPages, where + ".pages");
                    bad.pages = parsed.problem;
                    bad.item = std::move(parsed.item);
                    return bad;
                }
                read.layout.sets.push_back(
                    PageSet{std::move(parsed.selection), read_cut(set, where)});
            }
        }
    } catch (const Refusal& refusal) {
        // A fresh result is built, so sets already read into `read` are dropped and the layout
        // stays empty.
        return refused(refusal.problem, refusal.where);
    }
    return read;
}

LayoutFileRead read_layout_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return refused(LayoutFileProblem::Unreadable);
    // Read one byte past the bound at most, so that a huge file (or an
    // endless one, like a device) is refused without being read whole.
    std::string text;
    char buffer[64 * 1024];
    // The bound is tested between blocks, so the text can end up to one buffer over it.
    while (file && text.size() <= kMaxLayoutFileBytes) {
        file.read(buffer, sizeof buffer);
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
    }
    if (text.size() > kMaxLayoutFileBytes) return refused(LayoutFileProblem::TooLarge);
    // Tests bad() because reaching the end of the file sets the fail bit as well, and that is the
    // normal way out of the loop.
    if (file.bad()) return refused(LayoutFileProblem::Unreadable);
    return parse_layout_text(text);
}

std::string layout_to_text(const DocumentLayout& layout) {
    Json head = Json::object();
    head["format"] = std::string(kLayoutFormat);
    head["version"] = kLayoutFileVersion;
    head["default"] = cut_json(layout.base);
    // Written by hand around the parts, so that each set gets a line of its
    // own and a long layout stays readable.
    std::string text = "{\"format\": " + head["format"].dump() +
                       ", \"version\": " + head["version"].dump() +
                       ",\n \"default\": " + head["default"].dump() + ",\n \"sets\": [";
    for (std::size_t i = 0; i < layout.sets.size(); ++i) {
        Json set = cut_json(layout.sets[i].layout);
        // Pages sit beside the cut's keys in one flat object, the shape parse_layout_text passes
        // to read_cut.
        set["pages"] = layout.sets[i].pages.to_text();
        text += (i == 0 ? "\n  " : ",\n  ") + set.dump();
    }
    text += layout.sets.empty() ? "]}\n" : "\n ]}\n";
    return text;
}

bool write_layout_file(const std::filesystem::path& path, const DocumentLayout& layout) {
    const std::string text = layout_to_text(layout);
    std::filesystem::path temporary = path;
    // Appended to the full name, so a.json gives a.json.tmp-layout in the same directory, where a
    // rename need not cross file systems.
    temporary += ".tmp-layout";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed before the check because buffered data may fail to reach the disk only when it is
        // flushed.
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        // A failed clean-up goes into its own error code and is dropped; the caller gets false
        // either way.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace carvelle::layout
