/*
 * Fills a rule template with colours of the theme in use and registers the result through
 * define_style.
 */
#include "ui/theme/themed_style.h"

#include <QString>

#include "ui/theme/theme.h"

namespace carvelle::theme {

void define_themed_style(const char* widget_class, const char* name, const char* rules,
                         std::initializer_list<const char*> roles) {
    const Theme& t = current_theme();
    QString sheet = QString(rules).arg(style_selector(widget_class, name));
    // Each arg() replaces the lowest-numbered marker left, so the first role fills %2.
    for (const char* role : roles) sheet = sheet.arg(themed_color(t, role).name());
    define_style(name, sheet);
}

}  // namespace carvelle::theme
