#pragma once

// One run of the layout fuzzer's work on an input, shared by the fuzzer and
// by the test that replays its seeds.

#include <cstddef>
#include <cstdint>

namespace carvelle::fuzzing {

// Takes `data` as what a user hands the layout core: with an even first
// byte, the rest is a layout file; with an odd one, the rest is lines of
// page lists, each one `--on` of a command line. What can be read is then
// laid on documents of a few lengths (0, 1, 2, 7 and 1,000 pages): the set
// of each page, the region numbering and its inverse, the choices carried
// over to a changed layout, the readable layout of its per-page layouts,
// and the text forms written and read back. A refusal is part of the game;
// an answer that disagrees with another way of reaching it aborts, as do a
// crash and a sanitizer report.
void exercise_layout(const std::uint8_t* data, std::size_t size);

}  // namespace carvelle::fuzzing
