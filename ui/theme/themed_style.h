#pragma once

#include <initializer_list>

namespace carvelle::theme {

// Defines the custom style `name` for widgets of `widget_class` from the
// theme in use: in `rules`, %1 stands for the style's selector and %2, %3, ...
// for the colours of `roles`, in order (each named as themed_color names
// it: "fg", "on:primary", "primary/bg"). Called again after a theme switch,
// it gives the style the new theme's colours.
void define_themed_style(const char* widget_class, const char* name, const char* rules,
                         std::initializer_list<const char*> roles);

}  // namespace carvelle::theme
