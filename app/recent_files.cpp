#include "app/recent_files.h"

#include <QFileInfo>
#include <QSettings>

namespace carvelle {
namespace {

const QString kKey = QStringLiteral("recent_files");

// Two names of one file count as one entry.
QString canonical(const QString& path) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? QFileInfo(path).absoluteFilePath() : resolved;
}

void store(const QStringList& entries) {
    QSettings().setValue(kKey, entries);
}

}  // namespace

QStringList RecentFiles::list() {
    QStringList entries;
    // Settings that are not a list of strings count as none.
    for (const QVariant& value : QSettings().value(kKey).toList()) {
        const QString entry = value.toString();
        if (!entry.isEmpty() && !entries.contains(entry)) entries << entry;
    }
    return entries.mid(0, kMaxEntries);
}

void RecentFiles::add(const QString& path) {
    const QString entry = canonical(path);
    QStringList entries = list();
    entries.removeAll(entry);
    entries.prepend(entry);
    store(entries.mid(0, kMaxEntries));
}

void RecentFiles::remove(const QString& path) {
    QStringList entries = list();
    entries.removeAll(path);
    entries.removeAll(canonical(path));
    store(entries);
}

}  // namespace carvelle
