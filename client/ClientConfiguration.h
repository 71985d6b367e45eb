// The client's settings and project list, and how they are read from and written back to
// ".\Config\QuillboxClient.xml". Read and written on the core thread; the project entries are
// owned by the configuration and keep their addresses for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/ClientProject.h"

namespace quillbox {
class XmlConfigDocument;
}

namespace quillbox::client {

constexpr const char* kClientConfigPath = ".\\Config\\QuillboxClient.xml";
constexpr const char* kClientConfigRoot = "QuillboxClient_Config";

struct ClientConfiguration {
    std::string clientName;
    std::string globalKey;
    std::int32_t logLevel = 1;
    std::int32_t scanInterval = 5;  // minutes
    std::int32_t serverPort = 50000;
    std::string serverAddress = "localhost";
    std::string clientPasswordKey;  // the key of the stored passwords
    std::int32_t exchangePauseMs = 5;
    std::vector<std::unique_ptr<ClientProject>> projects;

    int ProjectCount() const { return static_cast<int>(projects.size()); }
};

// Reads the settings and the projects of a loaded document into config (which starts from the
// values before reading). A project whose name, root, user or password is empty ends the list.
void ReadClientConfiguration(const XmlConfigDocument& document, ClientConfiguration& config);

// Stores the encrypted form of password as the project element's Userpassword (created when
// missing) and saves the document. False when the element is missing or the save failed.
bool StoreProjectPassword(XmlConfigDocument& document, const ClientConfiguration& config,
                          const ClientProject& project, const std::string& password);

}  // namespace quillbox::client
