// How freed memory goes back to the system, for programs that hold much for a while (a cycle's
// scan results, a connection's containers) and then little for a long time. Any thread.
#pragma once

namespace quillbox::platform {

// Few allocator arenas for all threads: memory that one thread freed then serves the next one,
// instead of staying with an arena of its own (the server's connection threads would otherwise
// keep up to eight arenas per core, each holding what its last connection freed). Called first
// thing in main, before any thread starts. An operator's MALLOC_ARENA_MAX is left to hold.
void ShareAllocatorArenas();

// Hands the pages of freed memory back to the system: after a cycle or a scan, and on the
// server's tick after connections ended (a trim walks every arena, so not after each one).
void ReleaseFreeMemory();

// Whether glibc's allocator is the one in use (not a sanitizer's or a preloaded one); decided
// once, at run time. Both calls above do nothing without it.
bool GlibcAllocatorInUse();

}  // namespace quillbox::platform
