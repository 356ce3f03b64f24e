#pragma once

// Test set-ups of the workspace model, each through the model's own edits
// (so the rules apply as they do for a user).
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "model/workspace_model.h"

namespace carvelle::test_support {

// Both line sets at once; grid mode comes on when both hold lines.
inline void set_lines(model::WorkspaceModel& workspace, std::vector<double> lines_h,
                      std::vector<double> lines_v) {
    workspace.replace_lines(std::move(lines_h), std::move(lines_v), QStringLiteral("测试布局"));
}

// The region choices as listed (the list only grows: later entries stay).
inline void set_choices(model::WorkspaceModel& workspace, const std::vector<bool>& choices) {
    for (std::size_t i = 0; i < choices.size(); ++i)
        workspace.set_region_chosen(static_cast<std::int64_t>(i), choices[i]);
}

// One export switch.
inline void set_option(model::WorkspaceModel& workspace, bool exporting::ExportOptions::*option,
                       bool on) {
    exporting::ExportOptions options = workspace.export_options();
    options.*option = on;
    workspace.set_export_options(options);
}

}  // namespace carvelle::test_support
