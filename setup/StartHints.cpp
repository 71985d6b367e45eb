#include "setup/StartHints.h"

#include "platform/Path.h"

namespace quillbox::setup {

namespace {

std::string StartLines(const std::string& folder, const char* program) {
    const std::string path = platform::ToNativePath(platform::JoinPath(folder, program));
    return std::string("To start it here: ") + path + " (in the desktop's notification area)\n" +
           "  or " + path + " --headless (in a terminal; Ctrl-C stops it)\n";
}

}  // namespace

std::vector<std::string> ServerStartHints(const ServerInstallValues& v) {
    return {StartLines(v.installFolder, "QuillboxServer"),
            "  or as a service: see README, \"Packages and the system service\"\n",
            "Every client needs this global key: " + v.globalKey + "\n",
            "Next: install a client on each workstation (QuillboxSetup --client), with this "
            "machine's address and the port " +
                v.port + "\n"};
}

std::vector<std::string> ClientStartHints(const ClientInstallValues& v) {
    return {StartLines(v.installFolder, "QuillboxClient"),
            "It synchronises " + platform::ToNativePath(v.rootPath) + " with project " +
                v.projectName + " on " + v.serverAddress + ":" + v.port + "\n"};
}

}  // namespace quillbox::setup
