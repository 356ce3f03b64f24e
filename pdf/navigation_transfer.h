#pragma once

#include <unordered_map>
#include <vector>

#include "pdf/navigation_reader.h"
#include "pdf/slice_placement.h"

struct pdf_document;

namespace carvelle::pdf {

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

struct NavigationCounts {
    int links = 0;          // link annotations written (one per slice a link overlaps)
    int links_carried = 0;  // source link annotations with at least one of them
    int outline_entries = 0;
};

// Writes the links and the outline read from one source document onto the
// slices an output holds of it. Links go onto every slice they overlap,
// transformed and clipped as the slice's content; a destination inside the
// document is re-targeted to the slice showing its point (the page's first
// slice when that point was not exported; none when the page has no slice).
// External links keep their action. The outline keeps its tree, titles,
// open state, colour and style; an entry whose page has no slice keeps its
// place without a destination. It touches only the output: no lock.
class NavigationWriter {
  public:
    // `source` is the document the slices were placed from (as the output's
    // placements name it), with `pages` pages; `page_objects` gives the
    // object number of each of its pages that has slices.
    NavigationWriter(OutputDocument& out, pdf_document* source, int pages,
                     std::unordered_map<int, int> page_objects);

    // Writes `navigation` into the output: link annotations on their pages,
    // the outline as the output's (replacing one it has). Page links read
    // from another object than the page's own are left out. Throws PdfError.
    NavigationCounts write(const SourceNavigation& navigation);

    // Where a source destination lands in the output.
    OutputDestination retarget(const SourceDestination& destination) const;

  private:
    SourceDestination destination_of(const SourcePlace& place) const;

    OutputDocument& out_;
    int pages_ = 0;
    std::unordered_map<int, int> page_objects_;    // placed source page -> object number
    std::unordered_map<int, int> page_by_object_;  // object number -> placed source page
    // Per placed source page, its slices in placement order.
    std::unordered_map<int, std::vector<SlicePlacement>> slices_;
};

// The object numbers of the pages of `source` that have slices in `out`. The
// caller holds document_mutex(). A page that cannot be found is left out (it
// takes no links and is no link target).
std::unordered_map<int, int> placed_page_objects(Document& source, OutputDocument& out);

// The transfer for an export of `pages`: reading in one document-lock hold
// for the set-up and the outline and one per page's links, so that other
// users of the document never wait long; writing without the lock. A page
// whose links cannot be read keeps its slices without links, and a damaged
// outline leaves the output without one: navigation never fails an export.
// Throws PdfError only when the slot's document is gone or replaced meanwhile.
NavigationCounts transfer_navigation(DocumentSlot& source, const std::vector<int>& pages,
                                     OutputDocument& out);

}  // namespace carvelle::pdf
