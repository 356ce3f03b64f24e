#pragma once

#include <string>

#include "exporting/export_options.h"
#include "exporting/export_runner.h"
#include "layout/region_grid.h"

// The one place where an export job is put together from what the user
// chose, for the program's export command and carvelle-split alike, so that
// the two cannot drift apart.
namespace carvelle::exporting {

struct ExportRequest {
    layout::GridPoints grid;
    // The regions switched on and off, counted over the whole document; it
    // may be shorter than the document's regions (the rest are on).
    layout::RegionStatus region_status;
    ExportOptions options;
    int page_count = 0;
    // The page exported (0-based) when options.export_all_pages is off.
    int current_page = 0;
    std::string output_path;  // UTF-8
};

// The number of regions of a document of `page_count` pages cut by `grid`.
long long region_count(const layout::GridPoints& grid, int page_count);

// The job that carries out `request`: every page in order (or only the
// current one), the region choices made as long as the document's regions,
// the options and the output path.
ExportJob build_export_job(ExportRequest request);

}  // namespace carvelle::exporting
