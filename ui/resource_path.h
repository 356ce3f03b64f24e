#pragma once

#include <QString>

namespace carvelle {

// Full path of a resource file: the program's resource folder when it has
// one (the folder beside the executable that the build copies resources to),
// otherwise the current working directory. Existence is not tested.
QString resource_path(const QString& relative_name);

}  // namespace carvelle
