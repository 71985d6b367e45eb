// Status codes of the zip archive classes: 0 is success, every failure is negative.
// Plain values, usable from any thread.
#pragma once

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

}  // namespace quillbox
