#pragma once

// The export's options, one set for the program (its switches, remembered
// between runs), its export command and carvelle-split. No Qt.
namespace carvelle::exporting {

// The output paper: a named size, each slice at its own size ("source"), or
// a custom width x height in millimetres.
enum class PaperKind { A4, A3, A5, B5, Letter, Legal, Source, Custom };

struct Paper {
    PaperKind kind = PaperKind::A4;
    double width_mm = 0;  // only for Custom
    double height_mm = 0;
    friend bool operator==(const Paper&, const Paper&) = default;
};

// The order of the output pages. LeftToRight: row by row, left to right.
// RightToLeft: row by row, right to left. Booklet: the halves of a
// saddle-stitched booklet scanned as spreads and cut once at the spine, put
// back in reading order across the document.
enum class ReadingOrder { LeftToRight, RightToLeft, Booklet };

// The defaults are those of a first start of the program and of
// carvelle-split without options.
struct ExportOptions {
    // Each page follows its region's orientation (off: the source page's).
    bool auto_rotate = true;
    // Stretch each region to fill its page instead of fitting it.
    bool force_fit = false;
    // Every page of the document; off, only the page being shown.
    bool export_all_pages = true;
    // Leave out slivers whose width/height ratio is outside the slice
    // filter's bounds (layout::kRatioThresholdMin ... Max).
    bool filter_by_ratio = true;
    // A true cut: what lies wholly outside a region is removed from its slice.
    bool strip_outside = false;
    Paper paper;
    // A blank margin on every side of each output page, in millimetres.
    double margin_mm = 0;
    ReadingOrder order = ReadingOrder::LeftToRight;
    // How far each region reaches beyond the cut lines it borders, in
    // millimetres (the tiles of a poster overlap by it for gluing).
    double overlap_mm = 0;
    // Each slice reduced to the box of its visible content; a slice without
    // any is left out.
    bool trim = false;
    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

}  // namespace carvelle::exporting
