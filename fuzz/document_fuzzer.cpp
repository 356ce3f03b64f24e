// libFuzzer target: arbitrary bytes as a PDF, taken through everything the
// program does with an input document (see exercise.h).
//
// MuPDF is the system's uninstrumented static library, so libFuzzer sees no
// coverage inside it. As a stand-in, every distinct warning and error text
// that MuPDF reports becomes a coverage feature of its own: an input that
// reaches a new recovery path of the parser or the renderer is kept. Only the
// fixed part of a message counts: digits are skipped (object numbers) and the
// text stops at the first quote, colon or parenthesis (names and keywords
// taken from the input would otherwise make every mutation look new).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/exercise.h"
#include "pdf/context.h"

namespace {

// libFuzzer reads this section after each input, as extra coverage counters.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t
    message_counters[1 << 14];

void count_message(void*, const char* message) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* c = message; *c != '\0'; ++c) {
        if (*c == '\'' || *c == '"' || *c == ':' || *c == '(') break;
        if (*c >= '0' && *c <= '9') continue;
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    }
    message_counters[hash % sizeof message_counters] = 1;
}

std::string& save_path() {
    static std::string path;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Only this thread's context: every input runs on this thread.
    fz_context* ctx = carvelle::pdf::thread_context();
    fz_set_warning_callback(ctx, count_message, nullptr);
    fz_set_error_callback(ctx, count_message, nullptr);

    // Saved documents go to a private folder, one file rewritten each time.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec) /
                                         ("carvelle-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder, ec);
    if (!ec) save_path() = (folder / "out.pdf").string();
    std::atexit([] {
        std::error_code ignored;
        if (!save_path().empty())
            std::filesystem::remove_all(std::filesystem::path(save_path()).parent_path(), ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    carvelle::fuzzing::exercise_document(data, size, save_path());
    return 0;
}
