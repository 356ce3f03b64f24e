#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

namespace carvelle::pdf {
class DocumentSlot;
}

namespace carvelle::model {

class RenderRequester;

// Renders the page view's picture away from the UI thread, as one requester
// on the program's render queue. A request loads and records the page under
// the document lock, then draws the recording on a pool thread without the
// lock, at the wanted size times the screen's device pixel ratio. The newest
// request wins: a request replaces one that has not started, and the result
// of any request that is no longer the newest is dropped. Results arrive on
// the UI thread, which owns the service.
class PageRenderService : public QObject {
    Q_OBJECT
  public:
    // The logical size (device-independent pixels) the picture is wanted at,
    // given the page's size in pixels at the page view's render scale. Runs
    // on the worker: it must only use the values it holds.
    using TargetSize = std::function<QSize(QSize page_pixels)>;

    explicit PageRenderService(QObject* parent = nullptr);
    // Results still on their way are dropped; a drawing in progress ends on
    // its pool thread, which the destructor does not wait for (the program
    // waits for its pools as it ends).
    ~PageRenderService() override;

    // Asks for page `page` of the document in `slot`; returns the request's
    // id, which the answer (rendered or failed) carries.
    quint64 request(std::shared_ptr<pdf::DocumentSlot> slot, int page, TargetSize target,
                    qreal device_pixel_ratio);
    // Drops every request made so far: none of them will be answered.
    void cancel();
    // The pixel format pictures are delivered in (for requests made from now
    // on): the one the screen's pixmaps use, so that the UI thread takes a
    // picture without converting it. Without it, 32-bit RGB.
    void set_picture_format(QImage::Format format) { picture_format_ = format; }
    // True from a request until its answer (or cancel()).
    bool busy() const { return busy_; }

  signals:
    // `image` has the wanted size times the device pixel ratio (fewer pixels
    // only for a page too large to draw whole) and carries that ratio.
    // `page_pixels` is the page's size at the render scale.
    void rendered(quint64 id, int page, QImage image, QSize page_pixels);
    // `reason` as the user reads it. `unreadable`: the page itself could not
    // be loaded (its boxes or rotation), as opposed to a drawing that failed.
    void failed(quint64 id, int page, QString reason, bool unreadable);

  private:
    // Run on the service's thread for the newest request only.
    void answer_rendered(int page, const QImage& image, QSize page_pixels);
    void answer_failed(int page, const QString& reason, bool unreadable);

    std::unique_ptr<RenderRequester> requester_;
    quint64 latest_ = 0;
    bool busy_ = false;
    QImage::Format picture_format_ = QImage::Format_RGB32;
};

}  // namespace carvelle::model
