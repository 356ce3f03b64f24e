// The job both the program and carvelle-split run is put together in one
// place: the pages, the region choices over the whole document, the options.
#include "exporting/export_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carvelle::exporting {
namespace {

TEST(ExportPlan, BuildsTheJobTheChoicesDescribe) {
    ExportOptions switched;
    switched.auto_rotate = false;
    switched.force_fit = true;
    switched.filter_by_ratio = false;
    switched.strip_outside = true;
    ExportOptions current_page_only;
    current_page_only.export_all_pages = false;

    struct Case {
        const char* name;
        std::vector<double> lines_h;
        std::vector<double> lines_v;
        layout::RegionStatus chosen;
        ExportOptions options;
        int page_count;
        int current_page;
        std::vector<int> pages;
        layout::RegionStatus status;
    } cases[] = {
        // Choices shorter than the document: the regions past them are on.
        {"all pages",
         {0.5},
         {},
         {true, false},
         {},
         3,
         2,
         {0, 1, 2},
         {true, false, true, true, true, true}},
        {"current page only",
         {},
         {0.3, 0.6},
         {},
         current_page_only,
         2,
         1,
         {1},
         {true, true, true, true, true, true}},
        {"options carried over", {}, {}, {false}, switched, 2, 0, {0, 1}, {false, true}},
        {"a document without pages", {0.5}, {}, {}, {}, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRequest request;
        request.grid = layout::get_grid_points(c.lines_h, c.lines_v);
        request.region_status = c.chosen;
        request.options = c.options;
        request.page_count = c.page_count;
        request.current_page = c.current_page;
        request.output_path = "/out/切片.pdf";
        const ExportJob job = build_export_job(request);
        EXPECT_EQ(job.pages, c.pages);
        EXPECT_EQ(job.settings.region_status, c.status);
        EXPECT_EQ(job.settings.options, c.options);
        EXPECT_EQ(job.settings.grid.regions_per_page(), request.grid.regions_per_page());
        EXPECT_TRUE(job.settings.transfer_navigation);
        EXPECT_EQ(job.output_path, "/out/切片.pdf");
    }
}

}  // namespace
}  // namespace carvelle::exporting
