#include "ui/resource_path.h"

#include <QCoreApplication>
#include <QDir>

namespace carvelle {

QString resource_path(const QString& relative_name) {
    // A built program keeps its resources in "resources" beside the
    // executable, an installed one in <prefix>/share/carvelle; anything else
    // looks in the working directory.
    QString app_dir = QCoreApplication::applicationDirPath();
    if (!app_dir.isEmpty()) {
        for (const char* folder : {"resources", "../share/carvelle"}) {
            QDir resources(QDir(app_dir).filePath(QString::fromLatin1(folder)));
            if (resources.exists()) return resources.filePath(relative_name);
        }
    }
    return QDir(QDir::currentPath()).absoluteFilePath(relative_name);
}

}  // namespace carvelle
