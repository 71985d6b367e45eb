// The file functions minizip reads and writes archives with, routed through platform::File so
// archives get the same sharing rules as every other file. Used by the zip archive classes only.
#pragma once

#include <minizip/ioapi.h>

namespace quillbox::zip {

// A filled table; the archive path passed to minizip's open calls is a const char* (UTF-8).
// Archives opened for writing are held with exclusive access, for reading with shared access.
zlib_filefunc64_def PlatformFileFunctions();

}  // namespace quillbox::zip
