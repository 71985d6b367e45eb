// Keeps a process's memory out of core files and away from debuggers of the same user: every
// program holding a key or a password calls it first thing in main, before it reads one.
#pragma once

namespace quillbox::platform {

// No core file (RLIMIT_CORE 0) and not dumpable (no core through a pipe handler, no ptrace by
// other processes of the same user, /proc files of the process owned by root). True when both
// took effect.
bool DisableCoreDumps();

}  // namespace quillbox::platform
