#pragma once

namespace carvelle {

// What the export does to a region before it is placed: the overlap (in
// points) over the cut lines it borders, at its place in the grid, and the
// trim to its visible content.
struct RegionExtent {
    double overlap = 0;
    int row = 0, column = 0, rows = 1, columns = 1;
    bool trim = false;
};

// The region a card shows.
struct PreviewMeta {
    int page_num = 0;
    double x_r1 = 0, x_r2 = 1, y_r1 = 0, y_r2 = 1;
    RegionExtent extent;
};

// The picture of one card: a region of a page drawn to fit the card.
struct PreviewTask {
    int page_index = 0;
    double x1 = 0, x2 = 1, y1 = 0, y2 = 1;
    int view_width = 0;
    int view_height = 0;
    int rotation = 0;
    // Device pixels per card pixel: the picture is rendered at the screen's
    // resolution and painted one pixel per device pixel.
    double pixel_ratio = 1.0;
    RegionExtent extent;
};

}  // namespace carvelle
