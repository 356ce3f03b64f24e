#include "export_view/progress_dialog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "exporting/export_runner.h"
#include "ui/dialogs.h"
#include "ui/theme/theme.h"
#include "ui/window_geometry.h"

namespace carvelle {

namespace {

constexpr int kWidth = 450;
constexpr int kHeight = 200;
constexpr int kBarLength = 350;

// Gives a widget a colour role and makes the style sheet take it at once
// (dynamic properties are only read when a widget is polished).
void restyle(QWidget* widget, const QString& role, const QString& look) {
    theme::set_role(widget, role, look);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

// Adds `widget` centred horizontally with `above` and `below` pixels of space.
void stack(QVBoxLayout* layout, QWidget* widget, int above, int below) {
    layout->addSpacing(above);
    layout->addWidget(widget, 0, Qt::AlignHCenter);
    layout->addSpacing(below);
}

}  // namespace

ExportProgressDialog::ExportProgressDialog(QWidget* parent, const QString& title)
    : QDialog(parent) {
    setObjectName(QStringLiteral("export_progress_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    info_label_ = new QLabel(tr("正在处理页面，请稍候..."), this);
    info_label_->setObjectName(QStringLiteral("export_info_label"));
    info_label_->setFont(QFont(QStringLiteral("Arial"), 10));
    info_label_->setAlignment(Qt::AlignHCenter);
    stack(layout, info_label_, 20, 10);

    progress_bar_ = new QProgressBar(this);
    progress_bar_->setObjectName(QStringLiteral("export_progress_bar"));
    progress_bar_->setOrientation(Qt::Horizontal);
    progress_bar_->setFixedWidth(kBarLength);
    progress_bar_->setRange(0, 100 * kBarUnitsPerPercent);
    progress_bar_->setValue(0);
    progress_bar_->setTextVisible(false);
    theme::set_role(progress_bar_, QStringLiteral("primary"), QStringLiteral("striped"));
    stack(layout, progress_bar_, 10, 10);

    status_label_ = new QLabel(tr("准备开始..."), this);
    status_label_->setObjectName(QStringLiteral("export_status_label"));
    status_label_->setAlignment(Qt::AlignHCenter);
    // A long error message wraps within the dialog's width instead of
    // widening the dialog beyond the screen.
    status_label_->setWordWrap(true);
    status_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_label_->setContentsMargins(10, 0, 10, 0);
    theme::set_role(status_label_, QStringLiteral("secondary"), QStringLiteral("label"));
    layout->addSpacing(5);
    layout->addWidget(status_label_);

    // The written file's name (its full path in the tooltip), once it is done.
    file_label_ = new QLabel(this);
    file_label_->setObjectName(QStringLiteral("export_file_label"));
    file_label_->setAlignment(Qt::AlignHCenter);
    file_label_->setWordWrap(true);
    file_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    file_label_->setContentsMargins(10, 0, 10, 0);
    file_label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::set_role(file_label_, QStringLiteral("secondary"), QStringLiteral("label"));
    layout->addWidget(file_label_);
    file_label_->hide();
    layout->addSpacing(5);

    // The buttons sit in a box that carries their 15 pixels above and below,
    // so that nothing of them takes room until they are shown.
    button_box_ = new QWidget(this);
    auto* box_layout = new QHBoxLayout(button_box_);
    box_layout->setContentsMargins(10, 15, 10, 15);
    box_layout->addStretch(1);
    open_file_button_ = new QPushButton(tr("打开文件"), button_box_);
    open_file_button_->setObjectName(QStringLiteral("export_open_file_button"));
    theme::set_role(open_file_button_, QStringLiteral("primary"), QStringLiteral("solid"));
    box_layout->addWidget(open_file_button_);
    connect(open_file_button_, &QPushButton::clicked, this, [this] { open_path(output_path_); });
    open_folder_button_ = new QPushButton(tr("打开所在文件夹"), button_box_);
    open_folder_button_->setObjectName(QStringLiteral("export_open_folder_button"));
    theme::set_role(open_folder_button_, QStringLiteral("primary"), QStringLiteral("solid"));
    box_layout->addWidget(open_folder_button_);
    connect(open_folder_button_, &QPushButton::clicked, this,
            [this] { open_path(QFileInfo(output_path_).absolutePath()); });
    open_file_button_->hide();
    open_folder_button_->hide();
    close_button_ = new QPushButton(tr("确定"), button_box_);
    close_button_->setObjectName(QStringLiteral("export_close_button"));
    theme::set_role(close_button_, QStringLiteral("success"), QStringLiteral("solid"));
    box_layout->addWidget(close_button_);
    box_layout->addStretch(1);
    connect(close_button_, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(button_box_);
    button_box_->hide();
    close_button_->hide();

    layout->addStretch(1);
}

void ExportProgressDialog::set_progress(double percent) {
    progress_value_ = percent;
    progress_bar_->setValue(static_cast<int>(std::lround(percent * kBarUnitsPerPercent)));
}

void ExportProgressDialog::show_progress(double percent, const QString& status) {
    set_progress(percent);
    set_status(status);
    emit progress_shown(percent, status);
}

void ExportProgressDialog::show_writing() {
    set_status(tr("正在写入磁盘..."));
}

QString ExportProgressDialog::skipped_pages_text(const std::vector<int>& pages) {
    // Enough runs to be read at a glance; a longer list ends in the count.
    constexpr std::size_t kShownRuns = 6;
    const std::vector<exporting::PageRun> runs = exporting::page_runs(pages);
    QString list;
    for (std::size_t i = 0; i < runs.size() && i < kShownRuns; ++i) {
        const exporting::PageRun& run = runs[i];
        const QString part = run.first == run.last
                                 ? QString::number(run.first)
                                 : QStringLiteral("%1-%2").arg(run.first).arg(run.last);
        // The list separator is the language's: "3、5" or "3, 5".
        list = list.isEmpty() ? part : tr("%1、%2").arg(list, part);
    }
    int count = 0;
    for (const exporting::PageRun& run : runs) count += run.last - run.first + 1;
    // %n: the count chooses the plural form of a translation.
    if (runs.size() <= kShownRuns) return tr("第 %1 页无法读取，已跳过", nullptr, count).arg(list);
    return tr("第 %1 等 %n 页无法读取，已跳过", nullptr, count).arg(list);
}

void ExportProgressDialog::on_success(int total, int blank, const std::vector<int>& skipped_pages,
                                      int left_out) {
    set_progress(100.0);
    info_label_->setText(tr("导出完成！"));
    restyle(info_label_, QStringLiteral("success"), QStringLiteral("label"));
    // %n: the count chooses the plural form of a translation.
    QString status = tr("成功保存到文件。\n共生成 %n 个页面。", nullptr, total);
    // A blank page must not pass for a complete export.
    if (blank > 0) status += tr("\n其中 %n 个区域无法导出，对应页面为空白", nullptr, blank);
    if (left_out > 0) status += tr("\n%n 个区域过细或没有内容，已略过", nullptr, left_out);
    if (!skipped_pages.empty()) status += QLatin1Char('\n') + skipped_pages_text(skipped_pages);
    set_status(status);
    if (!output_path_.isEmpty()) {
        file_label_->setText(tr("文件: %1").arg(QFileInfo(output_path_).fileName()));
        file_label_->setToolTip(
            QDir::toNativeSeparators(QFileInfo(output_path_).absoluteFilePath()));
        file_label_->show();
        open_file_button_->show();
        open_folder_button_->show();
    }
    state_ = State::Succeeded;
    show_close_button();
    close_button_->setFocus();
}

void ExportProgressDialog::open_path(const QString& path) {
    if (path.isEmpty()) return;
    if (dialogs().open_url(QUrl::fromLocalFile(path))) return;
    dialogs().show_warning(this, tr("无法打开"),
                           tr("没有程序能打开“%1”。").arg(QDir::toNativeSeparators(path)));
}

void ExportProgressDialog::on_error(const QString& message) {
    info_label_->setText(tr("导出过程中发生错误"));
    restyle(info_label_, QStringLiteral("danger"), QStringLiteral("label"));
    set_status(tr("错误信息: ") + message);
    // A fixed colour: the widget's own sheet wins over the theme's.
    status_label_->setStyleSheet(QStringLiteral("color: red;"));
    close_button_->setText(tr("关闭"));
    restyle(close_button_, QStringLiteral("danger"), QStringLiteral("solid"));
    state_ = State::Failed;
    show_close_button();
}

void ExportProgressDialog::set_status(const QString& text) {
    status_label_->setText(text);
    emit status_shown(text);
}

void ExportProgressDialog::show_close_button() {
    close_button_->show();
    button_box_->show();
    // Grow downwards when a wrapped message and the button need more room.
    QLayout* box = layout();
    box->activate();
    const int needed = box->hasHeightForWidth() ? box->totalHeightForWidth(width())
                                                : box->totalSizeHint().height();
    if (needed > height()) resize(width(), needed);
}

void ExportProgressDialog::closeEvent(QCloseEvent* event) {
    if (state_ == State::Running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ExportProgressDialog::reject() {
    // Escape would close the dialog; while the job runs it must stay.
    if (state_ == State::Running) return;
    QDialog::reject();
}

ExportProgressDialog* create_progress_window(QWidget* parent, const QString& title) {
    auto* dialog = new ExportProgressDialog(
        parent, title.isEmpty() ? ExportProgressDialog::tr("正在导出...") : title);
    QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->geometry() : QRect(0, 0, kWidth, kHeight);
    dialog->resize(kWidth, kHeight);
    // Also for a screen smaller than the dialog: the offset goes negative.
    const WindowPosition at = centered_on_screen(area.width(), area.height(), kWidth, kHeight);
    dialog->move(area.x() + at.x, area.y() + at.y);
    dialog->show();
    return dialog;
}

}  // namespace carvelle
