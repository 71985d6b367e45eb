#include "setup/ClientSheet.h"

#include "setup/SetupTexts.h"

namespace quillbox::setup {

void ClientSheet::OnInstallFolderChosen(std::string_view chosenFolder) {
    installFolder = rootRule_.InstallFolderFor(chosenFolder);
    rootRule_.Apply(installFolder, rootPath);
}

SheetResult<ClientInstallValues> ClientSheet::OnInstall() const {
    SheetResult<ClientInstallValues> result;
    for (const std::string* field : {&installFolder, &clientName, &globalKey, &serverAddress,
                                     &port, &projectName, &rootPath, &userName, &password}) {
        if (field->empty()) {
            result.message = texts::kFillInAllFields;
            return result;
        }
    }
    if (!PasswordFitsEncryption(password)) {
        result.message = ClientPasswordTooLongText();
        return result;
    }
    ClientInstallValues v;
    v.installFolder = installFolder;
    v.clientName = clientName;
    v.globalKey = globalKey;
    v.serverAddress = serverAddress;
    v.port = port;
    v.projectName = projectName;
    v.rootPath = rootPath;
    v.userName = userName;
    v.encryptedPassword = EncryptClientPassword(password, clientPasswordKey_);
    v.clientPasswordKey = clientPasswordKey_;
    result.values = std::move(v);
    return result;
}

std::string ClientPasswordTooLongText() {
    return "The password is too long: at most " + std::to_string(kMaxEncryptPasswordLength) +
           " characters are allowed.";
}

}  // namespace quillbox::setup
