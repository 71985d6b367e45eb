// How freed memory goes back to the system, for programs that hold much for a while (a cycle's
// scan results, a connection's containers) and then little for a long time. Any thread.
#pragma once

namespace quillbox::platform {

// Few allocator arenas for all threads: memory that one thread freed then serves the next one,
// instead of staying with an arena of its own (the server's connection threads would otherwise
// keep up to eight arenas per core, each holding what its last connection freed). Called first
// thing in main, before any thread starts.
void ShareAllocatorArenas();

// Hands the pages of freed memory back to the system: after a cycle, a connection or a scan.
void ReleaseFreeMemory();

}  // namespace quillbox::platform
