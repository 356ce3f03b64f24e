#include "app/control_panel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "exporting/export_plan.h"
#include "layout/cut_lines.h"
#include "model/workspace_model.h"
#include "ui/theme/theme.h"
#include "ui/widgets/toggle_switch.h"

namespace carvelle {

namespace {

// Source texts, translated where they are shown.
const char* const kDetectText =
    QT_TRANSLATE_NOOP("carvelle::ControlPanel", "\u2317 自动检测分割线");
const char* const kDetectingText = QT_TRANSLATE_NOOP("carvelle::ControlPanel", "\u2317 正在检测…");

// The parent owns the returned line, but the caller still has to add it to a layout.
QFrame* separator_line(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    theme::set_role(line, "border", "separator");
    return line;
}

// One option row, added to `into` (and its widget): text at the left, a
// round toggle switch at the right, named by that text for screen readers.
ToggleSwitch* add_option_row(QVBoxLayout* into, const QString& text, const QString& role) {
    // The row becomes a child of the widget that `into` lays out, so `into` must already be
    // installed on its widget when this is called.
    auto* row = new QFrame(into->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(20);
    layout->addWidget(new QLabel(text, row));
    // The stretch takes the free width, which pushes the switch to the right edge however long the
    // caption is.
    layout->addStretch(1);
    auto* toggle = new ToggleSwitch(role, QString(), row);
    toggle->setAccessibleName(text);
    layout->addWidget(toggle);
    // Both callers set the column's own spacing to 0, so these are the only gaps: 4 below one row
    // and 4 above the next put neighbouring rows 8 pixels apart.
    into->addSpacing(4);
    into->addWidget(row);
    into->addSpacing(4);
    return toggle;
}

// A button added to `into` (and its widget) between spacings `above` and
// `below`.
QPushButton* add_button(QVBoxLayout* into, const QString& text, const QString& role,
                        const QString& look, int above, int below) {
    auto* button = new QPushButton(text, into->parentWidget());
    theme::set_role(button, role, look);
    // The spacings of neighbours add up: two buttons added with 2 and 2 stand 4 pixels apart.
    into->addSpacing(above);
    into->addWidget(button);
    into->addSpacing(below);
    return button;
}

// Creating the layout with the widget installs it there and makes the widget its owner. With
// margins and spacing at 0, every gap in such a column comes from an explicit addSpacing call.
QVBoxLayout* plain_column(QWidget* widget) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

}  // namespace

ControlPanel::ControlPanel(model::WorkspaceModel* workspace, QWidget* parent)
    : QFrame(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("control_panel"));
    setFixedWidth(220);
    theme::set_role(this, "bg", "frame");
    QVBoxLayout* panel = plain_column(this);

    auto* title = new QLabel(tr("属性设置"), this);
    QFont title_font(QStringLiteral("微软雅黑"), 12);
    title_font.setBold(true);
    title->setFont(title_font);
    panel->addSpacing(2);
    panel->addWidget(title, 0, Qt::AlignLeft);
    panel->addSpacing(2);
    panel->addWidget(separator_line(this));
    panel->addSpacing(10);

    build_mode_group(panel);
    build_line_buttons(panel);
    build_export_options(panel);
    build_output_settings(panel);
    panel->addStretch(1);
    build_bottom_buttons(panel);

