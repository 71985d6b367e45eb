#include "server/scan/UpdateChangedFolders.h"

#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "server/model/ProjectScanner.h"
#include "server/rights/EvaluateFolderRights.h"
#include "server/rights/ScanRights.h"
#include "server/scan/FolderReader.h"
#include "server/scan/ProjectTree.h"
#include "server/scan/ScanProject.h"
#include "server/scan/TreeChanges.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;

bool Below(std::string_view path, std::string_view top) {
    if (top.empty()) {
        return true;
    }
    return path == top ||
           (path.size() > top.size() && path.starts_with(top) && path[top.size()] == '\\');
}

// "~X.xml" is the rights file of the subfolder X beside it.
std::string RightsSubject(const std::string& name) {
    constexpr std::string_view kSuffix = ".xml";
    if (name.size() <= 1 + kSuffix.size() || name.front() != '~' || !name.ends_with(kSuffix)) {
        return {};
    }
    return name.substr(1, name.size() - 1 - kSuffix.size());
}

class Update {
  public:
    explicit Update(ProjectScanner& scanner)
        : scanner_(scanner), project_(scanner.Project()), reader_(scanner) {}

    bool Changed() const { return changed_; }

    // False when the root cannot be read.
    bool Apply(const TreeChanges& changes) {
        for (const auto& [folder, change] : changes.Folders()) {
            if (scanner_.ShouldStop()) {
                return true;
            }
            if (WalkedWhole(folder)) {
                continue;
            }
            std::string at = folder;
            std::set<std::string> came = change.newFolders;
            std::set<std::string> names = change.names;
            // A folder the tree does not know: read its nearest known ancestor again, with the
            // unknown level below it as one that came.
            while (FindFolder(*scanner_.tree, at) == nullptr && !at.empty()) {
                const std::size_t cut = at.rfind('\\');
                const std::string parent = cut == std::string::npos ? "" : at.substr(0, cut);
                came = {cut == std::string::npos ? at : at.substr(cut + 1)};
                names.clear();
                at = parent;
            }
            if (WalkedWhole(at) && !at.empty()) {
                continue;
            }
            if (!Reread(at, came, names)) {
                return false;
            }
        }
        for (const std::string& top : rightsChanged_) {
            if (FolderNode* node = FindFolder(*scanner_.tree, top)) {
                reader_.EvaluateRights(*node, top, true);
                changed_ = true;
            }
        }
        return true;
    }

  private:
    bool WalkedWhole(const std::string& folder) const {
        for (const std::string& top : walked_) {
            if (Below(folder, top)) {
                return true;
            }
        }
        return false;
    }

    bool Reread(const std::string& at, const std::set<std::string>& came,
                const std::set<std::string>& names) {
        const std::string path = reader_.PathOf(at);
        // Rights first, so that the folders read below are evaluated with them.
        for (const std::string& name : names) {
            if (at.empty() && name == kRootRightsName) {
                if (scanner_.rootRightsMissingReported) {
                    ScanRights(scanner_);  // first-level copies were never made
                }
                rightsChanged_.insert(std::string());
                continue;
            }
            const std::string subject = RightsSubject(name);
            if (!subject.empty()) {
                ScanRightsBelow(scanner_, path, subject);
                rightsChanged_.insert(ChildRelative(at, subject));
            }
        }
        for (const std::string& name : came) {
            ScanRightsBelow(scanner_, path, name);
        }

        FolderNode& node = *FindFolder(*scanner_.tree, at);
        const std::vector<TreeFile> files = node.files;
        const std::vector<UserFolderRights> rights = node.rights;
        const bool wasUnlisted = node.unlisted;
        const auto subfolders = reader_.ReadFolder(node, at);
        if (!subfolders) {
            if (at.empty()) {
                return false;
            }
            // Gone, or unreadable: its parent's listing says which; until then it stays.
            if (fs::IsFolder(path)) {
                reader_.ReportUnlisted(at);
                node.unlisted = true;
            }
            return true;
        }
        if (node.files != files || node.rights != rights || wasUnlisted) {
            changed_ = true;
        }
        std::vector<std::unique_ptr<FolderNode>> children;
        for (const std::string& name : *subfolders) {
            std::unique_ptr<FolderNode> known;
            for (auto& child : node.children) {
                if (child && child->name == name) {
                    known = std::move(child);
                    break;
                }
            }
            if (known && came.count(name) == 0) {
                children.push_back(std::move(known));
                continue;
            }
            // A folder that came (or came again under a known name) is read whole.
            const std::string relative = ChildRelative(at, name);
            auto fresh = std::make_unique<FolderNode>();
            fresh->name = name;
            reader_.ReadSubtree(*fresh, relative, known.get(), false);
            walked_.push_back(relative);
            children.push_back(std::move(fresh));
            changed_ = true;
        }
        for (const auto& child : node.children) {
            if (child) {
                changed_ = true;  // a folder that went
                break;
            }
        }
        node.children = std::move(children);
        return true;
    }

    ProjectScanner& scanner_;
    ServerProject& project_;
    FolderReader reader_;
    bool changed_ = false;
    std::vector<std::string> walked_;      // folders read whole in this update
    std::set<std::string> rightsChanged_;  // folders whose rights (and their subtrees') changed
};

}  // namespace

UpdateOutcome UpdateChangedFolders(ProjectScanner& scanner, const TreeChanges& changes) {
    if (!scanner.tree || changes.Everything() || !fs::IsFolder(scanner.Project().rootPath)) {
        return UpdateOutcome::NeedsWalk;
    }
    Update update(scanner);
    if (!update.Apply(changes)) {
        return UpdateOutcome::NeedsWalk;
    }
    if (scanner.ShouldStop() || !update.Changed()) {
        return UpdateOutcome::Unchanged;
    }
    PublishTree(scanner, false);
    return UpdateOutcome::Published;
}

}  // namespace quillbox::server
