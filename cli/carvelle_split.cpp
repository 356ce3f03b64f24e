// carvelle-split: the export of Carvelle from the command line. It opens the
// input the way the application does, lays the same cut lines, and writes the
// same PDF that the application's export writes for the same choices.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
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
#include "layout/region_grid.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "pdf/memory_budget.h"
#include "pdf/output_document.h"
#include "platform/allocator.h"

#ifndef CARVELLE_VERSION
#define CARVELLE_VERSION "unknown"
#endif

namespace {

using namespace carvelle;

constexpr const char* kProgram = "carvelle-split";

constexpr const char* kHelp =
    "Usage: carvelle-split [options] INPUT.pdf OUTPUT.pdf\n"
    "       carvelle-split --detect INPUT.pdf\n"
    "Cut every page of INPUT.pdf into regions and write each region as a page\n"
    "of OUTPUT.pdf (A4 unless --paper says otherwise), keeping its vector content.\n"
    "\n"
    "Cut lines are fractions of the page's visible box, strictly between 0 and 1,\n"
    "measured from the top (horizontal lines) or the left edge (vertical lines).\n"
    "Without --horizontal and --vertical the first page decides: one vertical\n"
    "line at 0.5 if it is wider than tall, otherwise one horizontal line at 0.5.\n"
    "\n"
    "Options:\n"
    "  --horizontal LIST  horizontal cut lines, e.g. 0.25,0.5,0.75\n"
    "  --vertical LIST    vertical cut lines; with --horizontal too, a grid\n"
    "  --auto             cut lines at the gutters found between the pieces of\n"
    "                     multi-up sheets or scanned spreads (up to 20 pages\n"
    "                     looked at); the default layout when none is found\n"
    "  --detect           only print the options that lay the detected cut\n"
    "                     lines, or \"nothing found\", and exit 0\n"
    "  --page N           export page N only (1-based)\n"
    "  --no-auto-rotate   give every output page the orientation of its source page\n"
    "  --force-fit        stretch each region to fill its page\n"
    "  --no-filter        keep regions with a width/height ratio outside 0.15 ... 10\n"
    "  --skip LIST        leave out these regions: 0-based indexes counted over the\n"
    "                     whole document, page by page, row by row\n"
    "                     (page index x regions per page + row x columns + column)\n"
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
    "names the input file).\n";

struct Options {
    std::optional<std::vector<double>> horizontal;
    std::optional<std::vector<double>> vertical;
    bool auto_detect = false;
    bool detect = false;
    std::optional<int> page;  // 1-based
    // The switches of the export; export_all_pages is off with --page.
    exporting::ExportOptions export_options;
    std::vector<long long> skip;
    bool quiet = false;
    std::optional<std::string> password;
    std::optional<std::string> password_file;
    std::string input;
    std::string output;
};

struct UsageError {
    std::string reason;
};

// One line of text: MuPDF messages may carry line breaks.
std::string one_line(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

int usage_error(const std::string& reason) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, one_line(reason).c_str(),
                 kProgram);
    return 2;
}

// A failed run: the reason on one line, exit status 1.
int failure(const std::string& reason) {
    std::fprintf(stderr, "%s: %s\n", kProgram, one_line(reason).c_str());
    return 1;
}

// What this program says about a failure: for the kinds that have words of
// their own, those words; for every other failure the library's text.
std::string reason_of(const std::exception& error) {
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
        default:
            return error.what();
    }
}

int failure(const std::exception& error) {
    return failure(reason_of(error));
}

