// The install folder and root path fields of a sheet: the folder chooser's result becomes
// "%s\<product folder>", and the root path follows the install folder until it changes no more.
// Owned by its sheet; the sheet's thread.
#pragma once

#include <string>
#include <string_view>

namespace quillbox::setup {

class RootPathRule {
  public:
    // productFolder: "Quillbox_Server" or "Quillbox_Client".
    explicit RootPathRule(std::string_view productFolder) : productFolder_(productFolder) {}

    // "%s\Quillbox_Server" of the folder the chooser returned.
    std::string InstallFolderFor(std::string_view chosenFolder) const;

    // When installFolder is not empty and differs from the remembered one, rootPath becomes
    // "%s\Rootfolder" of it; then installFolder is remembered. A root path typed by hand
    // therefore survives as long as the install folder stays the same.
    void Apply(const std::string& installFolder, std::string& rootPath);

    // "Search..." for the install folder answered with OK: installFolder becomes the product
    // folder of chosenFolder, then Apply.
    void Choose(std::string_view chosenFolder, std::string& installFolder, std::string& rootPath);

    void Forget() { remembered_.clear(); }
    const std::string& Remembered() const { return remembered_; }

  private:
    std::string productFolder_;
    std::string remembered_;
};

}  // namespace quillbox::setup
