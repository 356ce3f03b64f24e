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
#endif
}

}  // namespace carvelle::platform
