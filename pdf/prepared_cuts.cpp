#include "pdf/prepared_cuts.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/mupdf_util.h"
#include "pdf/page_boxes.h"
#include "pdf/page_drawing.h"
#include "pdf/strip_outside.h"

namespace carvelle::pdf {

// One object a worker made, as bytes.
struct PreparedObject {
    int num = 0;       // in the worker's opening of the source
    std::string text;  // the object (a stream's dictionary), references as in the source
    bool stream = false;
    std::string data;  // a stream's data, still encoded
};

struct PreparedCuts::Slice {
    Rect clip;
    // -1: not cut (failed, or not asked for); 0: nothing lay outside; else
    // the form's number in the worker's opening.
    int form = -1;
    std::vector<PreparedObject> objects;  // made for this slice, in their order
};

struct PreparedCuts::Page {
    int page_object = 0;
    std::string identity;  // what the cut reads of the page object, as text
    std::vector<Slice> slices;
    int worker = -1;
    int first_new = 0;  // the worker's first own object number
    bool done = false;
};

struct PreparedCuts::Shared {
    std::string path;
    std::size_t content_limit = 0;
    int source_length = 0;  // objects of the source as opened here
    std::mutex mutex;
    std::condition_variable work;  // pages to claim, or room to claim them, or the end
    std::condition_variable cut;   // a page cut (the assembling thread waits)
    std::vector<Page> pages;       // asked for, in order
    std::size_t claimed = 0;       // pages handed to workers
    std::size_t taken = 0;         // pages the assembling thread has moved past
    bool stopping = false;
    // Each worker's objects already rebuilt in the output: its number -> the
    // output's (touched by the assembling thread only).
    std::vector<std::unordered_map<int, int>> rebuilt;
};

namespace {

using detail::BufferHolder;
using detail::guarded;
using detail::ObjHolder;
using detail::PdfDocHolder;
using detail::StreamHolder;
using Slice = PreparedCuts::Slice;
using Page = PreparedCuts::Page;

// Pages cut ahead of the one being placed, at most: what they made waits in
// memory until placed.
constexpr std::size_t kPagesAheadPerWorker = 3;
// Pages a worker claims at once: neighbouring pages mostly keep their
// objects in the same object streams, which each worker otherwise decodes
// again.
constexpr std::size_t kPagesPerClaim = 2;

fz_rect to_fz(const Rect& r) {
    return fz_make_rect(static_cast<float>(r.x0), static_cast<float>(r.y0),
                        static_cast<float>(r.x1), static_cast<float>(r.y1));
}

// The objects of `doc` from `first` on, as bytes; each is deleted once read,
// as only the output needs it.
void take_new_objects(fz_context* ctx, pdf_document* doc, int first,
                      std::vector<PreparedObject>& into) {
    const int end = pdf_xref_len(ctx, doc);
    for (int num = first; num < end; ++num) {
        PreparedObject made;
        made.num = num;
        ObjHolder obj;
        BufferHolder data;
        char* text = nullptr;
        std::size_t length = 0;
        bool stream = false;
        guarded(ctx, [&] {
            obj.reset(pdf_load_object(ctx, doc, num));
            stream = pdf_obj_num_is_stream(ctx, doc, num);
            text = pdf_sprint_obj(ctx, nullptr, 0, &length, obj.get(), 1, 1);
        });
        try {
            made.text.assign(text, length);
        } catch (...) {
            fz_free(ctx, text);
            throw;
        }
        fz_free(ctx, text);
        if (stream) {
            guarded(ctx, [&] { data.reset(pdf_load_raw_stream_number(ctx, doc, num)); });
            unsigned char* bytes = nullptr;
            const std::size_t size = fz_buffer_storage(ctx, data.get(), &bytes);
            made.stream = true;
            made.data.assign(reinterpret_cast<const char*>(bytes), size);
        }
        into.push_back(std::move(made));
    }
    guarded(ctx, [&] {
        for (int num = first; num < end; ++num) pdf_delete_object(ctx, doc, num);
    });
}

// What a true cut reads of a page object (its content, resources and boxes)
// as text: the worker's opening of the source must read the same, or the
// file changed on disk since it was opened here.
std::string page_identity(fz_context* ctx, pdf_obj* page) {
    std::string identity;
    for (pdf_obj* key :
         {PDF_NAME(Contents), PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox)}) {
        char* text = nullptr;
        std::size_t length = 0;
        guarded(ctx, [&] {
            pdf_obj* value = pdf_dict_get_inheritable(ctx, page, key);
            text = pdf_sprint_obj(ctx, nullptr, 0, &length, value, 1, 1);
        });
        try {
            identity.append(text, length).push_back('\n');
        } catch (...) {
            fz_free(ctx, text);
            throw;
        }
        fz_free(ctx, text);
    }
    // And the content itself, still encoded: a file rewritten with its
    // objects numbered alike reads differently only there.
    std::uint64_t hash = 14695981039346656037ull;
    int streams = 0;
    guarded(ctx, [&] {
        pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
        const bool many = pdf_is_array(ctx, contents);
        const int n = many ? pdf_array_len(ctx, contents) : 1;
        for (int i = 0; i < n; ++i) {
            pdf_obj* stream = many ? pdf_array_get(ctx, contents, i) : contents;
            if (!pdf_is_stream(ctx, stream)) continue;
            fz_buffer* raw = pdf_load_raw_stream(ctx, stream);
            unsigned char* bytes = nullptr;
            const std::size_t size = fz_buffer_storage(ctx, raw, &bytes);
            for (std::size_t k = 0; k < size; ++k) hash = (hash ^ bytes[k]) * 1099511628211ull;
            fz_drop_buffer(ctx, raw);
            ++streams;
        }
    });
    identity += std::to_string(streams) + ' ' + std::to_string(hash);
    return identity;
}

// What one worker does: opens the source with a context of its own and cuts
// the pages it claims, one after the other.
void run_worker(const std::shared_ptr<PreparedCuts::Shared>& shared, int worker) {
    std::optional<OwnThreadContext> own;
    PdfDocHolder doc;
    int first_new = 0;
    try {
        own.emplace();
        fz_context* ctx = thread_context();
        const char* path = shared->path.c_str();
        guarded(ctx, [&] {
            doc.reset(pdf_open_document(ctx, path));
            first_new = pdf_xref_len(ctx, doc.get());
            if (pdf_needs_password(ctx, doc.get()) || pdf_was_repaired(ctx, doc.get())) doc.reset();
        });
        if (first_new > shared->source_length) doc.reset();
    } catch (const std::exception&) {
        doc.reset();
    }
    // Without a document of its own, the pages it claims fail (and are cut
    // by the assembling thread).
    auto cache = std::make_unique<detail::StripCache>();
    int sent = first_new;
    std::size_t next = 0;  // the pages claimed and not cut yet
    std::size_t end = 0;
    for (;;) {
        std::size_t index = 0;
        std::vector<Slice> slices;
        int page_object = 0;
        std::string identity;
        {
            std::unique_lock lock(shared->mutex);
            if (next == end) {
                const std::size_t ahead = kPagesAheadPerWorker * shared->rebuilt.size();
                shared->work.wait(lock, [&] {
                    return shared->stopping || (shared->claimed < shared->pages.size() &&
                                                shared->claimed < shared->taken + ahead);
                });
                if (shared->stopping) break;
                next = shared->claimed;
                end =
                    std::min({next + kPagesPerClaim, shared->pages.size(), shared->taken + ahead});
                shared->claimed = end;
                // More to claim: another worker may take it.
                if (end < shared->pages.size() && end < shared->taken + ahead)
                    shared->work.notify_one();
            }
            if (shared->stopping) break;
            index = next++;
            page_object = shared->pages[index].page_object;
            identity = shared->pages[index].identity;
            slices = shared->pages[index].slices;
        }
        for (Slice& slice : slices) {
            if (doc == nullptr) break;
            fz_context* ctx = thread_context();
            try {
                ObjHolder page;
                detail::PageBoxes boxes;
                guarded(ctx, [&] {
                    page.reset(pdf_load_object(ctx, doc.get(), page_object));
                    boxes = detail::read_page_boxes(ctx, page.get());
                });
                if (page_identity(ctx, page.get()) != identity) break;  // left to the caller
                if (&slice == &slices.front()) {
                    // The page's pictures are cropped for all its slices at once.
                    std::vector<fz_rect> regions;
                    for (const Slice& each : slices)
                        regions.push_back(
                            to_fz(detail::flip_page_space(each.clip.normalized(), boxes)));
                    cache->set_page_regions(std::move(regions));
                }
                const fz_rect cut = to_fz(detail::flip_page_space(slice.clip.normalized(), boxes));
                if (fz_contains_rect(cut, boxes.media)) continue;  // placed whole, not cut
                const detail::StrippedForm made =
                    detail::add_stripped_form(doc.get(), nullptr, *cache, doc.get(), page.get(),
                                              boxes.media, cut, shared->content_limit);
                bool repaired = false;
                guarded(ctx, [&] { repaired = pdf_was_repaired(ctx, doc.get()); });
                if (repaired) {
                    // Its numbers may no longer be the source's.
                    doc.reset();
                    break;
                }
                take_new_objects(ctx, doc.get(), sent, slice.objects);
                guarded(ctx, [&] { sent = pdf_xref_len(ctx, doc.get()); });
                slice.form = made.changed ? made.num : 0;
            } catch (const std::exception&) {
                // Left to the assembling thread, which reports the failure as
                // it does its own. What this slice made is never sent, so no
                // form remembered from here on may refer to it.
                slice.objects.clear();
                slice.form = -1;
                cache = std::make_unique<detail::StripCache>();
                try {
                    guarded(ctx, [&] {
                        const int end = pdf_xref_len(ctx, doc.get());
                        for (int num = sent; num < end; ++num)
                            pdf_delete_object(ctx, doc.get(), num);
                        sent = end;
                    });
                } catch (const PdfError&) {
                    doc.reset();
                }
            }
        }
        std::lock_guard lock(shared->mutex);
        Page& page = shared->pages[index];
        page.slices = std::move(slices);
        page.worker = worker;
        page.first_new = first_new;
        page.done = true;
        shared->cut.notify_one();
    }
    cache.reset();
    doc.reset();
}

// Rebuilds a parsed object in `out`: references below `first_new` are the
// source's, grafted through `map`; the others are the worker's, found in
// `rebuilt`. Throws a MuPDF error on a reference it cannot resolve.
pdf_obj* rebuild(fz_context* ctx, pdf_document* out, pdf_graft_map* map, int first_new,
                 const std::unordered_map<int, int>& rebuilt, pdf_obj* obj, int depth) {
    if (depth > 100) fz_throw(ctx, FZ_ERROR_GENERIC, "prepared object nested too deep");
    if (pdf_is_indirect(ctx, obj)) {
        const int num = pdf_to_num(ctx, obj);
        if (num < first_new) return pdf_graft_mapped_object(ctx, map, obj);
        const auto found = rebuilt.find(num);
        if (found == rebuilt.end())
            fz_throw(ctx, FZ_ERROR_GENERIC, "prepared object refers to one not sent");
        return pdf_new_indirect(ctx, out, found->second, 0);
    }
    if (pdf_is_array(ctx, obj)) {
        const int n = pdf_array_len(ctx, obj);
        pdf_obj* copy = pdf_new_array(ctx, out, n);
        fz_try(ctx) {
            for (int i = 0; i < n; ++i)
                pdf_array_push_drop(ctx, copy,
                                    rebuild(ctx, out, map, first_new, rebuilt,
                                            pdf_array_get(ctx, obj, i), depth + 1));
        }
        fz_catch(ctx) {
            pdf_drop_obj(ctx, copy);
            fz_rethrow(ctx);
        }
        return copy;
    }
    if (pdf_is_dict(ctx, obj)) {
        const int n = pdf_dict_len(ctx, obj);
        pdf_obj* copy = pdf_new_dict(ctx, out, n);
        fz_try(ctx) {
            for (int i = 0; i < n; ++i)
                pdf_dict_put_drop(ctx, copy, pdf_dict_get_key(ctx, obj, i),
                                  rebuild(ctx, out, map, first_new, rebuilt,
                                          pdf_dict_get_val(ctx, obj, i), depth + 1));
        }
        fz_catch(ctx) {
            pdf_drop_obj(ctx, copy);
            fz_rethrow(ctx);
        }
        return copy;
    }
    return pdf_keep_obj(ctx, obj);
}

// One prepared object into `out` as object `num`.
void rebuild_object(fz_context* ctx, pdf_document* out, pdf_graft_map* map, pdf_document* source,
                    int first_new, const std::unordered_map<int, int>& rebuilt,
                    const PreparedObject& made, int num) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(made.text.data());
    const std::size_t text_size = made.text.size();
    const unsigned char* data = reinterpret_cast<const unsigned char*>(made.data.data());
    const std::size_t data_size = made.data.size();
    const bool stream = made.stream;
    StreamHolder input;
    ObjHolder parsed;
    ObjHolder copy;
    ObjHolder ref;
    BufferHolder bytes;
    guarded(ctx, [&] {
        input.reset(fz_open_memory(ctx, text, text_size));
        pdf_lexbuf lexbuf;
        pdf_lexbuf_init(ctx, &lexbuf, PDF_LEXBUF_SMALL);
        fz_try(ctx) {
            parsed.reset(pdf_parse_stm_obj(ctx, source, input.get(), &lexbuf));
        }
        fz_always(ctx) {
            pdf_lexbuf_fin(ctx, &lexbuf);
        }
        fz_catch(ctx) {
            fz_rethrow(ctx);
        }
        copy.reset(rebuild(ctx, out, map, first_new, rebuilt, parsed.get(), 0));
        pdf_update_object(ctx, out, num, copy.get());
        if (stream) {
            ref.reset(pdf_new_indirect(ctx, out, num, 0));
            bytes.reset(fz_new_buffer_from_copied_data(ctx, data, data_size));
            pdf_update_stream(ctx, out, ref.get(), bytes.get(), 1);
        }
    });
}

}  // namespace

