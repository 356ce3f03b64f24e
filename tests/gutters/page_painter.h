#pragma once

#include <cstdint>
#include <random>

#include "gutters/grey_image.h"

// Synthetic grey pages for the detection tests and benchmarks: paper, blocks
// of text lines, titles, page numbers, a scanner's spine shadow and specks.
// Rectangles are fractions of the picture: x0, y0, x1, y1.
namespace carvelle::gutters::testing {

struct Box {
    double x0, y0, x1, y1;
};

class PagePainter {
  public:
    PagePainter(int width, int height, std::uint8_t paper, unsigned seed = 1);

    // Lines of words (solid dark bars) filling `box`, a paragraph break
    // every few lines.
    PagePainter& text(const Box& box, int line_height_px = 14);
    // `columns` text columns separated by `gap` (fraction of the width).
    PagePainter& text_columns(const Box& box, int columns, double gap);
    // One solid bar: a title, a picture, a page number.
    PagePainter& block(const Box& box, std::uint8_t grey = 30);
    // One page of a multi-up sheet: its text inside `frame` less `margin`
    // (fraction of the picture's width and height), and a page number
    // centred in its bottom margin.
    PagePainter& piece(const Box& frame, double margin);
    // A scanner's spine: paper darkened by up to `depth` grey levels, a
    // Gaussian across the width centred at `centre` with spread `sigma`.
    PagePainter& spine_shadow(double centre, double sigma, int depth);
    // Random dark specks on `fraction` of the pixels, and grain of +-`grain`.
    PagePainter& noise(double fraction, int grain);

    const GreyImage& image() const { return image_; }

  private:
    int px(double fx) const;
    int py(double fy) const;
    void fill(int x0, int y0, int x1, int y1, std::uint8_t grey);

    GreyImage image_;
    std::mt19937 random_;
};

}  // namespace carvelle::gutters::testing
