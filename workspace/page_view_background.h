#pragma once

#include <QColor>

namespace carvelle {

// The page view's grey behind a document's page, whatever the theme.
inline const QColor kPageViewBackground(0x55, 0x55, 0x55);

}  // namespace carvelle
