// Quitting in the middle of a save leaves no temporary file behind. The test
// forks: it runs in a process of its own, so that no thread of another test
// (the program keeps its pools and its render-deadline watcher) is running
// when it does. ThreadSanitizer cannot follow a child forked beside live
// threads: the child's new thread reuses a vanished thread's stack and id.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "pdf/document.h"
#include "pdf/document_slot.h"
#include "pdf/output_document.h"
#include "tests/support/fixtures.h"

namespace carvelle {
namespace {

using fixtures::FixtureDoc;
using fixtures::FixturePage;

TEST(QuitDuringSaveTest, EndingDuringASaveLeavesNoTemporaryFile) {
    fixtures::TempDir dir_{"quit_during_save"};
    FixturePage page{.width = 595, .height = 842};
    page.text = "page 1";
    fixtures::write_pdf(dir_.file("in.pdf"), FixtureDoc{.pages = {page}});
    const auto target = dir_.file("out.pdf");
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child builds a large export, starts saving it on another
        // thread, and ends at once as the program does when it quits.
        auto output = std::make_unique<pdf::OutputDocument>();
        pdf::DocumentSlot::open(dir_.file("in.pdf").string())
            ->with_open_document([&](pdf::Document& source) {
                for (int i = 0; i < 4000; ++i) {
                    int page = output->add_page(595, 842);
                    output->place(page, {0, 0, 595, 842}, source, 0, {0, 0, 595, 421}, 0, true);
                }
            });
        std::thread([&] {
            try {
                output->save(target.string());
            } catch (...) {
            }
        }).detach();
        bool temp_seen = false;
        for (int i = 0; i < 20000 && !temp_seen; ++i) {
            for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
                if (e.path().extension() == ".tmp") temp_seen = true;
            if (!temp_seen) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        pdf::discard_unfinished_saves();
        std::_Exit(temp_seen ? 3 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // Either the save was caught in the middle, or it had already finished.
    EXPECT_TRUE(WEXITSTATUS(status) == 3 || std::filesystem::exists(target));
    for (const std::string& name : dir_.entries()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
    if (std::filesystem::exists(target)) {  // finished before the end: complete
        EXPECT_EQ(
            pdf::DocumentSlot::open(target.string())->with_open_document([](pdf::Document& out) {
                return out.page_count();
            }),
            4000);
    }
}

}  // namespace
}  // namespace carvelle
