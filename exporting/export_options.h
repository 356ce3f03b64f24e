#pragma once

// The export's options, one set for the program (its switches, remembered
// between runs), its export command and carvelle-split. No Qt.
namespace carvelle::exporting {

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
    friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

}  // namespace carvelle::exporting
