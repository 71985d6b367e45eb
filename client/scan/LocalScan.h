// Scans a project's local root into the client's scan result ".\Config\Scanresult_%s.xml",
// keeping the one before as ".old", and holds the result for the synchronisation of the same
// cycle. Runs on the project's worker thread; the object keeps whether the missing root was
// already reported, so it lives as long as the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/ClientFolders.h"
#include "client/ClientProject.h"
#include "client/live/LocalTreeChanges.h"
#include "client/scan/LocalTree.h"
#include "client/scan/ScanResultIndex.h"
#include "common/log/LogEntry.h"
#include "platform/FileSystem.h"
#include "protocol/NameRule.h"

namespace quillbox::client {

class LocalScan {
  public:
    // removeLeftovers: what interrupted downloads left in the tree is deleted on the way (false
    // for a preview, which changes nothing and may run beside a client that is downloading).
    LocalScan(const ClientProject& project, ClientFolders folders, LogTarget log,
              const std::atomic<bool>& shuttingDown, bool removeLeftovers = true);

    // False when the root is missing or cannot be listed, the result cannot be written, or the
    // shutdown flag cut the walk short. A folder below the root that cannot be listed keeps
    // the entries it had in the result before (with a Warning naming it) and is reported in
    // UnlistedFolders.
    // changes: what changed since the last Run (the change trigger's knowledge); only those
    // folders are read again. Null, or everything: a full walk. The first Run walks in full.
    bool Run(const LocalTreeChanges* changes = nullptr);
    // The names the scan lists (the old wire's until told otherwise): what the next cycle's
    // connection is expected to carry. Others are left out with a Warning. A change of them
    // makes the next Run walk in full.
    void SetNames(protocol::NameRule names);
    // Whether the tree is kept for the next Run (the default). Where no changes will be told
    // (no change trigger), every Run walks in full and the tree is freed once the result is made.
    void SetKeepsTree(bool keep) { keepsTree_ = keep; }
    protocol::NameRule Names() const { return names_; }

    // The result of the last successful Run, until Release or the next Run; null otherwise.
    const ScanResultIndex* Result() const { return result_ ? &*result_ : nullptr; }
    // Project-relative folders that the last Run could not list.
    const std::vector<std::string>& UnlistedFolders() const { return unlisted_; }
    void Release();
    // Why the last Run failed, in a few words.
    const std::string& Failure() const { return failure_; }
    // The cycle's result is the state after its synchronisation again (written by it, or the
    // result before restored): the next Run keeps it as the result before. Until then a Run
    // takes the result there for an unfinished cycle's scan and keeps the result before.
    void Settled();
    // Present from a Run until Settled.
    static std::string UnsyncedMark(const ClientFolders& folders, const std::string& project);

  private:
    struct Walk;
    // The folder at path with everything below it; null when it is left out or not a folder.
    std::unique_ptr<LocalFolder> Visit(Walk& walk, const std::string& path,
                                       const std::string& relative, const std::string& name);
    void Fill(Walk& walk, LocalFolder& node, const std::string& path, const std::string& relative,
              const std::vector<platform::fs::DirEntry>& entries);
    void Update(Walk& walk, const LocalTreeChanges& changes,
                const std::vector<platform::fs::DirEntry>& rootEntries);
    LocalFolder* Find(const std::string& relative) const;
    void Emit(Walk& walk, const LocalFolder& node, const std::string& relative) const;
    void ListFiles(const std::string& path, const std::vector<platform::fs::DirEntry>& entries,
                   const std::string& relative, LocalFiles& files);
    // The entries of relative and everything below it in the result before.
    void KeepEntries(Walk& walk, const std::string& relative, std::vector<LocalTreeEntry>& kept);
    void ReportUnreadable(const std::string& relative);
    // "project '%s': ... left out" for a name that cannot travel (shown with escapes).
    void ReportName(const std::string& relative, const std::string& name);

    const ClientProject& project_;
    ClientFolders folders_;
    LogTarget log_;
    const std::atomic<bool>& shuttingDown_;
    bool removeLeftovers_;
    bool rootMissingReported_ = false;
    bool keepsTree_ = true;
    protocol::NameRule names_ = protocol::NameRule::OldWire;
    std::optional<ScanResultIndex> result_;
    std::unique_ptr<LocalFolder> tree_;  // what the last scan found, for the next one
    std::vector<std::string> unlisted_;
    std::string failure_;
};

}  // namespace quillbox::client
