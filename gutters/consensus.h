#pragma once

#include <vector>

#include "gutters/detected_layout.h"
#include "gutters/gutter.h"

// The layout a whole document agrees on, from the gutters of every page: the
// common layout most pages share, and the pages that need one of their own
// or no cut at all.
namespace carvelle::gutters {

// What detection saw on one page.
struct PageObservation {
    bool read = false;    // false: the page could not be read (or was not reached)
    PageGutters gutters;  // its gutters when read
    double width = 0;     // the page's size (any unit, the same for every page)
    double height = 0;
};

enum class PageChoice {
    Common,  // the page follows the document's common layout
    Own,     // the page has a layout of its own
    Whole,   // the page is left whole (a cover, an insert)
};

struct PageLayout {
    PageChoice choice = PageChoice::Common;
    DetectedLayout lines;  // the page's own lines (Own only)

    bool operator==(const PageLayout&) const = default;
};

struct DocumentConsensus {
    DetectedLayout common;          // empty: the pages agree on no gutter
    std::vector<PageLayout> pages;  // one per observed page

    int count(PageChoice choice) const;
};

// Page gutters farther than this (fraction of the page) from the common
// line make a layout of their own.
inline constexpr double kOwnLayoutTolerance = 0.01;
// Gutters below this confidence follow their odd or even neighbours.
inline constexpr double kLowConfidence = 0.35;
// Blank gutters at least this confident are clear (a spine's shadow always
// is). A page whose gutters are not those of the common layout gets a
// layout of its own only when they are clear: a wide white space between
// two sections of a text page is not a reason to cut it.
inline constexpr double kClearGutter = 0.66;

// How the pages are laid:
//  - the common layout has the numbers of vertical and horizontal gutters
//    most pages with gutters share (pages without any decide only when
//    they are the majority, and the pages of that shape must agree on the
//    places of its lines: a third of them or more close together), each
//    line at the median of the pages' positions, or at the median of the
//    largest group of positions that lie together when a third of the
//    pages or more share one place (odd and even sheets);
//  - a page whose own lines all lie within kOwnLayoutTolerance of the common
//    ones follows it; otherwise it gets its lines;
//  - a low-confidence gutter first moves to the median of the same gutter
//    on the nearest pages of the same parity (odd or even);
//  - a page of another shape (numbers of gutters) gets its own lines when
//    they are all clear (kClearGutter), and counts as a page without
//    gutters otherwise;
//  - a page without gutters follows the common layout, unless its size or
//    orientation is not that of most pages: then it stays whole;
//  - a page that could not be read follows the common layout.
DocumentConsensus agree_on_layout(const std::vector<PageObservation>& pages);

}  // namespace carvelle::gutters
