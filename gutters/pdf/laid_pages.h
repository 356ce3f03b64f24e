#pragma once

#include <vector>

#include "gutters/consensus.h"
#include "layout/document_layout.h"

namespace carvelle::gutters {

// The cut layouts a detection of every page lays: the common layout and
// each page's own (a page left whole is whole, one that follows the common
// layout has it). The program and carvelle-split both turn these into page
// sets with layout::layout_from_pages, so both lay the same.
struct LaidPages {
    layout::CutLayout common;
    std::vector<layout::CutLayout> pages;
    // Whether anything was found: a common gutter or a page with its own.
    bool found = false;
};

// The cut layout of detected lines: grid mode when both directions have
// lines, the direction of the lines otherwise.
layout::CutLayout cut_layout_of(const DetectedLayout& lines);

LaidPages laid_pages(const DocumentConsensus& consensus);

}  // namespace carvelle::gutters
