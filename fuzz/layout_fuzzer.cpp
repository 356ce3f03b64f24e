// libFuzzer target: arbitrary bytes as a layout file or as --on page lists,
// taken through the layout core (see exercise_layout.h).
#include <cstddef>
#include <cstdint>

#include "fuzz/exercise_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    carvelle::fuzzing::exercise_layout(data, size);
    return 0;
}
