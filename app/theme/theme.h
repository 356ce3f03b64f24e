#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <map>
#include <vector>

class QWidget;

namespace carvelle::theme {

// A named colour theme: a type ("light" or "dark") and colour roles:
// primary, secondary, success, info, warning, danger, light, dark, bg, fg,
// selectbg, selectfg, border, inputfg, inputbg, active.
struct Theme {
    QString name;
    QString type;
    std::map<QString, QColor> colors;
    QColor color(const QString& role) const;
};

// Every theme, in menu order ("cosmo" first).
const std::vector<Theme>& all_themes();
QStringList theme_names();
const Theme* find_theme(const QString& name);

// The theme in use.
const Theme& current_theme();
// Makes `name` the theme in use: application palette and the generated
// style sheet that maps every role and look to its colours. Emits
// notifier()->theme_changed().
void use_theme(const QString& name);

// Marks a widget as drawn in a colour role with a look; the theme's style
// sheet styles it. Looks: "solid", "outline", "toolbutton" (outlined radio
// drawn as a tool button), "label", "inverse" (inverted label), "frame"
// (background frame), "labelframe", "striped" (progress bar), "round"
// (scrollbar). Role "" means the default (primary).
void set_role(QWidget* widget, const QString& role, const QString& look = "solid");

// Gives a widget one of the program's custom styles ("NoBorder.Treeview",
// "Custom.TMenubutton", "Float.TButton") and repolishes it.
void set_style_name(QWidget* widget, const QString& style_name);

class Notifier : public QObject {
    Q_OBJECT
signals:
    void theme_changed();
};
Notifier* notifier();

}  // namespace carvelle::theme
