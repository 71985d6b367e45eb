// Whether two files have the same Md5Digest::DigestFile text, found without computing it: the
// bytes that the digest would take in (each line without its line break; reading ends at a
// piece shorter than two bytes) are compared directly. Used by the change detection of the
// project scan, where the digests of two large result files are compared after every scan.
// Any thread; nothing is shared.
#pragma once

#include <string>

namespace quillbox::server {

// A file that cannot be opened has the empty digest text: two such files agree, and such a file
// never agrees with one that can be opened (even an empty one).
bool SameFileDigest(const std::string& a, const std::string& b);

}  // namespace quillbox::server