std::unique_ptr<PreparedCuts> PreparedCuts::start(Document& source, int workers,
                                                  std::size_t content_limit) {
    if (workers < 2 || source.path().empty()) return nullptr;
    fz_context* ctx = thread_context();
    pdf_document* doc = source.raw();
    bool usable = false;
    int length = 0;
    guarded(ctx, [&] {
        length = pdf_xref_len(ctx, doc);
        usable = !pdf_needs_password(ctx, doc) && !pdf_was_repaired(ctx, doc);
    });
    if (!usable) return nullptr;
    std::unique_ptr<PreparedCuts> cuts(new PreparedCuts);
    cuts->shared_ = std::make_shared<Shared>();
    Shared& shared = *cuts->shared_;
    shared.path = source.path();
    shared.content_limit = content_limit;
    shared.source_length = length;
    shared.rebuilt.resize(static_cast<std::size_t>(workers));
    try {
        for (int i = 0; i < workers; ++i) cuts->workers_.emplace_back(run_worker, cuts->shared_, i);
    } catch (const std::system_error&) {
        if (cuts->workers_.empty()) return nullptr;  // the others do the work
    }
    return cuts;
}

PreparedCuts::~PreparedCuts() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->work.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void PreparedCuts::request(Document& source, int page, const std::vector<Rect>& clips) {
    fz_context* ctx = thread_context();
    pdf_obj* object = source.page_object(page);
    int num = 0;
    guarded(ctx, [&] { num = pdf_to_num(ctx, object); });
    Page asked;
    asked.page_object = num;
    asked.identity = page_identity(ctx, object);
    for (const Rect& clip : clips) asked.slices.push_back(Slice{clip, -1, {}});
    {
        std::lock_guard lock(shared_->mutex);
        shared_->pages.push_back(std::move(asked));
    }
    shared_->work.notify_one();
}

