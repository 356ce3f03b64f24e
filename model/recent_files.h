#pragma once

#include <QStringList>

namespace carvelle {

// The documents opened last, newest first, kept in the user's settings.
class RecentFiles {
  public:
    static constexpr int kMaxEntries = 10;

    static QStringList list();
    // Puts `path` first; an entry for the same file moves up instead of
    // appearing twice, and the oldest beyond the limit drops out.
    static void add(const QString& path);
    static void remove(const QString& path);
};

}  // namespace carvelle
