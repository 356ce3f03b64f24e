#include "ui/widgets/toggle_switch.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/theme/theme.h"

namespace carvelle {

namespace {
constexpr int kTrackWidth = 34;
constexpr int kTrackHeight = 18;
constexpr int kTextGap = 6;
}  // namespace

ToggleSwitch::ToggleSwitch(QString role, QString text, QWidget* parent)
    : QAbstractButton(parent), role_(std::move(role)) {
    setText(text);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(theme::notifier(), &theme::Notifier::theme_changed, this,
            qOverload<>(&QWidget::update));
}

void ToggleSwitch::nextCheckState() {
    // The user's click: the switch flips, then whoever owns the value hears.
    setChecked(!isChecked());
    emit toggled_by_user(isChecked());
}

QSize ToggleSwitch::sizeHint() const {
    int width = kTrackWidth + 2;
    if (!text().isEmpty()) width += kTextGap + fontMetrics().horizontalAdvance(text());
    return {width, std::max(kTrackHeight + 4, fontMetrics().height() + 2)};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const theme::Theme& t = theme::current_theme();
    const bool on = isChecked();
    QColor background = t.color("bg");
    // Track and outline stand out from the background at 3:1 in every theme:
    // the role and line colours where they do, a readable shade otherwise.
    QColor accent = theme::readable(t.color(role_), background, 3.0);
    QColor border = theme::readable(theme::line_color(t), background, 3.0);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF track(1, (height() - kTrackHeight) / 2.0, kTrackWidth, kTrackHeight);
    double radius = kTrackHeight / 2.0;
    p.setPen(QPen(on ? accent : border, 1.5));
    p.setBrush(on ? accent : background);
    p.drawRoundedRect(track, radius, radius);

    double knob = kTrackHeight - 6;
    double knob_x = on ? track.right() - 3 - knob : track.left() + 3;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? background : border.darker(115));
    p.drawEllipse(QRectF(knob_x, track.top() + 3, knob, knob));

    if (!text().isEmpty()) {
        p.setPen(theme::readable(t.color("fg"), background));
        QRect text_rect(kTrackWidth + 2 + kTextGap, 0, width() - kTrackWidth - kTextGap, height());
        p.drawText(text_rect, Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    // Keyboard focus: a ring around the track in the text colour, clear in
    // every theme and apart from the track's own on/off colours.
    if (hasFocus()) {
        p.setPen(QPen(t.color("fg"), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(track.adjusted(-1, -1.5, 1, 1.5), radius + 1.5, radius + 1.5);
    }
}

}  // namespace carvelle
