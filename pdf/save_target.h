#pragma once

#include <filesystem>

namespace carvelle::pdf {

// The file that a save replaces, and what of the old file the new one keeps.
struct SaveTarget {
    // The path given with every symbolic link followed: the link itself stays,
    // the file it points to is replaced (in that file's own folder).
    std::filesystem::path path;
    bool existed = false;
    std::filesystem::perms permissions = std::filesystem::perms::none;
#ifndef _WIN32
    long long owner = -1;
    long long group = -1;
#endif
};

// Follows `target`'s symbolic links (relative ones against their own folder)
// and records the permissions and owner of the file found there. Throws
// PdfError for a loop of links.
SaveTarget resolve_save_target(const std::filesystem::path& target);

// Gives the freshly written `written` the permission bits of the file it is
// about to replace, and its owner and group where the process may set them.
// A new file keeps the default mode it was created with. Throws PdfError
// when the permissions cannot be set.
void keep_identity(const SaveTarget& target, const std::filesystem::path& written);

}  // namespace carvelle::pdf
