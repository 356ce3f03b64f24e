#pragma once

#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

// The two cut-line sets and the operations that edit them. Every operation
// works on the caller's lists and returns true when it ran; the caller then
// empties the region export choices and redraws. A refused operation returns
// false and leaves everything unchanged.
namespace carvelle::layout {

// The direction of a set of cut lines: horizontal lines are measured down
// from the top (lines_h), vertical ones from the left edge (lines_v). Also
// the direction new lines take.
enum class Axis { Horizontal, Vertical };

// The name an axis has where it is written as text: "horizontal" or
// "vertical"; axis_from_name reads those two and nothing else.
std::string_view axis_name(Axis axis);
std::optional<Axis> axis_from_name(std::string_view name);

// The list of `axis`: lines_h or lines_v.
std::vector<double>& set_for_axis(Axis axis, std::vector<double>& lines_h,
                                  std::vector<double>& lines_v);
const std::vector<double>& set_for_axis(Axis axis, const std::vector<double>& lines_h,
                                        const std::vector<double>& lines_v);

// Clamps a pointer fraction to 0.001 ... 0.999.
double clamp_fraction(double position);

// Conditions the guarded operations depend on, supplied by the application.
struct EditGuard {
    bool preview_locked = false;  // the preview window exists
    bool document_open = false;
};

// Largest-gap rule on the active set (refused while locked or without a document).
bool add_cut_line(std::vector<double>& lines_h, std::vector<double>& lines_v, Axis split_mode,
                  EditGuard guard);
// Empties both lists (refused while locked).
bool clear_lines(std::vector<double>& lines_h, std::vector<double>& lines_v, EditGuard guard);
// Replaces the active set by i / parts (refused while locked or parts < 2).
bool split_equally(std::vector<double>& lines_h, std::vector<double>& lines_v, Axis split_mode,
                   int parts, EditGuard guard);
// Adds the clamped position to the list of `axis` unless a line lies closer than 0.01.
bool add_cut_line_at_position(std::vector<double>& lines_h, std::vector<double>& lines_v,
                              double position, Axis axis);
// Removes the line at index from the list of `axis`; false for an index outside it.
bool delete_cut_line(std::vector<double>& lines_h, std::vector<double>& lines_v, int index,
                     Axis axis);
// After the grid switch wrote use_cross_mode: drops the inactive axis when off. Always runs.
bool on_cross_mode_toggle(std::vector<double>& lines_h, std::vector<double>& lines_v,
                          Axis split_mode, bool use_cross_mode);
// After a direction button wrote split_mode: moves the lines to it when grid mode is off.
// Always runs.
bool on_split_mode_change(std::vector<double>& lines_h, std::vector<double>& lines_v,
                          Axis split_mode, bool use_cross_mode);

// Default layout chosen from the first page's crop box when a document opens.
struct DefaultLayout {
    Axis split_mode;
    std::vector<double> lines_h;
    std::vector<double> lines_v;
};
DefaultLayout default_layout_for(double crop_width, double crop_height);

// Moves the dragged line (index in `set`) to `position`, sorts the set and
// returns the dragged line's new index; -1 (and no change) for an invalid index.
int drag_line_to(std::vector<double>& set, int index, double position);

// The line a pointer fraction picks: the nearest strictly closer than
// `max_distance`, earlier lines winning ties; -1 when none.
int pick_line(const std::vector<double>& set, double fraction, double max_distance = 0.05);
// Whether some line lies strictly closer than `distance` (hover test).
bool near_any_line(const std::vector<double>& set, double fraction, double distance = 0.02);

// Test output and diagnostics: the axis's name.
inline std::ostream& operator<<(std::ostream& out, Axis axis) {
    return out << axis_name(axis);
}

}  // namespace carvelle::layout
