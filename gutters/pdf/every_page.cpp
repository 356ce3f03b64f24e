#include "gutters/pdf/every_page.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "gutters/detect.h"
#include "gutters/pdf/page_gutters.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/error.h"
#include "pdf/page_boxes.h"
#include "pdf/render_area.h"
#include "pdf/render_deadline.h"

namespace carvelle::gutters {

namespace {

// Pages a worker takes at a time: neighbouring pages share fonts and
// pictures, which its context's store then holds for the next ones.
constexpr int kPagesPerTake = 4;
// The most workers one document gets, and without a number asked for:
// each holds a copy of the document (tens of megabytes for a large one).
constexpr int kMaxWorkers = 16;
constexpr int kDefaultWorkers = 8;
// How often the calling thread looks at the stop callback and the clock.
constexpr std::chrono::milliseconds kPoll{10};
// A worker's document is opened afresh after this many pages, so that the
// objects its copy has read do not grow with the document.
constexpr int kPagesPerOpening = 2048;
// Longest one page may draw (or the program's render limit, when shorter):
// a page of detection is drawn at a low resolution, and one that takes
// longer holds millions of operators.
constexpr std::chrono::milliseconds kPageTimeLimit{5'000};
// The least memory budget a worker is started with.
constexpr std::size_t kWorkerMemory = std::size_t{4} << 20;
// The most a worker's store keeps: fonts and pictures drawn again soon.
constexpr std::size_t kMaxStore = std::size_t{16} << 20;

// MuPDF's allocations of every worker, against the budget. Blocks carry
// their size in front, so that a free knows what it gives back.
struct MemoryAccount {
    std::atomic<std::size_t> used{0};
    std::atomic<std::size_t> peak{0};
    std::size_t limit = 0;

    // A request refused. One far beyond what a page needs (a picture that
    // declares a size its data does not have) fails its page only; the
    // budget is spent when ordinary requests no longer fit.
    void refuse(std::size_t size) {
        if (size <= limit / 4) refused = true;
    }

    void note_peak(std::size_t now) {
        std::size_t seen = peak.load(std::memory_order_relaxed);
        while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
        }
    }
    std::atomic<bool> refused{false};  // the budget is spent
};

struct alignas(16) BlockHeader {
    std::size_t size;
};
static_assert(sizeof(BlockHeader) == 16);

// One worker's way to the account. While `abort` is raised every request
// fails: MuPDF then gives up what it is doing at its next allocation, also
// inside a decoder that never looks at the drawing's stop flag.
// Not before the context is made: MuPDF reports a context it cannot make
// on standard error, before any callback of ours is in place.
struct Purse {
    MemoryAccount* account = nullptr;
    std::atomic<bool> abort{false};
    std::atomic<bool> armed{false};

    bool aborted() const {
        return abort.load(std::memory_order_relaxed) && armed.load(std::memory_order_relaxed);
    }
};

void* account_malloc(void* user, std::size_t size) {
    auto* purse = static_cast<Purse*>(user);
    if (purse->aborted()) return nullptr;
    MemoryAccount* account = purse->account;
    const std::size_t now = account->used.fetch_add(size) + size;
    if (now > account->limit) {
        account->used.fetch_sub(size);
        account->refuse(size);
        return nullptr;
    }
    account->note_peak(now);
    auto* block = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (block == nullptr) {
        account->used.fetch_sub(size);
        return nullptr;
    }
    block->size = size;
    return block + 1;
}

void account_free(void* user, void* pointer) {
    if (pointer == nullptr) return;
    auto* block = static_cast<BlockHeader*>(pointer) - 1;
    static_cast<Purse*>(user)->account->used.fetch_sub(block->size);
    std::free(block);
}

void* account_realloc(void* user, void* old, std::size_t size) {
    if (old == nullptr) return account_malloc(user, size);
    if (size == 0) {
        account_free(user, old);
        return nullptr;
    }
    auto* purse = static_cast<Purse*>(user);
    if (purse->aborted()) return nullptr;
    MemoryAccount* account = purse->account;
    auto* block = static_cast<BlockHeader*>(old) - 1;
    const std::size_t before = block->size;
    if (size > before) {
        const std::size_t now = account->used.fetch_add(size - before) + (size - before);
        if (now > account->limit) {
            account->used.fetch_sub(size - before);
            account->refuse(size - before);
            return nullptr;
        }
        account->note_peak(now);
    }
    auto* grown = static_cast<BlockHeader*>(std::realloc(block, sizeof(BlockHeader) + size));
    if (grown == nullptr) {
        if (size > before) account->used.fetch_sub(size - before);
        return nullptr;
    }
    if (size < before) account->used.fetch_sub(before - size);
    grown->size = size;
    return grown + 1;
}

void quiet(void*, const char*) {}

// What the workers share with the calling thread.
struct Shared {
    const DocumentSource* source = nullptr;
    MemoryAccount memory;
    std::size_t store_bytes = 0;
    std::atomic<int> next{0};         // the next page to take
    std::atomic<int> page_count{-1};  // set by the first worker that opened the document
    std::atomic<int> done{0};         // pages finished
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable changed;
};

// One worker: its context, its copy of the document, its pages' results.
class Worker {
  public:
    explicit Worker(Shared& shared) : shared_(shared) {}

