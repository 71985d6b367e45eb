// The values a sheet hands to its installation once every field is filled in. Plain data,
// copied into the installation; the password is already in its stored form.
#pragma once

#include <string>

namespace quillbox::setup {

struct ServerInstallValues {
    std::string installFolder;
    std::string globalKey;
    std::string port;  // as typed
    std::string projectName;
    std::string rootPath;
    std::string userName;
    std::string passwordHash;
    std::string groupName;
    std::string realName;      // "empty" when left empty
    std::string emailAddress;  // "empty" when left empty
    // Clients that speak only the old wire are served too (AcceptOlderClients).
    bool acceptOlderClients = false;
};

struct ClientInstallValues {
    std::string installFolder;
    std::string clientName;
    std::string globalKey;
    std::string serverAddress;
    std::string port;  // as typed
    std::string projectName;
    std::string rootPath;
    std::string userName;
    std::string encryptedPassword;
    // The key the password was encrypted with; the client must decrypt with the same one.
    std::string clientPasswordKey;
    // The server's fingerprint as typed (checked); empty: the first connection pins it.
    std::string serverIdentity;
};

}  // namespace quillbox::setup
