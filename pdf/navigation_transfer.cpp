/*
 * Carries the links and outline of a source document into an export whose pages are made of placed
 * slices of source pages. transfer_navigation() reads them into plain data in short holds of the
 * document, and NavigationWriter then turns that data into PDF text without touching the source.
 * Link rectangles and destination points both go through the matrix of the slice that shows them,
 * so a link may become several annotations while a destination lands in one place. Object numbers
 * are reserved as one run before references to them are written, and the finished block is
 * appended once, at the end.
 */
#include "pdf/navigation_transfer.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/mupdf_util.h"
#include "pdf/output_document.h"
#include "pdf/pdf_text.h"

namespace carvelle::pdf {

using namespace detail;
using layout::Rect;

namespace {

// From this many pages on, the transfer indexes the named destinations at
// once instead of looking each one up.
constexpr std::size_t kIndexNamesFrom = 32;

struct Point {
    double x = 0, y = 0;
};

// Applies the slice's matrix to a point of the source page, giving a point on the output page.
// With a = d = 0.5, b = c = 0, e = 10 and f = 20, the point (100, 200) becomes (60, 120).
Point apply(const SlicePlacement& s, double x, double y) {
    return {x * s.a + y * s.c + s.e, x * s.b + y * s.d + s.f};
}

// All four corners are mapped because a turned slice swaps or reverses the axes, so two opposite
// corners need not come out as minimum and maximum. With a = d = 0, b = 1, c = -1 and no offset,
// the rectangle 0, 0, 10, 20 becomes -20, 0, 0, 10.
Rect transform_bounds(const SlicePlacement& s, const Rect& r) {
    const Point corners[4] = {apply(s, r.x0, r.y0), apply(s, r.x1, r.y0), apply(s, r.x0, r.y1),
                              apply(s, r.x1, r.y1)};
    // Starts from a real corner, not from zeros, which would stretch the bounds to the origin.
    Rect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& p : corners) {
        out.x0 = std::min(out.x0, p.x);
        out.y0 = std::min(out.y0, p.y);
        out.x1 = std::max(out.x1, p.x);
        out.y1 = std::max(out.y1, p.y);
    }
    return out;
}

// Both ends count as inside, so a point on the edge shared by two slices matches both and the
// caller's order decides.
bool within(double value, double low, double high) {
    return value >= low && value <= high;
}

// An explicit destination in the output: the point when there is one, the
// whole page otherwise. The zoom is left to the reader.
std::string destination_text(const OutputDestination& target) {
    std::string text = "[";
    append_reference(text, target.page_object);
    if (target.has_point) {
        text += "/XYZ ";
        append_real(text, target.x);
        text += ' ';
        append_real(text, target.y);
        text += " null]";
    } else {
        text += "/Fit]";
    }
    return text;
}

// Entries shown below `entry` when it is open (the size of its /Count).
int descendants_shown(const SourceOutlineEntry& entry) {
    // A closed child adds one row and hides its own subtree. The entry's own open flag is not
    // looked at, since the caller needs the number for closed entries too. An open child with
    // three leaves and a closed child with five give 1 + 3 + 1 = 5.
    int n = 0;
    for (const SourceOutlineEntry& child : entry.children)
        n += 1 + (child.open ? descendants_shown(child) : 0);
    return n;
}

// Counts entries at every depth whether open or closed, because each one becomes an object and
// needs a number.
int count_entries(const std::vector<SourceOutlineEntry>& entries) {
    int n = 0;
    for (const SourceOutlineEntry& e : entries) n += 1 + count_entries(e.children);
    return n;
}

// The numbers of a level's entries when the level is numbered in preorder
// from `first` on: each entry's number is followed by those of its subtree.
std::vector<int> level_numbers(const std::vector<SourceOutlineEntry>& entries, int first) {
    // With first = 10 and three entries that have 2, 0 and 1 descendants, the numbers are 10, 13
    // and 14. This must step over exactly the numbers write_level() gives to the subtrees, or two
    // objects would share one.
    std::vector<int> numbers;
    numbers.reserve(entries.size());
    for (const SourceOutlineEntry& entry : entries) {
        numbers.push_back(first);
        first += count_entries(entry.children) + 1;
    }
    return numbers;
}

// The outline written as objects numbered in preorder.
template <typename Retarget>
class OutlineText {
  public:
    OutlineText(AppendedObjects& out, const std::vector<std::string>& actions,
                const Retarget& retarget)
        : out_(out), actions_(actions), retarget_(retarget) {}

