#pragma once

namespace carvelle::platform {

// Tunes the C allocator for saving large documents: every new stream is
// deflated with its own zlib state, and glibc would otherwise hand the freed
// memory back to the system after each one and take it again for the next,
// costing more system time than the export itself.
void keep_freed_memory_for_reuse();

}  // namespace carvelle::platform
