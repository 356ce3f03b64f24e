/*
 * Edits the two lists of cut lines, held as fractions of the page, and finds the line near a
 * pointer. The operations change the caller's lists in place, and those that can refuse test their
 * conditions before changing anything. Adding or dragging a line leaves its list in ascending
 * order, so an index taken before such an edit may mean another line after it.
 */
#include "layout/cut_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace carvelle::layout {

namespace {

// Pointer-made lines closer than this to an existing line are not added.
constexpr double kDuplicateDistance = 0.01;

}  // namespace

std::string_view axis_name(Axis axis) {
    return axis == Axis::Horizontal ? "horizontal" : "vertical";
}

// The match is exact, including case: "Vertical" gives nullopt.
std::optional<Axis> axis_from_name(std::string_view name) {
    if (name == "horizontal") return Axis::Horizontal;
    if (name == "vertical") return Axis::Vertical;
    return std::nullopt;
}

// The result refers to one of the two arguments, so edits made through it reach the caller's list.
std::vector<double>& set_for_axis(Axis axis, std::vector<double>& lines_h,
                                  std::vector<double>& lines_v) {
    return axis == Axis::Horizontal ? lines_h : lines_v;
}

const std::vector<double>& set_for_axis(Axis axis, const std::vector<double>& lines_h,
                                        const std::vector<double>& lines_v) {
    return axis == Axis::Horizontal ? lines_h : lines_v;
}

// Keeps a line off the page's very edges: 0 becomes 0.001 and 1.2 becomes 0.999.
double clamp_fraction(double position) {
    // min/max in this order keep the first argument unless the second is
    // strictly beyond it.
    return std::max(0.001, std::min(0.999, position));
}

bool add_cut_line(std::vector<double>& lines_h, std::vector<double>& lines_v, Axis split_mode,
                  EditGuard guard) {
    if (guard.preview_locked || !guard.document_open) return false;
    std::vector<double>& set = set_for_axis(split_mode, lines_h, lines_v);
    // An empty set has no front or back to measure from, so its first line goes in the middle.
    if (set.empty()) {
        set.push_back(0.5);
        return true;
    }
    // The gaps below are taken between neighbours and from the outermost lines to the page's
    // edges, which holds only in ascending order.
    std::sort(set.begin(), set.end());

    // A gap wins only when strictly larger, so on equal sizes the leading gap
    // beats the trailing one, which beats the interior gaps in order.
    double candidate = 0.5;
    double best_gap = 0.0;
    auto consider = [&](double gap, double midpoint) {
        if (gap > best_gap) {
            best_gap = gap;
            candidate = midpoint;
        }
    };
    // Starting from an empty set, repeated calls add 0.5, 0.25, 0.75 and then 0.125. The second
    // call finds two gaps of 0.5 and keeps the leading one; the third finds the trailing gap of
    // 0.5 larger than the others.
    consider(set.front(), set.front() / 2);
    consider(1 - set.back(), (set.back() + 1) / 2);
    for (std::size_t i = 0; i + 1 < set.size(); ++i) {
        consider(set[i + 1] - set[i], (set[i] + set[i + 1]) / 2);
    }

    set.push_back(candidate);
    std::sort(set.begin(), set.end());
    return true;
}

bool clear_lines(std::vector<double>& lines_h, std::vector<double>& lines_v, EditGuard guard) {
    // Only the lock matters here: the lists can be emptied with no document open.
    if (guard.preview_locked) return false;
    lines_h.clear();
    lines_v.clear();
    return true;
}

bool split_equally(std::vector<double>& lines_h, std::vector<double>& lines_v, Axis split_mode,
                   int parts, EditGuard guard) {
    if (guard.preview_locked || parts < 2) return false;
    std::vector<double>& set = set_for_axis(split_mode, lines_h, lines_v);
    // Only the active list is replaced; the other axis keeps its lines.
    set.clear();
    for (int i = 1; i < parts; ++i) {
        // Four parts give 0.25, 0.5 and 0.75, already in order, so no sort is needed. Dividing
        // each time avoids the rounding error that adding up a step would gather.
        set.push_back(static_cast<double>(i) / parts);
    }
    return true;
}