    // Writes `entries`, numbered `numbers` (see level_numbers()), as the
    // children of node `parent`.
    void write_level(const std::vector<SourceOutlineEntry>& entries,
                     const std::vector<int>& numbers, int parent) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const SourceOutlineEntry& entry = entries[i];
            const int num = numbers[i];
            // The children's numbers are worked out before their text exists, which lets this
            // entry name its first and last child ahead of them.
            const std::vector<int> children = level_numbers(entry.children, num + 1);
            std::string body = "<</Title ";
            append_string(body, entry.title);
            body += "/Parent ";
            append_reference(body, parent);
            // Siblings form a doubly linked list: the first has no /Prev and the last no /Next.
            if (i > 0) {
                body += "/Prev ";
                append_reference(body, numbers[i - 1]);
            }
            if (i + 1 < entries.size()) {
                body += "/Next ";
                append_reference(body, numbers[i + 1]);
            }
            // A leaf gets none of /First, /Last and /Count.
            if (!children.empty()) {
                body += "/First ";
                append_reference(body, children.front());
                body += "/Last ";
                append_reference(body, children.back());
                // Open entries count the entries they show, closed ones the
                // negative of what they would show.
                const int shown = descendants_shown(entry);
                body += "/Count ";
                append_int(body, entry.open ? shown : -shown);
            }
            // Only a colour of exactly three components is written; with any other count the key
            // is left out.
            if (entry.colour_count == 3) {
                body += "/C [";
                for (int c = 0; c < 3; ++c) {
                    if (c > 0) body += ' ';
                    append_real(body, entry.colour[c]);
                }
                body += ']';
            }
            if (entry.has_style) {
                body += "/F ";
                append_int(body, entry.style);
            }
            if (entry.target == LinkTarget::internal) {
                const OutputDestination target = retarget_(entry.place);
                // An entry whose page has no slice keeps its title and children and merely loses
                // its destination, so the headings below it stay reachable. Links in the same
                // position are dropped whole by NavigationWriter::write().
                if (target.page >= 0) body += "/Dest " + destination_text(target);
            } else if (entry.target == LinkTarget::external && entry.action >= 0) {
                body += "/A " + actions_[static_cast<std::size_t>(entry.action)];
            }
            body += ">>";
            // Added before its subtree is written, so entries go out in the same preorder in which
            // they are numbered.
            out_.add(num, body);
            write_level(entry.children, children, num);
        }
    }

  private:
    // These are references, so the block, the action texts and the retarget callable must outlive
    // this object.
    AppendedObjects& out_;
    const std::vector<std::string>& actions_;
    const Retarget& retarget_;
};

}  // namespace

NavigationWriter::NavigationWriter(OutputDocument& out, pdf_document* source, int pages,
                                   std::unordered_map<int, int> page_objects)
    : out_(out), pages_(pages), page_objects_(std::move(page_objects)) {
    // Slices are grouped by source page and keep their placement order, which decides the slice
    // retarget() takes when several match. Placements of other sources are passed over.
    for (const SlicePlacement& placement : out.placements())
        if (placement.source == source && placement.source_page >= 0 &&
            placement.source_page < pages_)
            slices_[placement.source_page].push_back(placement);
    // In page order, so that an object listed as two pages is the first of
    // them, as MuPDF's own lookup has it.
    std::vector<std::pair<int, int>> placed(page_objects_.begin(), page_objects_.end());
    std::sort(placed.begin(), placed.end());
    for (const auto& [page, object] : placed) page_by_object_.try_emplace(object, page);
}

