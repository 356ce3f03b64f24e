#include "pdf/save_target.h"

#include <cerrno>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "pdf/error.h"

namespace carvelle::pdf {

namespace fs = std::filesystem;

namespace {

// As many links as the kernel follows before it reports a loop.
constexpr int kMaxLinks = 40;

std::string utf8(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace

SaveTarget resolve_save_target(const fs::path& target) {
    SaveTarget resolved;
    fs::path path = target;
    for (int links = 0;; ++links) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
        if (links == kMaxLinks)
            throw PdfError::io("cannot save to \"" + utf8(target) + "\": too many symbolic links",
                               ELOOP);
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) throw PdfError::io("cannot save to \"" + utf8(target) + "\": " + ec.message(), ec);
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    resolved.path = path.lexically_normal();

    std::error_code ec;
    const fs::file_status status = fs::status(resolved.path, ec);
    resolved.existed = fs::exists(status);
    if (resolved.existed) resolved.permissions = status.permissions();
#ifndef _WIN32
    struct stat info {};
    if (resolved.existed && ::stat(resolved.path.c_str(), &info) == 0) {
        resolved.owner = info.st_uid;
        resolved.group = info.st_gid;
    }
#endif
    return resolved;
}

void keep_identity(const SaveTarget& target, const fs::path& written) {
    if (!target.existed) return;
#ifndef _WIN32
    // Owner first: changing the owner may clear set-id bits that the mode
    // below then restores. Only root (or a member of the group) may do
    // this; anyone else gets the file as their own, as any editor would.
    if (target.owner >= 0 && ::chown(written.c_str(), static_cast<uid_t>(target.owner),
                                     static_cast<gid_t>(target.group)) != 0) {
        // Keep at least the group where the process belongs to it.
        (void)::chown(written.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(target.group));
    }
#endif
    std::error_code ec;
    fs::permissions(written, target.permissions, fs::perm_options::replace, ec);
    if (ec)
        throw PdfError::io(
            "cannot set the permissions of \"" + utf8(target.path) + "\": " + ec.message(), ec);
}

}  // namespace carvelle::pdf