    void run() {
        purse_.account = &shared_.memory;
        fz_alloc_context alloc{&purse_, account_malloc, account_realloc, account_free};
        // No locks: the context is this thread's alone.
        ctx_ = fz_new_context(&alloc, nullptr, shared_.store_bytes);
        if (ctx_ != nullptr) {
            fz_set_error_callback(ctx_, quiet, nullptr);
            fz_set_warning_callback(ctx_, quiet, nullptr);
            purse_.armed = true;
            int count = open();
            if (count >= 0) {
                int expected = -1;
                shared_.page_count.compare_exchange_strong(expected, count);
                read_pages(std::min(count, shared_.page_count.load()));
            }
            close();
            fz_drop_context(ctx_);
            ctx_ = nullptr;
        }
        std::lock_guard lock(shared_.mutex);
        finished_ = true;
        shared_.changed.notify_all();
    }

    // Asks the drawing under way to stop (from the calling thread).
    void abort_page() {
        std::atomic_ref<int>(cookie_.abort).store(1);
        purse_.abort = true;
    }
    // When the page being drawn was started, or 0 between pages.
    std::int64_t page_started() const { return page_started_.load(); }
    bool finished() const { return finished_; }
    std::vector<std::pair<int, PageObservation>>& results() { return results_; }

  private:
    // Opens the worker's copy; the page count, or -1.
    int open() {
        const DocumentSource& source = *shared_.source;
        const char* password = source.password ? source.password->c_str() : nullptr;
        pdf_document* doc = nullptr;
        fz_stream* stream = nullptr;
        int count = -1;
        bool tree = false;
        fz_var(doc);
        fz_var(stream);
        fz_var(count);
        fz_var(tree);
        fz_try(ctx_) {
            if (!source.path.empty()) {
                doc = pdf_open_document(ctx_, source.path.c_str());
            } else {
                stream = fz_open_memory(ctx_, source.bytes.data(), source.bytes.size());
                doc = pdf_open_document_with_stream(ctx_, stream);
            }
            if (pdf_needs_password(ctx_, doc) &&
                (password == nullptr || !pdf_authenticate_password(ctx_, doc, password)))
                fz_throw(ctx_, FZ_ERROR_GENERIC, "password");
            count = std::max(0, pdf_count_pages(ctx_, doc));
        }
        fz_always(ctx_) {
            fz_drop_stream(ctx_, stream);
        }
        fz_catch(ctx_) {
            pdf_drop_document(ctx_, doc);
            doc = nullptr;
            count = -1;
        }
        if (doc == nullptr) return -1;
        // The page map makes every page's lookup constant time; a tree it
        // cannot map is walked instead.
        fz_try(ctx_) {
            pdf_load_page_tree(ctx_, doc);
            tree = true;
        }
        fz_catch(ctx_) {
            tree = false;
        }
        doc_ = doc;
        page_tree_ = tree;
        return count;
    }

    void close() {
        if (doc_ == nullptr) return;
        if (page_tree_) pdf_drop_page_tree(ctx_, doc_);
        pdf_drop_document(ctx_, doc_);
        doc_ = nullptr;
        page_tree_ = false;
    }

    void read_pages(int count) {
        int since_opening = 0;
        while (!shared_.stopping) {
            const int first = shared_.next.fetch_add(kPagesPerTake);
            if (first >= count) break;
            for (int page = first; page < std::min(count, first + kPagesPerTake); ++page) {
                if (shared_.stopping) break;
                if (since_opening == kPagesPerOpening) {
                    purse_.abort = false;
                    close();
                    if (open() < 0) return;
                    since_opening = 0;
                }
                results_.emplace_back(page, read_page(page));
                ++since_opening;
                ++shared_.done;
                std::lock_guard lock(shared_.mutex);
                shared_.changed.notify_all();
            }
        }
    }

    // The page's dictionary, kept (the caller drops it). Through MuPDF's
    // page map when there is one, read directly: MuPDF's lookup through
    // the map (and pdf_load_page, which also loads the page's links and
    // looks their targets up) leaves a reference behind on every call, and
    // the objects would outlive the document.
    pdf_obj* page_object(int number) {
        if (page_tree_ && number < doc_->map_page_count)
            return pdf_load_object(ctx_, doc_, doc_->fwd_page_map[number]);
        return pdf_keep_obj(ctx_, pdf_lookup_page_obj(ctx_, doc_, number));
    }

