// The system's own words for an error number, for messages that say why something failed.
// Any thread; errno is per thread, so LastSystemErrorText belongs right after the failed call.
#pragma once

#include <string>

namespace quillbox::platform {

std::string SystemErrorText(int err);
std::string LastSystemErrorText();

}  // namespace quillbox::platform
