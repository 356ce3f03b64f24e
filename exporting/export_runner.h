#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "exporting/export_options.h"
#include "layout/document_layout.h"
#include "layout/region_grid.h"
#include "layout/slice_plan.h"

namespace carvelle::pdf {
class Document;
class DocumentSlot;
class OutputDocument;
}  // namespace carvelle::pdf

// The export core shared by the application and carvelle-split: no widgets,
// no Qt. It carries out the slice plan of each page on a new document and
// saves it.
namespace carvelle::exporting {

// What an export reads about the layout, fixed when the job starts. Copies,
// so that the job never reads the application's fields from its thread.
struct ExportSettings {
    layout::GridPoints grid;
    layout::RegionStatus region_status;
    ExportOptions options;
    // Carry links and the outline over to the slices. Always on in the
    // program; off only to measure what the transfer costs.
    bool transfer_navigation = true;
    // Page sets, filled by set_page_layout. Without sets (the default) grid
    // cuts every page and region_status is indexed as region_index() says.
    // With sets each page is cut by the layout it follows, grid is the
    // default layout's, and region_status is indexed by `numbering`.
    layout::DocumentLayout page_layout;
    std::vector<int> page_sets;                 // per page: its set, -1 for the default
    std::vector<layout::GridPoints> set_grids;  // per set
    layout::RegionNumbering numbering;
};

// Lays `layout` on the settings of a document of `page_count` pages: grid
// becomes its default layout's, and with sets the per-page fields are
// filled. The region choices are left as they are.
void set_page_layout(ExportSettings& settings, const layout::DocumentLayout& layout,
                     int page_count);

// The grid page `page_num` is cut by, and the index of its first region.
const layout::GridPoints& page_grid(const ExportSettings& settings, int page_num);
std::int64_t first_region_of(const ExportSettings& settings, int page_num);

// What the export tells of single slices as it goes; the program and
// carvelle-split decide what to print. Called with the document lock held:
// they must not take it.
struct SliceReports {
    // A region whose placement failed (its page stays blank), with the failure.
    std::function<void(const std::exception& error)> placement_failed;
    // A region placed whole, as without the true cut, because its true cut
    // failed: the source page (0-based) and the library's reason.
    std::function<void(int page_index, const std::string& reason)> placed_plain;
    // A page that could not be loaded (or its boxes read): the source page
    // (0-based) and the failure. Its regions are left out and the export
    // goes on with the next page.
    std::function<void(int page_index, const std::exception& error)> page_failed;
    // Regions switched on that give no slice: the source page (0-based) and
    // how many of its regions the slice filter left out or the trim found
    // without any visible content.
    std::function<void(int page_index, int count)> left_out;
    // A region placed without part of its page's content, whose decoding
    // needed more memory than a slice may take (a decoder bomb): the source
    // page (0-based).
    std::function<void(int page_index)> content_over_budget;
};

// Appends one A4 page per exported region of `page_num` to `out` and places
// the region on it. Returns how many regions were placed. A failed placement
// is reported (if asked), leaves its blank page in `out` and does not count;
// any other failure (loading the page, reading its boxes) throws. Runs under
// the document lock (a step of the caller's slot). With the trim, the page's
// content is measured on `measure` when given (a copy of the source opened
// for it, which drawing may change without harm), else on `source`.
int export_single_page(pdf::Document& source, int page_num, pdf::OutputDocument& out,
                       const ExportSettings& settings, const SliceReports& reports = {},
                       pdf::Document* measure = nullptr);

struct ExportJob {
    std::vector<int> pages;  // 0-based, in export order
    ExportSettings settings;
    std::string output_path;  // UTF-8
    // Workers filtering pages for the true cut (0: one per core; 1: none,
    // the pages are filtered on the exporting thread).
    int cut_workers = 0;
};

struct ExportCallbacks {
    // After each page: 0-based step, number of steps, the page's index and
    // the slice total so far. Called without the document lock.
    std::function<void(int step, int steps, int page_index, int running_total)> page_done;
    // Before the document is written.
    std::function<void()> writing;
    // Asked before each page: true ends the export (PdfError), nothing written.
    std::function<bool()> stop;
    // Failed placements and plain fallbacks of single slices.
    SliceReports slices;
};

// Exports every page of the job into `out`, one document-lock hold per page,
// then saves `out` to the job's path (a temporary file renamed over the
// target, so a failure leaves no partial file and any old file untouched).
// Returns the total number of placed slices. A page that cannot be loaded
// is reported (callbacks.slices.page_failed) and left out, like regions
// whose placement failed. With options.keep_encryption the output is
// encrypted as an encrypted source is (pdf::OutputDocument::keep_encryption).
// Throws (nothing saved) when stopped, when there was no region to place
// (pdf::ErrorKind::NothingToExport), when regions there were but none was
// placed because every placement failed or no page could be read
// (pdf::ErrorKind::NothingPlaced, the count and the first reason in the
// message) or when the save fails. The caller owns `out` and
// closes it after reporting the outcome; it must not hold the document lock when doing so.
int run_export(pdf::DocumentSlot& source, const ExportJob& job, pdf::OutputDocument& out,
               const ExportCallbacks& callbacks = {});

// 1-based pages as runs of consecutive ones, in ascending order, each
// counted once: {12} gives {{12, 12}}, {3, 4, 5, 9} gives {{3, 5}, {9, 9}}.
struct PageRun {
    int first = 0;
    int last = 0;
    bool operator==(const PageRun&) const = default;
};
std::vector<PageRun> page_runs(std::vector<int> pages);

// Progress of the job after 0-based step `step` of `steps`, 0 ... 100, unrounded.
double progress_percent(int step, int steps);

// The document as the application opens it: the first page's crop box read
// (a document without a first page is refused like a damaged one). Stored
// rotations are read and cleared page by page as the pages are used (see
// pdf::Document::stored_rotation).
struct OpenedDocument {
    std::shared_ptr<pdf::DocumentSlot> session;
    int page_count = 0;
    double first_crop_width = 0;
    double first_crop_height = 0;
};
// Opens through pdf::DocumentSlot::open. Throws pdf::PdfError with MuPDF's
// message and the failure's kind (a password missing or wrong, not a PDF,
// damaged, no pages, the file unreadable).
OpenedDocument open_for_export(const std::string& utf8_path,
                               const std::optional<std::string>& password = {});

// Whether two paths name the same file: both made absolute (against the
// current directory) and lexically normalised, then compared; when both
// exist, the file system decides (hard links, symbolic links, and letter case
// on case-insensitive volumes). On Windows letter case never matters.
bool names_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace carvelle::exporting
