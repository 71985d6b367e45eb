// The client sheet: install folder, client name, the connection data the server's administrator
// hands out and the first project with its user, every field exchanged with a ClientSheet,
// which holds the rules the command line uses too. Closes with accepted() once "Install" has
// values. GUI thread only.
#pragma once

#include <optional>
#include <string>

#include "common/crypto/Credentials.h"
#include "setup/ClientSheet.h"
#include "setup/InstallValues.h"
#include "setup/gui/SheetDialog.h"

namespace quillbox::setup {

class ClientSheetDialog : public SheetDialog {
    Q_OBJECT

  public:
    static constexpr const char* kCaption = "Quillbox - setup a client";

    // clientPasswordKey: the key the password is encrypted with.
    explicit ClientSheetDialog(const SetupContext& context,
                               std::string_view clientPasswordKey = kDefaultClientPasswordKey,
                               QWidget* parent = nullptr);

    const std::optional<ClientInstallValues>& Values() const { return values_; }
    // The connection data of a server installed a moment ago on this machine.
    void TakeServer(const std::string& globalKey, const std::string& port);

  protected:
    void OnInstall() override;

  private:
    ClientSheet sheet_;
    std::optional<ClientInstallValues> values_;
};

}  // namespace quillbox::setup
