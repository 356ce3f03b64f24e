// Nothing the user has is lost: carvelle-split never writes its input, and an
// export that fails leaves an existing output file as it was and no
// temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/cli/child_process.h"
#include "tests/support/read_back.h"
#include "tests/support/fixtures.h"

namespace carvelle {
namespace {

namespace fs = std::filesystem;
using fixtures::FixtureDoc;
using fixtures::FixturePage;
using fixtures::page_of;
using testing_support::ChildOptions;
using testing_support::ChildResult;
using testing_support::lines_of;

class NothingLost : public ::testing::Test {
  protected:
    void SetUp() override {
        // The child may run as an unprivileged user: it must reach the
        // folders and write its captured streams.
        fs::permissions(dir.path(), fs::perms::all);
        fs::permissions(scratch.path(), fs::perms::all);
    }

    ChildResult split(std::vector<std::string> args, const ChildOptions& options = {}) {
        return testing_support::run_child(CARVELLE_SPLIT_PATH, args, scratch.path(), options);
    }

    fixtures::TempDir dir{"nothing-lost"};
    fixtures::TempDir scratch{"nothing-lost-streams"};
};

TEST_F(NothingLost, InputIsNeverWritten) {
    // Rotations are cleared in the open document only; every kind of run
    // must leave the file as it was, down to its modification time.
    FixtureDoc fixture;
    fixture.pages = {page_of(200, 300, 90), page_of(300, 200), page_of(200, 300, 270)};
    fixture.inherited_rotate = 180;
    const fs::path input = dir.file("in.pdf");
    fixtures::write_pdf(input, fixture);
    const auto bytes = fixtures::read_bytes(input);
    const auto modified = fs::last_write_time(input);

    const std::string in = input.string();
    const std::string out = dir.file("out.pdf").string();
    const std::vector<std::vector<std::string>> runs = {
        {in, out},
        {"--horizontal", "0.3,0.6", "--vertical", "0.5", in, out},
        {"--page", "2", "--no-auto-rotate", "--force-fit", in, out},
        {"--skip", "0,1,2,3,4,5", in, out},  // nothing exported at all
        {in, in},                            // refused: the input as output
    };
    for (const auto& args : runs) {
        const ChildResult r = split(args);
        EXPECT_EQ(r.signal, 0) << r.err;
        EXPECT_EQ(fixtures::read_bytes(input), bytes) << args.front();
        EXPECT_EQ(fs::last_write_time(input), modified) << args.front();
    }
}

// ---------------------------------------------------------------------------

struct FailureCase {
    std::string name;
    // Where the output goes (the folder it is in is prepared by the case).
    std::function<fs::path(const fs::path& dir)> target;
    ChildOptions options;
    std::string reason;  // part of the one-line message
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedExport : public NothingLost, public ::testing::WithParamInterface<FailureCase> {
  protected:
    // Whether the child, once made unprivileged, can still read the input
    // and write into an open folder: otherwise the case would fail for
    // another reason than the one it tests.
    bool unprivileged_child_works(const fs::path& input) {
        const fs::path open_folder = dir.file("open");
        fs::create_directory(open_folder);
        fs::permissions(open_folder, fs::perms::all);
        const fs::path probe = open_folder / "probe.pdf";
        ChildOptions options;
        options.unprivileged = true;
        const ChildResult r = split({input.string(), probe.string()}, options);
        fs::remove_all(open_folder);
        return r.exit_code == 0;
    }
};

TEST_P(FailedExport, KeepsTheOldFileAndLeavesNoTemporaryFile) {
    const FailureCase& c = GetParam();
    const fs::path input = dir.file("in.pdf");
    // Twenty pages of text: an output of some ten kilobytes.
    FixtureDoc fixture;
    for (int i = 0; i < 20; ++i) {
        FixturePage p = page_of(300, 400);
        p.text = "page " + std::to_string(i + 1);
        fixture.pages.push_back(p);
    }
    fixtures::write_pdf(input, fixture);
    if (c.options.unprivileged && geteuid() == 0 && !unprivileged_child_works(input))
        GTEST_SKIP() << "the unprivileged user cannot reach " << dir.path();

    const fs::path target = c.target(dir.path());
    const fs::path folder = target.parent_path();
    const fs::file_type type_before = fs::symlink_status(target).type();
    const bool had_target = fs::exists(target);
    const auto old_bytes = had_target && fs::is_regular_file(target) ? fixtures::read_bytes(target)
                                                                     : std::vector<std::uint8_t>{};
    const std::vector<std::string> entries_before = fixtures::folder_entries(folder);

    const ChildResult r = split({input.string(), target.string()}, c.options);

    ASSERT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const std::vector<std::string> lines = lines_of(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("carvelle-split: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
    EXPECT_EQ(fs::symlink_status(target).type(), type_before);
    if (had_target && fs::is_regular_file(target)) {
        EXPECT_EQ(fixtures::read_bytes(target), old_bytes);
    }
    EXPECT_EQ(fixtures::folder_entries(folder), entries_before);

    // Give the test's own clean-up its rights back (only inside its folder).
    if (folder != dir.path() && folder.string().rfind(dir.path().string(), 0) == 0) {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

fs::path existing_target(const fs::path& folder, const std::string& name) {
    const fs::path target = folder / name;
    fixtures::write_random_bytes(target, 300, 5);
    return target;
}

ChildOptions file_size_limit(rlim_t bytes) {
    ChildOptions options;
    options.max_file_size = bytes;
    return options;
}

ChildOptions unprivileged() {
    ChildOptions options;
    options.unprivileged = true;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    Cli, FailedExport,
    ::testing::Values(
        // The disk fills up part-way through the write.
        FailureCase{"file_size_limit",
                    [](const fs::path& dir) { return existing_target(dir, "out.pdf"); },
                    file_size_limit(4000), "cannot write"},
        // The folder cannot be written: not even a temporary file is made.
        FailureCase{"read_only_folder",
                    [](const fs::path& dir) {
                        const fs::path folder = dir / "read-only";
                        fs::create_directory(folder);
                        const fs::path target = existing_target(folder, "out.pdf");
                        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec |
                                                    fs::perms::group_read | fs::perms::group_exec |
                                                    fs::perms::others_read |
                                                    fs::perms::others_exec);
                        return target;
                    },
                    unprivileged(), "Permission denied"},
        // Something that is not a document (here a named pipe) is never
        // replaced, not even by root, who could rename over it.
        FailureCase{"named_pipe",
                    [](const fs::path& dir) {
                        const fs::path pipe = dir / "out.pdf";
                        mkfifo(pipe.c_str(), 0600);
                        return pipe;
                    },
                    ChildOptions{}, "not a regular file"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace carvelle
