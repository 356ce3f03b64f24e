#include "app/ui_post.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace carvelle {

void post_to_ui(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

}  // namespace carvelle
