#include "setup/ClientInstallation.h"

#include <optional>
#include <string>

#include "common/crypto/Credentials.h"
#include "platform/Path.h"
#include "setup/InstallSteps.h"
#include "setup/SetupTexts.h"
#include "setup/StartHints.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::setup {
namespace {

constexpr std::string_view kConfigRoot = "QuillboxClient_Config";

struct ElementValue {
    std::string_view key;
    const std::string& value;
    std::string_view container;
};

bool UpdateConfiguration(const std::string& path, const ClientInstallValues& v) {
    XmlConfigDocument doc;
    doc.SetFileMode(kPrivateFileMode);
    const bool loaded = doc.Load(path);
    const ElementValue elements[] = {
        {"ClientName", v.clientName, "General"},
        {"GlobalKey", v.globalKey, "General"},
        {"ServerListenPort", v.port, "General"},
        {"ServerAddress", v.serverAddress, "General"},
        {"Projectname", v.projectName, "Project1"},
        {"Rootpath", v.rootPath, "Project1"},
        {"Username", v.userName, "Project1"},
        {"Userpassword", v.encryptedPassword, "Project1"},
    };
    bool allSet = loaded;
    for (const ElementValue& e : elements) {
        if (!allSet) {
            break;
        }
        allSet = doc.SetText({kConfigRoot, e.container}, e.key, e.value);
    }
    // The client decrypts its password with this key. A file without the element makes the
    // client use the default key, which is only right when the password was encrypted with it.
    if (allSet &&
        !doc.SetText({kConfigRoot, "General"}, "ClientPasswordKey", v.clientPasswordKey)) {
        allSet = v.clientPasswordKey == kDefaultClientPasswordKey;
    }
    // Transfers go at the pace of the wire; an older default file may lack the key.
    allSet = allSet && doc.SetOrAddText({kConfigRoot, "General"}, "ExchangePauseMs", "0");
    allSet = allSet && doc.SetOrAddText({kConfigRoot, "General"}, "TransferConnections", "4");
    // Empty: the client pins the server it meets first.
    allSet =
        allSet && doc.SetOrAddText({kConfigRoot, "General"}, "ServerIdentity", v.serverIdentity);
    const bool saved = doc.Save();
    return allSet && saved;
}

bool Install(const ClientInstallValues& v, std::string_view distribution,
             const InstallSteps& steps) {
    const std::optional<std::string> configFolder =
        steps.PrepareFolders({.installFolder = v.installFolder,
                              .rootPath = v.rootPath,
                              .distributionFolder = distribution,
                              .programs = {&kClientProgram, 1},
                              .modules = kClientModules,
                              .programsCopiedText = texts::kExecutableCopied});
    if (!configFolder) {
        return false;
    }
    const std::string configFile = platform::JoinPath(*configFolder, "QuillboxClient.xml");
    if (!steps.Reported(
            InstallSteps::CopyPrivateFile(
                DistributionFile(distribution, "config", kClientDefaultConfig), configFile),
            texts::kCopyDefaultsFailed, texts::kDefaultsCopied) ||
        !steps.Reported(UpdateConfiguration(configFile, v), texts::kUpdateXmlFailed,
                        texts::kXmlUpdated)) {
        return false;
    }
    steps.ReportCompleted(ClientStartHints(v));
    return true;
}

}  // namespace

bool RunClientInstallation(const ClientInstallValues& values, std::string_view distributionFolder,
                           const InstallCallbacks& callbacks) {
    const InstallSteps steps(callbacks);
    steps.Report(texts::kStartingClient);
    steps.Report(texts::kNewLine);
    const bool completed = Install(values, distributionFolder, steps);
    steps.Report(texts::kInstallationDone);
    return completed;
}

}  // namespace quillbox::setup
