#pragma once

// Reading an exported PDF back with MuPDF: page sizes and rendered pages.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "pdf/context.h"
#include "pdf/document.h"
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

// An exported file, open for reading; the lock is taken for each call.
class ReadBack {
  public:
    explicit ReadBack(const std::filesystem::path& path) {
        std::lock_guard<std::mutex> lock(pdf::document_mutex());
        doc_ = pdf::Document::open(path.string());
    }
    ~ReadBack() {
        std::lock_guard<std::mutex> lock(pdf::document_mutex());
        doc_.reset();
    }
    ReadBack(const ReadBack&) = delete;
    ReadBack& operator=(const ReadBack&) = delete;

    int page_count() {
        std::lock_guard<std::mutex> lock(pdf::document_mutex());
        return doc_->page_count();
    }
    std::vector<PageSize> page_sizes() {
        std::lock_guard<std::mutex> lock(pdf::document_mutex());
        std::vector<PageSize> sizes;
        for (int i = 0; i < doc_->page_count(); ++i) {
            const layout::Rect r = doc_->page_rect(i);
            sizes.push_back({r.width(), r.height()});
        }
        return sizes;
    }
    // The whole page at `scale` pixels per point.
    pdf::RgbImage render(int page, double scale = 0.25) {
        std::lock_guard<std::mutex> lock(pdf::document_mutex());
        return doc_->render(page, doc_->page_rect(page), scale);
    }

  private:
    std::unique_ptr<pdf::Document> doc_;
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
