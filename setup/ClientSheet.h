// The client sheet without its widgets: the fields, the folder rules and "Install". The dialog
// (or the command line) owns it; one thread.
#pragma once

#include <string>
#include <string_view>

#include "common/crypto/Credentials.h"
#include "setup/InstallValues.h"
#include "setup/RootPathRule.h"
#include "setup/SheetResult.h"

namespace quillbox::setup {

class ClientSheet {
  public:
    // The key the password is encrypted with, written to the client's configuration with it.
    explicit ClientSheet(std::string_view clientPasswordKey = kDefaultClientPasswordKey)
        : rootRule_("Quillbox_Client"), clientPasswordKey_(clientPasswordKey) {}

    // Opening the sheet: the remembered install folder becomes empty.
    void Initialise() { rootRule_.Forget(); }

    void OnInstallFolderChosen(std::string_view chosenFolder) {
        rootRule_.Choose(chosenFolder, installFolder, rootPath);
    }
    void OnInstallFolderLeft() { rootRule_.Apply(installFolder, rootPath); }
    void OnRootPathChosen(std::string_view chosenFolder) { rootPath = chosenFolder; }

    // "Install": "Fill in all fields!" while one of the nine fields is empty; otherwise the
    // values with the password encrypted.
    SheetResult<ClientInstallValues> OnInstall() const;

    std::string installFolder;
    std::string clientName;
    std::string globalKey;
    std::string serverAddress;
    std::string port;
    std::string projectName;
    std::string rootPath;
    std::string userName;
    std::string password;
    // Optional: the fingerprint the server's setup showed.
    std::string serverIdentity;

  private:
    RootPathRule rootRule_;
    std::string clientPasswordKey_;
};

// Shown instead of installing with a server identity that is no fingerprint.
std::string ServerIdentityRefusedText();

// Shown instead of installing a password whose length does not fit the encrypted form.
std::string ClientPasswordTooLongText();

}  // namespace quillbox::setup