    connect(workspace_, &model::WorkspaceModel::layout_changed, this, &ControlPanel::show_layout);
}

void ControlPanel::build_mode_group(QVBoxLayout* panel) {
    // Split mode group: grid switch and the two direction buttons.
    auto* mode_group = new QGroupBox(tr("分割模式"), this);
    theme::set_role(mode_group, "primary", "labelframe");
    auto* mode = new QVBoxLayout(mode_group);
    mode->setContentsMargins(10, 10, 10, 10);
    mode->setSpacing(0);
    grid_switch_ = add_option_row(mode, tr("启用网格模式"), "warning");
    // The switch shows the model's value, also when the model refused.
    connect(grid_switch_, &ToggleSwitch::toggled_by_user, this, [this](bool on) {
        workspace_->set_grid_mode(on);
        show_layout();
    });
    mode->addSpacing(8);
    mode->addWidget(separator_line(mode_group));
    mode->addSpacing(8);

    auto* direction_row = new QFrame(mode_group);
    auto* direction = new QHBoxLayout(direction_row);
    direction->setContentsMargins(0, 0, 0, 0);
    direction->setSpacing(0);
    direction_group_ = new QButtonGroup(direction_row);
    direction_group_->setExclusive(true);
    const auto add_direction = [&](const QString& text, layout::Axis axis) {
        auto* button = new QToolButton(direction_row);
        button->setText(text);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The button is known by its axis's name.
        button->setProperty("value", QString::fromUtf8(layout::axis_name(axis)));
        theme::set_role(button, "primary", "toolbutton");
        direction_group_->addButton(button);
        direction->addSpacing(2);
        direction->addWidget(button, 1);
        direction->addSpacing(2);
        // A click runs the direction's rule, also when the button was
        // already selected; the buttons then show the model's direction (a
        // refused click included).
        connect(button, &QToolButton::clicked, this, [this, axis] {
            workspace_->set_direction(axis);
            show_layout();
        });
    };
    add_direction(tr("\u2630 横向分割"), layout::Axis::Horizontal);
    add_direction(tr("\u2AF4 纵向分割"), layout::Axis::Vertical);
    mode->addWidget(direction_row);
    show_layout();
    panel->addSpacing(5);
    panel->addWidget(mode_group);
    panel->addSpacing(5);
}

void ControlPanel::build_line_buttons(QVBoxLayout* panel) {
    // Action group: add, clear and detect.
    auto* actions = new QFrame(this);
    QVBoxLayout* column = plain_column(actions);
    QPushButton* add = add_button(column, tr("+ 添加分割线"), "primary", "outline", 2, 2);
    connect(add, &QPushButton::clicked, workspace_, [this] { workspace_->add_cut_line(); });
    QPushButton* clear = add_button(column, tr("- 清除所有线"), "danger", "outline", 2, 2);
    connect(clear, &QPushButton::clicked, workspace_, [this] { workspace_->clear_lines(); });
    detect_button_ = add_button(column, tr(kDetectText), "primary", "outline", 2, 2);
    detect_button_->setObjectName(QStringLiteral("detect_gutters"));
    // Screen readers name the button by its text (kept so while it works).
    detect_button_->setAccessibleName(detect_button_->text());
    connect(detect_button_, &QPushButton::clicked, this, &ControlPanel::detect_requested);
    panel->addSpacing(10);
    panel->addWidget(actions);
    panel->addSpacing(10);
}

void ControlPanel::build_export_options(QVBoxLayout* panel) {
    // Export options: each switch only sets its option.
    auto* options = new QGroupBox(tr("高级选项"), this);
    theme::set_role(options, "primary", "labelframe");
    auto* options_layout = new QVBoxLayout(options);
    options_layout->setContentsMargins(10, 10, 10, 10);
    options_layout->setSpacing(0);
    using Options = exporting::ExportOptions;
    const struct {
        QString text;
        bool Options::*value;
    } option_rows[] = {
        {tr("自适应横竖版"), &Options::auto_rotate},
        {tr("强制页面拉伸"), &Options::force_fit},
        {tr("智能过滤切片"), &Options::filter_by_ratio},
        {tr("导出所有页面"), &Options::export_all_pages},
        // A true cut: what lies outside a region is removed from its page.
        {tr("清除区域外内容"), &Options::strip_outside},
    };
    for (const auto& row : option_rows) {
        ToggleSwitch* toggle = add_option_row(options_layout, row.text, "success");
        bool Options::*value = row.value;
        toggle->setChecked(workspace_->export_options().*value);
        connect(toggle, &ToggleSwitch::toggled_by_user, this, [this, value](bool on) {
            Options changed = workspace_->export_options();
            changed.*value = on;
            workspace_->set_export_options(changed);
        });
        connect(workspace_, &model::WorkspaceModel::export_options_changed, toggle,
                [this, toggle, value] { toggle->setChecked(workspace_->export_options().*value); });
    }
    panel->addSpacing(10);
    panel->addWidget(options);
    panel->addSpacing(10);
}

void ControlPanel::build_output_settings(QVBoxLayout* panel) {
    // The output paper (a named size, each slice at its own size or a size
    // of the user's), its margin, the order of the output pages, the
    // overlap of neighbouring regions and the trim to the content.
    using exporting::PaperKind;
    using exporting::ReadingOrder;
    auto* group = new QGroupBox(tr("输出设置"), this);
    theme::set_role(group, "primary", "labelframe");
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(10, 2, 10, 2);
    grid->setVerticalSpacing(2);

    auto* paper = new QComboBox(group);
    const std::pair<QString, PaperKind> papers[] = {
        {QStringLiteral("A4"), PaperKind::A4},         {QStringLiteral("A3"), PaperKind::A3},
        {QStringLiteral("A5"), PaperKind::A5},         {QStringLiteral("B5"), PaperKind::B5},
        {QStringLiteral("Letter"), PaperKind::Letter}, {QStringLiteral("Legal"), PaperKind::Legal},
        {tr("原始尺寸"), PaperKind::Source},           {tr("自定义"), PaperKind::Custom},
    };
    for (const auto& [text, kind] : papers) paper->addItem(text, static_cast<int>(kind));
    const auto mm_box = [group](double low, double high) {
        auto* box = new QDoubleSpinBox(group);
        box->setRange(low, high);
        box->setDecimals(1);
        box->setSingleStep(1);
        box->setSuffix(QStringLiteral(" mm"));
        return box;
    };
    // The custom size, width x height, shown only for the custom paper.
    auto* custom_row = new QFrame(group);
    auto* custom = new QHBoxLayout(custom_row);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(4);
    QDoubleSpinBox* custom_width = mm_box(exporting::kMinPaperMm, exporting::kMaxPaperMm);
    QDoubleSpinBox* custom_height = mm_box(exporting::kMinPaperMm, exporting::kMaxPaperMm);
    custom_width->setAccessibleName(tr("宽度"));
    custom_height->setAccessibleName(tr("高度"));
    custom->addWidget(custom_width, 1);
    custom->addWidget(new QLabel(QStringLiteral("\u00D7"), custom_row));
    custom->addWidget(custom_height, 1);
    QDoubleSpinBox* margin = mm_box(0, 100);
    QDoubleSpinBox* overlap = mm_box(0, 100);
    auto* order = new QComboBox(group);
    order->addItem(tr("从左到右"), static_cast<int>(ReadingOrder::LeftToRight));
    order->addItem(tr("从右到左"), static_cast<int>(ReadingOrder::RightToLeft));
    order->addItem(tr("小册子"), static_cast<int>(ReadingOrder::Booklet));
    auto* custom_label = new QLabel(tr("尺寸"), group);
    paper->setAccessibleName(tr("纸张"));
    margin->setAccessibleName(tr("边距"));
    overlap->setAccessibleName(tr("重叠"));
    order->setAccessibleName(tr("顺序"));
    grid->addWidget(new QLabel(tr("纸张"), group), 0, 0);
    grid->addWidget(paper, 0, 1);
    grid->addWidget(custom_label, 1, 0);
    grid->addWidget(custom_row, 1, 1);
    grid->addWidget(new QLabel(tr("边距"), group), 2, 0);
    grid->addWidget(margin, 2, 1);
    // Neighbouring regions reach into each other by this much, for poster
    // tiles to glue.
    grid->addWidget(new QLabel(tr("重叠"), group), 3, 0);
    grid->addWidget(overlap, 3, 1);
    grid->addWidget(new QLabel(tr("顺序"), group), 4, 0);
    grid->addWidget(order, 4, 1);
    auto* trim_row = new QFrame(group);
    auto* trim_layout = new QHBoxLayout(trim_row);
    trim_layout->setContentsMargins(0, 0, 0, 0);
    trim_layout->addWidget(new QLabel(tr("裁掉空白边"), trim_row));
    trim_layout->addStretch(1);
    auto* trim = new ToggleSwitch(QStringLiteral("success"), QString(), trim_row);
    trim->setAccessibleName(tr("裁掉空白边"));
    trim_layout->addWidget(trim);
    grid->addWidget(trim_row, 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);

    const auto show = [this, paper, custom_width, custom_height, custom_row, custom_label, margin,
                       order, overlap, trim] {
        const exporting::ExportOptions& now = workspace_->export_options();
        const QSignalBlocker b1(paper), b2(margin), b3(order), b4(custom_width), b5(custom_height),
            b6(overlap);
        const int p = paper->findData(static_cast<int>(now.paper.kind));
        paper->setCurrentIndex(p < 0 ? 0 : p);
        const bool is_custom = now.paper.kind == PaperKind::Custom;
        if (is_custom) {
            custom_width->setValue(now.paper.width_mm);
            custom_height->setValue(now.paper.height_mm);
        } else if (custom_width->value() <= exporting::kMinPaperMm &&
                   custom_height->value() <= exporting::kMinPaperMm) {
            // A first custom size starts from A4's.
            custom_width->setValue(210);
            custom_height->setValue(297);
        }
        custom_row->setVisible(is_custom);
        custom_label->setVisible(is_custom);
        margin->setValue(now.margin_mm);
        order->setCurrentIndex(order->findData(static_cast<int>(now.order)));
        overlap->setValue(now.overlap_mm);
        trim->setChecked(now.trim);
    };
    show();
    const auto apply = [this, paper, custom_width, custom_height, margin, order, overlap, show] {
        exporting::ExportOptions changed = workspace_->export_options();
        changed.paper = {static_cast<PaperKind>(paper->currentData().toInt())};
        if (changed.paper.kind == PaperKind::Custom) {
            changed.paper.width_mm = custom_width->value();
            changed.paper.height_mm = custom_height->value();
        }
        changed.margin_mm = margin->value();
        changed.order = static_cast<ReadingOrder>(order->currentData().toInt());
        changed.overlap_mm = overlap->value();
        // A margin that leaves no room on the paper is refused: the shown
        // values go back to the ones in force.
        if (exporting::check_options(changed) != exporting::OptionsProblem::None) {
            show();
            return;
        }
        workspace_->set_export_options(changed);
        // The custom size's row comes and goes with the custom paper.
        show();
    };
    connect(paper, &QComboBox::activated, this, apply);
    connect(order, &QComboBox::activated, this, apply);
    for (QDoubleSpinBox* box : {margin, overlap, custom_width, custom_height}) {
        connect(box, &QDoubleSpinBox::editingFinished, this, apply);
        connect(box, &QDoubleSpinBox::valueChanged, this, apply);
    }
    connect(trim, &ToggleSwitch::toggled_by_user, this, [this](bool on) {
        exporting::ExportOptions changed = workspace_->export_options();
        changed.trim = on;
        workspace_->set_export_options(changed);
    });
    connect(workspace_, &model::WorkspaceModel::export_options_changed, group, show);
    // No spacing below: the bottom buttons keep their own above them.
    panel->addWidget(group);
}

void ControlPanel::build_bottom_buttons(QVBoxLayout* panel) {
    // Bottom group, pinned to the bottom edge of the panel.
    auto* bottom = new QFrame(this);
    QVBoxLayout* column = plain_column(bottom);
    QPushButton* preview = add_button(column, tr("\u25CE 预览分割结果"), "info", "solid", 0, 10);
    connect(preview, &QPushButton::clicked, this, &ControlPanel::preview_requested);
    QPushButton* export_button = add_button(column, tr("\u27A4 导出PDF"), "success", "solid", 0, 0);
    connect(export_button, &QPushButton::clicked, this, &ControlPanel::export_requested);
    for (QPushButton* button : {preview, export_button}) {
        button->setProperty("tall", true);
        button->setMinimumHeight(button->sizeHint().height() + 10);
    }
    // The shortcuts work anywhere in the main window; the tooltips name them.
    preview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    preview->setToolTip(
        tr("预览分割结果 (%1)").arg(preview->shortcut().toString(QKeySequence::NativeText)));
    export_button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    export_button->setToolTip(
        tr("导出PDF (%1)").arg(export_button->shortcut().toString(QKeySequence::NativeText)));
    panel->addSpacing(20);
    panel->addWidget(bottom);
    panel->addSpacing(20);
}

void ControlPanel::show_layout() {
    grid_switch_->setChecked(workspace_->grid_mode());
    const QString now = QString::fromUtf8(layout::axis_name(workspace_->direction()));
    for (QAbstractButton* b : direction_group_->buttons())
        b->setChecked(b->property("value").toString() == now);
}

void ControlPanel::set_detecting(bool detecting) {
    // A focused button that is disabled hands the focus on to the next
    // control, an export switch that the next Space would flip. The panel
    // holds the focus meanwhile (keys do nothing there) and gives it back
    // once the button works again, unless the user has moved it on.
    if (detecting && detect_button_->hasFocus()) {
        setFocus(Qt::OtherFocusReason);
        focus_to_return_ = true;
    }
    detect_button_->setEnabled(!detecting);
    if (!detecting && focus_to_return_) {
        focus_to_return_ = false;
        if (hasFocus()) detect_button_->setFocus(Qt::OtherFocusReason);
    }
    detect_button_->setText(tr(detecting ? kDetectingText : kDetectText));
    detect_button_->setAccessibleName(detect_button_->text());
}

}  // namespace carvelle
