#include "platform/Memory.h"

#include <malloc.h>

// A sanitizer brings an allocator of its own; glibc's arenas then hold nothing and were never
// set up, and trimming them reads a heap that does not exist.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QB_GLIBC_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QB_GLIBC_ALLOCATOR 0
#endif
#endif
#if !defined(QB_GLIBC_ALLOCATOR) && defined(__GLIBC__)
#define QB_GLIBC_ALLOCATOR 1
#elif !defined(QB_GLIBC_ALLOCATOR)
#define QB_GLIBC_ALLOCATOR 0
#endif

namespace quillbox::platform {

void ShareAllocatorArenas() {
#if QB_GLIBC_ALLOCATOR
    // Two: the threads that run side by side rarely wait for each other, and what one frees is
    // reused by the others.
    constexpr int kArenas = 2;
    ::mallopt(M_ARENA_MAX, kArenas);
#endif
}

void ReleaseFreeMemory() {
#if QB_GLIBC_ALLOCATOR
    ::malloc_trim(0);
#endif
}

}  // namespace quillbox::platform
