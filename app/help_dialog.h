#pragma once

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

// The help dialog's fixed content and the rules that place and colour it;
// HelpDialog is built from these.
namespace carvelle::help {

struct Section {
    QString icon;
    QString title;
    QStringList lines;  // shown joined by line breaks
};

// The sections, in the order shown: the four of the guide, then the
// features beyond it (undo, keys, detection, snapping, opening, export
// options, language).
std::vector<Section> sections();

// The line of the last section that says how a dragged line snaps to gutters
// (one text, so that it follows the way snapping is switched off).
QString snapping_line();

// Top-left corner of the 600 x 560 dialog on a screen of the given size:
// centred, with integer division rounding down and no clamping.
QPoint dialog_position(int screen_width, int screen_height);

// Body text colour: "#555" under a light theme, "#ccc" under any other type.
QString body_color(const QString& theme_type);

// The section icons' font: "Segoe UI Emoji" on Windows, "Apple Color Emoji"
// on every other system, size 16 (the emoji glyphs draw smaller than text of
// the same size).
QFont icon_font(const std::string& os_name);

}  // namespace carvelle::help

namespace carvelle {

// A short operating guide: a fixed-size, application-modal window centred
// on the screen of `parent` (transient for it), in the colours of the theme
// in use when it is built. It is destroyed when it closes; Escape closes it
// through QDialog's own key handling.
class HelpDialog : public QDialog {
    Q_OBJECT
  public:
    explicit HelpDialog(QWidget* parent);
};

}  // namespace carvelle