int PreparedCuts::take(pdf_document* out, pdf_graft_map* map, pdf_document* source, int page_object,
                       const Rect& clip) {
    Shared& shared = *shared_;
    std::size_t page = next_page_;
    std::size_t slice = next_slice_;
    {
        // Find it among those asked for, from where the last one was found.
        std::lock_guard lock(shared.mutex);
        bool found = false;
        for (; page < shared.pages.size() && !found; ++page, slice = 0) {
            const Page& asked = shared.pages[page];
            if (asked.page_object != page_object || page_object == 0) continue;
            for (; slice < asked.slices.size(); ++slice)
                if (asked.slices[slice].clip == clip) {
                    found = true;
                    break;
                }
            if (found) break;
        }
        if (!found) return -1;
        next_page_ = page;
        next_slice_ = slice + 1;
        // The pages passed over are never taken: their results can go.
        for (std::size_t p = shared.taken; p < page; ++p)
            if (shared.pages[p].done) shared.pages[p].slices.clear();
        if (page > shared.taken) shared.taken = page;
    }
    shared.work.notify_one();
    Page* ready = nullptr;
    {
        std::unique_lock lock(shared.mutex);
        shared.cut.wait(lock, [&] { return shared.pages[page].done || workers_.empty(); });
        if (!shared.pages[page].done) return -1;
        ready = &shared.pages[page];  // no longer touched by the workers
    }
    Slice& cut = ready->slices[slice];
    std::vector<PreparedObject> objects = std::move(cut.objects);
    cut.objects.clear();
    if (cut.form < 0) return -1;
    std::unordered_map<int, int>& rebuilt = shared.rebuilt[static_cast<std::size_t>(ready->worker)];
    fz_context* ctx = thread_context();
    try {
        for (const PreparedObject& made : objects) {
            int num = 0;
            guarded(ctx, [&] { num = pdf_create_object(ctx, out); });
            rebuilt[made.num] = num;
        }
        for (const PreparedObject& made : objects)
            rebuild_object(ctx, out, map, source, ready->first_new, rebuilt, made,
                           rebuilt[made.num]);
    } catch (const PdfError&) {
        return -1;
    }
    if (cut.form == 0) {
        ++used_;
        return 0;
    }
    const auto found = rebuilt.find(cut.form);
    if (found == rebuilt.end()) return -1;
    ++used_;
    return found->second;
}

