#pragma once

// Opens a fixture PDF into a workspace model as the application's open
// command does, for tests of views that take the model without the whole
// application.
#include <QString>
#include <filesystem>
#include <memory>
#include <mutex>

#include "layout/cut_lines.h"
#include "model/workspace_model.h"
#include "pdf/document.h"
#include "pdf/document_slot.h"

namespace carvelle::test_support {

// The document in the model's slot, on its first page, with the starting
// layout the first page's shape gives.
inline void open_document(model::WorkspaceModel& workspace, const std::filesystem::path& path) {
    std::shared_ptr<pdf::DocumentSlot> session = pdf::DocumentSlot::open(path.string());
    int page_count = 0;
    layout::Rect first_crop;
    session->with_open_document([&](pdf::Document& document) {
        page_count = document.page_count();
        first_crop = document.crop_box(0);
    });
    workspace.replace_document(std::move(session), QString::fromStdString(path.string()),
                               page_count);
    layout::DefaultLayout chosen =
        layout::default_layout_for(first_crop.width(), first_crop.height());
    workspace.start_layout(std::move(chosen.lines_h), std::move(chosen.lines_v), chosen.split_mode);
}

}  // namespace carvelle::test_support
