#include "workspace/page_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "model/workspace_model.h"
#include "ui/theme/theme.h"
#include "ui/theme/themed_style.h"
#include "ui/widgets/elided_label.h"
#include "workspace/page_set_bar.h"
#include "workspace/page_view.h"

namespace carvelle {

namespace {

constexpr int kRefusedNoticeMs = 4000;

constexpr int kMinimumWidth = 440;
constexpr int kMinimumHeight = 320;

// The floating page buttons: a 1-pixel border in the border colour around a
// centred bold label; under the pointer or pressed, selection colours.
void define_float_button_style() {
    theme::define_themed_style(
        "QPushButton", "float_button",
        "%1 { background-color: %2; color: %3; border: 1px solid %4; padding: 0px;"
        " font-family: \"Segoe UI\"; font-size: 12pt; font-weight: bold; text-align: center; }\n"
        "%1:hover, %1:pressed { background-color: %5; color: %6; border: 1px solid %4; }\n",
        {"bg", "fg", "border", "selectbg", "selectfg"});
}

QPushButton* make_float_button(const QString& text, const QString& tip, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    theme::set_style_name(button, QStringLiteral("float_button"));
    button->setFocusPolicy(Qt::NoFocus);
    button->ensurePolished();  // measure with the style's own font
    const int char_width = button->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    button->setFixedWidth(std::max(char_width * 3 + 12, 32));
    button->setToolTip(tip);
    button->hide();
    return button;
}

}  // namespace

PageArea::PageArea(model::WorkspaceModel* workspace, model::PageRenderService* renderer,
                   model::GutterService* gutters, QWidget* parent)
    : QFrame(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("canvas_area"));
    // The window's layout takes its smallest size from its parts: the page
    // view keeps a usable size instead of shrinking to a sliver.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(5, 5, 5, 5);
    column->setSpacing(0);

    info_bar_ = new ElidedLabel(this);
    info_bar_->setObjectName(QStringLiteral("info_bar"));
    info_bar_->setAlignment(Qt::AlignCenter);
    theme::set_role(info_bar_, QStringLiteral("primary"), QStringLiteral("label"));
    zoom_label_ = new QLabel(this);
    zoom_label_->setObjectName(QStringLiteral("zoom_label"));
    zoom_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    zoom_label_->setToolTip(tr("缩放比例 (Ctrl+0 适应窗口)"));
    theme::set_role(zoom_label_, QStringLiteral("primary"), QStringLiteral("label"));
    zoom_label_->hide();
    auto* info_row = new QHBoxLayout;
    info_row->setContentsMargins(0, 0, 0, 0);
    info_row->setSpacing(6);
    info_row->addWidget(info_bar_, 1);
    info_row->addWidget(zoom_label_);
    // The page-set strip shares the row, so that the page view keeps its height.
    page_set_bar_ = new PageSetBar(workspace, this);
    info_row->insertWidget(0, page_set_bar_);
    column->addLayout(info_row);
    column->addSpacing(5);

    page_view_ = new PageView(workspace, renderer, gutters, this);
    column->addWidget(page_view_, 1);

    define_float_button_style();
    previous_button_ = make_float_button(QStringLiteral("\u276E"), tr("上一页 (PageUp)"), this);
    next_button_ = make_float_button(QStringLiteral("\u276F"), tr("下一页 (PageDown)"), this);
    connect(previous_button_, &QPushButton::clicked, this, [this] { workspace_->step_page(-1); });
    connect(next_button_, &QPushButton::clicked, this, [this] { workspace_->step_page(1); });

    // The info bar names the page whose picture is now shown; the buttons
    // move with the page and its handles.
    connect(page_view_, &PageView::picture_shown, this, &PageArea::show_page_name);
    connect(page_view_, &PageView::view_changed, this, &PageArea::place_buttons);
    connect(page_view_, &PageView::view_changed, this, &PageArea::show_zoom);
    connect(page_view_, &PageView::picture_shown, this, &PageArea::show_zoom);
    connect(workspace_, &model::WorkspaceModel::layout_changed, this, &PageArea::show_page_set);
    connect(workspace_, &model::WorkspaceModel::refused_on_page, this, [this] {
        show_notice(tr("此页不按所选页面的布局：请把“应用于”改为“当前页”，或先恢复为全文布局"),
                    kRefusedNoticeMs);
    });
    apply_border();
    connect(theme::notifier(), &theme::Notifier::theme_changed, this, &PageArea::apply_theme);
}

void PageArea::show_notice(const QString& text, int ms) {
    info_bar_->show_notice(text, ms);
}

