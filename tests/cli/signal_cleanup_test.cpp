// carvelle-split ended by SIGINT, SIGTERM or SIGHUP in the middle of saving:
// it exits with 128 + the signal, leaves no temporary file beside the target,
// and the target that was there stays as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixtures.h"

namespace carvelle {
namespace {

namespace fs = std::filesystem;

// Many small pages, each with a content stream of its own: cut in four,
// the save of the result takes long enough to be caught in the middle.
void write_many_pages(const fs::path& path, int pages) {
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
    std::vector<std::string> bodies = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    for (int i = 0; i < pages; ++i) {
        const std::string content = "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) +
                                    ") Tj ET 0 0 1 rg 50 50 200 200 re f";
        bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " +
                         std::to_string(5 + 2 * i) +
                         " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        bodies.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                         content + "\nendstream");
    }
    fixtures::write_raw_pdf(path, bodies);
}

bool has_temporary_file(const fs::path& folder) {
    for (const std::string& name : fixtures::folder_entries(folder))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) return true;
    return false;
}

TEST(SplitSignals, EachSignalEndsTheSaveWithoutLeavingAFile) {
    fixtures::TempDir input_dir("signals-input");
    // Enough for the save to be caught in its middle (a few thousand output
    // pages), few enough for the sanitizer builds, which are far slower.
    write_many_pages(input_dir.file("big.pdf"), 2500);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        fixtures::TempDir out_dir("signals-output");
        const fs::path target = out_dir.file("out.pdf");
        fixtures::write_raw_pdf(
            target, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
        const std::vector<std::uint8_t> before = fixtures::read_bytes(target);

        std::vector<std::string> args = {CARVELLE_SPLIT_PATH,
                                         "--quiet",
                                         "--vertical",
                                         "0.5",
                                         "--horizontal",
                                         "0.5",
                                         input_dir.file("big.pdf").string(),
                                         target.string()};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The signal goes once the temporary file exists: the save is on.
        bool seen = false;
        int status = 0;
        pid_t ended = 0;
        while (!seen && (ended = waitpid(child, &status, WNOHANG)) == 0) {
            seen = has_temporary_file(out_dir.path());
            if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(seen) << "the export ended before its save was seen";
        kill(child, sig);
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        EXPECT_EQ(out_dir.entries(), std::vector<std::string>{"out.pdf"});
        EXPECT_EQ(fixtures::read_bytes(target), before);
    }
}

}  // namespace
}  // namespace carvelle
