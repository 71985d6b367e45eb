// The folders of the server's working directory that the project modules write into. Plain
// values, copied wherever they are needed; tests point them at a temporary folder.
#pragma once

#include <string>

namespace quillbox::server {

struct ProjectFolders {
    std::string config = ".\\Config";  // scan results
    std::string temp = ".\\Temp";      // transfer archives of the connections
    std::string backup = ".\\Backup";  // copies of uploaded rights files
};

}  // namespace quillbox::server
