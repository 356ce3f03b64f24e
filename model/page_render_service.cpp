#include "model/page_render_service.h"

#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "layout/view_geometry.h"
#include "model/rendered_image.h"
#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "model/error_text.h"
#include "pdf/page_drawing.h"
#include "pdf/render_area.h"

namespace carvelle::model {

namespace {

struct Job {
    quint64 id = 0;
    std::shared_ptr<pdf::DocumentSlot> slot;
    int page = 0;
    PageRenderService::TargetSize target;
    qreal dpr = 1.0;
    QImage::Format format = QImage::Format_RGB32;
};

// The slot may be the last reference to the document, which is released
// under the document lock only.
void release(std::shared_ptr<pdf::DocumentSlot>& slot) {
    if (!slot) return;
    std::lock_guard lock(pdf::document_mutex());
    slot.reset();
}

}  // namespace

// Shared by the service and its worker thread; the worker may outlive the
// service by the drawing it is busy with.
struct PageRenderService::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<Job> pending;  // the newest request not yet started
    // Slots of requests replaced before they started, released by the worker
    // under the document lock (the UI thread never waits for that lock).
    std::vector<std::shared_ptr<pdf::DocumentSlot>> retired;
    PageRenderService* receiver = nullptr;  // null once the service is gone
    bool worker_started = false;
    std::atomic<quint64> latest{0};

    // Worker only: the page recorded last, so that zoom steps and resizes on
    // one page draw again without interpreting the page again.
    std::uint64_t recorded_serial = 0;
    int recorded_page = -1;
    std::shared_ptr<const pdf::PageDrawing> recorded;

    bool stale(quint64 id) const { return latest.load() != id; }

    // Answers waiting for the service's thread, handed over under `mutex`.
    std::deque<std::pair<quint64, std::function<void(PageRenderService&)>>> answers;

    // Hands a result to the service's thread, if the service still exists.
    // The answer goes through `mutex`, which thread checkers see; the
    // service is woken by a queued invocation by name, so that everything
    // the wake-up carries across threads is made and read by Qt alone.
    void post(quint64 id, std::function<void(PageRenderService&)> emit_answer) {
        std::lock_guard lock(mutex);
        if (!receiver) return;
        answers.emplace_back(id, std::move(emit_answer));
        QMetaObject::invokeMethod(receiver, "deliver_answers", Qt::QueuedConnection);
    }

    // Called with `mutex` held.
    void retire(std::optional<Job>& job) {
        if (job && job->slot) retired.push_back(std::move(job->slot));
        job.reset();
    }
    void release_retired() {
        std::vector<std::shared_ptr<pdf::DocumentSlot>> held;
        {
            std::lock_guard lock(mutex);
            held.swap(retired);
        }
        if (held.empty()) return;
        std::lock_guard lock(pdf::document_mutex());
        held.clear();
    }

    void run(Job& job);
    void loop();
};

void PageRenderService::Shared::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return pending.has_value() || receiver == nullptr; });
            if (!pending) break;  // the service is gone
            job = std::move(*pending);
            pending.reset();
        }
        release_retired();
        run(job);
        release(job.slot);
    }
    release_retired();
    recorded.reset();
}

