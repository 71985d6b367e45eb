// Status codes of the zip archive classes and the Status they hand upward: a failure carries one
// of the negative codes, the errno behind it where the system gave one, and a text naming the
// archive or file. Plain values, usable from any thread.
#pragma once

#include <string>

#include "common/status/Status.h"

namespace quillbox {

enum ZipStatus : int {
    kZipOk = 0,
    kZipNotOpen = -1,       // no archive open, or the object is already closed
    kZipOpenFailed = -2,    // the archive file cannot be created or opened, or is no ZIP archive
    kZipSourceFailed = -3,  // the source file cannot be opened, examined or read
    kZipWriteFailed = -4,   // writing the archive or the target file failed
    kZipBadIndex = -5,      // no entry with that index
    kZipDataError = -6,     // damaged entry data (inflate or CRC error, truncated archive)
    kZipTargetFailed = -7,  // the target file or one of its folders cannot be created
    kZipBadName = -8,       // an entry name that the archive cannot hold
    kZipAlreadyOpen = -9,   // Create or Open on an object that holds an open archive
};

// The failure code with subject (the path or entry concerned; may be empty) in its text, and
// sysErrno's words after it when there is one.
Status ZipFailure(ZipStatus code, const std::string& subject, int sysErrno = 0);

}  // namespace quillbox
