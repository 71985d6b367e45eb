#include "setup/ServerInstallation.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/Path.h"
#include "protocol/own/ServerIdentity.h"
#include "setup/InstallSteps.h"
#include "setup/SetupTexts.h"
#include "setup/StartHints.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::setup {
namespace {

constexpr std::string_view kConfigRoot = "QuillboxServer_Config";
constexpr std::string_view kRightsRoot = "UserRights";

struct ElementValue {
    int depth;
    std::string_view key;
    const std::string& value;
    std::string_view a;
    std::string_view b = {};
};

// Sets the elements in order and stops at the first one missing; saves in any case, so the
// elements set before a missing one keep their new text.
bool UpdateConfiguration(const std::string& path, const ServerInstallValues& v) {
    XmlConfigDocument doc;
    doc.SetFileMode(kPrivateFileMode);
    const bool loaded = doc.Load(path);
    const ElementValue elements[] = {
        {2, "GlobalKey", v.globalKey, "General"},
        {2, "TCPIPListenPort", v.port, "General"},
        {2, "Projectname", v.projectName, "Project1"},
        {2, "Rootpath", v.rootPath, "Project1"},
        {3, "Groupname", v.groupName, "Project1", "Group1"},
        {3, "Username", v.userName, "Project1", "User1"},
        {3, "Realname", v.realName, "Project1", "User1"},
        {3, "Password", v.passwordHash, "Project1", "User1"},
        {3, "Useremail", v.emailAddress, "Project1", "User1"},
        {3, "Group1", v.groupName, "Project1", "User1"},
    };
    bool allSet = loaded;
    for (const ElementValue& e : elements) {
        if (!allSet) {
            break;
        }
        allSet = doc.SetText(XmlPath{kConfigRoot, e.a, e.b}.Leading(e.depth), e.key, e.value);
    }
    // A new server speaks only the own protocol unless the administrator asks otherwise.
    allSet = allSet && doc.SetOrAddText({kConfigRoot, "General"}, "AcceptOlderClients",
                                        v.acceptOlderClients ? "TRUE" : "FALSE");
    const bool saved = doc.Save();
    // A file that was not written holds none of the values: that is no success either.
    return allSet && saved;
}

bool UpdateRootRights(const std::string& path, const std::string& groupName) {
    XmlConfigDocument doc;
    return doc.Load(path) && doc.SetText({kRightsRoot, "Group1"}, "Groupname", groupName) &&
           doc.Save();
}

bool Install(const ServerInstallValues& v, std::string_view distribution,
             const InstallSteps& steps) {
    const std::optional<std::string> configFolder =
        steps.PrepareFolders({.installFolder = v.installFolder,
                              .rootPath = v.rootPath,
                              .distributionFolder = distribution,
                              .programs = kServerPrograms,
                              .modules = kServerModules,
                              .programsCopiedText = texts::kExecutablesCopied});
    if (!configFolder) {
        return false;
    }
    const std::string configFile = platform::JoinPath(*configFolder, "QuillboxServer.xml");
    const std::string rootRights = platform::JoinPath(v.rootPath, "~RootRights.xml");
    const std::string rightsDefault = DistributionFile(distribution, "config", kRootRightsDefault);
    // The server itself copies the default rights file from its working folder into the roots
    // of a standard installation, so it goes there as well.
    const bool copied =
        InstallSteps::CopyPrivateFile(
            DistributionFile(distribution, "config", kServerDefaultConfig), configFile) &&
        InstallSteps::CopyFile(rightsDefault, rootRights) &&
        InstallSteps::CopyFile(rightsDefault,
                               platform::JoinPath(v.installFolder, kRootRightsDefault));
    if (!steps.Reported(copied, texts::kCopyDefaultsFailed, texts::kDefaultsCopied)) {
        return false;
    }
    // The rights file is only touched once the configuration holds every value.
    if (!steps.Reported(
            UpdateConfiguration(configFile, v) && UpdateRootRights(rootRights, v.groupName),
            texts::kUpdateXmlFailed, texts::kXmlUpdated)) {
        return false;
    }
    // The identity clients pin: made now, so that setup shows it beside the global key.
    bool made = false;
    std::string error;
    const std::optional<protocol::own::ServerIdentity> identity =
        protocol::own::LoadOrMakeServerIdentity(*configFolder, made, error);
    if (!steps.Reported(identity.has_value(), texts::kIdentityFailed, texts::kIdentityMade)) {
        return false;
    }
    std::vector<std::string> hints = ServerStartHints(v);
    const auto key = std::find_if(hints.begin(), hints.end(), [](const std::string& line) {
        return line.rfind(texts::kKeyHintStart, 0) == 0;
    });
    hints.insert(key == hints.end() ? key : key + 1,
                 std::string(texts::kIdentityHint) + identity->Fingerprint() + "\n");
    steps.ReportCompleted(hints);
    return true;
}

}  // namespace

bool RunServerInstallation(const ServerInstallValues& values, std::string_view distributionFolder,
                           const InstallCallbacks& callbacks) {
    const InstallSteps steps(callbacks);
    steps.Report(texts::kStartingServer);
    steps.Report(texts::kNewLine);
    const bool completed = Install(values, distributionFolder, steps);
    steps.Report(texts::kInstallationDone);
    return completed;
}

}  // namespace quillbox::setup
