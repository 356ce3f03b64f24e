#pragma once

// One run of the document fuzzer's work on an input, shared by the fuzzer and
// by the tests that replay the inputs it once crashed on.

#include <cstddef>
#include <cstdint>
#include <string>

namespace carvelle::fuzzing {

// Takes `data` as a PDF through everything the program does with an input
// document: open, read and clear rotations, read the boxes, render small,
// plan the slices of a small grid and place them into a new document (for
// some inputs through the true cut's content filter; the first pages' slices
// go through it on every input), carry the links and the outline over to
// them, detect the gutters of the first pages on a copy of the input of its
// own (as carvelle-split --auto does), and for some inputs save the results
// to `save_path` (never when it is empty). The last
// bytes of the input also choose the cut lines and the export options, so
// that bytes appended after "%%EOF" (which the PDF parser ignores) vary the
// layout without breaking the document. Failures the engine reports are part
// of the game and ignored; anything else (a crash, a sanitizer report, an
// exception of another kind) is a bug.
void exercise_document(const std::uint8_t* data, std::size_t size, const std::string& save_path);

}  // namespace carvelle::fuzzing
