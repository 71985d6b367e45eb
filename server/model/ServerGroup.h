// A group of a project, as read from the configuration. Owned by its ServerProject.
#pragma once

#include <string>

namespace quillbox::server {

struct ServerGroup {
    std::string name;
};

}  // namespace quillbox::server
