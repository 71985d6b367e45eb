#include "setup/ServerSheet.h"

#include "common/crypto/Credentials.h"
#include "common/crypto/StoredPassword.h"
#include "setup/SetupTexts.h"
#include "setup/SheetChecks.h"

namespace quillbox::setup {

SheetResult<ServerInstallValues> ServerSheet::OnInstall() const {
    SheetResult<ServerInstallValues> result;
    result.message = InstallRefusal({&installFolder, &globalKey, &port, &projectName, &rootPath,
                                     &userName, &password, &groupName},
                                    PasswordFitsHash(password), ServerPasswordTooLongText());
    if (result.message.empty()) {
        result.message = ValueRefusal(port, globalKey);
    }
    if (!result.message.empty()) {
        return result;
    }
    ServerInstallValues v;
    v.installFolder = installFolder;
    v.globalKey = globalKey;
    v.port = port;
    v.projectName = projectName;
    v.rootPath = rootPath;
    v.userName = userName;
    v.passwordHash = HashPasswordForStorage(password);
    if (v.passwordHash.empty()) {
        result.message = "The password cannot be hashed: the crypto library refused.";
        return result;
    }
    v.groupName = groupName;
    v.realName = realName.empty() ? std::string(texts::kEmpty) : realName;
    v.emailAddress = emailAddress.empty() ? std::string(texts::kEmpty) : emailAddress;
    v.acceptOlderClients = acceptOlderClients;
    result.values = std::move(v);
    return result;
}

std::string ServerPasswordTooLongText() {
    return PasswordTooLongText(kMaxHashPasswordLength);
}

}  // namespace quillbox::setup
