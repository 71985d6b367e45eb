// The process-wide ServerStopping flag: set at the beginning of every stop of the server core and
// cleared at every start. Written by the core thread; long folder walks on other threads read it
// and end early.
#pragma once

#include <atomic>

namespace quillbox::server {

extern std::atomic<bool> ServerStopping;

}  // namespace quillbox::server
