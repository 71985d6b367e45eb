#include "platform/Memory.h"

#include <malloc.h>

namespace quillbox::platform {

namespace {
// Two: the threads that run side by side rarely wait for each other, and what one frees is
// reused by the others.
constexpr int kArenas = 2;
}  // namespace

void ShareAllocatorArenas() {
#ifdef __GLIBC__
    ::mallopt(M_ARENA_MAX, kArenas);
#endif
}

void ReleaseFreeMemory() {
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

}  // namespace quillbox::platform
