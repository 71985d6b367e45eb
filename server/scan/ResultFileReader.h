// Reads pieces of a scan-result file written before, mostly in order, through one buffer: an
// update copies the unchanged folder elements from it. Checks on opening that the file is still
// the one that was described when it was written. Project thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/File.h"
#include "server/scan/WrittenResults.h"

namespace quillbox::server {

class ResultFileReader {
  public:
    // Notes in written which file path is now (its id, length and time); false when it cannot.
    static bool Describe(const std::string& path, WrittenResult& written);

    // False when it cannot be read or is not the file written.
    bool Open(const std::string& path, const WrittenResult& written);
    // The length bytes at offset; false when the file ends before them or cannot be read.
    bool Read(std::uint64_t offset, std::size_t length, std::string& out);
    const platform::File& File() const { return file_; }

  private:
    platform::File file_;
    std::vector<char> buffer_;
    std::uint64_t bufferStart_ = 0;  // the file offset of buffer_'s first byte
    std::size_t bufferLength_ = 0;
    std::uint64_t position_ = 0;  // where the file's next read starts
};

}  // namespace quillbox::server
