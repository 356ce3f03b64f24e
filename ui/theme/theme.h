#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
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
    // "#rrggbb" of a role.
    QString hex(const QString& role) const { return color(role).name(); }
    bool is_light() const { return type == QLatin1String("light"); }
};

// Every theme, in menu order ("cosmo" first). Read from the embedded
// themes.json.
const std::vector<Theme>& all_themes();
QStringList theme_names();
const Theme* find_theme(const QString& name);

// The theme in use ("cosmo" until use_theme picks another).
const Theme& current_theme();
// Makes `name` the theme in use: application palette and the generated
// style sheet that maps every role and look to its colours, followed by the
// custom styles defined so far (as they were defined). Emits
// notifier()->theme_changed(). An unknown name changes nothing.
void use_theme(const QString& name);

// Marks a widget as drawn in a colour role with a look; the theme's style
// sheet styles it and follows every theme switch. Looks: "solid",
// "outline", "toolbutton" (outlined radio/check button drawn as a tool
// button, filled while checked), "label", "inverse" (inverted label),
// "frame" (background frame), "labelframe" (group box, title in the role
// colour), "separator" (1-pixel line), "striped" (progress bar), "round"
// (scrollbar with a rounded handle). Role "" means the look's default
// colour: primary for buttons, tool buttons, progress bars; the foreground
// for labels and group box titles; the background for frames; a neutral
// handle for scrollbars. Besides the colour roles, "bg" and "fg" are roles
// too. Text and outlines drawn straight on the background, or inside a
// "light", "secondary" or "dark" frame, take the role colour where it reads
// against that at 4.5:1 (outlines 3:1) and the nearest shade of it that does
// otherwise; text on a fill is on_color. Safe to call on a widget that is
// already shown.
void set_role(QWidget* widget, const QString& role, const QString& look = "solid");

// The roles and looks that the generated style sheet covers.
QStringList roles();
QStringList looks();

// The style rules of one role and look: the single place where a role and a
// look turn into colours. `role` may be "" (the look's default).
QString look_rules(const Theme& theme, const QString& role, const QString& look);
// The whole generated style sheet of a theme, without the custom styles.
QString application_style_sheet(const Theme& theme);
// The text colour that reads on a fill of `role` at 4.5:1: the theme's own
// choice where it does, else another of its text colours, else black or white.
QColor on_color(const Theme& theme, const QString& role);

// WCAG contrast ratio of two colours (relative luminance, 1 to 21).
double contrast(const QColor& a, const QColor& b);
// `colour` where it reaches `minimum` contrast against `behind`, else the
// nearest shade of it towards black or white that does.
QColor readable(const QColor& colour, const QColor& behind, double minimum = 4.5);
// A colour named as a custom style names it: a role ("primary"), text on a
// role's fill ("on:primary"), or a role made readable on another role
// ("primary/bg", at 4.5:1).
QColor themed_color(const Theme& theme, const QString& colour);

// ---- named custom styles ---------------------------------------------------
// A custom style is a named set of style rules written against
// style_selector(); a widget uses it through set_style_name. Defining a style
// again replaces its rules; the installed style sheet is updated at once and
// every widget that uses the style shows the new values.

// The selector of widgets of `widget_class` that use the custom style `name`,
// e.g. style_selector("QTreeView", "NoBorder.Treeview").
QString style_selector(const QString& widget_class, const QString& name);
void define_style(const QString& name, const QString& rules);
// The rules last defined for `name` ("" when never defined).
QString defined_style(const QString& name);
// Makes `widget` use the custom style `name` (the dynamic property
// "carvelleStyle") and repolishes it.
void set_style_name(QWidget* widget, const QString& name);

// While a batch exists, style sheet changes (use_theme, define_style) are
// collected and installed once when the outermost batch ends, so a theme
// switch with several style definitions restyles the widgets only once.
class StyleBatch {
  public:
    StyleBatch();
    ~StyleBatch();
    StyleBatch(const StyleBatch&) = delete;
    StyleBatch& operator=(const StyleBatch&) = delete;
};

// The colour of lines and outlines that must show against the background
// (group box borders, separators, the off track of a switch): "border" in
// light themes, "selectbg" in dark ones, whose "border" is often the
// background itself.
QColor line_color(const Theme& theme);

// A classic highlight border `width` pixels wide around `widget`: `normal`
// while it does not have the keyboard focus, `focused` while it has. Replaces
// the widget's own style sheet.
void set_focus_border(QWidget* widget, int width, const QColor& normal, const QColor& focused);

class Notifier : public QObject {
    Q_OBJECT
  signals:
    void theme_changed();
};
Notifier* notifier();

}  // namespace carvelle::theme
