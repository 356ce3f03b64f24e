#include "preview/region_card.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/widgets/toggle_switch.h"
#include "layout/region_grid.h"
#include "model/workspace_model.h"
#include "preview/preview_render.h"

namespace carvelle {

RegionCard::RegionCard(model::WorkspaceModel& workspace, std::int64_t index, int sequence,
                       const PreviewMeta& meta, int view_width, int view_height, QWidget* parent)
    : QWidget(parent), card_(std::make_shared<PreviewCard>()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("区域 %1").arg(sequence), header);
    title->setFont(QFont(QStringLiteral("微软雅黑"), 9, QFont::Bold));
    toggle_ = new ToggleSwitch(QStringLiteral("success"), QStringLiteral("导出"), header);
    toggle_->setChecked(layout::is_region_chosen(workspace.region_choices(), index));
    header_layout->addWidget(title);
    header_layout->addStretch(1);
    header_layout->addWidget(toggle_);
    // A card left from before a new layout (a document opened meanwhile)
    // has no choice to write.
    model::WorkspaceModel* model = &workspace;
    connect(toggle_, &ToggleSwitch::toggled_by_user, model, [model, index](bool on) {
        if (index < static_cast<std::int64_t>(model->region_choices().size()))
            model->set_region_chosen(index, on);
    });
    column->addWidget(header);

    canvas_ = new PreviewCanvas(card_, this);
    canvas_->setFixedSize(view_width, view_height);
    canvas_->set_background(QColor("#e0e0e0"));
    canvas_->create_text(view_width / 2.0, view_height / 2.0, QStringLiteral("等待加载..."),
                         canvas_->font(), QColor("#666"));
    column->addSpacing(5);
    column->addWidget(canvas_);
    column->addSpacing(5);

    canvas_->setProperty(kPreviewMetaProperty, meta_to_variant(meta));
    connect(canvas_, &PreviewCanvas::double_clicked, this,
            [this, meta] { emit enlarge_requested(meta); });
}

}  // namespace carvelle
