/*
 * A row of previous and next buttons, a label and a number field for moving between batches
 * counted from 1. User input only emits batch_requested with the wanted number; the bar takes on a
 * new position when show_batch is called, which updates the label, the buttons and the field
 * together.
 */
#include "preview/pagination_bar.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "ui/theme/theme.h"

namespace carvelle {

PaginationBar::PaginationBar(QWidget* parent) : QFrame(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    prev_ = new QPushButton(tr("< 上一页"), this);
    theme::set_role(prev_, "info", "outline");
    label_ = new QLabel(tr("初始化..."), this);
    label_->setFont(QFont("Arial", 10, QFont::Bold));
    next_ = new QPushButton(tr("下一页 >"), this);
    theme::set_role(next_, "info", "outline");
    row->addSpacing(10);
    row->addWidget(prev_);
    row->addSpacing(10 + 20);
    row->addWidget(label_);
    row->addSpacing(20 + 10);
    row->addWidget(next_);

    // Any batch of a long document in one step: its number, then Enter.
    row->addSpacing(20);
    auto* jump_label = new QLabel(tr("跳转到"), this);
    field_ = new QSpinBox(this);
    field_->setObjectName(QStringLiteral("batch_field"));
    // With tracking on, typing 12 would already request batch 1 at the first digit.
    field_->setKeyboardTracking(false);
    // Typed, not stepped: the buttons beside it and the paging keys step.
    field_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    field_->setAlignment(Qt::AlignCenter);
    field_->setPrefix(tr("第 "));
    field_->setSuffix(tr(" 批"));
    field_->setAccessibleName(jump_label->text());
    field_->setToolTip(tr("输入批次后按回车；PageUp / PageDown / Home / End 翻批"));
    jump_label->setBuddy(field_);
    row->addWidget(jump_label);
    row->addSpacing(5);
    row->addWidget(field_);
    row->addSpacing(10);

    connect(field_, &QSpinBox::valueChanged, this, &PaginationBar::batch_requested);
    // batch_ is left as it is here. The bounds come from show_batch, which disables this button at
    // batch 1 and the next one at the last batch.
    connect(prev_, &QPushButton::clicked, this, [this] { emit batch_requested(batch_ - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { emit batch_requested(batch_ + 1); });
}

void PaginationBar::show_batch(int batch, int count, const QString& text) {
    batch_ = batch;
    label_->setText(text);
    prev_->setEnabled(batch > 1);
    next_->setEnabled(batch < count);
    // Both setRange, by clamping, and setValue can emit valueChanged, which would request a batch
    // again while one is merely being shown.
    const QSignalBlocker quiet(field_);
    // The range goes first because setValue clamps to it: with an old maximum of 5, batch 8 of 12
    // would show as 5.
    field_->setRange(1, count);
    field_->setValue(batch);
}

}  // namespace carvelle
