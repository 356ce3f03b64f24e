#include "exporting/export_plan.h"

#include <utility>

namespace carvelle::exporting {

long long region_count(const layout::GridPoints& grid, int page_count) {
    return static_cast<long long>(page_count) * grid.regions_per_page();
}

ExportJob build_export_job(ExportRequest request) {
    ExportJob job;
    if (request.options.export_all_pages) {
        job.pages.reserve(static_cast<std::size_t>(request.page_count));
        for (int page = 0; page < request.page_count; ++page) job.pages.push_back(page);
    } else {
        job.pages.push_back(request.current_page);
    }
    layout::extend_region_status(request.region_status,
                                 region_count(request.grid, request.page_count));
    job.settings.grid = std::move(request.grid);
    job.settings.region_status = std::move(request.region_status);
    job.settings.options = request.options;
    job.output_path = std::move(request.output_path);
    return job;
}

}  // namespace carvelle::exporting
