#include "server/model/ServerStopping.h"

namespace quillbox::server {

std::atomic<bool> ServerStopping{false};

}  // namespace quillbox::server
