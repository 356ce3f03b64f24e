// carvelle-split: the export of Carvelle from the command line. It opens the
// input the way the application does, lays the same cut lines, and writes the
// same PDF that the application's export writes for the same choices.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
// The rest of the code calls isatty(STDERR_FILENO); on Windows the io.h function carries an
// underscore, so this maps the POSIX name onto it.
#define isatty _isatty
// Standard error is file descriptor 2 on both sides, and the Windows headers do not define this
// POSIX name for it.
#define STDERR_FILENO 2
#else
#include <unistd.h>
#endif

#include "cli/detect_layout.h"
#include "cli/signal_cleanup.h"
#include "exporting/export_options.h"
#include "exporting/export_plan.h"
#include "exporting/export_runner.h"
#include "layout/cut_lines.h"
#include "layout/document_layout.h"
#include "layout/layout_file.h"
#include "layout/page_selection.h"
#include "layout/region_grid.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "pdf/memory_budget.h"
#include "pdf/output_document.h"
#include "platform/allocator.h"

#ifndef CARVELLE_VERSION
// A build that passes no version still compiles, and --version then prints this word.
#define CARVELLE_VERSION "unknown"
#endif

namespace {

using namespace carvelle;

constexpr const char* kProgram = "carvelle-split";

// Printed as it stands with fputs, so a percent sign in it needs no escaping. parse_arguments does
// not read this text: an option added, renamed or given another default there has to be changed
// here by hand as well.
constexpr const char* kHelp =
    "Usage: carvelle-split [options] INPUT.pdf OUTPUT.pdf\n"
    "       carvelle-split [options] --save-layout FILE INPUT.pdf [OUTPUT.pdf]\n"
    "       carvelle-split [options] --output-dir DIR INPUT.pdf...\n"
    "       carvelle-split --detect INPUT.pdf\n"
    "Cut every page of INPUT.pdf into regions and write each region as a page\n"
    "of OUTPUT.pdf (A4 unless --paper says otherwise), keeping its vector content.\n"
    "\n"
    "Cut lines are fractions of the page's visible box, strictly between 0 and 1,\n"
    "measured from the top (horizontal lines) or the left edge (vertical lines).\n"
    "Without --horizontal and --vertical the first page decides: one vertical\n"
    "line at 0.5 if it is wider than tall, otherwise one horizontal line at 0.5.\n"
    "\n"
    "PAGES is a comma-separated list of N, N-M, N- (N to the last page), last,\n"
    "odd and even; pages are numbered from 1, e.g. 1,4-6,last.\n"
    "\n"
    "Options:\n"
    "  --horizontal LIST  horizontal cut lines, e.g. 0.25,0.5,0.75\n"
    "  --vertical LIST    vertical cut lines; with --horizontal too, a grid\n"
    "  --whole            no cut: the page is exported whole\n"
    "  --on PAGES         starts a page set: the --horizontal, --vertical and\n"
    "                     --whole after it, up to the next --on, apply to PAGES\n"
    "                     only; those before the first --on are the default\n"
    "                     layout. A page follows the last set that names it.\n"
    "                     e.g. --vertical 0.45 --on even --vertical 0.55\n"
    "                          --on 1,last --whole\n"
    "  --layout FILE      lay the default layout and the page sets of a layout\n"
    "                     file (sets naming no page of INPUT.pdf are ignored)\n"
    "  --save-layout FILE write the layout the other options (or --auto)\n"
    "                     describe to FILE; without OUTPUT.pdf nothing is exported\n"
    "  --auto             cut lines at the gutters found between the pieces of\n"
    "                     multi-up sheets or scanned spreads, every page looked\n"
    "                     at: pages that differ get page sets of their own (a\n"
    "                     cover left whole, a spine that drifts); the default\n"
    "                     layout when none is found\n"
    "  --detect           only print the options that lay the detected cut\n"
    "                     lines (with --on sets where pages differ), or\n"
    "                     \"nothing found\", and exit 0\n"
    "  --pages PAGES      export only these pages, in document order\n"
    "  --page N           export page N only (the same as --pages N)\n"
    "  --no-auto-rotate   give every output page the orientation of its source page\n"
    "  --force-fit        stretch each region to fill its page\n"
    "  --no-filter        keep regions with a width/height ratio outside 0.15 ... 10\n"
    "  --skip LIST        leave out these regions: 0-based indexes counted over the\n"
    "                     whole document, page by page, row by row\n"
    "                     (page index x regions per page + row x columns + column;\n"
    "                     with page sets each page counts its own regions), or\n"
    "                     P:S, page P's region S (both 1-based), e.g. 3:2\n"
    "  --strip-outside    a true cut: remove from each region's page the text\n"
    "                     wholly outside the region, and crop its images\n"
    "  --paper P          the output paper: a4 (default), a3, a5, b5, letter, legal,\n"
    "                     source (each region at its own size) or WxH in mm\n"
    "                     (e.g. 210x297); auto-rotate and fitting apply to it\n"
    "  --margin MM        a blank margin of MM millimetres on every side of each\n"
    "                     output page (with source, the page grows by it)\n"
    "  --order O          the order of the output pages: ltr (default: row by row,\n"
    "                     left to right), rtl (row by row, right to left) or\n"
    "                     booklet (the halves of a saddle-stitched booklet scanned\n"
    "                     as spreads and cut once at the spine, in reading order)\n"
    "  --output-dir DIR   a batch: cut every INPUT.pdf with the same options into\n"
    "                     DIR/NAME.pdf (never over an input); one line per file,\n"
    "                     then a summary; exit status 1 when any file failed\n"
    "                     (the others are still written)\n"
    "  --jobs N           with --output-dir: cut N files at once (default: the\n"
    "                     number of cores)\n"
    "  --overlap MM       each region reaches MM millimetres beyond every cut line\n"
    "                     it borders (never past the page), so that printed tiles\n"
    "                     overlap for gluing\n"
    "  --trim             reduce each region to the box of its visible content\n"
    "                     before it is placed; a region with none is left out\n"
    "  --password PASS    the password of an encrypted INPUT.pdf\n"
    "  --password-file F  read that password from the first line of file F\n"
    "                     (keeps it out of the process list)\n"
    "  --keep-encryption  encrypt the output as an encrypted INPUT.pdf is: the\n"
    "                     same user and owner passwords, permissions and method\n"
    "                     (without it the output is not encrypted, and a notice\n"
    "                     says so on standard error)\n"
    "  --quiet            no progress display\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 written, 1 the input cannot be opened, its password is\n"
    "missing or wrong, no region is left to export (nothing is written) or the\n"
    "export failed\n"
    "(when only some regions could not be placed, the file is written with\n"
    "their pages blank; pages that cannot be read are skipped and named, and\n"
    "the file holds the others), 2 wrong usage (including an output path that\n"
    "names the input file, a page list that cannot be read or names a page\n"
    "past the end, and a layout file that cannot be read or is not a layout;\n"
    "nothing is written then).\n";

// The layout options of one part of the command line: the default layout
// (before the first --on) or one page set.
struct CutOptions {
    // Absent means that the option was not typed. When present the list holds at least one value,
    // because parse_fractions refuses an empty item instead of returning an empty list.
    std::optional<std::vector<double>> horizontal;
    std::optional<std::vector<double>> vertical;
    // Excludes the two lists above within the same part of the command line; parse_arguments
    // refuses the combination once all arguments are read.
    bool whole = false;
    // Lets parse_arguments refuse a --on that is followed by no layout, as in "--on even --on 1
    // --whole", where the even pages would have none.
    bool given() const { return horizontal || vertical || whole; }
};

// One --on and what follows it. While parse_arguments reads on, the last set in the list is the
// one that takes the layout options.
struct SetOptions {
    std::string pages_text;  // as typed, for messages
    layout::PageSelection pages;
    CutOptions cut;
};

// A region named by page and sequence number, both 1-based.
struct PageRegion {
    // Kept as wide as it was parsed, so that run can compare it with the page count before
    // narrowing it to int. parse_integer has already made sure that it is at least 1.
    long long page = 0;
    long long sequence = 0;
};

// All that the command line said, as parse_arguments leaves it. run and run_batch take it as
// const; a batch makes a changed copy for each of its files.
struct Options {
    std::optional<std::vector<double>> horizontal;
    std::optional<std::vector<double>> vertical;
    bool whole = false;
    // In the order typed, which layout_of_options keeps, since a page follows the last set that
    // names it. Being non-empty also tells the parser that the default layout is finished.
    std::vector<SetOptions> sets;
    std::optional<std::string> layout_file;
    std::optional<std::string> save_layout;
    // The text as typed serves the messages, and its presence tells whether --pages was given at
    // all; the parsed selection stands beside it.
    std::optional<std::string> pages_text;
    layout::PageSelection pages;
    // Detects the cut lines and then exports with them, whereas the next switch prints them and
    // exports nothing.
    bool auto_detect = false;
    bool detect = false;
    std::optional<int> page;  // 1-based
    // The switches of the export; export_all_pages is off with --page.
    exporting::ExportOptions export_options;
    // 0-based indexes counted over the whole document. Parsing refuses negative ones; the upper
    // end can be checked only in run, once the number of regions is known.
    std::vector<long long> skip;
    std::vector<PageRegion> skip_regions;
    bool quiet = false;
    // At most one of this and the file below is set. The file is read when the input is opened,
    // not while the arguments are parsed.
    std::optional<std::string> password;
    std::optional<std::string> password_file;
    std::string input;
    // Empty means that nothing is exported, which parse_arguments allows with --detect and with
    // --save-layout; run takes its `exporting` flag from this.
    std::string output;
    // A batch: every input cut into output_dir/NAME.pdf, `jobs` at once.
    std::optional<std::string> output_dir;
    // Already capped at kMaxJobs when set; absent means one job per core. run_batch lowers either
    // to the number of files.
    std::optional<int> jobs;
    // Filled with --output-dir only, where every positional argument is an input; otherwise
    // `input` and `output` hold the paths.
    std::vector<std::string> inputs;
    // Workers of one file's true cut or trim (0: one per core); a batch of
    // several files at once gives each one.
    int cut_workers = 0;
};

// Not derived from std::exception, so handlers for that type do not catch it. main catches it
// around parse_arguments and run catches it around layout_of_options; thrown from anywhere else it
// would end the program through std::terminate.
struct UsageError {
    std::string reason;
};

// One line of text: MuPDF messages may carry line breaks.
std::string one_line(std::string text) {
    // Breaks are replaced one for one, so the length stays the same and "\r\n" becomes two spaces.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// What one file of a batch said, gathered instead of printed, so that the
// batch prints one line per file however many run at once.
struct BatchFile {
    // What run returned for the file: 0, 1 or 2, with the same meaning as the exit status of a
    // single run.
    int status = 0;
    // Set by run as soon as the export has returned, so it is filled even when the status becomes
    // 1 because of blank or skipped pages.
    int pages = 0;                   // output pages written
    // run_batch joins these with "; " behind "failed:" when the status is not 0.
    std::vector<std::string> lines;  // messages, without the program's name
};
// The file this thread is cutting for a batch; null outside batches.
thread_local BatchFile* batch_file = nullptr;

// A message on standard error (in a batch: kept for the file's line).
void notice(const std::string& text) {
    // The pointer belongs to this thread and leads to a record that no other worker writes, so
    // adding a line needs no lock.
    if (batch_file != nullptr) {
        batch_file->lines.push_back(one_line(text));
        return;
    }
    std::fprintf(stderr, "%s: %s\n", kProgram, one_line(text).c_str());
}

// A line on standard output beside the failed placements (in a batch: kept).
void print_line(const std::string& text) {
    if (batch_file != nullptr) {
        batch_file->lines.push_back(one_line(text));
        return;
    }
    // The line break is added before writing, so that text and break go out in one call, and the
    // flush sends the line at once even when standard output is a pipe or a file.
    const std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Returns the exit status for wrong usage, so that callers can write "return usage_error(...)". In
// a batch the pointer to --help is dropped, because the reason becomes part of the file's one
// line.
int usage_error(const std::string& reason) {
    if (batch_file != nullptr) {
        notice(reason);
        return 2;
    }
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, one_line(reason).c_str(),
                 kProgram);
    return 2;
}

// A failed run: the reason on one line, exit status 1.
int failure(const std::string& reason) {
    notice(reason);
    return 1;
}

// What this program says about a failure: for the kinds that have words of
// their own, those words; for every other failure the library's text.
std::string reason_of(const std::exception& error) {
    // The pointer form of the cast gives null for other exception types instead of throwing, and
    // those then speak with their own text.
    const auto* pdf_error = dynamic_cast<const pdf::PdfError*>(&error);
    if (pdf_error == nullptr) return error.what();
    switch (pdf_error->kind()) {
        case pdf::ErrorKind::PasswordRequired:
            return "the document is encrypted and needs a password (give it with --password or "
                   "--password-file)";
        case pdf::ErrorKind::PasswordWrong:
            return "wrong password: the document cannot be opened";
        case pdf::ErrorKind::NothingToExport:
            return "no region to export";
        // Kinds without words of their own, including any added to the library later, fall back to
        // the library's text here.
        default:
            return error.what();
    }
}

// The overload for catch blocks: reason_of chooses the words, and the text overload reports them
// and supplies status 1.
int failure(const std::exception& error) {
    return failure(reason_of(error));
}

// A region that could not be placed: one line on standard output, in one
// write.
void print_placement_failure(const std::exception& error) {
    // Reporting is all that happens here: the export goes on, and run afterwards finds the blank
    // pages by comparing page counts and returns 1.
    print_line("export failed: " + std::string(error.what()));
}

// A slice whose true cut failed and that was placed whole instead, on
// standard output beside the failed placements.
void print_plain_fallback(int page_index, const std::string& reason) {
    // Callbacks count pages from 0, while messages count them from 1 as the command line does.
    print_line("page " + std::to_string(page_index + 1) +
               ": a region was exported without --strip-outside: " + reason);
}

// A page that could not be read and was left out, on standard output
// beside the failed placements.
void print_page_failure(int page_index, const std::exception& error) {
    print_line("page " + std::to_string(page_index + 1) +
               " could not be read and was skipped: " + error.what());
}

// "3-5, 9": 1-based pages as runs of consecutive ones.
std::string page_list(const std::vector<int>& pages) {
    std::string text;
    for (const exporting::PageRun& run : exporting::page_runs(pages)) {
        if (!text.empty()) text += ", ";
        text += std::to_string(run.first);
        // A run of one page has equal ends and is printed without a dash, so 9 appears as "9" and
        // not "9-9".
        if (run.last != run.first) text += "-" + std::to_string(run.last);
    }
    return text;
}

// Returns at least one item: empty text gives one empty item, and "1,,2" gives "1", "" and "2", so
// that the parsers can refuse the gap. The items are views into `text`, which must outlive them.
std::vector<std::string_view> split_list(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // For the last item `comma` is npos, and npos as a count takes everything to the end; for
        // the others the count stops just before the comma.
        items.push_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

// Drops spaces and tabs at both ends and no other characters. The result still points into the
// caller's text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Takes the option's name only for its messages. The values keep the order typed and may repeat;
// neither sorting nor removing duplicates happens here.
std::vector<double> parse_fractions(std::string_view option, std::string_view text) {
    std::vector<double> values;
    for (std::string_view item : split_list(text)) {
        // from_chars does not skip leading blanks itself, so without this "0.25, 0.5" would fail
        // at its second item.
        item = trim(item);
        double value = 0;
        // from_chars: the same result in every locale.
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        // from_chars stops quietly at the first character that it cannot use, so the end is
        // compared too: "0.5x" converts to 0.5 but stops at the x and is refused.
        if (item.empty() || ec != std::errc() || end != item.data() + item.size())
            throw UsageError{std::string(option) + ": not a number: '" + std::string(item) + "'"};
        // Written as a negated range on purpose of its effect on "nan", which from_chars accepts:
        // every comparison with it is false, so the negation refuses it along with 0 and 1.
        if (!(value > 0.0 && value < 1.0))
            throw UsageError{std::string(option) + ": " + std::string(item) +
                             " is not a fraction strictly between 0 and 1"};
        values.push_back(value);
    }
    return values;
}

long long parse_integer(std::string_view option, std::string_view item, long long minimum) {
    item = trim(item);
    long long value = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    // A number too large for long long also sets ec and ends here, so no wrapped value gets
    // through. As with fractions, text left over behind the digits is refused.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size())
        throw UsageError{std::string(option) + ": not an integer: '" + std::string(item) + "'"};
    // Callers pass 0 for the indexes of --skip, and 1 for page numbers, region numbers and job
    // counts.
    if (value < minimum)
        throw UsageError{std::string(option) + ": " + std::string(item) + " must be at least " +
                         std::to_string(minimum)};
    return value;
}

// A length in millimetres, a finite number not below 0.
double parse_mm(std::string_view option, std::string_view item) {
    item = trim(item);
    double value = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    // The test for a finite number is needed because from_chars reads "inf" and "nan" as valid
    // values.
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() ||
        !std::isfinite(value))
        throw UsageError{std::string(option) + ": not a number: '" + std::string(item) + "'"};
    // Upper limits are not known here; exporting::check_options judges them after all arguments
    // are read, when paper and margin can be seen together.
    if (value < 0)
        throw UsageError{std::string(option) + ": " + std::string(item) + " must not be negative"};
    return value;
}

// "a4" ... "legal", "source" or "WxH" in millimetres.
exporting::Paper parse_paper(std::string_view text) {
    using exporting::PaperKind;
    static const std::pair<const char*, PaperKind> kNames[] = {
        {"a4", PaperKind::A4},         {"a3", PaperKind::A3},         {"a5", PaperKind::A5},
        {"b5", PaperKind::B5},         {"letter", PaperKind::Letter}, {"legal", PaperKind::Legal},
        {"source", PaperKind::Source},
    };
    // An owned copy, since the letters are changed in place. Lowering them makes "A4" and
    // "210X297" work like "a4" and "210x297".
    std::string lower(trim(text));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [name, kind] : kNames)
        if (lower == name) return exporting::Paper{kind};
    // Reached when no name matched. In "210x297" the x is at index 3, which gives the width from
    // "210" and the height from "297".
    const std::size_t x = lower.find('x');
    // Requiring a leading digit gives a mistyped name that happens to contain an x the message
    // listing the papers, not a complaint about a bad number.
    if (x == std::string::npos || lower.empty() ||
        !(std::isdigit(static_cast<unsigned char>(lower[0]))))
        throw UsageError{"--paper: unknown paper '" + std::string(text) +
                         "' (a4, a3, a5, b5, letter, legal, source or WxH in mm)"};
    exporting::Paper paper{PaperKind::Custom};
    const std::string_view all(lower);
    paper.width_mm = parse_mm("--paper", all.substr(0, x));
    // With nothing behind the x, as in "210x", the rest is empty and parse_mm refuses it. Sides
    // that are too small or too large are left to check_options.
    paper.height_mm = parse_mm("--paper", all.substr(x + 1));
    return paper;
}

exporting::ReadingOrder parse_order(std::string_view text) {
    // Only the blanks are dropped: unlike paper names, the order has to be typed in lower case.
    text = trim(text);
    if (text == "ltr") return exporting::ReadingOrder::LeftToRight;
    if (text == "rtl") return exporting::ReadingOrder::RightToLeft;
    if (text == "booklet") return exporting::ReadingOrder::Booklet;
    throw UsageError{"--order: unknown order '" + std::string(text) + "' (ltr, rtl or booklet)"};
}

// The English reason for an unusable set of options.
std::string options_problem_text(exporting::OptionsProblem problem) {
    switch (problem) {
        case exporting::OptionsProblem::PaperTooSmall:
            return "--paper: each side must be at least 10 mm";
        case exporting::OptionsProblem::PaperTooLarge:
            return "--paper: each side must be at most 5000 mm";
        case exporting::OptionsProblem::MarginNegative:
            return "--margin: must not be negative";
        case exporting::OptionsProblem::MarginTooWide:
            return "--margin: the margins leave no room on the paper";
        case exporting::OptionsProblem::OverlapNegative:
            return "--overlap: must not be negative";
        case exporting::OptionsProblem::OverlapTooWide:
            return "--overlap: must be at most 5000 mm";
        // Leads to the empty text below. parse_arguments does not ask for it, since it calls this
        // function only for a real problem.
        case exporting::OptionsProblem::None:
            break;
    }
    return {};
}

// A typed value shortened for a message: a page list may be megabytes long.
std::string shortened(std::string_view text) {
    constexpr std::size_t kMax = 60;
    // Text of up to 60 bytes stays whole; longer text is cut to its first 60 and gets three dots,
    // 63 bytes at most.
    if (text.size() <= kMax) return std::string(text);
    return std::string(text.substr(0, kMax)) + "...";
}

// Reads PAGES for `option`; a one-line usage error naming the problem.
layout::PageSelection parse_pages(std::string_view option, std::string_view text) {
    using layout::PageSelectionProblem;
    // Checks the form of the list only. No document is open yet, so a page past the end is found
    // later, by past_the_end.
    const layout::PageSelectionParse parsed = layout::parse_page_selection(text);
    const std::string head = std::string(option) + " " + shortened(text) + ": ";
    switch (parsed.problem) {
        case PageSelectionProblem::None:
            return parsed.selection;
        case PageSelectionProblem::Empty:
            throw UsageError{std::string(option) + ": empty page list"};
        case PageSelectionProblem::Malformed:
            throw UsageError{head + "'" + parsed.item +
                             "' is not a page: give N, N-M, N-, last, odd or even, "
                             "separated by commas"};
        case PageSelectionProblem::Zero:
            throw UsageError{head + "'" + parsed.item + "': pages are numbered from 1"};
        case PageSelectionProblem::Reversed:
            throw UsageError{head + "'" + parsed.item + "' ends before it starts"};
        case PageSelectionProblem::TooLarge:
            throw UsageError{head + "'" + parsed.item + "' is too large"};
    }
    // Reached only if the parser reports a problem that the switch does not list; the run then
    // still ends with a usage error instead of an unchecked selection.
    throw UsageError{head + "not a page list"};
}

// "P:S" for --skip: page P's region S, both from 1.
PageRegion parse_page_region(std::string_view item) {
    item = trim(item);
    // The caller sends only items that contain a colon. "3:2" gives page 3 and region 2, while
    // "3:2:1" fails because "2:1" is not an integer.
    const std::size_t colon = item.find(':');
    PageRegion region;
    region.page = parse_integer("--skip", item.substr(0, colon), 1);
    region.sequence = parse_integer("--skip", item.substr(colon + 1), 1);
    return region;
}

// The cut layout of one part of the command line.
layout::CutLayout cut_of(const CutOptions& cut) {
    // Comes before the lines, which would be ignored here; parse_arguments has already refused
    // --whole together with lines in the same part.
    if (cut.whole) return layout::CutLayout::whole_page();
    layout::CutLayout layout;
    if (cut.horizontal) layout.lines_h = *cut.horizontal;
    if (cut.vertical) layout.lines_v = *cut.vertical;
    // A grid needs lines on both axes; with one axis alone the page is cut into strips.
    layout.grid = !layout.lines_h.empty() && !layout.lines_v.empty();
    // Vertical only when there are vertical lines and no horizontal ones: "--vertical 0.45" gives
    // Vertical, "--horizontal 0.5" gives Horizontal, and both together give Horizontal with `grid`
    // set.
    layout.direction = !layout.lines_v.empty() && layout.lines_h.empty() ? layout::Axis::Vertical
                                                                         : layout::Axis::Horizontal;
    return layout;
}

// The English reason a layout file cannot be used.
std::string layout_file_problem_text(const std::string& path, const layout::LayoutFileRead& read) {
    using layout::LayoutFileProblem;
    const std::string head = "--layout " + shortened(path) + ": ";
    // Problems in the content name the place inside the layout when the reader knows one; problems
    // in the text itself give a byte offset instead.
    const std::string at = read.where.empty() ? std::string() : " (at " + read.where + ")";
    const std::string byte = " (at byte " + std::to_string(read.offset) + ")";
    switch (read.problem) {
        case LayoutFileProblem::None:
            break;
        case LayoutFileProblem::Unreadable:
            return head + "cannot read the file";
        case LayoutFileProblem::TooLarge:
            // The shift by 20 bits turns bytes into MiB.
            return head + "the file is too large to be a layout (over " +
                   std::to_string(layout::kMaxLayoutFileBytes >> 20) + " MiB)";
        case LayoutFileProblem::NotUtf8:
            return head + "not a layout: the text is not UTF-8" + byte;
        case LayoutFileProblem::TooDeep:
            return head + "not a layout: nested too deeply" + byte;
        case LayoutFileProblem::NotJson:
            return head + "not a layout: not valid JSON" + byte;
        case LayoutFileProblem::NotALayout:
            return head + "not a carvelle layout" + at;
        case LayoutFileProblem::NewerVersion:
            return head + "a layout of version " + std::to_string(read.version) +
                   ", newer than this program reads (" +
                   std::to_string(layout::kLayoutFileVersion) + ")";
        case LayoutFileProblem::TooManySets:
            return head + "more than " + std::to_string(layout::kMaxLayoutSets) + " page sets";
        case LayoutFileProblem::TooManyLines:
            return head + "more than " + std::to_string(layout::kMaxLinesPerAxis) +
                   " cut lines in one list" + at;
        case LayoutFileProblem::BadLine:
            return head + "a cut line that is not a fraction strictly between 0 and 1" + at;
        case LayoutFileProblem::BadPages:
            return head + "the page list '" + read.item + "' cannot be read" + at;
    }
    return head + "not a layout";
}

// More threads than this would only wait for each other.
constexpr long long kMaxJobs = 256;

// Help and Version end in main before any input is touched; Run covers the single export, the
// batch, --detect and --save-layout.
enum class Action { Run, Help, Version };

// Works in two passes: the loop reads the arguments one by one, then the checks below it judge
// combinations, which may be typed in any order. Nothing is opened here. Anything wrong is thrown
// as UsageError, and main turns it into status 2.
Action parse_arguments(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-" and an empty argument are too short to be options and count as paths, as does
        // everything after "--", so that a file whose name begins with a dash can be given.
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        // "--name=value" is the same as "--name value".
        std::optional<std::string> inline_value;
        if (arg.rfind("--", 0) == 0) {
            // Splits at the first equals sign, so a value may contain more of them:
            // "--password=a=b" gives "a=b". Short options are not split.
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                // The value has to be copied before the next line shortens `arg` to the name,
                // which cuts it off.
                inline_value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        // Call it once per option: without an inline value it moves `i` on and consumes the next
        // argument. That argument is taken even if it begins with a dash, so "--margin -5" reaches
        // parse_mm and is refused as negative.
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= argc) throw UsageError{"option " + arg + " needs a value"};
            return argv[++i];
        };
        auto no_value = [&] {
            // Without this check "--quiet=no" would silently switch quiet on.
            if (inline_value) throw UsageError{"option " + arg + " takes no value"};
        };
        if (arg == "--help" || arg == "-h") {
            no_value();
            // Returns at once, so later arguments and the checks on combinations no longer matter;
            // a mistake typed before it has already been thrown.
            return Action::Help;
        } else if (arg == "--version") {
            no_value();
            return Action::Version;
        } else if (arg == "--horizontal") {
            (options.sets.empty() ? options.horizontal : options.sets.back().cut.horizontal) =
                parse_fractions(arg, value());
        } else if (arg == "--vertical") {
            (options.sets.empty() ? options.vertical : options.sets.back().cut.vertical) =
                parse_fractions(arg, value());
        } else if (arg == "--whole") {
            no_value();
            (options.sets.empty() ? options.whole : options.sets.back().cut.whole) = true;
        } else if (arg == "--on") {
            SetOptions set;
            set.pages_text = value();
            set.pages = parse_pages(arg, set.pages_text);
            // The previous set is complete as soon as the next --on appears, so this is where a
            // set without a layout is noticed. The last set has no successor and is checked after
            // the loop.
            if (!options.sets.empty() && !options.sets.back().cut.given())
                throw UsageError{"--on " + shortened(options.sets.back().pages_text) +
                                 ": no layout for these pages (give --horizontal, --vertical "
                                 "or --whole after it)"};
            options.sets.push_back(std::move(set));
        } else if (arg == "--pages") {
            options.pages_text = value();
            options.pages = parse_pages(arg, *options.pages_text);
        } else if (arg == "--layout") {
            options.layout_file = value();
        } else if (arg == "--save-layout") {
            options.save_layout = value();
        } else if (arg == "--output-dir") {
            options.output_dir = value();
        } else if (arg == "--jobs") {
            const long long jobs = parse_integer(arg, value(), 1);
            // The cap is applied in long long before the cast, so a huge number becomes kMaxJobs
            // and not some wrapped int.
            options.jobs = static_cast<int>(std::min<long long>(jobs, kMaxJobs));
        } else if (arg == "--auto") {
            no_value();
            options.auto_detect = true;
        } else if (arg == "--detect") {
            no_value();
            options.detect = true;
        } else if (arg == "--page") {
            const long long page = parse_integer(arg, value(), 1);
            // Keeps the cast below within the range of int. Whether the document has such a page
            // is checked in run.
            if (page > 1'000'000'000)
                throw UsageError{"--page: " + std::to_string(page) + " is too large"};
            options.page = static_cast<int>(page);
            // Makes the export use the single page that run places in `current_page`.
            options.export_options.export_all_pages = false;
        } else if (arg == "--skip") {
            const std::string list = value();  // the items below point into it
            for (std::string_view item : split_list(list)) {
                // The colon tells the two forms apart, item by item, so one list may mix them, as
                // in "0,3:2".
                if (item.find(':') != std::string_view::npos)
                    options.skip_regions.push_back(parse_page_region(item));
                else
                    options.skip.push_back(parse_integer(arg, item, 0));
            }
        } else if (arg == "--no-auto-rotate") {
            no_value();
            options.export_options.auto_rotate = false;
        } else if (arg == "--force-fit") {
            no_value();
            options.export_options.force_fit = true;
        } else if (arg == "--no-filter") {
            no_value();
            options.export_options.filter_by_ratio = false;
        } else if (arg == "--strip-outside") {
            no_value();
            options.export_options.strip_outside = true;
        } else if (arg == "--keep-encryption") {
            no_value();
            options.export_options.keep_encryption = true;
        } else if (arg == "--paper") {
            options.export_options.paper = parse_paper(value());
        } else if (arg == "--margin") {
            options.export_options.margin_mm = parse_mm(arg, value());
        } else if (arg == "--overlap") {
            options.export_options.overlap_mm = parse_mm(arg, value());
        } else if (arg == "--trim") {
            no_value();
            options.export_options.trim = true;
        } else if (arg == "--order") {
            options.export_options.order = parse_order(value());
        } else if (arg == "--password") {
            // The same test stands at --password-file, because either option may come first.
            if (options.password_file)
                throw UsageError{"give --password or --password-file, not both"};
            options.password = value();
        } else if (arg == "--password-file") {
            if (options.password) throw UsageError{"give --password or --password-file, not both"};
            options.password_file = value();
        } else if (arg == "--quiet" || arg == "-q") {
            no_value();
            options.quiet = true;
        } else {
            throw UsageError{"unknown option " + arg};
        }
    }
    if (!options.sets.empty() && !options.sets.back().cut.given())
        throw UsageError{"--on " + shortened(options.sets.back().pages_text) +
                         ": no layout for these pages (give --horizontal, --vertical or "
                         "--whole after it)"};
    // Judged part by part: "--whole --on even --vertical 0.5" is fine, since the default layout
    // and the set are separate, while "--whole --vertical 0.5" contradicts itself.
    const bool whole_and_lines =
        (options.whole && (options.horizontal || options.vertical)) ||
        std::any_of(options.sets.begin(), options.sets.end(), [](const SetOptions& set) {
            return set.cut.whole && (set.cut.horizontal || set.cut.vertical);
        });
    if (whole_and_lines)
        throw UsageError{
            "--whole cannot be combined with --horizontal or --vertical for the "
            "same pages"};
    // The cut may come from one source only: typed options, detection or a layout file. This
    // covers the first of them for the checks that follow.
    const bool laid_by_hand =
        options.horizontal || options.vertical || options.whole || !options.sets.empty();
    if ((options.auto_detect || options.detect) && laid_by_hand)
        throw UsageError{
            std::string(options.detect ? "--detect" : "--auto") +
            " cannot be combined with --horizontal or --vertical (nor with --whole or --on)"};
    if (options.layout_file && (laid_by_hand || options.auto_detect || options.detect))
        throw UsageError{
            "--layout cannot be combined with --auto, --detect, --horizontal, "
            "--vertical, --whole or --on"};
    if (options.page && options.pages_text) throw UsageError{"give --page or --pages, not both"};
    if (options.jobs && !options.output_dir) throw UsageError{"--jobs needs --output-dir"};
    if (options.output_dir && (options.detect || options.save_layout))
        throw UsageError{std::string(options.detect ? "--detect" : "--save-layout") +
                         " cannot be combined with --output-dir"};
    // Leaves before the export options are checked, because nothing is exported. Exactly one path
    // is accepted, and `output` stays empty.
    if (options.detect) {
        if (options.auto_detect) throw UsageError{"--detect cannot be combined with --auto"};
        if (options.save_layout) throw UsageError{"--detect cannot be combined with --save-layout"};
        if (positional.empty()) throw UsageError{"missing input file"};
        if (positional.size() > 1) throw UsageError{"unexpected argument '" + positional[1] + "'"};
        options.input = positional[0];
        return Action::Run;
    }
    if (const auto problem = exporting::check_options(options.export_options);
        problem != exporting::OptionsProblem::None)
        throw UsageError{options_problem_text(problem)};
    if (options.output_dir) {
        if (positional.empty()) throw UsageError{"missing input file"};
        // With --output-dir the last path is an input like the others and not an output file.
        options.inputs = positional;
        return Action::Run;
    }
    // With --save-layout the export is optional.
    if (positional.size() < (options.save_layout ? 1u : 2u))
        throw UsageError{options.save_layout ? "missing input file"
                                             : "missing input or output file"};
    if (positional.size() > 2) throw UsageError{"unexpected argument '" + positional[2] + "'"};
    options.input = positional[0];
    // Left empty when --save-layout is given with one path, which tells run to write the layout
    // and stop.
    if (positional.size() > 1) options.output = positional[1];
    return Action::Run;
}

