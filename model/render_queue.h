#pragma once

#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

namespace carvelle::pdf {
class Document;
class DocumentSlot;
class PageDrawing;
}  // namespace carvelle::pdf

namespace carvelle::model {

class RenderQueue;
class RenderReply;

// The order in which the waiting requests are served, first to last: what
// the user is looking at goes before what fills in by itself.
namespace render_priority {
inline constexpr int kPageView = 3;      // the page being edited
inline constexpr int kEnlargedView = 2;  // one region shown large
inline constexpr int kPreviewCards = 1;  // the preview's cards, a batch at a time
inline constexpr int kGutters = 0;       // gutter detection for snapping and the detect button
// The page list's small pictures come last: they only help to find a page,
// while the gutters serve the editing of the page in view (snapping, the
// detect button) and are asked for a page or a sample at a time.
inline constexpr int kThumbnails = -1;
}  // namespace render_priority

// One picture wanted from a page: a step under the document lock that reads
// what the drawing needs and finds the page's recording (recorded_page), then
// the drawing from the recording on a pool thread without the lock. What the
// picture is (page, clip, scale, rotation, device pixel ratio, pixel format)
// is the requester's, held by the two functions.
struct RenderRequest {
    std::shared_ptr<pdf::DocumentSlot> slot;
    // Higher first among the requests waiting (render_priority).
    int priority = render_priority::kGutters;
    // Under the document lock; the document is null when none is open.
    // Returns the recording to draw from, or null to draw nothing.
    std::function<std::shared_ptr<const pdf::PageDrawing>(pdf::Document*, RenderReply&)> prepare;
    // Without the lock, on a pool thread: draws and sends the outcome.
    std::function<void(const pdf::PageDrawing&, RenderReply&)> draw;
    // Both steps run on the pool thread's private copy of the document
    // (pdf::DocumentSlot::with_private_copy), without the lock, where one can
    // be made; otherwise as above. For pictures drawn many at once (a batch
    // of cards, a gutter sample): threads drawing from one document wait for
    // each other in MuPDF, those drawing from copies do not. The recording
    // then serves the pictures of that thread only.
    bool private_copy = false;
    // With private_copy: the page drawn (-1: not told). The requests of one
    // requester for one page waiting together are then run one after another
    // by the thread that takes the first of them, which records the page
    // once for all of them (a page's cards).
    int page = -1;
};

// What a request's steps hand their outcome to.
class RenderReply {
  public:
    struct State;
    RenderReply(std::shared_ptr<State> requester, quint64 id)
        : requester_(std::move(requester)), id_(id) {}
    // True once a newer request of a Newest requester, its cancel() or its
    // end has come: the steps may stop early.
    bool stale() const;
    // Runs `call` on the UI thread, unless the request is stale by then.
    void send(std::function<void()> call);

  private:
    friend class RenderQueue;
    std::shared_ptr<State> requester_;
    quint64 id_;
    // An InOrder requester's sends, held until the request has ended.
    std::vector<std::function<void()>> held_;
};

// One asker of pictures (a view) on the program's render queue, which runs
// every requester's requests on the render pool, one thread per core.
// Exceptions out of the steps are dropped. Made, used and destroyed on the
// UI thread.
class RenderRequester {
  public:
    enum class Kind {
        // The newest request wins: a request replaces one of the same
        // requester that has not started, and an outcome is delivered only
        // while its request is the requester's newest (a view's one picture).
        Newest,
        // Every request runs until cancel() or the requester's end, taken in
        // the order of the requests, and the outcomes are delivered in that
        // order whichever pool thread finishes first (a list of pictures
        // filling from the top).
        InOrder,
    };

    explicit RenderRequester(Kind kind = Kind::Newest);
    // Cancels: nothing of this requester is delivered any more. A step in
    // progress ends on its pool thread (the program waits for its pools as
    // it ends).
    ~RenderRequester();
    RenderRequester(const RenderRequester&) = delete;
    RenderRequester& operator=(const RenderRequester&) = delete;

    // Queues `request`; returns its id.
    quint64 request(RenderRequest request);
    // Drops the waiting requests; nothing of the requests made so far is
    // delivered.
    void cancel();
    // How many of its requests wait for a pool thread.
    int waiting() const;

  private:
    std::shared_ptr<RenderReply::State> state_;
};

}  // namespace carvelle::model
