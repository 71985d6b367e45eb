#include "platform/Memory.h"

#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>

namespace quillbox::platform {

namespace {

// glibc's allocator serves this process: the malloc every call reaches is libc's own. A
// sanitizer or a preloaded allocator puts its own malloc first; glibc's arenas then hold
// nothing and were never set up, and trimming or tuning them reads a heap that does not exist.
bool ComputeGlibcAllocatorInUse() {
#ifdef __GLIBC__
    void* libc = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (libc == nullptr) {
        return false;
    }
    void* own = ::dlsym(libc, "malloc");
    void* used = ::dlsym(RTLD_DEFAULT, "malloc");
    ::dlclose(libc);
    return own != nullptr && own == used;
#else
    return false;
#endif
}

}  // namespace

bool GlibcAllocatorInUse() {
    static const bool inUse = ComputeGlibcAllocatorInUse();
    return inUse;
}

void ShareAllocatorArenas() {
#ifdef __GLIBC__
    // The operator's MALLOC_ARENA_MAX, which glibc has read already, is the one that holds.
    if (!GlibcAllocatorInUse() || std::getenv("MALLOC_ARENA_MAX") != nullptr) {
        return;
    }
    // Two: the threads that run side by side rarely wait for each other, and what one frees is
    // reused by the others.
    constexpr int kArenas = 2;
    ::mallopt(M_ARENA_MAX, kArenas);
#endif
}

void ReleaseFreeMemory() {
#ifdef __GLIBC__
    if (GlibcAllocatorInUse()) {
        ::malloc_trim(0);
    }
#endif
}

}  // namespace quillbox::platform
