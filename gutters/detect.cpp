#include "gutters/detect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// How a page is read. Every row and every column of the picture is a "line".
// A line is clean when it carries (almost) no ink; a band is a run of clean
// lines that does not touch the picture's edge (edge runs are margins). The
// content between two bands is a piece. A band is a gutter when
//  - it runs across the whole page: a column gap of a text page that a title
//    or a picture crosses is not clean and never becomes a band;
//  - the pieces on both sides are large (a page number or a running header
//    beside its margin is merged into the margin, not split off);
//  - it is at least as wide as most of the page's own margins: the pieces of
//    a multi-up sheet each bring their own margin to the gutter, while the
//    gap between two text columns or two paragraphs is much narrower than
//    the margins around the text.
// The spine of a scanned spread is a shadow, not blank paper: lines whose
// paper is dark over (nearly) their whole length count as clean, and a band
// that holds such lines is placed at the centre of the shadow's darkness.
namespace carvelle::gutters {

std::vector<double> centres(const std::vector<Gutter>& gutters) {
    std::vector<double> out;
    out.reserve(gutters.size());
    for (const Gutter& g : gutters) out.push_back(g.centre);
    return out;
}

namespace {

constexpr int kInkDrop = 80;               // ink: darker than the paper by this much
constexpr int kShadowDrop = 40;            // shadow: median this much darker than the paper
constexpr int kShadowBrightDrop = 25;      // ... and its brightest 12 % still this much darker
constexpr int kFadeDrop = 8;               // the shadow's fading edge: still this much darker
constexpr double kMinPenumbra = 0.003;     // ... over at least this much of the page
constexpr double kEdgeZone = 0.06;         // page numbers and headers live this near the ends
constexpr double kNoiseTolerance = 0.004;  // ink allowed in a clean line (specks, dust)
constexpr double kMinPiece = 0.10;         // smallest piece of content between gutters
constexpr double kSpeck = 0.03;            // a page number: this short along the axis ...
constexpr double kSparseInk = 0.05;        // ... and inking at most this much of each line
constexpr double kMinBand = 0.01;          // narrowest gutter
constexpr double kMarginRatio = 0.7;       // gutter width against the smaller outer margin
constexpr int kPaperFloor = 120;           // a page darker than this has no readable paper
constexpr double kClearPart = 0.5;         // a part's gutter this clear counts across parts
constexpr double kMinOverlap = 0.008;      // narrowest overlap of the parts' gutters

// Per line statistics along one axis.
struct Profile {
    std::vector<int> ink;     // ink pixels outside the end zones of the line
    std::vector<int> median;  // grey level of the line's median pixel
    std::vector<int> bright;  // grey level of its 88th percentile
    int counted = 0;          // pixels per line that `ink` looks at
};

// Grey levels are counted in bins of four: plenty for the drops above.
constexpr int kBinShift = 2;
constexpr int kBins = 256 >> kBinShift;

// The grey level (middle of its bin) below which `fraction` of the pixels lie.
int percentile(const std::uint32_t* histogram, int total, double fraction) {
    const auto wanted = static_cast<std::int64_t>(fraction * total);
    std::int64_t seen = 0;
    for (int bin = 0; bin < kBins; ++bin) {
        seen += histogram[bin];
        if (seen > wanted) return (bin << kBinShift) + (1 << kBinShift) / 2;
    }
    return 255;
}

void finish_profile(Profile& profile, const std::vector<std::uint32_t>& histograms,
                    int line_length) {
    const std::size_t lines = profile.ink.size();
    profile.median.resize(lines);
    profile.bright.resize(lines);
    for (std::size_t i = 0; i < lines; ++i) {
        const std::uint32_t* h = &histograms[i * kBins];
        profile.median[i] = percentile(h, line_length, 0.5);
        // Not the very brightest: where the book lies flatter, at the top
        // and bottom of the page, the spine's shadow is paler.
        profile.bright[i] = percentile(h, line_length, 0.88);
    }
}

struct Run {
    int start = 0;   // first line
    int end = 0;     // one past the last line
    int specks = 0;  // specks (page numbers) merged into the band
    int size() const { return end - start; }
};

// The gutters along one axis of `length` lines.
std::vector<Gutter> axis_gutters(const Profile& profile, int paper) {
    const int length = static_cast<int>(profile.ink.size());
    const int tolerance = std::max(1, static_cast<int>(kNoiseTolerance * profile.counted));
    std::vector<char> shadow(length), clean(length);
    for (int i = 0; i < length; ++i)
        shadow[i] = profile.median[i] < paper - kShadowDrop &&
                    profile.bright[i] < paper - kShadowBrightDrop;
    // A spine's shadow fades into the paper on at least one side (the other
    // may end sharp where a page's edge lies over it); a black rule, a solid
    // text line or a picture has hard edges on both and is ink, not shadow.
    const int penumbra = std::max(2, static_cast<int>(kMinPenumbra * length));
    auto fading = [&](int i) {
        return i >= 0 && i < length && !shadow[i] && profile.median[i] < paper - kFadeDrop;
    };
    for (int i = 0; i < length;) {
        if (!shadow[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < length && shadow[j]) ++j;
        int before = 0, after = 0;
        while (before < penumbra && fading(i - 1 - before)) ++before;
        while (after < penumbra && fading(j + after)) ++after;
        const bool at_edge = i == 0 || j == length;  // a scanner bed: margin either way
        if (!at_edge && before < penumbra && after < penumbra)
            std::fill(shadow.begin() + i, shadow.begin() + j, 0);
        i = j;
    }
    for (int i = 0; i < length; ++i) clean[i] = shadow[i] || profile.ink[i] <= tolerance;

    // Clean runs that touch neither end are the candidate bands.
    std::vector<Run> bands;
    int content_start = -1, content_end = -1;
    for (int i = 0; i < length;) {
        int j = i;
        while (j < length && clean[j] == clean[i]) ++j;
        if (!clean[i]) {
            if (content_start < 0) content_start = i;
            content_end = j;
        } else if (i > 0 && j < length) {
            bands.push_back({i, j});
        }
        i = j;
    }
    if (content_start < 0) return {};  // blank page

    // Margins, not counting headers, footers and page numbers in the end zones.
    const int zone = static_cast<int>(kEdgeZone * length);
    int lead = content_start, trail = length - content_end;
    for (int i = std::max(zone, content_start); i < length; ++i)
        if (!clean[i]) {
            lead = i;
            break;
        }
    for (int i = std::min(length - zone, content_end) - 1; i >= 0; --i)
        if (!clean[i]) {
            trail = length - 1 - i;
            break;
        }
    const double min_margin = static_cast<double>(std::min(lead, trail)) / length;

    // Merge small pieces into a neighbour, the smallest first: into the
    // margin at either end, or across the narrower of its two bands. A speck
    // between two bands (a page number in the gutter) joins them into one.
    const int min_piece = static_cast<int>(kMinPiece * length);
    const int sparse = static_cast<int>(kSparseInk * profile.counted);
    auto is_speck = [&](int start, int end) {
        if (end - start > kSpeck * length) return false;
        for (int i = start; i < end; ++i)
            if (profile.ink[i] > sparse) return false;
        return true;
    };
    while (!bands.empty()) {
        int smallest = -1, smallest_size = min_piece;
        for (std::size_t p = 0; p <= bands.size(); ++p) {
            const int start = p == 0 ? content_start : bands[p - 1].end;
            const int end = p == bands.size() ? content_end : bands[p].start;
            if (end - start < smallest_size) {
                smallest_size = end - start;
                smallest = static_cast<int>(p);
            }
        }
        if (smallest < 0) break;
        std::size_t drop;
        if (smallest == 0)
            drop = 0;
        else if (static_cast<std::size_t>(smallest) == bands.size())
            drop = bands.size() - 1;
        else if (bands[smallest - 1].specks + bands[smallest].specks == 0 &&
                 is_speck(bands[smallest - 1].end, bands[smallest].start)) {
            // One speck only: a band that swallowed several would be a
            // block of short, sparse lines (a list of code lines) taken
            // for blank paper.
            bands[smallest - 1].end = bands[smallest].end;
            bands[smallest - 1].specks = 1;
            drop = smallest;
        } else
            drop = bands[smallest - 1].size() < bands[smallest].size() ? smallest - 1 : smallest;
        bands.erase(bands.begin() + static_cast<std::ptrdiff_t>(drop));
    }

    std::vector<Gutter> gutters;
    for (const Run& band : bands) {
        double darkness_sum = 0, weighted = 0, darkest = 0;
        for (int i = band.start; i < band.end; ++i) {
            if (!shadow[i]) continue;
            const double darkness = paper - profile.median[i];
            darkness_sum += darkness;
            weighted += darkness * (i + 0.5);
            darkest = std::max(darkest, darkness);
        }
        Gutter g;
        g.width = static_cast<double>(band.size()) / length;
        if (darkness_sum > 0) {
            g.shadow = true;
            g.centre = weighted / darkness_sum / length;
            g.confidence = std::min(1.0, darkest / 100.0);
        } else {
            if (g.width < kMinBand || g.width < kMarginRatio * min_margin) continue;
            g.centre = (band.start + band.end) / 2.0 / length;
            g.confidence = std::min(1.0, g.width / std::max(min_margin, kMinBand) / 2.0);
        }
        gutters.push_back(g);
    }
    return gutters;
}

}  // namespace

namespace {

PageGutters whole_page_gutters(const GreyImage& image) {
    if (image.empty()) return {};
    const int w = image.width, h = image.height;

    // The paper's grey level, from every fourth pixel of every fourth row.
    std::array<std::uint32_t, kBins> all{};
    int sampled = 0;
    for (int y = 0; y < h; y += 4) {
        const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * image.stride];
        for (int x = 0; x < w; x += 4, ++sampled) ++all[row[x] >> kBinShift];
    }
    const int paper = percentile(all.data(), sampled, 0.95);
    if (paper < kPaperFloor) return {};
    const int ink_below = paper - kInkDrop;