// An object number takes precedence over a page number. Objects that are not among the known page
// objects, and page numbers out of range, give page -1, which never has slices, so retarget()
// finds no target for them.
SourceDestination NavigationWriter::destination_of(const SourcePlace& place) const {
    SourceDestination dest;
    if (!place.found) return dest;
    if (place.page_object > 0) {
        const auto it = page_by_object_.find(place.page_object);
        dest.page = it == page_by_object_.end() ? -1 : it->second;
    } else {
        dest.page = place.page_number >= 0 && place.page_number < pages_ ? place.page_number : -1;
    }
    dest.has_x = place.has_x;
    dest.has_y = place.has_y;
    dest.x = place.x;
    dest.y = place.y;
    return dest;
}

// Looks first for a slice that shows the point, then for one whose untrimmed region holds it, and
// last takes the page's first slice without a point. Callers read a page of 0 or more in the
// result as a destination that exists.
OutputDestination NavigationWriter::retarget(const SourceDestination& dest) const {
    OutputDestination target;
    const auto placed = slices_.find(dest.page);
    if (placed == slices_.end() || placed->second.empty()) return target;
    const std::vector<SlicePlacement>& slices = placed->second;
    // The slice showing the point; a coordinate the destination leaves open
    // matches any slice. Failing that, the page's first slice.
    const SlicePlacement* chosen = &slices.front();
    // Stays false when neither search matches; the result then names the page alone and is written
    // as /Fit.
    bool inside = false;
    for (const SlicePlacement& s : slices) {
        if ((!dest.has_x || within(dest.x, s.clip_pdf.x0, s.clip_pdf.x1)) &&
            (!dest.has_y || within(dest.y, s.clip_pdf.y0, s.clip_pdf.y1))) {
            chosen = &s;
            inside = true;
            break;
        }
    }
    // A point in the part of a region its trimmed slice does not show lands
    // on that slice, at the nearest point it shows.
    double x = dest.x, y = dest.y;
    // For a clip of y 100 to 700 inside a region of y 50 to 750, a destination at y = 720 fails
    // the search above, matches here and is moved to y = 700. The first matching region wins, as
    // the next turn stops on `inside`.
    for (const SlicePlacement& s : slices) {
        if (inside) break;
        const Rect& region = s.region_pdf;
        if (region.is_empty()) continue;
        if ((!dest.has_x || within(dest.x, region.x0, region.x1)) &&
            (!dest.has_y || within(dest.y, region.y0, region.y1))) {
            chosen = &s;
            inside = true;
            x = std::clamp(x, s.clip_pdf.x0, s.clip_pdf.x1);
            y = std::clamp(y, s.clip_pdf.y0, s.clip_pdf.y1);
        }
    }
    target.page = chosen->target_page;
    target.page_object = chosen->target_object;
    // A destination that names no coordinate matches the first slice but gets no point. One that
    // gives only y = 500 on a slice whose clip starts at x = 50 uses (50, 500); y grows upwards in
    // PDF, so the top is the clip's y1.
    if (inside && (dest.has_x || dest.has_y)) {
        // Open coordinates take the slice's top-left corner.
        const Point p = apply(*chosen, dest.has_x ? x : chosen->clip_pdf.x0,
                              dest.has_y ? y : chosen->clip_pdf.y1);
        target.has_point = true;
        target.x = p.x;
        target.y = p.y;
    }
    return target;
}