// The first line of `path`, without its line ending. Throws a one-line
// reason when the file cannot be read.
std::string read_password_file(const std::string& path) {
    // Binary mode keeps line endings as they are on every platform, so the carriage return of a
    // Windows line is removed below and not by the stream.
    std::ifstream file(path, std::ios::binary);
    std::string line;
    // On an empty file getline fails too, but with end of file reached; that counts as an empty
    // password and not as an unreadable file.
    if (!file || (!std::getline(file, line) && !file.eof()))
        throw std::runtime_error("cannot read the password file '" + path + "'");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Opens the input with the password the options give, if any. An encrypted
// input without its password, or with a wrong one, ends the run: the exit
// status is returned. Other failures throw to main's report.
std::optional<int> open_input(const Options& options, exporting::OpenedDocument& opened) {
    std::optional<std::string> password = options.password;
    // Outside the try block, so an unreadable password file goes up as an ordinary exception and
    // ends with status 1 and its own message.
    if (options.password_file) password = read_password_file(*options.password_file);
    try {
        opened = exporting::open_for_export(options.input, password);
    } catch (const pdf::PdfError& error) {
        // Only the two password kinds are settled here; anything else is passed on unchanged to
        // the handler of the caller.
        if (error.kind() != pdf::ErrorKind::PasswordRequired &&
            error.kind() != pdf::ErrorKind::PasswordWrong)
            throw;
        return failure(error);
    }
    // No value means success, and only then may the caller use `opened`.
    return std::nullopt;
}

// Detection's progress on the terminal (when it is one and --quiet is not
// given): every page is looked at, which takes a moment on a long document.
cli::DetectionProgress detection_progress(const Options& options) {
    // An empty callback stands for no display.
    if (options.quiet || isatty(STDERR_FILENO) != 1) return {};
    return [](int done, int total) {
        // The carriage return writes each step over the one before; the blanks at the end cover
        // what a longer text left behind.
        std::fprintf(stderr, "\r%s: looking for gutters, page %d of %d   ", kProgram, done, total);
        if (done == total) std::fputc('\n', stderr);
        std::fflush(stderr);
    };
}

// --detect: the options for the detected cut lines, or "nothing found".
int run_detect(const Options& options) {
    exporting::OpenedDocument opened;
    // Opening the input first reports a missing or wrong password in the same words as an export
    // does; detection then opens the file again by its path.
    if (const std::optional<int> status = open_input(options, opened)) return *status;
    std::optional<std::string> password = options.password;
    if (options.password_file) password = read_password_file(*options.password_file);
    const std::optional<layout::DocumentLayout> found =
        cli::detect_layout_of_file(options.input, password, detection_progress(options));
    // The answer goes to standard output and the progress to standard error, so a script can
    // capture the options alone.
    std::printf("%s\n", found ? cli::layout_options(*found).c_str() : cli::kNothingFound);
    return 0;
}

// A page list on the command line that names a page past the document's
// end: the reason, or nothing.
std::optional<std::string> past_the_end(std::string_view option, const std::string& typed,
                                        const layout::PageSelection& pages, int page_count) {
    // Example: "--pages 1,12" on a document of 10 pages has 12 as its highest number and is
    // refused with a message naming page 12; a list ending at 10 passes.
    if (pages.highest_number() <= page_count) return std::nullopt;
    return std::string(option) + " " + shortened(typed) + ": page " +
           std::to_string(pages.highest_number()) + " is past the end (the document has " +
           std::to_string(page_count) + " page(s))";
}

// The layout the options describe for the opened document. A usage error
// (a page set past the end) throws UsageError.
layout::DocumentLayout layout_of_options(const Options& options,
                                         const exporting::OpenedDocument& opened) {
    layout::DocumentLayout laid;
    // One typed default option is enough to replace the default. With --on sets alone, the pages
    // outside them still get the cut that the first page's size decides.
    if (options.horizontal || options.vertical || options.whole) {
        laid.base = cut_of(CutOptions{options.horizontal, options.vertical, options.whole});
    } else {
        laid.base =
            layout::CutLayout::default_for(opened.first_crop_width, opened.first_crop_height);
    }
    for (const SetOptions& set : options.sets) {
        // A set past the end is an error when typed here, whereas run merely ignores such sets
        // when they come from a layout file.
        if (const auto reason = past_the_end("--on", set.pages_text, set.pages, opened.page_count))
            throw UsageError{*reason};
        laid.sets.push_back(layout::PageSet{set.pages, cut_of(set.cut)});
    }
    return laid;
}

// Cuts one file and returns its exit status. All checks on names, pages and regions come before
// the first write, so a usage error leaves no file behind. It runs on several threads at once in a
// batch, each with its own Options, and reports through notice, print_line or batch_file.
int run(const Options& options) {
    if (options.detect) return run_detect(options);
    const bool exporting = !options.output.empty();
    // Has to come before anything is written, as writing the output would otherwise destroy the
    // document being read.
    if (exporting && exporting::names_same_file(options.input, options.output))
        return usage_error("the output file is the input file '" + options.input +
                           "'; choose another output path");
    if (options.save_layout) {
        if (exporting::names_same_file(options.input, *options.save_layout) ||
            (exporting && exporting::names_same_file(options.output, *options.save_layout)))
            return usage_error("--save-layout " + *options.save_layout +
                               ": the layout would be written over the input or the output");
    }

    // The layout file is read before anything else, so that a file that is
    // not a layout stops the run before the input is even opened.
    std::optional<layout::DocumentLayout> from_file;
    if (options.layout_file) {
        layout::LayoutFileRead read = layout::read_layout_file(*options.layout_file);
        if (!read.ok()) return usage_error(layout_file_problem_text(*options.layout_file, read));
        from_file = std::move(read.layout);
    }

    exporting::OpenedDocument opened;
    if (const std::optional<int> status = open_input(options, opened)) return *status;
    // A reference into `opened`, which must therefore stay alive until run_export has returned.
    pdf::DocumentSlot& source = *opened.session;
    const int page_count = opened.page_count;
    // Asked now and remembered for the notice after the export. The document is reached only
    // through the slot, inside the callback.
    const bool encrypted = source.with_open_document(
        [](pdf::Document& document) { return document.encryption().encrypted; });

    layout::DocumentLayout laid;
    if (from_file) {
        laid = std::move(*from_file);
        // A layout made for a longer document: its sets past this one's end
        // are left out, with a notice.
        const std::vector<int> past = laid.sets_past_end(page_count);
        if (!past.empty() && !options.quiet) {
            std::string named;
            for (const int index : past) {
                // Tested before each addition, so the list may pass 200 characters by one entry
                // and then ends with dots, however many sets the file holds.
                if (named.size() > 200) {
                    named += ", ...";
                    break;
                }
                named += (named.empty() ? "" : ", ") +
                         laid.sets[static_cast<std::size_t>(index)].pages.to_text();
            }
            std::fprintf(stderr,
                         "%s: %zu page set(s) of %s name no page of this document (%d page(s)) "
                         "and are ignored: %s\n",
                         kProgram, past.size(), options.layout_file->c_str(), page_count,
                         named.c_str());
        }
    } else if (options.auto_detect) {
        std::optional<layout::DocumentLayout> detected;
        // On a copy of its own: detection never changes what is exported.
        try {
            std::optional<std::string> password = options.password;
            if (options.password_file) password = read_password_file(*options.password_file);
            // A failure inside detection does not end the run: the handler below says so unless
            // --quiet is given, `detected` stays empty, and the default layout is used as when
            // nothing is found.
            detected =
                cli::detect_layout_of_file(options.input, password, detection_progress(options));
            if (!detected && !options.quiet)
                std::fprintf(stderr, "%s: no gutters found; using the default layout\n", kProgram);
        } catch (const std::exception& error) {
            if (!options.quiet)
                std::fprintf(stderr, "%s: detection failed (%s)\n", kProgram, error.what());
            if (!options.quiet)
                std::fprintf(stderr, "%s: no gutters found; using the default layout\n", kProgram);
        }
        if (detected) {
            laid = std::move(*detected);
        } else {
            laid.base =
                layout::CutLayout::default_for(opened.first_crop_width, opened.first_crop_height);
        }
    } else {
        try {
            laid = layout_of_options(options, opened);
        } catch (const UsageError& error) {
            // Caught here because the handlers further up take std::exception, which UsageError is
            // not.
            return usage_error(error.reason);
        }
    }

    exporting::ExportRequest request;
    request.grid = laid.base.grid_points();
    // The page layout is passed along only when some pages differ; otherwise the grid set above
    // describes every page.
    if (laid.has_sets()) request.page_layout = laid;
    request.options = options.export_options;
    request.page_count = page_count;
    request.output_path = options.output;
    if (options.page) {
        if (*options.page > page_count)
            return usage_error("--page " + std::to_string(*options.page) + ": the document has " +
                               std::to_string(page_count) + " page(s)");
        // The command line counts pages from 1 and the request from 0, so "--page 1" becomes 0.
        request.current_page = *options.page - 1;
    }
    if (options.pages_text) {
        if (const auto reason =
                past_the_end("--pages", *options.pages_text, options.pages, page_count))
            return usage_error(*reason);
        request.pages = options.pages.pages_in(page_count);
        // A list can be valid and still name nothing: "even" on a document of one page, for
        // instance. That is refused, so that an empty request is not mistaken for one without
        // --pages.
        if (request.pages.empty())
            return usage_error("--pages " + shortened(*options.pages_text) +
                               ": names no page of the document (" + std::to_string(page_count) +
                               " page(s))");
    }

    // Built from the same layout and page count as the request, so that the numbers typed for
    // --skip mean the regions that the export will meet, also where page sets give pages different
    // numbers of regions.
    const layout::RegionNumbering numbering(laid, page_count);
    const long long region_count = numbering.total();
    // Gives every region an entry before the loops below write to it by index.
    layout::extend_region_status(request.region_status, region_count);
    // With a 2 x 2 grid on all pages, page index 2, row 0, column 1 is 2 x 4 + 0 x 2 + 1 = 9.
    for (long long index : options.skip) {
        // Must precede the write below, which does no range check of its own. With 8 regions the
        // last index accepted is 7.
        if (index >= region_count)
            return usage_error("--skip " + std::to_string(index) + ": the document has " +
                               std::to_string(region_count) + " region(s), indexes 0 ... " +
                               std::to_string(region_count - 1));
        request.region_status[static_cast<std::size_t>(index)] = false;
    }
    for (const PageRegion& region : options.skip_regions) {
        const std::string named =
            "--skip " + std::to_string(region.page) + ":" + std::to_string(region.sequence);
        // Compared while still long long, so the cast to int below cannot lose anything.
        if (region.page > page_count)
            return usage_error(named + ": the document has " + std::to_string(page_count) +
                               " page(s)");
        const int page0 = static_cast<int>(region.page - 1);
        // Asked for this very page, because a page set may give it more or fewer regions than its
        // neighbours.
        const int regions = numbering.regions_on_page(page0);
        if (region.sequence > regions)
            return usage_error(named + ": page " + std::to_string(region.page) + " has " +
                               std::to_string(regions) + " region(s)");
        request.region_status[static_cast<std::size_t>(
            numbering.index_of(page0, static_cast<int>(region.sequence)))] = false;
    }

    if (options.save_layout) {
        // Written after all checks on pages and regions, so wrong usage leaves no layout file, but
        // before the export, so the layout remains even if the export then fails.
        if (!layout::write_layout_file(*options.save_layout, laid))
            return failure("cannot write the layout file '" + *options.save_layout + "'");
        if (!exporting) {
            if (!options.quiet)
                std::fprintf(stderr, "%s: layout written to %s\n", kProgram,
                             options.save_layout->c_str());
            return 0;
        }
    }
    // The request is moved from here and must not be read afterwards; the job carries the settings
    // from now on.
    exporting::ExportJob job = exporting::build_export_job(std::move(request));
    job.cut_workers = options.cut_workers;

    const bool show_progress = !options.quiet && isatty(STDERR_FILENO) == 1;
    exporting::ExportCallbacks callbacks;
    callbacks.slices.placement_failed = print_placement_failure;
    callbacks.slices.placed_plain = print_plain_fallback;
    int left_out = 0;  // regions too thin for the filter or without content
    // The callbacks hold references to local variables of run, so those must outlive run_export,
    // which is why they are declared outside the try block below.
    callbacks.slices.left_out = [&left_out](int, int count) { left_out += count; };
    std::vector<int> skipped;  // 1-based pages that could not be read
    callbacks.slices.page_failed = [&skipped](int page_index, const std::exception& error) {
        skipped.push_back(page_index + 1);
        print_page_failure(page_index, error);
    };
    // Pages (1-based) with content too large to decode, named once each on
    // standard error as they come.
    std::vector<int> over_budget;
    callbacks.slices.content_over_budget = [&over_budget, show_progress](int page_index) {
        // Looks only at the page named last, which is enough to silence repeats that follow one
        // another for the same page.
        if (!over_budget.empty() && over_budget.back() == page_index + 1) return;
        over_budget.push_back(page_index + 1);
        std::fprintf(stderr,
                     "%s%s: page %d: content that needs more than %d MB to decode was left out\n",
                     show_progress ? "\n" : "", kProgram, page_index + 1,
                     static_cast<int>(pdf::memory_budget() >> 20));
    };
    if (show_progress) {
        callbacks.page_done = [](int step, int steps, int page_index, int total) {
            // `step` and `page_index` count from 0, hence the additions; with --pages the step
            // runs through the chosen pages while the page number is that of the document.
            std::fprintf(stderr, "\r%s: page %d (%d/%d), %d slice(s)   ", kProgram, page_index + 1,
                         step + 1, steps, total);
            std::fflush(stderr);
        };
        callbacks.writing = [] {
            // Begins with a line break because the progress display leaves the cursor at the end
            // of its own line.
            std::fprintf(stderr, "\n%s: writing...\n", kProgram);
            std::fflush(stderr);
        };
    }

    int total = 0;
    int blank = 0;  // regions whose placement failed: their pages stay blank
    int out_pages = 0;
    try {
        // Declared inside: it is closed before the source is released.
        pdf::OutputDocument out;
        total = exporting::run_export(source, job, out, callbacks);
        out_pages = out.page_count();
        // A region that could not be placed keeps its output page but is missing from the total:
        // 40 pages with 38 placed slices make 2 blank ones.
        blank = out_pages - total;
    } catch (const std::exception& error) {
        // Leaves the unfinished progress line, so that the reason starts on a line of its own.
        if (show_progress) std::fputc('\n', stderr);
        return failure(error);
    }
    // An encrypted input's output is readable by anyone unless it keeps the
    // encryption: said even with --quiet, like the other notices below.
    if (encrypted && !job.settings.options.keep_encryption)
        std::fprintf(stderr,
                     "%s: the input is encrypted; %s is written without encryption "
                     "(--keep-encryption keeps it)\n",
                     kProgram, options.output.c_str());
    // The file is written as the application writes it, but a script must
    // not take a document with blank pages for a complete export.
    if (blank > 0)
        notice(std::to_string(blank) + " region(s) could not be placed; their pages in " +
               options.output + " are blank");
    // Nor for one without the regions of pages that could not be read.
    if (!skipped.empty())
        notice("page(s) " + page_list(skipped) +
               " could not be read; their regions are missing from " + options.output);
    if (batch_file != nullptr) batch_file->pages = out_pages;
    // Status 1 although the file exists: it is incomplete, and the notices above have said in what
    // way.
    if (blank > 0 || !skipped.empty()) return 1;
    if (show_progress)
        std::fprintf(stderr, "%s: %d page(s) written to %s\n", kProgram, total,
                     options.output.c_str());
    if (show_progress && left_out > 0)
        std::fprintf(stderr, "%s: %d region(s) left out: too thin or without content\n", kProgram,
                     left_out);
    return 0;
}

// --output-dir: every input cut with the same options into DIR/NAME.pdf,
// `jobs` files at once, one line per file on standard output as each ends
// and a summary on standard error; 1 when any file failed (the others are
// still written), 2 when the batch itself cannot run.
int run_batch(const Options& options) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(*options.output_dir);
    std::error_code error;
    // The folder must already exist; it is not created. The overload with an error code reports a
    // bad path as false instead of throwing.
    if (!fs::is_directory(folder, error))
        return usage_error("--output-dir " + *options.output_dir + ": not a folder");

    // Never over an input, and never two inputs into one file.
    std::vector<std::string> outputs;
    // Normalised output path to the index of the input that claims it; the map below does the same
    // for the inputs themselves. Both are filled and compared before any file is cut, so a clash
    // stops the batch with nothing written.
    std::map<std::string, std::size_t> written_by;
    std::map<std::string, std::size_t> input_at;
    auto key = [](const fs::path& path) {
        std::error_code ignored;
        // weakly_canonical resolves links and dots in the part of the path that exists and accepts
        // a missing rest, which an output file usually is. Two spellings of one path thus give one
        // key.
        const fs::path full = fs::weakly_canonical(fs::absolute(path, ignored), ignored);
        return full.lexically_normal().string();
    };
    for (std::size_t i = 0; i < options.inputs.size(); ++i)
        input_at.emplace(key(fs::path(options.inputs[i])), i);
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        const fs::path input = fs::path(options.inputs[i]);
        // Replaces the last extension only: "a.v2.pdf" gives "a.v2.pdf" in the folder.
        const fs::path output = folder / fs::path(input.stem()).concat(".pdf");
        const std::string name = output.string();
        const std::string k = key(output);
        // Compares the output with all inputs and not just its own, since it could otherwise
        // overwrite a file that another worker is yet to read.
        if (input_at.count(k) != 0 || exporting::names_same_file(input, output))
            return usage_error("--output-dir: " + name + " would be written over the input " +
                               options.inputs[input_at.count(k) ? input_at[k] : i]);
        // Inputs of the same name from different folders, such as a/x.pdf and b/x.pdf, meet here,
        // and so does one input listed twice.
        if (const auto it = written_by.find(k); it != written_by.end())
            return usage_error("--output-dir: " + options.inputs[it->second] + " and " +
                               options.inputs[i] + " would both be written to " + name);
        written_by.emplace(k, i);
        outputs.push_back(name);
    }

    const std::size_t files = options.inputs.size();
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown; one job is used then.
    std::size_t jobs = options.jobs ? static_cast<std::size_t>(*options.jobs) : (cores ? cores : 1);
    jobs = std::min(jobs, files);
    // Sized before the workers start and not resized afterwards, so each worker can hold a
    // reference to its own entry without a lock.
    std::vector<BatchFile> results(files);
    std::atomic<std::size_t> next{0};
    std::mutex print_mutex;
    auto work = [&] {
        // The atomic increment hands every index to exactly one worker; a worker that finishes
        // early simply takes the next file.
        for (std::size_t i = next++; i < files; i = next++) {
            BatchFile& result = results[i];
            // From here until it is reset below, the messages of this thread are collected in the
            // file's record. The reset must come after the catch block, whose failure() call still
            // has to reach that record.
            batch_file = &result;
            // A copy per file, because input, output and quiet differ from the shared options.
            // Clearing the batch fields makes it look like a plain single run.
            Options one = options;
            one.output_dir.reset();
            one.inputs.clear();
            one.input = options.inputs[i];
            // Several files at once already occupy the cores. With one job the value stays 0,
            // which gives that file a worker per core.
            if (jobs > 1) one.cut_workers = 1;
            one.output = outputs[i];
            // Silences the progress displays and the notes that go straight to standard error,
            // which would mix between files.
            one.quiet = true;
            try {
                result.status = run(one);
            } catch (const std::exception& failed) {
                // Exceptions have to stop here: one leaving a thread's function would terminate
                // the whole program, and the other files would be lost.
                result.status = failure(failed);
            }
            batch_file = nullptr;
            std::string line = options.inputs[i];
            if (result.status == 0) {
                line += ": " + std::to_string(result.pages) + " page(s) written to " + outputs[i];
            } else {
                line += ": failed: ";
                for (std::size_t k = 0; k < result.lines.size(); ++k)
                    line += (k ? "; " : "") + result.lines[k];
            }
            line += "\n";
            // Held until the end of the loop body, so lines from different workers do not mix.
            // They appear in the order in which files finish, not in which they were typed.
            const std::lock_guard<std::mutex> lock(print_mutex);
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
        }
    };
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread works too: 4 jobs mean 3 new threads and this one.
    for (std::size_t k = 1; k < jobs; ++k) workers.emplace_back(work);
    work();
    // The results may be read only after every worker has ended.
    for (std::thread& worker : workers) worker.join();

    const auto failed = static_cast<std::size_t>(std::count_if(
        results.begin(), results.end(), [](const BatchFile& r) { return r.status != 0; }));
    if (!options.quiet)
        std::fprintf(stderr, "%s: %zu file(s) written, %zu failed\n", kProgram, files - failed,
                     failed);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    carvelle::platform::keep_freed_memory_for_reuse();
    // Before any other thread starts, so that every thread leaves the
    // signals to it.
    const carvelle::cli::SignalCleanup signal_cleanup;
    Options options;
    Action action;
    try {
        action = parse_arguments(argc, argv, options);
    } catch (const UsageError& error) {
        return usage_error(error.reason);
    }
    if (action == Action::Help) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (action == Action::Version) {
        std::printf("%s %s\n", kProgram, CARVELLE_VERSION);
        return 0;
    }
    try {
        // Both return the exit status directly. What they throw is reported below as status 1, on
        // standard error, since batch_file is null on this thread by then.
        return options.output_dir ? run_batch(options) : run(options);
    } catch (const std::exception& error) {
        return failure(error);
    }
}