QString PageArea::page_set_text() const {
    // Nothing for a page that follows the document's layout.
    const int set = workspace_->set_of_page(workspace_->current_page());
    if (set < 0) return {};
    const layout::PageSet& own = workspace_->document_layout().sets[static_cast<std::size_t>(set)];
    if (own.layout.whole) return tr("  |  整页不分割");
    if (own.pages == layout::PageSelection::odd_pages()) return tr("  |  奇数页布局");
    if (own.pages == layout::PageSelection::even_pages()) return tr("  |  偶数页布局");
    return tr("  |  页面组 %1 的布局").arg(QString::fromStdString(own.pages.to_text()));
}

void PageArea::show_page_name() {
    const QString page =
        tr("  |  第 %1 / %2 页").arg(workspace_->current_page() + 1).arg(workspace_->page_count());
    info_bar_->set_parts(tr("当前文件: "), workspace_->document_path(), page + page_set_text());
    place_buttons();
}

void PageArea::show_page_set() {
    // New parts end a notice: only a change of the page's set is shown at once.
    const QString page =
        tr("  |  第 %1 / %2 页").arg(workspace_->current_page() + 1).arg(workspace_->page_count());
    const QString suffix = page + page_set_text();
    if (info_bar_->full_text().endsWith(suffix)) return;
    if (!page_view_->picture().has_value()) return;
    info_bar_->set_parts(tr("当前文件: "), workspace_->document_path(), suffix);
}

void PageArea::show_zoom() {
    const bool shown = page_view_->picture().has_value();
    // Whole percent, as the steps of the wheel are told apart by it.
    if (shown) zoom_label_->setText(QStringLiteral("%1%").arg(qRound(page_view_->zoom() * 100)));
    zoom_label_->setVisible(shown);
}

void PageArea::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    place_buttons();
}

void PageArea::place_buttons() {
    const int w = width();
    const int h = height();
    const bool open = workspace_->document()->has_document();
    // The cut lines' handles and labels in the buttons' coordinates: a
    // button never covers one.
    std::vector<QRect> handles;
    if (open) {
        const QPoint origin = page_view_->mapTo(this, QPoint(0, 0));
        for (const QRect& handle : page_view_->handle_rects())
            handles.push_back(handle.translated(origin));
        // Nor a line's percentage label beside its handle.
        const QPoint drawing = origin + page_view_->contentsRect().topLeft();
        for (const PageView::OverlayText& label : page_view_->line_labels())
            handles.push_back(label.box.toAlignedRect().translated(drawing));
    }
    auto place = [&handles, h](QPushButton* button, bool shown, int x, int y, bool anchor_left) {
        if (!shown) {
            button->hide();
            return;
        }
        button->adjustSize();  // keeps the fixed width of three characters
        const QSize size = button->size();
        QRect at(QPoint(anchor_left ? x : x - size.width(), y - size.height() / 2), size);
        // Lift the button above every handle it would cover, or below them
        // when there is no room above.
        const auto covered = [&handles](const QRect& r) {
            for (const QRect& handle : handles)
                if (r.adjusted(-3, -3, 3, 3).intersects(handle)) return &handle;
            return static_cast<const QRect*>(nullptr);
        };
        QRect lifted = at;
        while (const QRect* handle = covered(lifted)) lifted.moveBottom(handle->top() - 4);
        if (lifted.top() < 0) {
            lifted = at;
            while (const QRect* handle = covered(lifted)) lifted.moveTop(handle->bottom() + 4);
            if (lifted.bottom() >= h) lifted = at;
        }
        button->move(lifted.topLeft());
        button->show();
        button->raise();
    };
    const int page = workspace_->current_page();
    place(previous_button_, open && page > 0, static_cast<int>(w * 0.02), static_cast<int>(h * 0.5),
          true);
    place(next_button_, open && page < workspace_->page_count() - 1, static_cast<int>(w * 0.98),
          static_cast<int>(h * 0.5), false);
}

void PageArea::apply_border() {
    // The page view's 1-pixel border: secondary, primary while it has the
    // keyboard focus.
    const theme::Theme& t = theme::current_theme();
    theme::set_focus_border(page_view_, 1, t.color(QStringLiteral("secondary")),
                            t.color(QStringLiteral("primary")));
}

void PageArea::apply_theme() {
    define_float_button_style();
    apply_border();
    // Without a document the page view takes the theme's background.
    page_view_->follow_theme(theme::current_theme().color(QStringLiteral("bg")));
}

}  // namespace carvelle