NavigationCounts NavigationWriter::write(const SourceNavigation& nav) {
    NavigationCounts counts;
    fz_context* ctx = thread_context();
    pdf_document* out = out_.raw();

    // The link annotations, in source order per page: their text, and the
    // output page each goes on. Links to one place share one text of it.
    AppendedObjects block;
    // The annotation texts are gathered before their object numbers are known. ends[k] is where
    // text k stops and on_page[k] is the page object it belongs to, so the two must grow together;
    // block.numbers is filled for the links below, before block.add() adds other objects.
    std::string& bodies = block.text;
    std::vector<std::size_t>& ends = block.ends;
    std::vector<int> on_page;
    std::size_t source_links = 0;
    for (const SourcePageLinks& page : nav.pages) source_links += page.links.size();
    bodies.reserve(source_links * 160);  // about one copy per link, of that length
    // Equal places must hash equally, so only fields that operator== compares may go in. `found`
    // is left out, which can at most cause a collision.
    struct PlaceHash {
        std::size_t operator()(const SourcePlace& p) const noexcept {
            std::size_t h =
                std::hash<int>{}(p.page_object) ^ (std::hash<int>{}(p.page_number) << 1);
            for (std::size_t part : {std::hash<bool>{}(p.has_x), std::hash<bool>{}(p.has_y),
                                     std::hash<double>{}(p.x), std::hash<double>{}(p.y)})
                h ^= part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
            return h;
        }
    };
    // Per source place, the text of its output destination ("" when its
    // page has no slice).
    std::unordered_map<SourcePlace, std::string, PlaceHash> landings;
    for (const SourcePageLinks& page : nav.pages) {
        const auto placed = slices_.find(page.page);
        const auto object = page_objects_.find(page.page);
        // Links are used only if they were read from the object now known for that page; otherwise
        // their rectangles could belong to another page.
        if (placed == slices_.end() || object == page_objects_.end() ||
            object->second != page.page_object)
            continue;
        for (const SourceLink& link : page.links) {
            const std::string* dest = nullptr;
            if (link.target == LinkTarget::internal) {
                // An empty text is cached as well, so a place without a slice is resolved once,
                // however many links name it.
                auto landing = landings.find(link.place);
                if (landing == landings.end()) {
                    const OutputDestination target = retarget(destination_of(link.place));
                    landing =
                        landings
                            .emplace(link.place, target.page >= 0 ? destination_text(target) : "")
                            .first;
                }
                if (landing->second.empty()) continue;  // its page was not exported
                // The pointer stays good while the map grows, because unordered_map does not move
                // its elements when it rehashes.
                dest = &landing->second;
            } else if (link.action < 0) {
                continue;
            }
            bool carried = false;
            for (const SlicePlacement& slice : placed->second) {
                // The link is cut to what the slice shows while still in source space, then
                // mapped. A link from y = 80 to 120 over slices that meet at y = 100 gives two
                // annotations, one for each part: `links` counts both, `links_carried` counts the
                // source link once.
                const Rect part = link.rect.intersect(slice.clip_pdf);
                if (part.is_empty()) continue;
                // The bounds of a turned piece can be larger than the piece, so they are cut again
                // to the slice's area on the output page.
                const Rect r = transform_bounds(slice, part).intersect(slice.area);
                if (r.is_empty()) continue;
                bodies += "<</Type/Annot/Subtype/Link/Rect [";
                append_real(bodies, r.x0);
                bodies += ' ';
                append_real(bodies, r.y0);
                bodies += ' ';
                append_real(bodies, r.x1);
                bodies += ' ';
                append_real(bodies, r.y1);
                bodies += ']';
                bodies += nav.looks[static_cast<std::size_t>(link.look)];
                if (dest != nullptr) {
                    bodies += "/Dest ";
                    bodies += *dest;
                } else {
                    bodies += "/A ";
                    bodies += nav.actions[static_cast<std::size_t>(link.action)];
                }
                bodies += ">>";
                ends.push_back(bodies.size());
                on_page.push_back(slice.target_object);
                carried = true;
            }
            if (carried) ++counts.links_carried;
        }
    }

    // The output pages in the order of their first link, each with one
    // /Annots array (holding what the page had before too).
    std::vector<int> pages;
    // Maps an output page's object number to its index in `pages`. For on_page 5, 8, 5, `pages` is
    // 5, 8 and the indexes are 0 and 1.
    std::unordered_map<int, int> place_of_page;
    for (const int page : on_page)
        if (place_of_page.try_emplace(page, static_cast<int>(pages.size())).second)
            pages.push_back(page);
    std::vector<std::string> arrays(pages.size(), "[");
    for (std::size_t p = 0; p < pages.size(); ++p) {
        ObjHolder page_ref;
        pdf_obj* existing = nullptr;
        int n = 0;
        // MuPDF reports errors with longjmp, which runs no destructors, so the holder and the
        // string work stay outside the guarded calls. `existing` is borrowed from the page, and a
        // page without /Annots gives a length of 0.
        guarded(ctx, [&] {
            page_ref.reset(pdf_new_indirect(ctx, out, pages[p], 0));
            existing = pdf_dict_get(ctx, page_ref.get(), PDF_NAME(Annots));
            n = pdf_array_len(ctx, existing);
        });
        for (int i = 0; i < n; ++i) {
            pdf_obj* item = nullptr;
            guarded(ctx, [&] { item = pdf_array_get(ctx, existing, i); });
            // Present annotations are copied into the new array, since that array replaces the
            // page's old one.
            arrays[p] += object_text(ctx, item);
            arrays[p] += ' ';
        }
    }

    const int links = static_cast<int>(ends.size());
    const int entries = count_entries(nav.outline);
    // The run is laid out as links, page arrays, outline root, outline entries. With 3 links on 2
    // pages, 4 entries and first = 100, the links are 100 to 102, the arrays 103 and 104, the root
    // 105 and the entries 106 to 109. Any change here must be matched where the numbers are used
    // below.
    const int total = links + static_cast<int>(pages.size()) + (entries > 0 ? entries + 1 : 0);
    if (total == 0) return counts;
    const int first = out_.reserve_appended(total);

    for (int k = 0; k < links; ++k) {
        block.numbers.push_back(first + k);
        std::string& array = arrays[static_cast<std::size_t>(place_of_page[on_page[k]])];
        append_reference(array, first + k);
        array += ' ';
    }
    const int first_array = first + links;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::string& array = arrays[p];
        // Each page listed has at least one link, so its text ends in the space written after a
        // reference, and that space becomes the closing bracket.
        array.back() = ']';
        block.add(first_array + static_cast<int>(p), array);
        guarded(ctx, [&] {
            // The reference is made before fz_try and not changed inside it, so it needs no
            // fz_var() and is dropped on success and failure alike. pdf_dict_put_drop() takes over
            // the new array reference.
            pdf_obj* page = pdf_new_indirect(ctx, out, pages[p], 0);
            fz_try(ctx) {
                pdf_dict_put_drop(ctx, page, PDF_NAME(Annots),
                                  pdf_new_indirect(ctx, out, first_array + static_cast<int>(p), 0));
            }
            fz_always(ctx) {
                pdf_drop_obj(ctx, page);
            }
            fz_catch(ctx) {
                fz_rethrow(ctx);
            }
        });
    }
    counts.links = links;

    if (entries > 0) {
        const int root_num = first_array + static_cast<int>(pages.size());
        // The root's count covers the rows visible when the outline opens: the top level plus
        // whatever its open entries show.
        int shown = 0;
        for (const SourceOutlineEntry& entry : nav.outline)
            shown += 1 + (entry.open ? descendants_shown(entry) : 0);
        // Kept in a named variable because OutlineText holds only a reference to it.
        const auto retarget_place = [this](const SourcePlace& place) {
            return retarget(destination_of(place));
        };
        OutlineText text(block, nav.actions, retarget_place);
        const std::vector<int> numbers = level_numbers(nav.outline, root_num + 1);
        text.write_level(nav.outline, numbers, root_num);
        std::string root = "<</Type/Outlines/First ";
        append_reference(root, numbers.front());
        root += "/Last ";
        append_reference(root, numbers.back());
        root += "/Count ";
        append_int(root, shown);
        root += ">>";
        block.add(root_num, root);
        const bool show = nav.show_outline;
        guarded(ctx, [&] {
            pdf_obj* catalog = pdf_dict_get(ctx, pdf_trailer(ctx, out), PDF_NAME(Root));
            pdf_dict_put_drop(ctx, catalog, PDF_NAME(Outlines),
                              pdf_new_indirect(ctx, out, root_num, 0));
            // Set only when the source opened with its outline shown; otherwise the output's page
            // mode is left as it is.
            if (show) pdf_dict_put(ctx, catalog, PDF_NAME(PageMode), PDF_NAME(UseOutlines));
        });
        counts.outline_entries = entries;
    }
    // The block is moved away here, so `bodies` and `ends`, which refer into it, must not be used
    // afterwards.
    out_.append(std::move(block));
    return counts;
}

