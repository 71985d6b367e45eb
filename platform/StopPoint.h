// Named places in a transfer where a test can stop this process, to kill it exactly there
// instead of racing the transfer. With QB_STOP_POINT_FILE naming a file in the environment, a
// point reads that file when it is reached: when the file names the point ("client.download",
// or "client.download@0.25" for a point with progress, reached once a quarter is done), the
// file is removed and the process stops itself with SIGSTOP. Without the variable a point does
// nothing. Any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace quillbox::platform {

void StopPoint(std::string_view name);
void StopPoint(std::string_view name, std::uint64_t done, std::uint64_t total);

}  // namespace quillbox::platform