    PageObservation read_page(int number) {
        PageObservation seen;
        std::atomic_ref<int>(cookie_.abort).store(0);
        purse_.abort = false;
        cookie_.progress = 0;
        cookie_.errors = 0;
        page_started_ = std::chrono::steady_clock::now().time_since_epoch().count();
        pdf_obj* page = nullptr;
        pdf::detail::PageBoxes boxes{};
        bool ok = true;
        fz_var(page);
        fz_try(ctx_) {
            page = page_object(number);
            boxes = pdf::detail::read_page_boxes(ctx_, page);
        }
        fz_catch(ctx_) {
            ok = false;
        }
        if (ok) {
            seen.width = boxes.visible.x1 - boxes.visible.x0;
            seen.height = boxes.visible.y1 - boxes.visible.y0;
            const layout::Rect clip = pdf::detail::flip_page_space(
                {boxes.visible.x0, boxes.visible.y0, boxes.visible.x1, boxes.visible.y1}, boxes);
            GreyImage grey;
            pdf::detail::RenderArea area{};
            try {
                area = pdf::detail::fit_render_area(clip, kDetectionDpi / 72.0, 0,
                                                    kDetectionMaxPixels);
                grey.width = area.bbox.x1 - area.bbox.x0;
                grey.height = area.bbox.y1 - area.bbox.y0;
                grey.stride = grey.width;
                grey.pixels.assign(static_cast<std::size_t>(grey.width) * grey.height, 0xff);
            } catch (const std::exception&) {
                ok = false;
            }
            // PDF space to page space, then to pixels; /Rotate plays no part.
            const fz_matrix ctm = fz_concat(pdf::detail::page_space_from_pdf(boxes), area.view);
            if (ok) ok = draw(page, ctm, area.bbox, grey);
            if (ok && std::atomic_ref<int>(cookie_.abort).load() == 0) {
                seen.gutters = detect_page_gutters(grey);
                seen.read = true;
            }
        }
        pdf_drop_obj(ctx_, page);
        page_started_ = 0;
        return seen;
    }

    // Draws the page's content (not its annotations: form fields and notes
    // are no part of a sheet's layout) into `grey`, cleared to white.
    bool draw(pdf_obj* page, fz_matrix ctm, const fz_irect& bbox, GreyImage& grey) {
        fz_pixmap* pixmap = nullptr;
        fz_device* device = nullptr;
        pdf_processor* run = nullptr;
        fz_default_colorspaces* plain = nullptr;
        fz_default_colorspaces* colours = nullptr;
        bool ok = true;
        fz_var(pixmap);
        fz_var(device);
        fz_var(run);
        fz_var(plain);
        fz_var(colours);
        fz_try(ctx_) {
            pdf_obj* resources = pdf_dict_get_inheritable(ctx_, page, PDF_NAME(Resources));
            // The device colour spaces, as the page's resources name them
            // (forms that name their own look them up here).
            plain = fz_new_default_colorspaces(ctx_);
            colours = pdf_update_default_colorspaces(ctx_, plain, resources);
            pixmap = fz_new_pixmap_with_bbox_and_data(ctx_, fz_device_gray(ctx_), bbox, nullptr, 0,
                                                      grey.pixels.data());
            device = fz_new_draw_device(ctx_, fz_identity, pixmap);
            fz_set_default_colorspaces(ctx_, device, colours);
            run = pdf_new_run_processor(ctx_, device, ctm, "View", nullptr, colours, &cookie_);
            pdf_process_contents(ctx_, run, doc_, resources,
                                 pdf_dict_get(ctx_, page, PDF_NAME(Contents)), &cookie_);
            pdf_close_processor(ctx_, run);
            fz_close_device(ctx_, device);
        }
        fz_always(ctx_) {
            pdf_drop_processor(ctx_, run);
            fz_drop_default_colorspaces(ctx_, colours);
            fz_drop_default_colorspaces(ctx_, plain);
            fz_drop_device(ctx_, device);
            fz_drop_pixmap(ctx_, pixmap);
        }
        fz_catch(ctx_) {
            ok = false;
        }
        return ok;
    }

    Shared& shared_;
    fz_context* ctx_ = nullptr;
    pdf_document* doc_ = nullptr;
    bool page_tree_ = false;
    fz_cookie cookie_{};
    Purse purse_;
    std::atomic<std::int64_t> page_started_{0};
    bool finished_ = false;  // under shared_.mutex
    std::vector<std::pair<int, PageObservation>> results_;
};

int worker_count(const DetectionBudget& budget) {
    if (budget.workers > 0) return std::min(budget.workers, kMaxWorkers);
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kDefaultWorkers);
}

}  // namespace

