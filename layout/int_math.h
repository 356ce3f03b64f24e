#pragma once

namespace carvelle::layout {

// Integer division rounding toward minus infinity (b > 0), so that something
// larger than its container is centred the same way on both sides of zero:
// floor_div(-5, 2) == -3.
constexpr int floor_div(int a, int b) {
    return (a >= 0) ? a / b : -((-a + b - 1) / b);
}

}  // namespace carvelle::layout
