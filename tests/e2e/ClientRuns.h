// One run of the real QuillboxClient with --once in a working folder, and a General setting it
// left in its configuration. Test support.
#pragma once

#include <string>

#include "ServerProcess.h"
#include "xmlconfig/XmlConfigDocument.h"

#ifndef QB_CLIENT_BINARY
#error "QB_CLIENT_BINARY must name the client program"
#endif

namespace quillbox::test {

// The client's exit code, or -1 when it could not start; its output goes to work/stderr.txt.
inline int RunClientOnce(const std::string& work) {
    ServerProcess process;
    if (!process.Start(QB_CLIENT_BINARY, {"--headless", "--once", "--workdir", work},
                       work + "/stderr.txt")) {
        return -1;
    }
    return process.Wait();
}

inline std::string ClientGeneralSetting(const std::string& work, const std::string& key) {
    XmlConfigDocument doc;
    return doc.Load(work + "/Config/QuillboxClient.xml")
               ? doc.GetText({"QuillboxClient_Config", "General"}, key)
               : std::string();
}

}  // namespace quillbox::test