    // One pass: a histogram per column and per row, and the ink counts. Ink
    // counts leave out the end zones of each line, where a page number or a
    // header may cross a gutter.
    const int zone_y = static_cast<int>(kEdgeZone * h), zone_x = static_cast<int>(kEdgeZone * w);
    Profile columns, rows;
    columns.ink.assign(w, 0);
    rows.ink.assign(h, 0);
    columns.counted = h - 2 * zone_y;
    rows.counted = w - 2 * zone_x;
    std::vector<std::uint32_t> column_hist(static_cast<std::size_t>(w) * kBins);
    std::vector<std::uint32_t> row_hist(static_cast<std::size_t>(h) * kBins);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = &image.pixels[static_cast<std::size_t>(y) * image.stride];
        const std::uint8_t* above = y > 0 ? row - image.stride : nullptr;
        const std::uint8_t* below = y + 1 < h ? row + image.stride : nullptr;
        std::uint32_t* rh = &row_hist[static_cast<std::size_t>(y) * kBins];
        const bool row_counts = y >= zone_y && y < h - zone_y;
        int row_ink = 0;
        for (int x = 0; x < w; ++x) {
            const int bin = row[x] >> kBinShift;
            ++column_hist[static_cast<std::size_t>(x) * kBins + bin];
            ++rh[bin];
            if (row[x] >= ink_below) continue;
            // A lone dark pixel is a speck of dust, not ink: every stroke
            // of a glyph touches another dark pixel.
            const bool joined = (x > 0 && row[x - 1] < ink_below) ||
                                (x + 1 < w && row[x + 1] < ink_below) ||
                                (above && above[x] < ink_below) || (below && below[x] < ink_below);
            if (!joined) continue;
            if (row_counts) ++columns.ink[x];
            if (x >= zone_x && x < w - zone_x) ++row_ink;
        }
        rows.ink[y] = row_ink;
    }
    finish_profile(columns, column_hist, h);
    finish_profile(rows, row_hist, w);

