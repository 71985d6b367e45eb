// Texts of a server configuration file for tests that start a server or its core.
#pragma once

#include <string>

#include "common/crypto/Credentials.h"

namespace quillbox::test {

// The whole file: the General settings, then the project elements.
inline std::string ServerConfigXml(const std::string& general, const std::string& projects) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxServer_Config><General>" +
           general + "</General>" + projects + "</QuillboxServer_Config>\n";
}

// Project element n, rooted in ./Rootfolder/<name>, with one group "staff" and one user of it.
inline std::string ProjectXml(int n, const std::string& name, const std::string& user,
                              const std::string& password) {
    const std::string tag = "Project" + std::to_string(n);
    return "<" + tag + "><Projectname>" + name + "</Projectname><Rootpath>./Rootfolder/" + name +
           "</Rootpath><Group1><Groupname>staff</Groupname></Group1><User1><Username>" + user +
           "</Username><Realname>R</Realname><Password>" + HashPassword(password) +
           "</Password><Useremail>u@example.org</Useremail><Group1>staff</Group1></User1></" + tag +
           ">";
}

}  // namespace quillbox::test
