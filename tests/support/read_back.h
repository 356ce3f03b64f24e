#pragma once

// Reading an exported PDF back with MuPDF: page sizes and rendered pages.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/rgb_image.h"
#include "tests/support/fixtures.h"

namespace carvelle::testing_support {

struct PageSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const PageSize&, const PageSize&) = default;
};

inline constexpr PageSize kPortraitA4{595, 842};
inline constexpr PageSize kLandscapeA4{842, 595};

inline std::ostream& operator<<(std::ostream& os, const PageSize& s) {
    return os << s.width << "x" << s.height;
}

// An exported file, open for reading; each call is one step of its session.
class ReadBack {
  public:
    explicit ReadBack(const std::filesystem::path& path)
        : doc_(pdf::DocumentSlot::open(path.string())) {}

    int page_count() {
        return doc_->with_open_document([](pdf::Document& doc) { return doc.page_count(); });
    }
    std::vector<PageSize> page_sizes() {
        return doc_->with_open_document([](pdf::Document& doc) {
            std::vector<PageSize> sizes;
            for (int i = 0; i < doc.page_count(); ++i) {
                const layout::Rect r = doc.page_rect(i);
                sizes.push_back({r.width(), r.height()});
            }
            return sizes;
        });
    }
    // The whole page at `scale` pixels per point.
    pdf::RgbImage render(int page, double scale = 0.25) {
        return doc_->with_open_document(
            [&](pdf::Document& doc) { return doc.render(page, doc.page_rect(page), scale); });
    }

  private:
    std::shared_ptr<pdf::DocumentSlot> doc_;
};

// The pixel at a fraction of the picture's width and height.
inline fixtures::Rgb pixel_at_fraction(const pdf::RgbImage& image, double fx, double fy) {
    return fixtures::pixel_at(image, static_cast<int>(fx * image.width),
                              static_cast<int>(fy * image.height));
}

inline bool all_white(const pdf::RgbImage& image) {
    return fixtures::count_colour(image, fixtures::kWhite, 2) ==
           static_cast<std::int64_t>(image.width) * image.height;
}

}  // namespace carvelle::testing_support
