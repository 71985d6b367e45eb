// The server sheet: install folder, global key ("Generate"), port and the first project with its
// first user, every field exchanged with a ServerSheet, which holds the rules the command line
// uses too. Closes with accepted() once "Install" has values. GUI thread only.
#pragma once

#include <optional>

#include "setup/InstallValues.h"
#include "setup/ServerSheet.h"
#include "setup/gui/SheetDialog.h"

namespace quillbox::setup {

class ServerSheetDialog : public SheetDialog {
    Q_OBJECT

  public:
    static constexpr const char* kCaption = "Quillbox - setup a server";

    explicit ServerSheetDialog(const SetupContext& context, QWidget* parent = nullptr);

    // Set once "Install" accepted the fields.
    const std::optional<ServerInstallValues>& Values() const { return values_; }

  protected:
    void OnInstall() override;

  private:
    ServerSheet sheet_;
    std::optional<ServerInstallValues> values_;
};

}  // namespace quillbox::setup
