#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/carvelle_app.h"
#include "app/theme/theme.h"
#include "app/widgets/toggle_switch.h"

namespace carvelle {

namespace {

QFrame* separator_line(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    theme::set_role(line, "border", "separator");
    return line;
}

}  // namespace

void CarvelleApp::setup_right_panel() {
    auto* panel = new QVBoxLayout(control_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);

    // One option row, added to `into` (and its widget): text at the left, a
    // round toggle switch at the right, named by that text for screen
    // readers.
    auto create_option_row = [](QVBoxLayout* into, const QString& text, const QString& role) {
        auto* row = new QFrame(into->parentWidget());
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 0, 10, 0);
        layout->setSpacing(20);
        layout->addWidget(new QLabel(text, row));
        layout->addStretch(1);
        auto* toggle = new ToggleSwitch(role, QString(), row);
        toggle->setAccessibleName(text);
        layout->addWidget(toggle);
        into->addSpacing(4);
        into->addWidget(row);
        into->addSpacing(4);
        return toggle;
    };

    auto* title = new QLabel(QStringLiteral("属性设置"), control_panel);
    QFont title_font(QStringLiteral("微软雅黑"), 12);
    title_font.setBold(true);
    title->setFont(title_font);
    panel->addSpacing(2);
    panel->addWidget(title, 0, Qt::AlignLeft);
    panel->addSpacing(2);
    panel->addWidget(separator_line(control_panel));
    panel->addSpacing(10);

    // Split mode group: grid switch and the two direction buttons.
    auto* mode_group = new QGroupBox(QStringLiteral("分割模式"), control_panel);
    theme::set_role(mode_group, "primary", "labelframe");
    auto* mode = new QVBoxLayout(mode_group);
    mode->setContentsMargins(10, 10, 10, 10);
    mode->setSpacing(0);
    ToggleSwitch* grid = create_option_row(mode, QStringLiteral("启用网格模式"), "warning");
    grid->setChecked(workspace_->grid_mode());
    // The switch shows the model's value, also when the model refused.
    connect(grid, &ToggleSwitch::toggled_by_user, this, [this, grid](bool on) {
        set_grid_mode(on);
        grid->setChecked(workspace_->grid_mode());
    });
    connect(workspace_, &model::WorkspaceModel::layout_changed, grid,
            [this, grid] { grid->setChecked(workspace_->grid_mode()); });
    mode->addSpacing(8);
    mode->addWidget(separator_line(mode_group));
    mode->addSpacing(8);

    auto* direction_row = new QFrame(mode_group);
    auto* direction = new QHBoxLayout(direction_row);
    direction->setContentsMargins(0, 0, 0, 0);
    direction->setSpacing(0);
    auto* direction_group = new QButtonGroup(direction_row);
    direction_group->setExclusive(true);
    auto make_direction = [&](const QString& text, const QString& value) {
        auto* button = new QToolButton(direction_row);
        button->setText(text);
        button->setCheckable(true);
        button->setChecked(QString::fromStdString(workspace_->direction()) == value);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setProperty("value", value);
        theme::set_role(button, "primary", "toolbutton");
        direction_group->addButton(button);
        direction->addSpacing(2);
        direction->addWidget(button, 1);
        direction->addSpacing(2);
        // A click runs the direction's rule, also when the button was
        // already selected.
        connect(button, &QToolButton::clicked, this,
                [this, value] { set_direction(value.toStdString()); });
    };
    make_direction(QStringLiteral("\u2630 横向分割"), "horizontal");
    make_direction(QStringLiteral("\u2AF4 纵向分割"), "vertical");
    // The buttons show the model's direction (a refused click included).
    const auto show_direction = [this, direction_group] {
        const QString now = QString::fromStdString(workspace_->direction());
        for (QAbstractButton* b : direction_group->buttons())
            b->setChecked(b->property("value").toString() == now);
    };
    connect(workspace_, &model::WorkspaceModel::layout_changed, direction_row, show_direction);
    for (QAbstractButton* b : direction_group->buttons())
        connect(b, &QAbstractButton::clicked, direction_row, show_direction);
    mode->addWidget(direction_row);
    panel->addSpacing(5);
    panel->addWidget(mode_group);
    panel->addSpacing(5);

