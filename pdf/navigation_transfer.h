#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pdf/slice_placement.h"

struct pdf_obj;

namespace carvelle::pdf {

namespace detail {
class NamedDestinations;
}

class Document;
class DocumentSlot;
class OutputDocument;

// A destination in a source document: a page and, where it names one, a
// point on it (PDF space). Coordinates a destination leaves open are absent.
struct SourceDestination {
    int page = -1;  // 0-based; -1 when the destination names no page of the document
    bool has_x = false;
    bool has_y = false;
    double x = 0;
    double y = 0;
};

// The same place in the output: the page showing it and the point there.
struct OutputDestination {
    int page = -1;        // 0-based output page index
    int page_object = 0;  // its object number
    bool has_point = false;
    double x = 0;
    double y = 0;
};

// Carries the link annotations and the outline of one source document over
// to the slices that an output document holds of it. Links go onto every
// slice they overlap, transformed and clipped as the slice's content; a
// destination inside the document is re-targeted to the slice showing its
// point (the page's first slice when that point was not exported; none when
// the page has no slice). External links keep their action.
//
// Between calls it holds only objects of the output. Every call but
// write_links() (and the constructor) reads the source and must hold
// document_mutex(). Throws PdfError.
class NavigationTransfer {
  public:
    NavigationTransfer(Document& source, OutputDocument& out);

    // Drops the link copies not written.
    ~NavigationTransfer();
    NavigationTransfer(const NavigationTransfer&) = delete;
    NavigationTransfer& operator=(const NavigationTransfer&) = delete;

    // Copies the links of one source page for the slices cut from it and
    // returns how many link annotations that makes (not yet in the output).
    int transfer_links(int source_page);
    // Puts the copies made so far onto their output pages and returns how
    // many. Reads only the output: needs no lock. Copies are written in one
    // go because the output's object table grows fastest that way.
    int write_links();
    // Source link annotations with at least one copy made so far.
    int links_carried() const { return carried_; }
    // Rebuilds the source's outline (tree, titles, open state, colour,
    // style, re-targeted destinations) as the output's outline and returns
    // its number of entries. An existing outline of the output is replaced.
    int transfer_outline();

    // Where a source destination lands in the output.
    OutputDestination retarget(const SourceDestination& destination) const;

  private:
    // A destination's page given as an object number (or, when that is 0, as
    // a page number) as a page index; -1 when it is no page of the source.
    int page_index(int page_object, int page_number) const;
    // The index of the shared destination array for `destination` (made on
    // first use). Throws PdfError.
    int shared_destination(const OutputDestination& destination);
    void drop_pending();

    // A link copy made for an output page: that page and the annotation.
    struct PendingLink {
        int page_object = 0;
        pdf_obj* annotation = nullptr;  // owned
    };

    Document& source_;
    OutputDocument& out_;
    int pages_ = 0;                                // the source's page count
    std::unordered_map<int, int> page_objects_;    // placed source page -> object number
    std::unordered_map<int, int> page_by_object_;  // object number -> placed source page
    // Per placed source page, its slices in placement order.
    std::unordered_map<int, std::vector<SlicePlacement>> slices_;
    std::unique_ptr<detail::NamedDestinations> named_;  // the source's, read once
    std::vector<PendingLink> pending_;
    // Output objects shared by the link copies: one destination array per
    // place, and the last copy of each of the five keys of a link's look.
    struct DestinationKey {
        int page_object = 0;
        bool has_point = false;
        double x = 0;
        double y = 0;
        bool operator==(const DestinationKey&) const = default;
    };
    struct DestinationHash {
        std::size_t operator()(const DestinationKey& key) const noexcept;
    };
    // Index into shared_destinations_.
    std::unordered_map<DestinationKey, int, DestinationHash> destinations_;
    std::vector<pdf_obj*> shared_destinations_;  // owned
    // Per named destination of the source (by its entry in named_), where
    // the links to it land, worked out once: a large manual's links name the
    // same few thousand places over and over.
    std::vector<int> named_landings_;
    pdf_obj* styles_[5] = {};
    int carried_ = 0;
};

struct NavigationCounts {
    int links = 0;          // link annotations written (one per slice a link overlaps)
    int links_carried = 0;  // source link annotations with at least one of them
    int outline_entries = 0;
};

// The transfer for an export of `pages`: one document-lock hold for the
// set-up and the outline and one per page's links, so that other users of
// the document never wait long. A page whose links cannot be read keeps its
// slices without links, and a damaged outline leaves the output without
// one: navigation never fails an export. Throws PdfError only when the
// slot's document is gone or replaced meanwhile.
NavigationCounts transfer_navigation(DocumentSlot& source, const std::vector<int>& pages,
                                     OutputDocument& out);

}  // namespace carvelle::pdf
