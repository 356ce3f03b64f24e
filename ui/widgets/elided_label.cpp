#include "ui/widgets/elided_label.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QTimer>

namespace carvelle {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::set_parts(const QString& prefix, const QString& middle, const QString& suffix) {
    // The same text again (a sharper picture of the page named) is no news:
    // a notice showing stays for its time.
    if (prefix == prefix_ && middle == middle_ && suffix == suffix_) return;
    prefix_ = prefix;
    middle_ = middle;
    suffix_ = suffix;
    notice_.clear();
    ++notice_serial_;
    setToolTip(middle);
    update_shown_text();
}

void ElidedLabel::show_notice(const QString& notice, int milliseconds) {
    notice_ = notice;
    const int serial = ++notice_serial_;
    update_shown_text();
    QTimer::singleShot(milliseconds, this, [this, serial] {
        if (serial != notice_serial_) return;  // new parts or a newer notice
        notice_.clear();
        update_shown_text();
    });
}

QSize ElidedLabel::sizeHint() const {
    // The height of one line; the width is whatever the layout gives.
    return {0, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update_shown_text();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        update_shown_text();
}

void ElidedLabel::update_shown_text() {
    const QFontMetrics metrics(font());
    // A negative indent means QLabel's own choice: half an "x" when the label
    // has a frame, none otherwise.
    int indent = this->indent();
    if (indent < 0) indent = frameWidth() > 0 ? metrics.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    const int room = contentsRect().width() - 2 * margin() - 2 * indent;
    const QString whole = full_text();
    QString shown = whole;
    if (!notice_.isEmpty()) {
        shown = metrics.elidedText(notice_, Qt::ElideRight, std::max(room, 0));
    } else if (metrics.horizontalAdvance(whole) > room) {
        // The parts measured apart can be a few pixels narrower than the
        // joined text (shaping and font fallback across the joins), so the
        // middle gives way further until the whole line fits.
        int middle_room =
            room - metrics.horizontalAdvance(prefix_) - metrics.horizontalAdvance(suffix_);
        for (;;) {
            shown = prefix_ +
                    metrics.elidedText(middle_, Qt::ElideMiddle, std::max(middle_room, 0)) +
                    suffix_;
            const int overflow = metrics.horizontalAdvance(shown) - room;
            if (overflow <= 0 || middle_room <= 0) break;
            middle_room -= std::max(overflow, 1);
        }
    }
    if (shown != text()) QLabel::setText(shown);
}

}  // namespace carvelle
