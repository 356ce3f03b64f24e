#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "layout/rect.h"

struct fz_context;
struct pdf_document;
struct pdf_obj;

namespace carvelle::pdf {

namespace detail {
class NamedDestinations;
struct DecodedStream;
struct NameMemo;
}  // namespace detail

// What a link or outline entry does. An action that leaves the document
// (URI, launch, another file) is external and kept as it is; a destination
// in the document is internal; anything else (scripts, forms) is not carried.
enum class LinkTarget { none, internal, external };

// A destination in the source as its file gives it: the page as an object
// number (or, where a writer used one, a page number) and the coordinates
// the destination names. A named destination is read through to its array.
struct SourcePlace {
    bool found = false;
    int page_object = 0;
    int page_number = -1;
    bool has_x = false;
    bool has_y = false;
    double x = 0;
    double y = 0;
    bool operator==(const SourcePlace&) const = default;
};

struct SourceLink {
    layout::Rect rect;  // PDF space of its page, as /Rect gives it
    LinkTarget target = LinkTarget::none;
    SourcePlace place;  // internal links
    int look = 0;       // index into SourceNavigation::looks
    int action = -1;    // external links: index into SourceNavigation::actions
};

struct SourcePageLinks {
    int page = -1;
    int page_object = 0;  // the object the links were read from
    std::vector<SourceLink> links;
};

struct SourceOutlineEntry {
    std::string title;
    int colour_count = 0;
    double colour[3] = {0, 0, 0};
    bool has_style = false;
    int style = 0;
    bool open = false;
    LinkTarget target = LinkTarget::none;
    SourcePlace place;
    int action = -1;
    std::vector<SourceOutlineEntry> children;
};

// A document's links and outline as plain data: nothing of MuPDF's, so that
// it can be read on one thread (or under one hold of the document lock) and
// written into an output anywhere else.
struct SourceNavigation {
    std::vector<SourceOutlineEntry> outline;
    bool show_outline = false;  // the document opens with its outline shown
    std::vector<SourcePageLinks> pages;
    // PDF text of the keys that give links their look ("/Border [0 0 0]"),
    // shared by the links that look alike; entry 0 is the empty look.
    std::vector<std::string> looks{std::string()};
    // PDF text of external actions, with references into the source left out.
    std::vector<std::string> actions;
};

// Reads links and the outline of one source document. The document is used
// by one thread at a time: the reader is made and used under the document
// lock for a shared document, or by the one thread that owns a document of
// its own. Throws PdfError.
class NavigationReader {
  public:
    // MuPDF is called with the calling thread's context, or with `ctx` (a
    // context that only this reader's thread uses, with the document opened
    // in it). With `index_names` the named destinations are indexed at once
    // (for a reading of many pages' links); else each name is looked up on
    // demand through MuPDF's search of the tree, until so many were that
    // the index pays.
    explicit NavigationReader(pdf_document* doc, bool index_names = true);
    NavigationReader(fz_context* ctx, pdf_document* doc, bool index_names = true);
    ~NavigationReader();
    NavigationReader(const NavigationReader&) = delete;
    NavigationReader& operator=(const NavigationReader&) = delete;

    // The outline into `into` (a damaged level ends where it breaks).
    void read_outline(SourceNavigation& into);
    // The link annotations of page `page`, whose dictionary is object
    // `page_object`, appended to `into.pages` (damaged ones left out). With
    // `regions` (PDF space of the page), a link that overlaps none of them
    // is left out unread.
    void read_links(int page, int page_object, SourceNavigation& into,
                    const std::vector<layout::Rect>* regions = nullptr);

  private:
    int look_of(pdf_obj* annotation, SourceNavigation& into);
    void index_names_now();
    // What the lookups share; indexes the names first once enough were
    // searched. Called outside MuPDF's frames (it may allocate).
    detail::NameMemo names_memo();

    fz_context* ctx_;
    pdf_document* doc_;
    std::unique_ptr<detail::NamedDestinations> named_;
    bool indexed_ = false;  // index_names_now() was called
    int searched_ = 0;      // names searched for through MuPDF
    // Per named destination, where it leads once read: a large manual's
    // links name the same few thousand places over and over.
    std::vector<SourcePlace> name_places_;
    std::vector<unsigned char> name_read_;
    // Per object number, the object stream decoded there, or null: page
    // dictionaries, link annotations and named destinations' values that
    // MuPDF has not read yet are parsed from them one by one.
    std::vector<detail::DecodedStream*> decoded_;
    // The last look read (copies of its values) and its index: links
    // mostly look alike.
    pdf_obj* last_look_[5] = {};
    bool last_has_[5] = {};
    int last_look_index_ = 0;
    std::unordered_map<std::string, int> look_index_;
};

}  // namespace carvelle::pdf
