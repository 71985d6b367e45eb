#include "setup/ClientSheet.h"

#include "setup/SheetChecks.h"

namespace quillbox::setup {

SheetResult<ClientInstallValues> ClientSheet::OnInstall() const {
    SheetResult<ClientInstallValues> result;
    result.message = InstallRefusal({&installFolder, &clientName, &globalKey, &serverAddress, &port,
                                     &projectName, &rootPath, &userName, &password},
                                    PasswordFitsEncryption(password), ClientPasswordTooLongText());
    if (!result.message.empty()) {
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
    return PasswordTooLongText(kMaxEncryptPasswordLength);
}

}  // namespace quillbox::setup
