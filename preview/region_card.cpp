#include "preview/region_card.h"

#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "layout/region_grid.h"
#include "model/workspace_model.h"
#include "preview/region_picture.h"
#include "ui/widgets/toggle_switch.h"

namespace carvelle {

namespace {
constexpr double kUnchosenOpacity = 0.35;
}  // namespace

RegionCard::RegionCard(model::WorkspaceModel& workspace, std::int64_t index, int sequence,
                       const PreviewMeta& meta, int view_width, int view_height, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    sequence_ = sequence;
    auto* title = new QLabel(tr("区域 %1").arg(sequence), header);
    title_ = title;
    title->setFont(QFont(QStringLiteral("微软雅黑"), 9, QFont::Bold));
    toggle_ = new ToggleSwitch(QStringLiteral("success"), tr("导出"), header);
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
    // Choices made elsewhere (the preview's bulk menu) reach the card too.
    connect(model, &model::WorkspaceModel::choices_changed, this, [this, model, index] {
        show_choice(layout::is_region_chosen(model->region_choices(), index));
    });
    column->addWidget(header);

    picture_ = new RegionPicture(meta, this);
    picture_->setFixedSize(view_width, view_height);
    picture_->set_background(QColor("#e0e0e0"));
    picture_->set_placeholder(tr("等待加载..."), QColor("#666"));
    column->addSpacing(5);
    column->addWidget(picture_);
    column->addSpacing(5);

    connect(picture_, &RegionPicture::double_clicked, this,
            [this, meta] { emit enlarge_requested(meta); });
    show_choice(toggle_->isChecked());
}

void RegionCard::show_choice(bool chosen) {
    // A filtered region is left out of the export whatever its choice says,
    // and its switch says so.
    if (filtered_) chosen = false;
    if (toggle_->isChecked() != chosen) toggle_->setChecked(chosen);
    // A region left out is drawn faded, so that it does not pass for one that
    // is exported at a glance.
    if (chosen) {
        picture_->setGraphicsEffect(nullptr);
    } else if (picture_->graphicsEffect() == nullptr) {
        auto* fade = new QGraphicsOpacityEffect(picture_);
        fade->setOpacity(kUnchosenOpacity);
        picture_->setGraphicsEffect(fade);
    }
}

void RegionCard::show_unreadable(const QString& reason) {
    toggle_->setChecked(false);
    toggle_->setEnabled(false);
    picture_->set_placeholder(tr("无法读取此页") + QLatin1Char('\n') + reason, QColor("#333"));
    picture_->setToolTip(reason);
}

void RegionCard::show_filtered() {
    filtered_ = true;
    toggle_->setChecked(false);
    toggle_->setEnabled(false);
    toggle_->setText(tr("已过滤"));
    const QString why = tr("宽高比超出范围，已过滤");
    toggle_->setToolTip(why);
    picture_->setToolTip(why);
    picture_->set_dimmed(true);
}

void RegionCard::show_output_page(int page) {
    title_->setText(tr("区域 %1 \u2192 第 %2 页").arg(sequence_).arg(page));
}

QString RegionCard::title() const {
    return title_->text();
}

void RegionCard::show_too_small() {
    picture_->set_placeholder(tr("区域过小"), QColor("#555"));
}

}  // namespace carvelle
