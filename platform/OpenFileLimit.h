// The process's limit of open descriptors: its soft limit raised to the hard one, so that a
// server holding many idle connections (one descriptor each) is not refused more by a limit the
// system would let it lift itself. Call once at start; any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace quillbox::platform {

struct RaisedLimit {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
};

// What it was raised from and to; none when it was at the hard limit already or could not be
// raised.
std::optional<RaisedLimit> RaiseOpenFileLimit();

}  // namespace quillbox::platform
