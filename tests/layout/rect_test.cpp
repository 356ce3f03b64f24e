/*
 * Checks how rectangles are put in order and intersected. Intersection takes the larger of the
 * lower edges and the smaller of the upper ones without tidying the result, so callers have to ask
 * is_empty() whether anything is left.
 */
#include "layout/rect.h"

#include <gtest/gtest.h>

namespace carvelle::layout {
namespace {

constexpr double kInfMin = -2147483648.0;
constexpr double kInfMax = 2147483520.0;
// A rectangle counts as infinite only when all four edges hold these limits. Intersecting with it
// returns the other operand unchanged, which matters for edges such as 1e12 that lie beyond the
// limits and would otherwise be cut back.
constexpr Rect kInfinite{kInfMin, kInfMin, kInfMax, kInfMax};

// Each axis is ordered independently of the other.
TEST(RectTest, NormalizedSwapsOnlyInvertedAxes) {
    EXPECT_EQ((Rect{10, 20, 0, 5}.normalized()), (Rect{0, 5, 10, 20}));
    EXPECT_EQ((Rect{10, 5, 0, 20}.normalized()), (Rect{0, 5, 10, 20}));
    EXPECT_EQ((Rect{0, 20, 10, 5}.normalized()), (Rect{0, 5, 10, 20}));
    EXPECT_EQ((Rect{0, 5, 10, 20}.normalized()), (Rect{0, 5, 10, 20}));
}

// Expected values were taken from MuPDF 1.21.1's fz_intersect_rect.
TEST(RectTest, IntersectFollowsMuPdf) {
    struct Case {
        const char* name;
        Rect a, b, expected;
    };
    const Case cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, -5, 30, 8}, {5, 0, 10, 8}},
        {"contained", {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},
        {"disjoint stays inverted", {0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 10, 10}},
        {"touching edge", {0, 0, 10, 10}, {10, 0, 30, 30}, {10, 0, 10, 10}},
        {"empty input not special", {5, 5, 5, 10}, {0, 0, 30, 30}, {5, 5, 5, 10}},
        {"inverted input kept", {20, 20, 1, 1}, {0, 0, 10, 10}, {20, 20, 1, 1}},
        {"second infinite", {1, 2, 3, 4}, kInfinite, {1, 2, 3, 4}},
        {"first infinite", kInfinite, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"infinite leaves larger rect whole",
         {-1e12, 0, 1e12, 10},
         kInfinite,
         {-1e12, 0, 1e12, 10}},
        {"infinite first, larger rect", kInfinite, {-1e12, 0, 1e12, 10}, {-1e12, 0, 1e12, 10}},
        {"infinite with inverted", kInfinite, {20, 20, 1, 1}, {20, 20, 1, 1}},
        {"both infinite", kInfinite, kInfinite, kInfinite},
        {"partly infinite is finite", {kInfMin, 0, kInfMax, 10}, {1, -2, 3, 40}, {1, 0, 3, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.intersect(c.b), c.expected);
    }
    // The result here is {20, 20, 10, 10}, so is_empty() must recognise inverted edges.
    EXPECT_TRUE((Rect{0, 0, 10, 10}.intersect(Rect{20, 20, 30, 30}).is_empty()));
}

}  // namespace
}  // namespace carvelle::layout
