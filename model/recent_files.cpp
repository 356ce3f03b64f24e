#include "model/recent_files.h"

#include <QDir>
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
    // Read back as a list of strings: a settings file keeps a list of one
    // entry as a plain string, which a generic list would take apart into
    // its characters. Entries are always stored absolute; anything else was
    // not written by this list.
    for (const QString& entry : QSettings().value(kKey).toStringList()) {
        if (QDir::isAbsolutePath(entry) && !entries.contains(entry)) entries << entry;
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
