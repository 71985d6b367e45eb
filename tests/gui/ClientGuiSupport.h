// A client working folder for GUI tests: a configuration with two projects ("P1 / anna",
// "P2 / bob") on the given server port, their root folders beside it.
#pragma once

#include <filesystem>
#include <string>

#include "common/crypto/Credentials.h"
#include "support/TempDir.h"

namespace quillbox::test {

inline std::string ClientProjectXml(int n, const std::string& name, const std::string& root,
                                    const std::string& user, const std::string& password) {
    const std::string tag = "Project" + std::to_string(n);
    return "<" + tag + "><Projectname>" + name + "</Projectname><Rootpath>" + root +
           "</Rootpath><Username>" + user + "</Username><Userpassword>" +
           EncryptClientPassword(password) + "</Userpassword></" + tag + ">";
}

inline void WriteTwoProjectClient(const TempDir& dir, int port, const std::string& key) {
    std::filesystem::create_directories(dir / "p1");
    std::filesystem::create_directories(dir / "p2");
    dir.Write(
        "Config/QuillboxClient.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
        "<ClientName>ws</ClientName><GlobalKey>" +
            key + "</GlobalKey><LogLevel>Info</LogLevel><ServerListenPort>" + std::to_string(port) +
            "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress></General>" +
            ClientProjectXml(1, "P1", dir / "p1", "anna", "pw1") +
            ClientProjectXml(2, "P2", dir / "p2", "bob", "pw2") + "</QuillboxClient_Config>\n");
}

}  // namespace quillbox::test
