/*
 * Draws one page for the page view at a scale worked out from its crop box, and turns a page
 * without a usable scale, an empty result or an exception while drawing into a failure text.
 */
#include "workspace/page_picture.h"

#include <QCoreApplication>
#include <exception>
#include <optional>

#include "layout/view_geometry.h"
#include "model/recorded_pages.h"
#include "model/rendered_image.h"
#include "pdf/document.h"
#include "model/error_text.h"
#include "pdf/page_drawing.h"

namespace carvelle {

PagePicture render_page_picture(pdf::Document& document, int page) {
    PagePicture picture;
    // Done before the crop box is read and the page recorded, so that both are of the unrotated
    // page. A page already at 0 is not written to.
    if (document.rotation(page) != 0) document.set_rotation(page, 0);
    const layout::Rect crop = document.crop_box(page);
    const std::optional<double> scale = layout::page_render_scale(crop.width(), crop.height());
    if (!scale) {
        picture.failure = QCoreApplication::translate("carvelle::PagePicture",
                                                      "页面的裁剪框没有面积 (%1 × %2 pt)")
                              .arg(crop.width(), 0, 'g', 6)
                              .arg(crop.height(), 0, 'g', 6);
        // Returns before anything is recorded.
        return picture;
    }
    try {
        // Drawn from the page's recording, which the page view's next
        // pictures of the page (a zoom, a resize) find kept.
        picture.image = to_qimage(model::recorded_page(document, page)->render(crop, *scale));
        // An empty result throws nothing, so it is given a text here; otherwise an empty failure
        // would pass for success.
        if (picture.image.isNull())
            picture.failure = QCoreApplication::translate("carvelle::PagePicture", "渲染结果为空");
    } catch (const std::exception& error) {
        picture.failure = model::error_text(error);
    }
    return picture;
}

}  // namespace carvelle