    PageGutters result;
    result.vertical = axis_gutters(columns, paper);
    result.horizontal = axis_gutters(rows, paper);
    return result;
}

// The part of `image` between rows y0 and y1 and columns x0 and x1.
GreyImage part_of(const GreyImage& image, int x0, int y0, int x1, int y1) {
    GreyImage part;
    part.width = x1 - x0;
    part.height = y1 - y0;
    part.stride = part.width;
    part.pixels.resize(static_cast<std::size_t>(part.width) * part.height);
    for (int y = y0; y < y1; ++y)
        std::copy_n(&image.pixels[static_cast<std::size_t>(y) * image.stride + x0], part.width,
                    &part.pixels[static_cast<std::size_t>(y - y0) * part.width]);
    return part;
}

// The gutters across the whole page along one axis, from the parts of the
// page between the gutters of the other axis: the pieces of a multi-up sheet
// whose rows (or columns) are not laid alike each have their own wide band,
// and a line fits where all of these bands overlap, even when the overlap
// is narrower than any margin. Each part must have as many clear gutters.
std::vector<Gutter> across_parts(const std::vector<PageGutters>& parts,
                                 std::vector<Gutter> PageGutters::*axis) {
    const std::size_t count = (parts.front().*axis).size();
    if (count == 0) return {};
    for (const PageGutters& part : parts) {
        if ((part.*axis).size() != count) return {};
        for (const Gutter& g : part.*axis)
            if (g.confidence < kClearPart) return {};
    }
    std::vector<Gutter> out;
    for (std::size_t k = 0; k < count; ++k) {
        double start = 0, end = 1, confidence = 1;
        bool shadow = true;
        for (const PageGutters& part : parts) {
            const Gutter& g = (part.*axis)[k];
            start = std::max(start, g.start());
            end = std::min(end, g.end());
            confidence = std::min(confidence, g.confidence);
            shadow = shadow && g.shadow;
        }
        if (end - start < kMinOverlap) return {};
        out.push_back({(start + end) / 2, end - start, confidence, shadow});
    }
    return out;
}

}  // namespace

