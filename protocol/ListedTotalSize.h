// The project's total size that a scan result names in its last element (TotalSize): the bound
// the client holds every downloaded file of the cycle to, since the listing names no size per
// file. Reads only the end of the file. Pure apart from the read; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillbox::protocol {

// nullopt when the file cannot be read or ends without a TotalSize of decimal digits.
std::optional<std::uint64_t> ListedTotalSize(const std::string& resultPath);

}  // namespace quillbox::protocol
