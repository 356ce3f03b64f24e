// Saving keeps the target's identity: symbolic links are written through,
// a replaced file keeps its permission bits, a new file gets the default mode.
#include "pdf/save_target.h"

#include <gtest/gtest.h>

#include <mutex>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_lock.h"
#include "pdf/error.h"
#include "pdf/output_document.h"
#include "tests/support/fixtures.h"

namespace carvelle::pdf {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

#ifndef _WIN32

// A one-page export saved to `path`.
void save_one_page(const fs::path& path) {
    OutputDocument out;
    out.add_page(595, 842);
    out.save(path.string());
}

// The temporary Document is destroyed at the end of the return statement, before the guard
// releases the lock, so opening, counting and closing all happen under the lock.
int page_count(const fs::path& path) {
    std::lock_guard<std::mutex> lock(document_mutex());
    return Document::open(path.string())->page_count();
}

// fs::status follows symbolic links, so for a link this gives the mode of the file it leads to.
fs::perms mode_of(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::mask;
}

TEST(SaveTarget, SymbolicLinksAreWrittenThrough) {
    TempDir dir("save-links");
    fs::create_directory(dir.file("real"));
    fs::create_directory(dir.file("links"));
    // Random bytes are no PDF, so the page count of 1 read later can only come from the save.
    fixtures::write_random_bytes(dir.file("real") / "target.pdf", 100, 1);
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a lost mode shows.
    fs::permissions(dir.file("real") / "target.pdf", fs::perms(0640), fs::perm_options::replace);
    // A relative link, a link to that link, and a link to a missing file.
    fs::create_symlink("../real/target.pdf", dir.file("links") / "relative.pdf");
    // Two hops: the second link's ../real/target.pdf counts from links/, not from the folder of
    // chained.pdf.
    fs::create_symlink(dir.file("links") / "relative.pdf", dir.file("chained.pdf"));
    fs::create_symlink("real/new.pdf", dir.file("dangling.pdf"));

    for (const char* link : {"links/relative.pdf", "chained.pdf", "dangling.pdf"}) {
        SCOPED_TRACE(link);
        save_one_page(dir.path() / link);
        // is_symlink looks at the link itself and fails if the save put a regular file in its
        // place, while page_count opens through it.
        EXPECT_TRUE(fs::is_symlink(dir.path() / link));
        EXPECT_EQ(page_count(dir.path() / link), 1);
    }
    EXPECT_EQ(mode_of(dir.file("real") / "target.pdf"), fs::perms(0640));
    // The temporary file was made beside the real file and is gone.
    EXPECT_EQ(fixtures::folder_entries(dir.file("real")),
              (std::vector<std::string>{"new.pdf", "target.pdf"}));
    EXPECT_EQ(fixtures::folder_entries(dir.file("links")),
              std::vector<std::string>{"relative.pdf"});
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"chained.pdf", "dangling.pdf", "links", "real"}));
}

TEST(SaveTarget, LinkLoopsAreRefused) {
    TempDir dir("save-loop");
    fs::create_symlink("b.pdf", dir.file("a.pdf"));
    fs::create_symlink("a.pdf", dir.file("b.pdf"));
    // a.pdf and b.pdf point at each other, so no real file is ever reached; the unchanged listing
    // below shows that nothing was left behind.
    EXPECT_THROW(save_one_page(dir.file("a.pdf")), PdfError);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

TEST(SaveTarget, ReplacedFileKeepsItsModeAndNewFileGetsTheDefault) {
    TempDir dir("save-mode");
    // Umask 022 would strip the group write bit of 0664, and 0444 denies writing to the old file
    // itself.
    for (const fs::perms mode : {fs::perms(0600), fs::perms(0664), fs::perms(0444)}) {
        const fs::path target = dir.file("kept.pdf");
        fixtures::write_random_bytes(target, 100, 1);
        fs::permissions(target, mode, fs::perm_options::replace);
        save_one_page(target);
        EXPECT_EQ(mode_of(target), mode);
        EXPECT_EQ(page_count(target), 1);
        // The next round then creates its file afresh instead of writing over one with the
        // previous mode.
        fs::remove(target);
    }
    // The mask belongs to the whole process, so it is put back right after the save. A new file
    // gets 0666 without the bits of 027, which is 0640.
    const mode_t old_mask = ::umask(027);
    save_one_page(dir.file("new.pdf"));
    ::umask(old_mask);
    EXPECT_EQ(mode_of(dir.file("new.pdf")), fs::perms(0640));
}

TEST(SaveTarget, OwnerAndGroupAreKept) {
    TempDir dir("save-owner");
    const fs::path target = dir.file("owned.pdf");
    fixtures::write_random_bytes(target, 100, 1);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    save_one_page(target);
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // The replacement is a new inode, which does not take over the old file's owner and group by
    // itself.
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not rewritten in place
}

#endif

}  // namespace
}  // namespace carvelle::pdf