PageGutters detect_page_gutters(const GreyImage& image) {
    PageGutters result = whole_page_gutters(image);
    if (result.vertical.empty() == result.horizontal.empty()) return result;
    const int w = image.width, h = image.height;
    std::vector<PageGutters> parts;
    if (result.vertical.empty()) {
        int y0 = 0;
        for (std::size_t k = 0; k <= result.horizontal.size(); ++k) {
            const int y1 = k == result.horizontal.size()
                               ? h
                               : static_cast<int>(std::lround(result.horizontal[k].centre * h));
            if (y1 - y0 < 8) return result;
            parts.push_back(whole_page_gutters(part_of(image, 0, y0, w, y1)));
            y0 = y1;
        }
        result.vertical = across_parts(parts, &PageGutters::vertical);
    } else {
        int x0 = 0;
        for (std::size_t k = 0; k <= result.vertical.size(); ++k) {
            const int x1 = k == result.vertical.size()
                               ? w
                               : static_cast<int>(std::lround(result.vertical[k].centre * w));
            if (x1 - x0 < 8) return result;
            parts.push_back(whole_page_gutters(part_of(image, x0, 0, x1, h)));
            x0 = x1;
        }
        result.horizontal = across_parts(parts, &PageGutters::horizontal);
    }
    return result;
}

}  // namespace carvelle::gutters
