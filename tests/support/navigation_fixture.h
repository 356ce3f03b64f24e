#pragma once

// A small PDF with links and an outline across a cut, written as PDF text,
// and readers for the links and the outline of an exported document.

#include <filesystem>
#include <string>
#include <vector>

#include "layout/rect.h"

namespace carvelle::fixtures {

// Three pages of 200 x 300 points (PDF space y up, 0 ... 300), meant to be
// cut at page-space y = 150 (PDF y = 150), with their object numbers 3, 4, 5.
//
// Page 1 links (PDF space), all with /Border [0 0 0] but the fourth ([0 0 1]):
//   [10 250 60 270]  /Dest [page 2 /XYZ 50 80 0]          (top half -> page 2, lower half)
//   [20 100 80 200]  URI https://example.org/a            (crosses the cut)
//   [10 20 60 40]    GoTo (sec2) -> [page 2 /FitH 280]    (named, page 2's upper half)
//   [100 50 150 70]  /Dest [page 1 /XYZ 30 120 null]      (page 1's own lower half)
//   [100 20 150 40]  /Dest [page 3 /Fit]
//   [150 250 190 270] /Dest [1 /XYZ 20 60 null]           (page 2 by number, its lower half)
// Outline:
//   "Chapter 1" (open)  -> [page 1 /XYZ 0 300 null]
//     "Section 1.1"  /C [1 0 0] /F 2, GoTo (sec2)
//     "Section 1.2"  URI https://example.org/b
//   "Chapter 2" (closed) -> [page 3 /Fit]
//     "Section 2.1"  -> [page 2 /XYZ 10 50 null]
void write_navigation_pdf(const std::filesystem::path& path);

// One landscape page of 200 x 100 points with one link over its left half
// ([0 0 100 100], /Border [0 0 2]) to itself at /XYZ 150 100.
void write_one_link_pdf(const std::filesystem::path& path);

// Writes numbered object bodies as a PDF with a correct cross-reference
// table; object 1 is the catalogue.
void write_pdf_objects(const std::filesystem::path& path,
                       const std::vector<std::pair<int, std::string>>& objects);

struct ReadDestination {
    int page = -1;     // 0-based output page; -1 when missing
    std::string kind;  // "XYZ", "Fit", ...
    double x = 0, y = 0;
};

struct ReadLink {
    layout::Rect rect;  // PDF space
    std::string uri;    // for a URI action
    ReadDestination dest;
    std::string border;  // the /Border array as text, "" when missing
};

struct ReadOutlineEntry {
    std::string title;
    int depth = 0;
    bool has_count = false;
    int count = 0;
    std::vector<double> colour;
    int style = -1;  // -1: no /F
    bool has_dest = false;
    ReadDestination dest;
    std::string uri;
    bool links_consistent = true;  // /Parent, /Prev, /Next, /First, /Last agree
};

struct ReadNavigation {
    int pages = 0;
    std::vector<std::vector<ReadLink>> links;  // per page
    std::vector<ReadOutlineEntry> outline;     // preorder
    bool has_outline = false;
    int outline_count = 0;  // /Count of the outline root
    // MuPDF had to rebuild the cross-reference table to read it all: some
    // object was not where the table said.
    bool repaired = false;
};

// Reads a saved PDF raw (as MuPDF parses it), an encrypted one with
// `password`. Throws pdf::PdfError.
ReadNavigation read_navigation(const std::filesystem::path& path, const std::string& password = {});

}  // namespace carvelle::fixtures
