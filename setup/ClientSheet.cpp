#include "setup/ClientSheet.h"

#include "common/crypto/FingerprintText.h"
#include "setup/SheetChecks.h"

namespace quillbox::setup {

SheetResult<ClientInstallValues> ClientSheet::OnInstall() const {
    SheetResult<ClientInstallValues> result;
    result.message = InstallRefusal({&installFolder, &clientName, &globalKey, &serverAddress, &port,
                                     &projectName, &rootPath, &userName, &password},
                                    PasswordFitsEncryption(password), ClientPasswordTooLongText());
    if (result.message.empty()) {
        result.message = ValueRefusal(port, globalKey);
    }
    if (result.message.empty() && !serverIdentity.empty() && !FingerprintDigits(serverIdentity)) {
        result.message = ServerIdentityRefusedText();
    }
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
    if (!serverIdentity.empty()) {
        v.serverIdentity = FingerprintDisplay(*FingerprintDigits(serverIdentity));
    }
    result.values = std::move(v);
    return result;
}

std::string ServerIdentityRefusedText() {
    return "The server identity is not a fingerprint: 64 hex digits, in pairs separated by \":\" "
           "as the server's setup shows it. Leave it empty to trust the server met first.";
}

std::string ClientPasswordTooLongText() {
    return PasswordTooLongText(kMaxEncryptPasswordLength);
}

}  // namespace quillbox::setup
