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

// Renders `page` of `document` at the page view's resolution, its stored
// rotation cleared first. The caller holds the document lock. Loading the
// page and reading its boxes throw; a failed render is reported in `failure`.
PagePicture render_page_picture(pdf::Document& document, int page);

}  // namespace carvelle