// A region that could not be placed: one line on standard output, in one
// write.
void print_placement_failure(const std::exception& error) {
    const std::string line = "export failed: " + std::string(error.what()) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// A slice whose true cut failed and that was placed whole instead, on
// standard output beside the failed placements.
void print_plain_fallback(int page_index, const std::string& reason) {
    const std::string line = "page " + std::to_string(page_index + 1) +
                             ": a region was exported without --strip-outside: " + reason + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// A page that could not be read and was left out, on standard output
// beside the failed placements.
void print_page_failure(int page_index, const std::exception& error) {
    const std::string line = "page " + std::to_string(page_index + 1) +
                             " could not be read and was skipped: " + error.what() + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// "3-5, 9": 1-based pages as runs of consecutive ones.
std::string page_list(const std::vector<int>& pages) {
    std::string text;
    for (const exporting::PageRun& run : exporting::page_runs(pages)) {
        if (!text.empty()) text += ", ";
        text += std::to_string(run.first);
        if (run.last != run.first) text += "-" + std::to_string(run.last);
    }
    return text;
}

std::vector<std::string_view> split_list(std::string_view text) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        items.push_back(
            text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<double> parse_fractions(std::string_view option, std::string_view text) {
    std::vector<double> values;
    for (std::string_view item : split_list(text)) {
        item = trim(item);
        double value = 0;
        // from_chars: the same result in every locale.
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
        if (item.empty() || ec != std::errc() || end != item.data() + item.size())
            throw UsageError{std::string(option) + ": not a number: '" + std::string(item) + "'"};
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
    if (item.empty() || ec != std::errc() || end != item.data() + item.size())
        throw UsageError{std::string(option) + ": not an integer: '" + std::string(item) + "'"};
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
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() ||
        !std::isfinite(value))
        throw UsageError{std::string(option) + ": not a number: '" + std::string(item) + "'"};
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
    std::string lower(trim(text));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [name, kind] : kNames)
        if (lower == name) return exporting::Paper{kind};
    const std::size_t x = lower.find('x');
    if (x == std::string::npos || lower.empty() ||
        !(std::isdigit(static_cast<unsigned char>(lower[0]))))
        throw UsageError{"--paper: unknown paper '" + std::string(text) +
                         "' (a4, a3, a5, b5, letter, legal, source or WxH in mm)"};
    exporting::Paper paper{PaperKind::Custom};
    const std::string_view all(lower);
    paper.width_mm = parse_mm("--paper", all.substr(0, x));
    paper.height_mm = parse_mm("--paper", all.substr(x + 1));
    return paper;
}

exporting::ReadingOrder parse_order(std::string_view text) {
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
        case exporting::OptionsProblem::None:
            break;
    }
    return {};
}

enum class Action { Run, Help, Version };

Action parse_arguments(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inline_value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        auto value = [&]() -> std::string {
            if (inline_value) return *inline_value;
            if (i + 1 >= argc) throw UsageError{"option " + arg + " needs a value"};
            return argv[++i];
        };
        auto no_value = [&] {
            if (inline_value) throw UsageError{"option " + arg + " takes no value"};
        };
        if (arg == "--help" || arg == "-h") {
            no_value();
            return Action::Help;
        } else if (arg == "--version") {
            no_value();
            return Action::Version;
        } else if (arg == "--horizontal") {
            options.horizontal = parse_fractions(arg, value());
        } else if (arg == "--vertical") {
            options.vertical = parse_fractions(arg, value());
        } else if (arg == "--auto") {
            no_value();
            options.auto_detect = true;
        } else if (arg == "--detect") {
            no_value();
            options.detect = true;
        } else if (arg == "--page") {
            const long long page = parse_integer(arg, value(), 1);
            if (page > 1'000'000'000)
                throw UsageError{"--page: " + std::to_string(page) + " is too large"};
            options.page = static_cast<int>(page);
            options.export_options.export_all_pages = false;
        } else if (arg == "--skip") {
            const std::string list = value();  // the items below point into it
            for (std::string_view item : split_list(list))
                options.skip.push_back(parse_integer(arg, item, 0));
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
        } else if (arg == "--order") {
            options.export_options.order = parse_order(value());
        } else if (arg == "--password") {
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
    if ((options.auto_detect || options.detect) && (options.horizontal || options.vertical))
        throw UsageError{std::string(options.detect ? "--detect" : "--auto") +
                         " cannot be combined with --horizontal or --vertical"};
    if (options.detect) {
        if (options.auto_detect) throw UsageError{"--detect cannot be combined with --auto"};
        if (positional.empty()) throw UsageError{"missing input file"};
        if (positional.size() > 1) throw UsageError{"unexpected argument '" + positional[1] + "'"};
        options.input = positional[0];
        return Action::Run;
    }
    if (const auto problem = exporting::check_options(options.export_options);
        problem != exporting::OptionsProblem::None)
        throw UsageError{options_problem_text(problem)};
    if (positional.size() < 2) throw UsageError{"missing input or output file"};
    if (positional.size() > 2) throw UsageError{"unexpected argument '" + positional[2] + "'"};
    options.input = positional[0];
    options.output = positional[1];
    return Action::Run;
}

// The first line of `path`, without its line ending. Throws a one-line
// reason when the file cannot be read.
std::string read_password_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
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
    if (options.password_file) password = read_password_file(*options.password_file);
    try {
        opened = exporting::open_for_export(options.input, password);
    } catch (const pdf::PdfError& error) {
        if (error.kind() != pdf::ErrorKind::PasswordRequired &&
            error.kind() != pdf::ErrorKind::PasswordWrong)
            throw;
        return failure(error);
    }
    return std::nullopt;
}

// --detect: the options for the detected cut lines, or "nothing found".
int run_detect(const Options& options) {
    exporting::OpenedDocument opened;
    if (const std::optional<int> status = open_input(options, opened)) return *status;
    const std::string found =
        cli::layout_options(cli::detect_layout(*opened.session, opened.page_count));
    std::printf("%s\n", found.empty() ? cli::kNothingFound : found.c_str());
    return 0;
}

int run(const Options& options) {
    if (options.detect) return run_detect(options);
    if (exporting::names_same_file(options.input, options.output))
        return usage_error("the output file is the input file '" + options.input +
                           "'; choose another output path");

    exporting::OpenedDocument opened;
    if (const std::optional<int> status = open_input(options, opened)) return *status;
    pdf::DocumentSlot& source = *opened.session;
    const int page_count = opened.page_count;
    const bool encrypted = source.with_open_document(
        [](pdf::Document& document) { return document.encryption().encrypted; });

    std::vector<double> lines_h;
    std::vector<double> lines_v;
    std::optional<gutters::DetectedLayout> detected;
    if (options.auto_detect) {
        // On a copy of its own: detection never changes what is exported.
        try {
            std::optional<std::string> password = options.password;
            if (options.password_file) password = read_password_file(*options.password_file);
            detected = cli::detect_layout_of_file(options.input, password);
        } catch (const std::exception& error) {
            if (!options.quiet)
                std::fprintf(stderr, "%s: detection failed (%s)\n", kProgram, error.what());
            detected = gutters::DetectedLayout{};
        }
        if (detected->empty()) {
            if (!options.quiet)
                std::fprintf(stderr, "%s: no gutters found; using the default layout\n", kProgram);
            detected.reset();
        }
    }
    if (detected) {
        lines_h = detected->lines_h;
        lines_v = detected->lines_v;
    } else if (!options.horizontal && !options.vertical) {
        const layout::DefaultLayout chosen =
            layout::default_layout_for(opened.first_crop_width, opened.first_crop_height);
        lines_h = chosen.lines_h;
        lines_v = chosen.lines_v;
    } else {
        if (options.horizontal) lines_h = *options.horizontal;
        if (options.vertical) lines_v = *options.vertical;
    }

    exporting::ExportRequest request;
    request.grid = layout::get_grid_points(lines_h, lines_v);
    request.options = options.export_options;
    request.page_count = page_count;
    request.output_path = options.output;
    if (options.page) {
        if (*options.page > page_count)
            return usage_error("--page " + std::to_string(*options.page) + ": the document has " +
                               std::to_string(page_count) + " page(s)");
        request.current_page = *options.page - 1;
    }

    const long long region_count = exporting::region_count(request.grid, page_count);
    layout::extend_region_status(request.region_status, region_count);
    for (long long index : options.skip) {
        if (index >= region_count)
            return usage_error("--skip " + std::to_string(index) + ": the document has " +
                               std::to_string(region_count) + " region(s), indexes 0 ... " +
                               std::to_string(region_count - 1));
        request.region_status[static_cast<std::size_t>(index)] = false;
    }
    const exporting::ExportJob job = exporting::build_export_job(std::move(request));

    const bool show_progress = !options.quiet && isatty(STDERR_FILENO) == 1;
    exporting::ExportCallbacks callbacks;
    callbacks.slices.placement_failed = print_placement_failure;
    callbacks.slices.placed_plain = print_plain_fallback;
    std::vector<int> skipped;  // 1-based pages that could not be read
    callbacks.slices.page_failed = [&skipped](int page_index, const std::exception& error) {
        skipped.push_back(page_index + 1);
        print_page_failure(page_index, error);
    };
    // Pages (1-based) with content too large to decode, named once each on
    // standard error as they come.
    std::vector<int> over_budget;
    callbacks.slices.content_over_budget = [&over_budget, show_progress](int page_index) {
        if (!over_budget.empty() && over_budget.back() == page_index + 1) return;
        over_budget.push_back(page_index + 1);
        std::fprintf(stderr,
                     "%s%s: page %d: content that needs more than %d MB to decode was left out\n",
                     show_progress ? "\n" : "", kProgram, page_index + 1,
                     static_cast<int>(pdf::memory_budget() >> 20));
    };
    if (show_progress) {
        callbacks.page_done = [](int step, int steps, int page_index, int total) {
            std::fprintf(stderr, "\r%s: page %d (%d/%d), %d slice(s)   ", kProgram, page_index + 1,
                         step + 1, steps, total);
            std::fflush(stderr);
        };
        callbacks.writing = [] {
            std::fprintf(stderr, "\n%s: writing...\n", kProgram);
            std::fflush(stderr);
        };
    }

    int total = 0;
    int blank = 0;  // regions whose placement failed: their pages stay blank
    try {
        // Declared inside: it is closed before the source is released.
        pdf::OutputDocument out;
        total = exporting::run_export(source, job, out, callbacks);
        blank = out.page_count() - total;
    } catch (const std::exception& error) {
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
        std::fprintf(stderr, "%s: %d region(s) could not be placed; their pages in %s are blank\n",
                     kProgram, blank, options.output.c_str());
    // Nor for one without the regions of pages that could not be read.
    if (!skipped.empty())
        std::fprintf(stderr,
                     "%s: page(s) %s could not be read; their regions are missing from %s\n",
                     kProgram, page_list(skipped).c_str(), options.output.c_str());
    if (blank > 0 || !skipped.empty()) return 1;
    if (show_progress)
        std::fprintf(stderr, "%s: %d page(s) written to %s\n", kProgram, total,
                     options.output.c_str());
    return 0;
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
        return run(options);
    } catch (const std::exception& error) {
        return failure(error);
    }
}
