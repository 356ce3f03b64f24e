/*
 * Builds the strip that picks which pages the cut-line edits apply to and which pages the two
 * buttons act on. The combo box and the model are tied both ways: a user's choice goes to the
 * model, and the model's signal sets the combo box. The page field is read only when a button is
 * clicked or Enter is pressed, through chosen_pages(), which yields a selection or warns the user.
 * The strip changes no layout itself; it hands the selection to the model.
 */
#include "workspace/page_set_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <utility>

#include "model/error_text.h"
#include "model/workspace_model.h"
#include "ui/dialogs.h"
#include "ui/theme/theme.h"

namespace carvelle {

PageSetBar::PageSetBar(model::WorkspaceModel* workspace, QWidget* parent)
    : QFrame(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("page_set_bar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    apply_to_ = new QComboBox(this);
    apply_to_->setObjectName(QStringLiteral("apply_to"));
    const std::pair<QString, model::ApplyTo> targets[] = {
        {tr("全部页面"), model::ApplyTo::AllPages},
        {tr("奇数页"), model::ApplyTo::OddPages},
        {tr("偶数页"), model::ApplyTo::EvenPages},
        {tr("当前页"), model::ApplyTo::CurrentPage},
    };
    // Each entry carries its enum value as data, and both connections below go by that value, so
    // the entries can be reordered freely.
    for (const auto& [text, target] : targets) apply_to_->addItem(text, static_cast<int>(target));
    auto* apply_label = new QLabel(tr("应用于"), this);
    theme::set_role(apply_label, QStringLiteral("primary"), QStringLiteral("label"));
    apply_label->setBuddy(apply_to_);
    apply_to_->setAccessibleName(apply_label->text());
    apply_to_->setToolTip(tr("分割线的修改应用于哪些页面"));
    row->addWidget(apply_label);
    row->addWidget(apply_to_);
    // activated comes from the user's choice only, not from setCurrentIndex(), so the update from
    // the model below does not come back here as a new choice.
    connect(apply_to_, &QComboBox::activated, this, [this] {
        workspace_->set_apply_to(static_cast<model::ApplyTo>(apply_to_->currentData().toInt()));
    });
    connect(workspace_, &model::WorkspaceModel::apply_to_changed, this,
            [this](model::ApplyTo target) {
                apply_to_->setCurrentIndex(apply_to_->findData(static_cast<int>(target)));
            });
    row->addSpacing(6);

    pages_field_ = new QLineEdit(this);
    pages_field_->setObjectName(QStringLiteral("set_pages"));
    pages_field_->setPlaceholderText(tr("当前页"));
    pages_field_->setToolTip(tr("页码，如 1,3-5,last,odd,even；留空为当前页"));
    // Its placeholder and tooltip say what it is for: no label, so that the
    // info bar beside the strip keeps its room.
    pages_field_->setAccessibleName(tr("页码"));
    // Wide enough for the placeholder plus 24 pixels, and at least 90: a text 50 wide gives 74 and
    // so 90, one 80 wide gives 104.
    pages_field_->setFixedWidth(std::max(
        90, pages_field_->fontMetrics().horizontalAdvance(pages_field_->placeholderText()) + 24));
    row->addWidget(pages_field_);

    whole_ = new QPushButton(tr("整页不分割"), this);
    whole_->setObjectName(QStringLiteral("make_whole"));
    restore_ = new QPushButton(tr("恢复为全文布局"), this);
    restore_->setObjectName(QStringLiteral("restore_layout"));
    whole_->setToolTip(tr("所填的页面（留空为当前页）整页不分割"));
    restore_->setToolTip(tr("所填的页面（留空为当前页）恢复为全文布局"));
    for (QPushButton* button : {whole_, restore_}) {
        theme::set_role(button, QStringLiteral("primary"), QStringLiteral("outline"));
        row->addWidget(button);
    }
    connect(whole_, &QPushButton::clicked, this, [this] {
        layout::PageSelection pages;
        // On false the user has already seen the warning, and the model is left alone.
        if (chosen_pages(pages)) workspace_->make_whole(pages);
    });
    connect(restore_, &QPushButton::clicked, this, [this] {
        layout::PageSelection pages;
        if (chosen_pages(pages)) workspace_->restore_document_layout(pages);
    });
    // Enter in the field leaves those pages whole.
    connect(pages_field_, &QLineEdit::returnPressed, whole_, &QPushButton::click);
}

// Fills `pages` only when it returns true; after a failed parse the caller's selection is
// untouched.
bool PageSetBar::chosen_pages(layout::PageSelection& pages) {
    const QString typed = pages_field_->text().trimmed();
    // A field holding only spaces counts as empty. The current page is looked up at this moment,
    // so the buttons follow the page shown when they are clicked.
    if (typed.isEmpty()) {
        pages = layout::PageSelection::of_pages({workspace_->current_page()});
        return true;
    }
    const layout::PageSelectionParse parsed = layout::parse_page_selection(typed.toStdString());
    // The typed text stays in the field after the warning, so it can be corrected.
    if (!parsed.ok()) {
        dialogs().show_warning(window(), tr("警告"), model::page_list_text(parsed));
        return false;
    }
    pages = parsed.selection;
    return true;
}

}  // namespace carvelle