std::vector<PageContentBoxes> content_boxes_on_workers(DocumentSlot& source,
                                                       const std::vector<PageBoxRequest>& pages,
                                                       int workers) {
    std::vector<PageContentBoxes> answers(pages.size());
    if (workers < 2 || pages.empty()) return answers;
    std::string path;
    int length = 0;
    std::vector<std::string> identities;
    const bool usable = source.with_open_document([&](Document& doc) {
        if (doc.path().empty()) return false;
        fz_context* ctx = thread_context();
        bool fine = false;
        guarded(ctx, [&] {
            length = pdf_xref_len(ctx, doc.raw());
            fine = !pdf_needs_password(ctx, doc.raw()) && !pdf_was_repaired(ctx, doc.raw());
        });
        if (!fine) return false;
        path = doc.path();
        for (const PageBoxRequest& asked : pages) {
            std::string identity;
            try {
                identity = page_identity(ctx, doc.page_object(asked.page));
            } catch (const PdfError&) {
                // Left to the caller, which reports the page.
            }
            identities.push_back(std::move(identity));
        }
        return true;
    });
    if (!usable) return answers;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        try {
            OwnThreadContext own;
            fz_context* ctx = thread_context();
            std::unique_ptr<Document> doc = Document::open(path);
            bool fine = false;
            guarded(ctx, [&] {
                fine =
                    pdf_xref_len(ctx, doc->raw()) <= length && !pdf_was_repaired(ctx, doc->raw());
            });
            for (std::size_t i = next++; fine && i < pages.size(); i = next++) {
                if (identities[i].empty()) continue;
                PageContentBoxes& answer = answers[i];
                try {
                    if (page_identity(ctx, doc->page_object(pages[i].page)) != identities[i])
                        continue;
                } catch (const PdfError&) {
                    continue;
                }
                std::shared_ptr<const PageDrawing> drawing;
                try {
                    drawing = PageDrawing::record(*doc, pages[i].page);
                } catch (const PdfError&) {
                    answer.found = true;  // it cannot be recorded here either
                    continue;
                }
                for (const Rect& clip : pages[i].clips) {
                    try {
                        answer.boxes.push_back(drawing->content_box(clip));
                    } catch (const PdfError&) {
                        answer.boxes.push_back(clip);
                    }
                }
                drawing.reset();
                guarded(ctx, [&] { fine = !pdf_was_repaired(ctx, doc->raw()); });
                if (!fine) {
                    answer.boxes.clear();  // its numbers may no longer be the source's
                    break;
                }
                answer.recorded = true;
                answer.found = true;
            }
        } catch (const std::exception&) {
            // What this worker did not find, the caller finds itself.
        }
    };
    std::vector<std::thread> threads;
    try {
        for (int i = 0; i < workers; ++i) threads.emplace_back(work);
    } catch (const std::system_error&) {
        // Those started do the work.
    }
    for (std::thread& thread : threads) thread.join();
    return answers;
}

}  // namespace carvelle::pdf