bool add_cut_line_at_position(std::vector<double>& lines_h, std::vector<double>& lines_v,
                              double position, Axis axis) {
    std::vector<double>& set = set_for_axis(axis, lines_h, lines_v);
    const double clamped = clamp_fraction(position);
    // The distance is measured from the clamped position: a pointer at 0 becomes 0.001 and is
    // refused when a line lies at 0.005.
    const bool near_duplicate = std::any_of(set.begin(), set.end(), [clamped](double line) {
        return std::abs(line - clamped) < kDuplicateDistance;
    });
    if (near_duplicate) return false;
    set.push_back(clamped);
    std::sort(set.begin(), set.end());
    return true;
}

bool delete_cut_line(std::vector<double>& lines_h, std::vector<double>& lines_v, int index,
                     Axis axis) {
    std::vector<double>& set = set_for_axis(axis, lines_h, lines_v);
    if (index < 0 || static_cast<std::size_t>(index) >= set.size()) return false;
    set.erase(set.begin() + index);
    return true;
}

bool on_cross_mode_toggle(std::vector<double>& lines_h, std::vector<double>& lines_v,
                          Axis split_mode, bool use_cross_mode) {
    // Switching the grid on needs no change, since both lists may then hold lines.
    if (!use_cross_mode) {
        // Leaving grid mode keeps only the active axis.
        if (split_mode == Axis::Horizontal) {
            lines_v.clear();
        } else {
            lines_h.clear();
        }
    }
    return true;
}

bool on_split_mode_change(std::vector<double>& lines_h, std::vector<double>& lines_v,
                          Axis split_mode, bool use_cross_mode) {
    // In grid mode both lists are in use, so a new direction moves nothing.
    if (use_cross_mode) return true;
    // Outside grid mode the layout follows the direction: the same fractions
    // are now measured along the other side of the page.
    if (split_mode == Axis::Vertical && !lines_h.empty()) {
        // The moved lines replace whatever the target list held. With lines_h empty this branch is
        // not taken, so choosing Vertical again leaves the vertical lines alone.
        lines_v = lines_h;
        lines_h.clear();
    } else if (split_mode == Axis::Horizontal && !lines_v.empty()) {
        lines_h = lines_v;
        lines_v.clear();
    }
    return true;
}

DefaultLayout default_layout_for(double crop_width, double crop_height) {
    // A page wider than tall is cut into left and right halves; a square one falls through to top
    // and bottom halves.
    if (crop_width > crop_height) return DefaultLayout{Axis::Vertical, {}, {0.5}};
    return DefaultLayout{Axis::Horizontal, {0.5}, {}};
}

int drag_line_to(std::vector<double>& set, int index, double position) {
    if (index < 0 || static_cast<std::size_t>(index) >= set.size()) return -1;
    // The position is stored as given, without clamping or a test for close neighbours. Dragging
    // index 0 of {0.2, 0.5, 0.8} to 0.6 gives {0.5, 0.6, 0.8} and returns 1, the index to go on
    // dragging with.
    set[static_cast<std::size_t>(index)] = position;
    std::sort(set.begin(), set.end());
    // Lines equal to the dragged one are indistinguishable from it, so the
    // first position holding its value is as good as any.
    return static_cast<int>(std::lower_bound(set.begin(), set.end(), position) - set.begin());
}

int pick_line(const std::vector<double>& set, double fraction, double max_distance) {
    int picked = -1;
    // Starting from the limit lets one strict comparison both reject lines too far away and keep
    // the earlier of two equally near. With lines at 0.40 and 0.46, a pointer at 0.44 picks index
    // 1.
    double best = max_distance;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const double distance = std::abs(set[i] - fraction);
        if (distance < best) {
            best = distance;
            picked = static_cast<int>(i);
        }
    }
    return picked;
}

// The set need not be sorted, and an empty one gives false.
bool near_any_line(const std::vector<double>& set, double fraction, double distance) {
    return std::any_of(set.begin(), set.end(),
                       [&](double line) { return std::abs(line - fraction) < distance; });
}

}  // namespace carvelle::layout
