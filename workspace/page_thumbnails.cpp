#include "workspace/page_thumbnails.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <stdexcept>

#include "layout/rect.h"
#include "model/render_queue.h"
#include "model/rendered_image.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/page_drawing.h"

namespace carvelle {

namespace {

// Mid grey: a box that reads as "a page" on light and dark lists alike.
const QColor kPlaceholderGrey(150, 150, 150);

// The page's picture centred in the box, with a thin edge so that a white
// page stands out from a light list.
QImage framed(const QImage& page, QSize box_pixels, qreal device_pixel_ratio) {
    QImage out(box_pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    const int x = (box_pixels.width() - page.width()) / 2;
    const int y = (box_pixels.height() - page.height()) / 2;
    painter.drawImage(x, y, page);
    painter.setPen(kPlaceholderGrey);
    painter.drawRect(x, y, page.width() - 1, page.height() - 1);
    painter.end();
    out.setDevicePixelRatio(device_pixel_ratio);
    return out;
}

}  // namespace

PageThumbnails::PageThumbnails(QObject* parent) : QObject(parent) {
    // A4's aspect, the most common page's, in the middle of the box.
    QImage box(kBox, QImage::Format_ARGB32_Premultiplied);
    box.fill(Qt::transparent);
    QPainter painter(&box);
    const int width = kBox.height() * 210 / 297;
    painter.fillRect((kBox.width() - width) / 2, 0, width, kBox.height(), kPlaceholderGrey);
    painter.end();
    placeholder_ = QPixmap::fromImage(box);
}

// Pictures on their way are not delivered once their requesters are gone.
PageThumbnails::~PageThumbnails() = default;

void PageThumbnails::set_document(std::shared_ptr<pdf::DocumentSlot> slot, int page_count) {
    pending_.clear();
    cache_.clear();
    cached_.clear();
    slot_ = std::move(slot);
    page_count_ = std::max(0, page_count);
    requests_made_ = 0;
}

void PageThumbnails::want(int first, int last, qreal device_pixel_ratio) {
    first = std::max(first, 0);
    last = std::min(last, page_count_ - 1);
    // Rows scrolled past are not drawn: their requests end before they start.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->first < first || it->first > last)
            it = pending_.erase(it);
        else
            ++it;
    }
    if (slot_.expired()) return;
    for (int page = first; page <= last; ++page) {
        if (cached_.contains(page) || pending_.count(page)) continue;
        request(page, device_pixel_ratio);
    }
}

void PageThumbnails::request(int page, qreal device_pixel_ratio) {
    auto crop = std::make_shared<layout::Rect>();
    model::RenderRequest request;
    request.slot = slot_.lock();
    if (!request.slot) return;
    request.priority = model::render_priority::kThumbnails;
    request.prepare = [this, page, crop](
                          pdf::Document* document,
                          model::RenderReply& reply) -> std::shared_ptr<const pdf::PageDrawing> {
        try {
            if (!document) return nullptr;
            *crop = document->crop_box(page);
            if (crop->width() <= 0 || crop->height() <= 0)
                throw std::runtime_error("the page has no area");
            // Recorded for this picture only and let go after it: the shared
            // recordings are few and hold the pages being edited and previewed.
            return pdf::PageDrawing::record(*document, page);
        } catch (const std::exception&) {
            // An unreadable page keeps the plain box, without a word.
            reply.send([this, page] { arrived(page, QPixmap()); });
            return nullptr;
        }
    };
    request.draw = [this, page, crop, device_pixel_ratio](const pdf::PageDrawing& drawing,
                                                          model::RenderReply& reply) {
        QImage picture;
        try {
            const QSize box(
                std::max(1, static_cast<int>(std::lround(kBox.width() * device_pixel_ratio))),
                std::max(1, static_cast<int>(std::lround(kBox.height() * device_pixel_ratio))));
            // Drawn straight at the box's size: a few thousand pixels.
            const double scale =
                std::min(box.width() / crop->width(), box.height() / crop->height());
            pdf::RgbImage pixels =
                drawing.render(*crop, scale, 0, std::int64_t{box.width()} * box.height() * 2,
                               pdf::PixelFormat::Bgrx8888);
            if (!pixels.empty()) {
                QImage page_image = to_qimage(std::move(pixels), QImage::Format_RGB32);
                if (page_image.width() > box.width() || page_image.height() > box.height())
                    page_image = page_image.copy(0, 0, std::min(page_image.width(), box.width()),
                                                 std::min(page_image.height(), box.height()));
                picture = framed(page_image, box, device_pixel_ratio);
            }
        } catch (const std::exception&) {
            picture = QImage();
        }
        reply.send([this, page, picture] {
            arrived(page, picture.isNull() ? QPixmap() : QPixmap::fromImage(picture));
        });
    };
    auto& requester =
        *pending_.emplace(page, std::make_unique<model::RenderRequester>()).first->second;
    ++requests_made_;
    requester.request(std::move(request));
}

void PageThumbnails::arrived(int page, QPixmap picture) {
    // Only a live request's answer comes, so it is of the current document.
    if (cached_.size() >= kKept) {
        cached_.remove(cache_.front().first);
        cache_.pop_front();
    }
    cache_.emplace_back(page, std::move(picture));
    cached_.insert(page, std::prev(cache_.end()));
    emit picture_changed(page);
    // Last: this ends the requester whose answer this is.
    pending_.erase(page);
}

const QPixmap* PageThumbnails::picture(int page) {
    const auto found = cached_.find(page);
    if (found == cached_.end()) return nullptr;
    // The newest use goes last, so that the rows in sight stay.
    cache_.splice(cache_.end(), cache_, found.value());
    const QPixmap& picture = found.value()->second;
    return picture.isNull() ? nullptr : &picture;
}

std::vector<int> PageThumbnails::pending() const {
    std::vector<int> pages;
    pages.reserve(pending_.size());
    for (const auto& [page, requester] : pending_) pages.push_back(page);
    return pages;
}

}  // namespace carvelle
