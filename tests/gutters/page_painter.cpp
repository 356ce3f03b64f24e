/*
 * Paints grey test pages directly into a pixel buffer. Boxes are given as fractions of the page,
 * turned into pixels by px and py and written by fill; the painting calls return the painter so
 * that they can be chained. Later calls work on top of earlier ones, and text and noise draw from
 * one seeded generator, so changing the order of calls can change the picture.
 */
#include "tests/gutters/page_painter.h"

#include <algorithm>
#include <cmath>

namespace carvelle::gutters::testing {

PagePainter::PagePainter(int width, int height, std::uint8_t paper, unsigned seed) : random_(seed) {
    image_.width = width;
    image_.height = height;
    image_.stride = width;
    image_.pixels.assign(static_cast<std::size_t>(width) * height, paper);
}

int PagePainter::px(double fx) const {
    return static_cast<int>(std::lround(fx * image_.width));
}
int PagePainter::py(double fy) const {
    return static_cast<int>(std::lround(fy * image_.height));
}

// The right and bottom ends are excluded, so boxes that share an edge do not overlap. Clamping
// cuts off whatever reaches beyond the page.
void PagePainter::fill(int x0, int y0, int x1, int y1, std::uint8_t grey) {
    x0 = std::clamp(x0, 0, image_.width);
    x1 = std::clamp(x1, 0, image_.width);
    y0 = std::clamp(y0, 0, image_.height);
    y1 = std::clamp(y1, 0, image_.height);
    for (int y = y0; y < y1; ++y)
        std::fill_n(&image_.pixels[static_cast<std::size_t>(y) * image_.stride + x0],
                    std::max(0, x1 - x0), grey);
}

PagePainter& PagePainter::text(const Box& box, int line_height_px) {
    const int x0 = px(box.x0), x1 = px(box.x1);
    // Letters take 60 % of the line height: at 20 pixels they are 12 high, words run from 24 to 84
    // pixels and 8 blank rows separate the lines.
    const int letter = std::max(2, line_height_px * 6 / 10);
    std::uniform_int_distribution<int> word(2 * letter, 7 * letter);
    std::uniform_int_distribution<int> paragraph(3, 8);
    int lines_left = paragraph(random_);
    for (int y = py(box.y0); y + letter <= py(box.y1); y += line_height_px) {
        // The last line of a paragraph stops short; a blank line follows.
        const int end = lines_left == 1 ? x0 + (x1 - x0) / 2 : x1;
        for (int x = x0; x < end;) {
            const int w = std::min(word(random_), end - x);
            fill(x, y, x + w, y + letter, 25);
            x += w + letter;
        }
        // This step adds to the loop's own, which leaves one line height blank between paragraphs.
        if (--lines_left == 0) {
            y += line_height_px;
            lines_left = paragraph(random_);
        }
    }
    return *this;
}

PagePainter& PagePainter::text_columns(const Box& box, int columns, double gap) {
    const double width = (box.x1 - box.x0 - gap * (columns - 1)) / columns;
    for (int c = 0; c < columns; ++c) {
        const double left = box.x0 + c * (width + gap);
        text({left, box.y0, left + width, box.y1});
    }
    return *this;
}

PagePainter& PagePainter::block(const Box& box, std::uint8_t grey) {
    fill(px(box.x0), py(box.y0), px(box.x1), py(box.y1), grey);
    return *this;
}

// Text stops 0.01 above the bottom margin and the page number is centred in that margin. With a
// frame ending at 0.98 and a margin of 0.035, text ends at 0.935 and the number covers 0.9575 to
// 0.9675.
PagePainter& PagePainter::piece(const Box& frame, double margin) {
    text({frame.x0 + margin, frame.y0 + margin, frame.x1 - margin, frame.y1 - margin - 0.01});
    const double cx = (frame.x0 + frame.x1) / 2, y = frame.y1 - margin / 2;
    return block({cx - 0.008, y - 0.005, cx + 0.008, y + 0.005});
}

PagePainter& PagePainter::spine_shadow(double centre, double sigma, int depth) {
    for (int x = 0; x < image_.width; ++x) {
        const double d = (x + 0.5) / image_.width - centre;
        // A bell curve around the centre: with depth 150, a column one sigma away is darkened by
        // 90.
        const int darken = static_cast<int>(depth * std::exp(-d * d / (2 * sigma * sigma)));
        if (darken == 0) continue;
        for (int y = 0; y < image_.height; ++y) {
            std::uint8_t& p = image_.pixels[static_cast<std::size_t>(y) * image_.stride + x];
            p = static_cast<std::uint8_t>(std::max(0, p - darken));
        }
    }
    return *this;
}

PagePainter& PagePainter::noise(double fraction, int grain) {
    std::uniform_real_distribution<double> chance(0, 1);
    std::uniform_int_distribution<int> shift(-grain, grain);
    // A pixel becomes either a dark speck or its old value moved by at most grain, so paper of 228
    // with grain 6 ends between 222 and 234.
    for (std::uint8_t& p : image_.pixels) {
        if (chance(random_) < fraction)
            p = 40;
        else if (grain > 0)
            p = static_cast<std::uint8_t>(std::clamp(p + shift(random_), 0, 255));
    }
    return *this;
}

}  // namespace carvelle::gutters::testing
