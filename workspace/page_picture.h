#pragma once

#include <QImage>
#include <QString>

namespace carvelle {
namespace pdf {
class Document;
}

// The page view's picture of one page, or why there is none (the text shown
// after "无法生成页面预览: ").
struct PagePicture {
    QImage image;
    QString failure;  // empty on success
};

// What the page view's picture was drawn for: the page, the canvas size,
// the zoom and the screen's device pixel ratio. The pan plays no part.
struct PageViewKey {
    int page = 0;
    int canvas_width = 0;
    int canvas_height = 0;
    double zoom = 1.0;
    double device_pixel_ratio = 1.0;
    friend bool operator==(const PageViewKey&, const PageViewKey&) = default;
};

// Renders `page` of `document` at the page view's resolution, its stored
// rotation cleared first, from the page's recording (model/recorded_pages.h).
// The caller holds the document lock. Loading the page and reading its boxes
// throw; a failed render is reported in `failure`.
PagePicture render_page_picture(pdf::Document& document, int page);

}  // namespace carvelle
