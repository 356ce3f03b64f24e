// The engine against hostile input: the inputs the document fuzzer starts
// from and every input it ever crashed on, replayed through the fuzzer's own
// work; and saving beside a target whose name is close to the file system's
// limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz/exercise.h"
#include "pdf/context.h"
#include "pdf/document.h"
#include "pdf/document_lock.h"
#include "pdf/output_document.h"
#include "tests/support/fixtures.h"

namespace carvelle::pdf {
namespace {

namespace fs = std::filesystem;
using fixtures::TempDir;

std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// The seeds keep the harness itself working in every build; the stored
// crash inputs keep their bugs fixed. A failure here is a crash or a
// sanitizer report, so the test has nothing to compare.
TEST(HostileInput, FuzzerInputsReplayWithoutFaults) {
    TempDir dir("fuzz-replay");
    const std::string save_path = dir.file("out.pdf").string();
    std::vector<fs::path> inputs = files_in(CARVELLE_FUZZ_SEEDS);
    ASSERT_FALSE(inputs.empty()) << "no seeds in " << CARVELLE_FUZZ_SEEDS;
    for (const fs::path& crash : files_in(CARVELLE_PDF_TEST_DATA)) inputs.push_back(crash);
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        std::vector<std::uint8_t> bytes = fixtures::read_bytes(input);
        fuzzing::exercise_document(bytes.data(), bytes.size(), save_path);
        // Once more with every option and a saved result: the last bytes
        // choose them (three cut lines each way, saving on).
        bytes.insert(bytes.end(), {0x80, 0xc0, 0x40, 0x20, 0x60, 0xa0, 0x3f, 0x2f});
        fuzzing::exercise_document(bytes.data(), bytes.size(), save_path);
        // And through the true cut's content filter.
        bytes.insert(bytes.end(), {0x80, 0xc0, 0x40, 0x20, 0x60, 0xa0, 0x7f, 0x2f});
        fuzzing::exercise_document(bytes.data(), bytes.size(), save_path);
    }
}

TEST(HostileInput, SavesBesideATargetWhoseNameIsNearTheLimit) {
    TempDir dir("long-names");
    std::string multibyte;
    while (multibyte.size() + 3 <= 251) multibyte += "段";  // 3 bytes each
    for (const std::string& name : {std::string(251, 'n') + ".pdf", multibyte + ".pdf"}) {
        SCOPED_TRACE(name.size());
        const fs::path target = dir.path() / fs::path(std::u8string(name.begin(), name.end()));
        {
            OutputDocument out;
            out.add_page(595, 842);
            out.save(target.string());
        }
        EXPECT_EQ(dir.entries(), std::vector<std::string>{target.filename().string()});
        std::lock_guard<std::mutex> lock(document_mutex());
        EXPECT_EQ(Document::open(target.string())->page_count(), 1);
        fs::remove(target);
    }
}

}  // namespace
}  // namespace carvelle::pdf
