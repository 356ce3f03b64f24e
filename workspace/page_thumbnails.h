#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace carvelle {
namespace pdf {
class DocumentSlot;
}
namespace model {
class RenderRequester;
}

// The small pictures of the page list's rows, drawn in the background on the
// program's render queue. Only the pages asked for by want() are drawn (the
// rows in sight and a few around them); a page no longer wanted is cancelled
// before it is drawn. The pictures are kept in a bounded cache, newest use
// last, and a new document drops them all. Nothing is made per page up
// front, so a document of tens of thousands of pages costs nothing until its
// rows are seen. Made and used on the UI thread.
class PageThumbnails : public QObject {
    Q_OBJECT
  public:
    // The box every picture fits in, keeping its page's aspect (logical pixels).
    static constexpr QSize kBox{26, 36};
    // How many pictures are kept.
    static constexpr int kKept = 300;

    explicit PageThumbnails(QObject* parent = nullptr);
    ~PageThumbnails() override;

    // A new document (or none): drops every picture and request.
    void set_document(std::shared_ptr<pdf::DocumentSlot> slot, int page_count);
    // Pages [first, last] are wanted, drawn at `device_pixel_ratio`: requests
    // those not drawn yet and cancels every other request still on its way.
    void want(int first, int last, qreal device_pixel_ratio);

    // The picture of `page`, or null while none has come (or the page could
    // not be drawn). Counts as a use of the picture.
    const QPixmap* picture(int page);
    // The grey box shown in place of a picture.
    const QPixmap& placeholder() const { return placeholder_; }

    // The pages whose pictures are on their way, in increasing order.
    std::vector<int> pending() const;
    // How many requests were made since the document was set.
    int requests_made() const { return requests_made_; }
    int kept() const { return static_cast<int>(cache_.size()); }

  signals:
    // The picture of `page` came (or the page could not be drawn).
    void picture_changed(int page);

  private:
    void request(int page, qreal device_pixel_ratio);
    void arrived(int page, QPixmap picture);

    // Not owned: the model holds the document, and only a request on its way
    // holds it too.
    std::weak_ptr<pdf::DocumentSlot> slot_;
    int page_count_ = 0;
    // The cache: pages by use, newest last; a failed page holds a null pixmap
    // so that it is not drawn again and again.
    std::list<std::pair<int, QPixmap>> cache_;
    QHash<int, std::list<std::pair<int, QPixmap>>::iterator> cached_;
    // A requester per page on its way: destroying it cancels the request.
    std::map<int, std::unique_ptr<model::RenderRequester>> pending_;
    int requests_made_ = 0;
    QPixmap placeholder_;
};

}  // namespace carvelle
