// The four texts an administrator types for every action: server address, port, global key and
// remote-administration password. A plain value; any thread.
#pragma once

#include <string>

namespace quillbox::remote {

struct RemoteFields {
    std::string address;
    std::string port;  // read as a decimal number; empty or no digits: port 0
    std::string globalKey;
    std::string password;
};

// The leading decimal number of the port text (blanks and a sign allowed first), 0 without one.
int PortNumber(const std::string& text);

}  // namespace quillbox::remote
