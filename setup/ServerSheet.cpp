#include "setup/ServerSheet.h"

#include "common/Credentials.h"
#include "setup/SetupTexts.h"

namespace quillbox::setup {

void ServerSheet::OnInstallFolderChosen(std::string_view chosenFolder) {
    installFolder = rootRule_.InstallFolderFor(chosenFolder);
    rootRule_.Apply(installFolder, rootPath);
}

SheetResult<ServerInstallValues> ServerSheet::OnInstall() const {
    SheetResult<ServerInstallValues> result;
    for (const std::string* field : {&installFolder, &globalKey, &port, &projectName, &rootPath,
                                     &userName, &password, &groupName}) {
        if (field->empty()) {
            result.message = texts::kFillInAllFields;
            return result;
        }
    }
    if (!PasswordFitsHash(password)) {
        result.message = ServerPasswordTooLongText();
        return result;
    }
    ServerInstallValues v;
    v.installFolder = installFolder;
    v.globalKey = globalKey;
    v.port = port;
    v.projectName = projectName;
    v.rootPath = rootPath;
    v.userName = userName;
    v.passwordHash = HashPassword(password);
    v.groupName = groupName;
    v.realName = realName.empty() ? std::string(texts::kEmpty) : realName;
    v.emailAddress = emailAddress.empty() ? std::string(texts::kEmpty) : emailAddress;
    result.values = std::move(v);
    return result;
}

std::string ServerPasswordTooLongText() {
    return "The password is too long: at most " + std::to_string(kMaxHashPasswordLength) +
           " characters are allowed.";
}

}  // namespace quillbox::setup
