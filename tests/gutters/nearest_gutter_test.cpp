#include "gutters/nearest_gutter.h"

#include <gtest/gtest.h>

namespace carvelle::gutters {
namespace {

TEST(NearestGutterTest, TheNearestWithinReachOnTheAskedAxis) {
    PageGutters found;
    found.vertical = {{0.30, 0.02, 1, false}, {0.52, 0.02, 1, false}};
    found.horizontal = {{0.50, 0.02, 1, false}};
    struct Case {
        double r;
        bool horizontal;
        double page_pixels;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {0.50, false, 1000, 0.52},          // 20 px away, within reach
        {0.41, false, 1000, std::nullopt},  // 90 px from both
        {0.305, false, 1000, 0.30},         // the nearer of two
        {0.53, true, 1000, std::nullopt},   // vertical gutters do not count
        {0.51, true, 1000, 0.50},
        {0.50, false, 0, std::nullopt},     // nothing drawn yet
    };
    for (const Case& c : cases) {
        const auto got = nearest_gutter(c.horizontal ? found.horizontal : found.vertical, c.r, c.page_pixels, 30);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << "r=" << c.r;
        if (got) EXPECT_DOUBLE_EQ(got->centre, *c.expected) << "r=" << c.r;
    }
}

}  // namespace
}  // namespace carvelle::gutters
