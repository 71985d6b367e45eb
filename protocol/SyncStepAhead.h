// A step of a synchronisation announced before it is asked for, so that the own protocol can
// send its request ahead. Plain data.
#pragma once

#include <cstdint>
#include <string>

namespace quillbox::protocol {

struct StepAhead {
    enum class Kind { Download, Upload, Delete };
    Kind kind = Kind::Download;
    std::string folder;  // as the scan results name them
    std::string file;
    std::uint64_t time = 0;  // an upload's: the time it is stored with (not part of its identity)

    bool operator==(const StepAhead& other) const {
        return kind == other.kind && folder == other.folder && file == other.file;
    }
};

}  // namespace quillbox::protocol
