// A step of a synchronisation announced before it is asked for, so that the own protocol can
// send its request ahead. Plain data.
#pragma once

#include <string>

namespace quillbox::protocol {

struct StepAhead {
    enum class Kind { Download, Upload, Delete };
    Kind kind = Kind::Download;
    std::string folder;  // as the scan results name them
    std::string file;

    bool operator==(const StepAhead&) const = default;
};

}  // namespace quillbox::protocol
