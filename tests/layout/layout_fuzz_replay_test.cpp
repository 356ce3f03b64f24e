// The layout fuzzer's seeds and a few hostile inputs, replayed through the
// fuzzer's own work: every answer agrees with the others, nothing crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/exercise_layout.h"

namespace carvelle::fuzzing {
namespace {

// The length is passed along with the bytes, so zero bytes inside an input do not cut it short.
// Nothing is returned to compare here.
void replay(const std::string& input) {
    exercise_layout(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(LayoutFuzzReplay, Seeds) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CARVELLE_LAYOUT_FUZZ_SEEDS)) {
        SCOPED_TRACE(entry.path().string());
        // Binary mode keeps line ends and other bytes exactly as stored.
        std::ifstream file(entry.path(), std::ios::binary);
        replay(std::string(std::istreambuf_iterator<char>(file), {}));
        ++seeds;
    }
    // Without this lower bound, an empty seed directory would pass with nothing replayed.
    EXPECT_GE(seeds, 2);
}

TEST(LayoutFuzzReplay, HostileInputs) {
    std::string many_sets =
        "L{\"format\":\"carvelle-layout\",\"version\":1,\"default\":{},\"sets\":[";
    // Open ranges starting at pages 1 to 9 in turn overlap on nearly every page, and whole
    // alternates between false and true.
    for (int i = 0; i < 5000; ++i)
        many_sets += (i ? "," : "") + std::string("{\"pages\":\"") + std::to_string(i % 9 + 1) +
                     "-,odd,last\",\"whole\":" + (i % 2 ? "true" : "false") + "}";
    many_sets += "]}";
    std::string many_lists = "O";
    // Ranges grow as they go, from 1-1 to 5000-9999, one list per line.
    for (int i = 0; i < 5000; ++i)
        many_lists += std::to_string(i + 1) + "-" + std::to_string(2 * i + 1) + ",even\n";
    const std::vector<std::string> inputs = {
        "",
        "L",
        "O",
        "L" + std::string(100000, '['),
        "L" + std::string(100000, '{'),
        "L\xff\xfe{}",
        "O1-1000000000\nodd\n5-3\n0\n\xff\n,,\nlast,even",
        many_sets,
        many_lists,
    };
    for (const std::string& input : inputs) {
        // Some inputs run past 100,000 bytes, so only the start is shown.
        SCOPED_TRACE(input.substr(0, 40));
        replay(input);
    }
}

}  // namespace
}  // namespace carvelle::fuzzing