DocumentSource document_source(const pdf::DocumentSlot& slot) {
    DocumentSource source;
    slot.with_document([&](pdf::Document* document) {
        if (document != nullptr) source.path = document->path();
    });
    return source;
}

EveryPageGutters detect_every_page(const DocumentSource& source, const DetectionBudget& budget,
                                   const DetectionCallbacks& callbacks) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + budget.time;
    const auto page_limit =
        std::min<std::chrono::milliseconds>(pdf::render_time_limit(), kPageTimeLimit);
    // Workers the memory budget can hold; none when it cannot hold one
    // (a context alone takes a few hundred kilobytes).
    const int n = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(worker_count(budget)), budget.memory_bytes / kWorkerMemory));
    EveryPageGutters result;
    if (n == 0) {
        result.end = DetectionEnd::OutOfMemory;
        return result;
    }

    Shared shared;
    shared.source = &source;
    shared.memory.limit = budget.memory_bytes;
    // The stores together keep a quarter of the budget, so that what they
    // hold is given back before the budget is reached.
    shared.store_bytes = std::clamp<std::size_t>(budget.memory_bytes / 4 / n, 1 << 20, kMaxStore);

    // The workers are joined on every way out of here: an exception from a
    // callback (or a thread that cannot be started) stops them first.
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> threads;
    struct Joiner {
        Shared& shared;
        std::vector<std::unique_ptr<Worker>>& workers;
        std::vector<std::thread>& threads;
        void join() {
            for (std::thread& t : threads) t.join();
            threads.clear();
        }
        ~Joiner() {
            if (!threads.empty()) {
                shared.stopping = true;
                for (const auto& w : workers) w->abort_page();
                for (std::thread& t : threads) t.join();
            }
        }
    } joiner{shared, workers, threads};
    for (int i = 0; i < n; ++i) workers.push_back(std::make_unique<Worker>(shared));
    try {
        for (int i = 0; i < n; ++i) threads.emplace_back([w = workers[i].get()] { w->run(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked for: the started ones read every page.
        workers.resize(threads.size());
    }
    if (threads.empty()) {
        result.end = DetectionEnd::OutOfMemory;
        return result;
    }

    // The calling thread watches: progress, stop, time, memory.
    int reported = -1;
    for (;;) {
        bool all_finished = true;
        {
            std::unique_lock lock(shared.mutex);
            shared.changed.wait_for(lock, kPoll);
            for (const auto& w : workers) all_finished = all_finished && w->finished();
        }
        if (all_finished) break;
        if (result.end == DetectionEnd::Complete) {
            if (callbacks.stop && callbacks.stop())
                result.end = DetectionEnd::Stopped;
            else if (Clock::now() >= deadline)
                result.end = DetectionEnd::OutOfTime;
            else if (shared.memory.refused)
                result.end = DetectionEnd::OutOfMemory;
            if (result.end != DetectionEnd::Complete) {
                shared.stopping = true;
                for (const auto& w : workers) w->abort_page();
            }
        }
        // A page that draws for too long is given up; the others go on.
        const std::int64_t now = Clock::now().time_since_epoch().count();
        for (const auto& w : workers) {
            const std::int64_t started = w->page_started();
            if (started != 0 && Clock::duration(now - started) > page_limit) w->abort_page();
        }
        const int done = shared.done;
        const int total = shared.page_count;
        if (callbacks.progress && total >= 0 && done != reported) {
            callbacks.progress(done, total);
            reported = done;
        }
    }
    joiner.join();

    const int total = shared.page_count;
    if (total < 0) {
        result.end = shared.memory.refused ? DetectionEnd::OutOfMemory : DetectionEnd::Unreadable;
        return result;
    }
    result.peak_memory_bytes = shared.memory.peak;
    if (result.end == DetectionEnd::Complete && shared.memory.refused)
        result.end = DetectionEnd::OutOfMemory;
    result.pages.resize(static_cast<std::size_t>(total));
    for (const auto& w : workers)
        for (auto& [page, seen] : w->results()) {
            if (page >= total) continue;
            result.read += seen.read;
            result.pages[static_cast<std::size_t>(page)] = std::move(seen);
        }
    if (callbacks.progress) callbacks.progress(shared.done, total);
    return result;
}

DocumentConsensus detect_document_layout(const DocumentSource& source,
                                         const DetectionBudget& budget,
                                         const DetectionCallbacks& callbacks) {
    return agree_on_layout(detect_every_page(source, budget, callbacks).pages);
}

}  // namespace carvelle::gutters