    // Action group: add and clear.
    auto* actions = new QFrame(control_panel);
    auto* actions_layout = new QVBoxLayout(actions);
    actions_layout->setContentsMargins(0, 0, 0, 0);
    actions_layout->setSpacing(0);
    // A button added to `into` (and its widget) between spacings `above` and `below`.
    auto add_action = [this](const QString& text, const QString& role, const QString& look,
                             std::function<void()> operation, QVBoxLayout* into, int above,
                             int below) {
        auto* button = new QPushButton(text, into->parentWidget());
        theme::set_role(button, role, look);
        connect(button, &QPushButton::clicked, this, operation);
        into->addSpacing(above);
        into->addWidget(button);
        into->addSpacing(below);
        return button;
    };
    add_action(
        QStringLiteral("+ 添加分割线"), "primary", "outline", [this] { add_cut_line(); },
        actions_layout, 2, 2);
    add_action(
        QStringLiteral("- 清除所有线"), "danger", "outline", [this] { clear_lines(); },
        actions_layout, 2, 2);
    btn_detect_gutters = add_action(
        QStringLiteral("\u2317 自动检测分割线"), "primary", "outline", [this] { detect_gutters(); },
        actions_layout, 2, 2);
    btn_detect_gutters->setObjectName(QStringLiteral("detect_gutters"));
    // Screen readers name the button by its text (kept so while it works).
    btn_detect_gutters->setAccessibleName(btn_detect_gutters->text());
    panel->addSpacing(10);
    panel->addWidget(actions);
    panel->addSpacing(10);

    // Export options: they only set their variable.
    auto* options = new QGroupBox(QStringLiteral("高级选项"), control_panel);
    theme::set_role(options, "primary", "labelframe");
    auto* options_layout = new QVBoxLayout(options);
    options_layout->setContentsMargins(10, 10, 10, 10);
    options_layout->setSpacing(0);
    using Options = model::ExportOptionSettings;
    const struct {
        QString text;
        bool Options::*value;
    } option_rows[] = {
        {QStringLiteral("自适应横竖版"), &Options::auto_rotate},
        {QStringLiteral("强制页面拉伸"), &Options::force_fit},
        {QStringLiteral("智能过滤切片"), &Options::filter_by_ratio},
        {QStringLiteral("导出所有页面"), &Options::export_all_pages},
        // A true cut: what lies outside a region is removed from its page.
        {QStringLiteral("清除区域外内容"), &Options::strip_outside},
    };
    for (const auto& row : option_rows) {
        ToggleSwitch* toggle = create_option_row(options_layout, row.text, "success");
        bool Options::*value = row.value;
        toggle->setChecked(workspace_->export_options().*value);
        connect(toggle, &ToggleSwitch::toggled_by_user, this, [this, value](bool on) {
            Options options = workspace_->export_options();
            options.*value = on;
            workspace_->set_export_options(options);
        });
        connect(workspace_, &model::WorkspaceModel::export_options_changed, toggle,
                [this, toggle, value] { toggle->setChecked(workspace_->export_options().*value); });
    }
    panel->addSpacing(10);
    panel->addWidget(options);
    panel->addSpacing(10);

    panel->addStretch(1);

    // Bottom group, pinned to the bottom edge of the panel.
    auto* bottom = new QFrame(control_panel);
    auto* bottom_layout = new QVBoxLayout(bottom);
    bottom_layout->setContentsMargins(0, 0, 0, 0);
    bottom_layout->setSpacing(0);
    QPushButton* preview = add_action(
        QStringLiteral("\u25CE 预览分割结果"), "info", "solid", [this] { preview_cut(); },
        bottom_layout, 0, 10);
    QPushButton* export_button = add_action(
        QStringLiteral("\u27A4 导出PDF"), "success", "solid", [this] { export_pdf(); },
        bottom_layout, 0, 0);
    for (QPushButton* button : {preview, export_button}) {
        button->setProperty("tall", true);
        button->setMinimumHeight(button->sizeHint().height() + 10);
    }
    // The shortcuts work anywhere in the main window; the tooltips name them.
    preview->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    preview->setToolTip(QStringLiteral("预览分割结果 (%1)")
                            .arg(preview->shortcut().toString(QKeySequence::NativeText)));
    export_button->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    export_button->setToolTip(
        QStringLiteral("导出PDF (%1)")
            .arg(export_button->shortcut().toString(QKeySequence::NativeText)));
    panel->addSpacing(20);
    panel->addWidget(bottom);
    panel->addSpacing(20);
}

}  // namespace carvelle