void PageRenderService::Shared::run(Job& job) {
    const quint64 id = job.id;
    const int page = job.page;
    auto fail = [&](const QString& reason, bool unreadable) {
        post(id, [id, page, reason, unreadable](PageRenderService& service) {
            emit service.failed(id, page, reason, unreadable);
        });
    };
    if (stale(id)) return;

    std::uint64_t serial = 0;
    layout::Rect crop;
    std::shared_ptr<const pdf::PageDrawing> drawing;
    {
        std::lock_guard lock(pdf::document_mutex());
        pdf::Document* document = job.slot->get();
        if (!document || stale(id)) return;
        serial = document->serial();
        try {
            if (document->rotation(page) != 0) document->set_rotation(page, 0);
            crop = document->crop_box(page);
        } catch (const std::exception& error) {
            fail(model::error_text(error), true);
            return;
        }
        if (recorded && recorded_serial == serial && recorded_page == page) {
            drawing = recorded;
        } else if (layout::page_render_scale(crop.width(), crop.height())) {
            try {
                drawing = pdf::PageDrawing::record(*document, page);
            } catch (const std::exception& error) {
                fail(model::error_text(error), false);
                return;
            }
            recorded = drawing;
            recorded_serial = serial;
            recorded_page = page;
        }
    }

    const std::optional<double> scale = layout::page_render_scale(crop.width(), crop.height());
    if (!scale) {
        fail(QStringLiteral("页面的裁剪框没有面积 (%1 × %2 pt)")
                 .arg(crop.width(), 0, 'g', 6)
                 .arg(crop.height(), 0, 'g', 6),
             false);
        return;
    }
    if (stale(id)) return;

    QImage image;
    QSize page_pixels;
    try {
        // The page's size at the render scale, as a render at that scale
        // would have it: the base of the page view's geometry.
        const fz_irect box =
            pdf::detail::fit_render_area(crop, *scale, 0, pdf::kMaxRenderPixels).bbox;
        page_pixels = QSize(box.x1 - box.x0, box.y1 - box.y0);
        const QSize logical = job.target(page_pixels);
        const QSize device(std::max(1, static_cast<int>(std::lround(logical.width() * job.dpr))),
                           std::max(1, static_cast<int>(std::lround(logical.height() * job.dpr))));
        // Scaled so that the clip covers the wanted pixels on both axes; the
        // pixel box is rounded outward, so at most a pixel is cut off below.
        const double device_scale =
            std::max(device.width() / crop.width(), device.height() / crop.height());
        // Drawn straight in the screen's layout when that is a 32-bit RGB
        // one (opaque, so valid premultiplied too); any other layout is
        // converted here, so that the UI thread only hands the pixels over.
        const bool bgrx = job.format == QImage::Format_RGB32 ||
                          job.format == QImage::Format_ARGB32 ||
                          job.format == QImage::Format_ARGB32_Premultiplied;
        pdf::RgbImage pixels =
            drawing->render(crop, device_scale, 0, pdf::kMaxRenderPixels,
                            bgrx ? pdf::PixelFormat::Bgrx8888 : pdf::PixelFormat::Rgb888);
        drawing.reset();
        if (!pixels.empty()) {
            image = bgrx ? to_qimage(std::move(pixels), job.format)
                         : to_qimage(std::move(pixels)).convertToFormat(job.format);
            if (image.width() > device.width() || image.height() > device.height())
                image = image.copy(0, 0, std::min(image.width(), device.width()),
                                   std::min(image.height(), device.height()));
            image.setDevicePixelRatio(job.dpr);
        }
    } catch (const std::exception& error) {
        fail(model::error_text(error), false);
        return;
    }
    if (image.isNull()) {
        fail(QStringLiteral("渲染结果为空"), false);
        return;
    }

    // A document replaced while the page was drawn: the picture is of a
    // document no longer shown.
    {
        std::lock_guard lock(pdf::document_mutex());
        pdf::Document* document = job.slot->get();
        if (!document || document->serial() != serial) return;
    }
    post(id, [id, page, image = std::move(image), page_pixels](PageRenderService& service) {
        emit service.rendered(id, page, image, page_pixels);
    });
}

PageRenderService::PageRenderService(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    shared_->receiver = this;
}

PageRenderService::~PageRenderService() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
        shared_->retire(shared_->pending);
        shared_->answers.clear();
        shared_->latest.store(0);
    }
    // The worker, if there is one, releases what it holds and ends.
    shared_->wake.notify_all();
}

quint64 PageRenderService::request(std::shared_ptr<pdf::DocumentSlot> slot, int page,
                                   TargetSize target, qreal device_pixel_ratio) {
    const quint64 id = ++latest_;
    busy_ = true;
    bool start = false;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->latest.store(id);
        shared_->retire(shared_->pending);
        shared_->pending =
            Job{id, std::move(slot), page, std::move(target), device_pixel_ratio, picture_format_};
        start = !shared_->worker_started;
        shared_->worker_started = true;
    }
    shared_->wake.notify_one();
    // The worker holds only the shared state, never the service, so it may
    // outlive it; it ends once the service is gone.
    if (start) std::thread([shared = shared_] { shared->loop(); }).detach();
    return id;
}

void PageRenderService::cancel() {
    const quint64 id = ++latest_;
    busy_ = false;
    std::lock_guard lock(shared_->mutex);
    shared_->latest.store(id);
    shared_->retire(shared_->pending);
}

void PageRenderService::deliver_answers() {
    for (;;) {
        std::pair<quint64, std::function<void(PageRenderService&)>> next;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->answers.empty()) return;
            next = std::move(shared_->answers.front());
            shared_->answers.pop_front();
        }
        answer(next.first, next.second);
    }
}

void PageRenderService::answer(quint64 id,
                               const std::function<void(PageRenderService&)>& emit_answer) {
    if (id != latest_) return;  // a newer request, or cancel(), came since
    busy_ = false;
    emit_answer(*this);
}

}  // namespace carvelle::model
