// Minimal theming layer: "cosmo" only (the full set of themes comes later).
#include "app/theme/theme.h"

#include <QApplication>
#include <QWidget>

namespace carvelle::theme {

QColor Theme::color(const QString& role) const {
    // A role the theme lacks gives a default QColor, whose isValid() is false, rather than an
    // error.
    auto it = colors.find(role);
    return it == colors.end() ? QColor() : it->second;
}

const std::vector<Theme>& all_themes() {
    // Built on the first call and constant from then on, so pointers into it, such as those from
    // find_theme, stay good.
    static const std::vector<Theme> themes = {
        {"cosmo",
         "light",
         {{"primary", QColor("#2780e3")}, {"secondary", QColor("#7e8081")},
          {"success", QColor("#3fb618")}, {"info", QColor("#9954bb")},
          {"warning", QColor("#ff7518")}, {"danger", QColor("#ff0039")},
          {"light", QColor("#f8f9fa")}, {"dark", QColor("#373a3c")}, {"bg", QColor("#ffffff")},
          {"fg", QColor("#373a3c")}, {"selectbg", QColor("#7e8081")},
          {"selectfg", QColor("#ffffff")}, {"border", QColor("#ced4da")},
          {"inputfg", QColor("#373a3c")}, {"inputbg", QColor("#fdfdfe")},
          {"active", QColor("#efefef")}}}};
    return themes;
}

QStringList theme_names() {
    QStringList names;
    for (const Theme& t : all_themes()) names << t.name;
    return names;
}

const Theme* find_theme(const QString& name) {
    for (const Theme& t : all_themes())
        if (t.name == name) return &t;
    // Names are compared exactly, case included: "Cosmo" finds nothing.
    return nullptr;
}

namespace {
// Null until use_theme finds a theme by name; current_theme falls back to the first in the list
// meanwhile.
const Theme* current = nullptr;
}

const Theme& current_theme() { return current ? *current : all_themes().front(); }

void use_theme(const QString& name) {
    // An unknown name keeps the theme in use, but theme_changed goes out all the same. It comes
    // after the assignment, so that slots reading current_theme() see the new one.
    if (const Theme* t = find_theme(name)) current = t;
    emit notifier()->theme_changed();
}

void set_role(QWidget* widget, const QString& role, const QString& look) {
    widget->setProperty("role", role.isEmpty() ? QStringLiteral("primary") : role);
    widget->setProperty("look", look);
}

void set_style_name(QWidget* widget, const QString& style_name) {
    widget->setProperty("carvelleStyle", style_name);
}

Notifier* notifier() {
    // Made on first use and never deleted, so callers may keep the pointer.
    static Notifier* instance = new Notifier;
    return instance;
}

}  // namespace carvelle::theme
