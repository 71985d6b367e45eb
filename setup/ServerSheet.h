// The server sheet without its widgets: the fields as the dialog exchanges them, the folder
// rules, "Generate" and "Install". The dialog (or the command line) owns it; one thread.
#pragma once

#include <string>
#include <string_view>

#include "setup/GlobalKeyGenerator.h"
#include "setup/InstallValues.h"
#include "setup/RootPathRule.h"
#include "setup/SheetResult.h"

namespace quillbox::setup {

class ServerSheet {
  public:
    ServerSheet() : rootRule_("Quillbox_Server") {}

    // Sheet initialisation: the key generator is seeded once more.
    void Initialise() { keyGenerator_.Reseed(); }

    // "Search..." for the install folder answered with OK, then the root path rule.
    void OnInstallFolderChosen(std::string_view chosenFolder) {
        rootRule_.Choose(chosenFolder, installFolder, rootPath);
    }
    // The install-folder field lost the focus.
    void OnInstallFolderLeft() { rootRule_.Apply(installFolder, rootPath); }
    // "Search..." for the root path answered with OK.
    void OnRootPathChosen(std::string_view chosenFolder) { rootPath = chosenFolder; }
    // "Generate": a new global key into its field.
    void OnGenerate() { globalKey = keyGenerator_.Generate(); }

    // "Install": "Fill in all fields!" while a mandatory field is empty; otherwise the values
    // with the password in its stored (salted, slow) form and "empty" for a missing real name
    // or e-mail address.
    SheetResult<ServerInstallValues> OnInstall() const;

    std::string installFolder;
    std::string globalKey;
    std::string port;
    std::string projectName;
    std::string rootPath;
    std::string userName;
    std::string password;
    std::string groupName;
    std::string realName;
    std::string emailAddress;
    bool acceptOlderClients = false;

  private:
    RootPathRule rootRule_;
    GlobalKeyGenerator keyGenerator_;
};

// Shown instead of installing a password that cannot be hashed in full.
std::string ServerPasswordTooLongText();

}  // namespace quillbox::setup