// Gives the object number of each source page that has a placement in the output. A page that
// cannot be read, or whose object has no number, is left out, and transfer_navigation() then reads
// no links from it.
std::unordered_map<int, int> placed_page_objects(Document& source, OutputDocument& out) {
    std::unordered_map<int, int> objects;
    Document* document = &source;
    pdf_document* doc = document->raw();
    const int pages = document->page_count();
    fz_context* ctx = thread_context();
    for (const SlicePlacement& placement : out.placements()) {
        const int page = placement.source_page;
        if (placement.source != doc || page < 0 || page >= pages || objects.contains(page))
            continue;
        int object = 0;
        try {
            object = pdf_to_num(ctx, document->page_object(page));
        } catch (const PdfError&) {
            object = 0;
        }
        if (object > 0) objects.emplace(page, object);
    }
    return objects;
}

// Damage in the source costs links or outline entries but not the export: PdfErrors from reading
// or writing are caught, and with nothing usable the counts come back empty. The error for a
// closed or replaced document is different and goes to the caller.
NavigationCounts transfer_navigation(DocumentSlot& slot, const std::vector<int>& pages,
                                     OutputDocument& out) {
    Document* document = nullptr;
    // The job reads the document in several steps; it must be the same one
    // each time.
    const auto current = [&](Document* now) -> Document& {
        if (now == nullptr || (document != nullptr && now != document))
            throw PdfError("the document was closed during the export");
        return *now;
    };
    SourceNavigation nav;
    std::unordered_map<int, int> page_objects;
    std::unique_ptr<NavigationReader> reader;
    int page_count = 0;
    const bool readable = slot.with_document([&](Document* now) {
        // Checked outside the try block, so that a closed document is not mistaken for a damaged
        // one.
        document = &current(now);
        try {
            page_count = document->page_count();
            page_objects = placed_page_objects(*document, out);
            // Few pages name few places: their names are looked up on demand.
            reader = std::make_unique<NavigationReader>(document->raw(),
                                                        pages.size() >= kIndexNamesFrom);
        } catch (const PdfError&) {
            return false;  // no page tree to map destinations with
        }
        try {
            reader->read_outline(nav);
        } catch (const PdfError&) {
            // An outline that failed partway is dropped whole, and the links are still read.
            nav.outline.clear();
        }
        return true;
    });
    if (!readable) return {};
    // Per page, the regions placed from it: links outside them are not read.
    std::unordered_map<int, std::vector<Rect>> regions;
    // The visible clip is used, not the wider region, because write() cuts links to the same clip
    // and would drop the others anyway.
    for (const SlicePlacement& placement : out.placements())
        if (placement.source == document->raw())
            regions[placement.source_page].push_back(placement.clip_pdf);
    std::unordered_set<int> done;
    for (const int page : pages) {
        const auto object = page_objects.find(page);
        // A page asked for twice is read once; a second reading would append its links again and
        // write every annotation double.
        if (object == page_objects.end() || !done.insert(page).second) continue;
        const std::vector<Rect>& placed = regions[page];
        // Each page is a separate hold of the document, so its identity is checked again every
        // time. A page that fails ends only its own reading.
        slot.with_document([&](Document* now) {
            current(now);
            try {
                reader->read_links(page, object->second, nav, &placed);
            } catch (const PdfError&) {
            }
        });
    }
    // The reader keeps MuPDF objects of this document, so it is destroyed while the document is
    // held.
    slot.with_document([&](Document*) { reader.reset(); });
    // Writing touches only the output: no lock.
    try {
        // The source pointer serves only to pick out this document's placements; nothing is read
        // through it.
        return NavigationWriter(out, document->raw(), page_count, std::move(page_objects))
            .write(nav);
    } catch (const PdfError&) {
        return {};
    }
}

}  // namespace carvelle::pdf
