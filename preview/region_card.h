#pragma once

#include <QWidget>
#include <cstdint>

#include "preview/preview_task.h"

class QLabel;

namespace carvelle {

class RegionPicture;
class ToggleSwitch;
namespace model {
class WorkspaceModel;
}

// One region of the preview: its title "区域 N", the export toggle, and the
// picture that shows "等待加载..." until its rendered picture comes. The
// toggle starts from the model's choice and writes the user's clicks back.
class RegionCard : public QWidget {
    Q_OBJECT
  public:
    // `index` is the region's place in the choice list, `sequence` its
    // number on the page; the picture is view_width x view_height.
    RegionCard(model::WorkspaceModel& workspace, std::int64_t index, int sequence,
               const PreviewMeta& meta, int view_width, int view_height, QWidget* parent);

    RegionPicture* picture() const { return picture_; }
    ToggleSwitch* toggle() const { return toggle_; }

    // The page cannot be read: the picture says so with `reason`, and the
    // switch, off, cannot be turned on.
    void show_unreadable(const QString& reason);
    // The region is left out by the ratio filter: the picture dimmed, the
    // switch off and locked, reading "已过滤", with the reason as tooltip.
    void show_filtered();
    bool filtered() const { return filtered_; }
    // The region is too small to draw: no picture will come.
    void show_too_small();
    // The title names the output page the region becomes (1-based), when
    // the export puts the regions in an order of their own (a booklet).
    void show_output_page(int page);
    QString title() const;

  signals:
    // A double click on the drawn picture.
    void enlarge_requested(const PreviewMeta& meta);

  private:
    // The switch and the picture's dimming follow the model's choice.
    void show_choice(bool chosen);

    QLabel* title_ = nullptr;
    int sequence_ = 0;
    RegionPicture* picture_ = nullptr;
    ToggleSwitch* toggle_ = nullptr;
    bool filtered_ = false;
};

}  // namespace carvelle
