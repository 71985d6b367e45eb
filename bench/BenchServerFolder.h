// The server working folder the transfer benchmarks share: one project "P" with one user "u"
// (password "pw"), errors only in the log, and scans left to the server's own triggers.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/ServerConfigXml.h"

namespace quillbox::bench {

inline void WriteServerFolder(const std::string& work, int port, const std::string& globalKey) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(work) / "Config");
    fs::create_directories(fs::path(work) / "Rootfolder/P");
    std::ofstream(fs::path(work) / "Config/QuillboxServer.xml") << quillbox::test::ServerConfigXml(
        "<GlobalKey>" + globalKey + "</GlobalKey><TCPIPListenPort>" + std::to_string(port) +
            "</TCPIPListenPort><CustomerInstallation>true</CustomerInstallation>"
            "<LogLevel>Error</LogLevel><ScanIntervallProjects>600</ScanIntervallProjects>",
        quillbox::test::ProjectXml(1, "P", "u", "pw"));
}

}  // namespace quillbox::bench
