#include "platform/allocator.h"

#include <cstdlib>  // defines __GLIBC__ for the test below

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace carvelle::platform {

void keep_freed_memory_for_reuse() {
#ifdef __GLIBC__
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
    // Setting the two above turns off glibc's rising mmap threshold, which
    // would leave every block over 128 KB (a rendered picture, a pixmap) to
    // a fresh mapping of its own, paid for again in page faults each time.
    // Blocks up to the largest threshold glibc allows come from the heap.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}

}  // namespace carvelle::platform
