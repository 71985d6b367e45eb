// The worker's plan before it runs: the deletion guard, and the preview (--dry-run), which
// decides exactly as a cycle would and prints the plan instead of carrying it out.
#include <optional>
#include <string>

#include "client/ProjectWorker.h"
#include "client/sync/DeletionGuard.h"
#include "client/sync/LocalSteps.h"
#include "client/sync/PlanPreview.h"
#include "client/sync/SyncLock.h"
#include "platform/FileSystem.h"
#include "protocol/ClientSession.h"

namespace quillbox::client {
namespace {

struct GuardVerdict {
    DeletionCounts planned;
    std::optional<std::string> refusal;  // the plan deletes more than the limit allows
};

GuardVerdict HoldAgainstLimit(const std::string& setting, const SyncPlan& plan,
                              const ScanResultIndex& server, const ScanResultIndex& client) {
    GuardVerdict verdict{CountDeletions(plan), std::nullopt};
    const DeletionLimit limit(setting);
    if (limit.Active() && (verdict.planned.onServer > 0 || verdict.planned.here > 0)) {
        verdict.refusal = limit.Refusal(verdict.planned, CountFiles(server), CountFiles(client));
    }
    return verdict;
}

std::string Deletions(const DeletionCounts& planned) {
    return std::to_string(planned.onServer) + (planned.onServer == 1 ? " file" : " files") +
           " on the server and " + std::to_string(planned.here) + " here";
}

}  // namespace

bool ProjectWorker::DeletionsAllowed(const Decided& d) {
    const GuardVerdict verdict =
        HoldAgainstLimit(settings_.maxDeletionsPerCycle, d.plan, d.server, *d.client);
    if (!verdict.refusal) {
        lastRefusal_.clear();
        return true;
    }
    const std::string& name = project_->projectName;
    if (settings_.allowDeletions) {
        log_.Warning("project '" + name + "': the plan deletes " + Deletions(verdict.planned) +
                     ", more than MaxDeletionsPerCycle allows; carried out, as "
                     "--allow-deletions asks");
        return true;
    }
    // The same plan refused again is not logged again: every cycle would repeat it.
    if (*verdict.refusal != lastRefusal_) {
        lastRefusal_ = *verdict.refusal;
        log_.Error("project '" + name + "': " + *verdict.refusal +
                   "; nothing is done. To carry the deletions out, " + DeletionLimit::HowToAllow() +
                   "; QuillboxClient --headless --once --dry-run shows the plan");
        if (settings_.notice) {
            settings_.notice("Project '" + name + "' is not synchronised: its plan deletes " +
                             Deletions(verdict.planned) +
                             ", more than MaxDeletionsPerCycle allows (see the log)");
        }
    }
    return false;
}

bool ProjectWorker::PreviewCycle() {
    const ClientProject& p = *project_;
    // Copies of the results of Config in the run's own folder: the scan and the server's result
    // rotate there, so that the results before are the ones the next real cycle compares with,
    // and Config stays as it is.
    ClientFolders preview = settings_.folders;
    preview.config = settings_.folders.temp;
    const std::string copies[] = {preview.LocalResultPath(p.projectName),
                                  preview.ServerResultPath(p.projectName)};
    // A local result of a cycle that never ended is a scan: the one before it is the memory.
    const std::string local = settings_.folders.LocalResultPath(p.projectName);
    const std::string originals[] = {
        platform::fs::IsFile(LocalScan::UnsyncedMark(settings_.folders, p.projectName))
            ? local + ".old"
            : local,
        settings_.folders.ServerResultPath(p.projectName)};
    bool ok = true;
    const std::string sent = settings_.folders.SentStepsPath(p.projectName);
    if (platform::fs::IsFile(sent)) {
        platform::fs::CopyFile(sent, preview.SentStepsPath(p.projectName), true);
    }
    for (int i = 0; i < 2; ++i) {
        if (platform::fs::IsFile(originals[i]) &&
            !platform::fs::CopyFile(originals[i], copies[i], true)) {
            log_.Error("project '" + p.projectName + "': unable to copy " + originals[i] +
                       " for the preview");
            ok = false;
        }
    }
    if (ok) {
        LocalScan scan(p, preview, log_, shuttingDown_, false);
        scan.SetNames(ExpectedNames());
        ok = scan.Run();
        if (ok) {
            SyncLockHolder hold(lock_, settings_.lockTiming);
            std::shared_ptr<protocol::ClientSession> session = project_->Session();
            ok = session && PreviewPart(*session, preview, scan);
        }
    }
    for (const std::string& copy : copies) {
        platform::fs::Delete(copy);
        platform::fs::Delete(copy + ".old");
    }
    platform::fs::Delete(LocalScan::UnsyncedMark(preview, p.projectName));
    platform::fs::Delete(preview.SentStepsPath(p.projectName));
    platform::fs::Delete(preview.TransferPath());
    return ok;
}

bool ProjectWorker::PreviewPart(protocol::ClientSession& s, const ClientFolders& folders,
                                LocalScan& scan) {
    ClientProject& p = *project_;
    if (!s.ConnectAndLogin(p.projectName, p.userName, p.Password(), p.clientName)) {
        return false;
    }
    names_ = s.Names();
    bool ok = false;
    Decided decided;
    if (s.FetchServerResult(folders.TransferPath()) && StoreServerResult(folders) &&
        Decide(folders, &scan, decided)) {
        LocalSteps local(p.rootPath, p.projectName, log_);
        std::string text = PlanPreview(local).Text(p.projectName, decided.plan);
        const GuardVerdict verdict = HoldAgainstLimit(settings_.maxDeletionsPerCycle, decided.plan,
                                                      decided.server, *decided.client);
        if (verdict.refusal) {
            text += "Project '" + p.projectName + "': " +
                    (settings_.allowDeletions
                         ? "more deletions than MaxDeletionsPerCycle allows; --allow-deletions "
                           "carries them out\n"
                         : "the deletion guard refuses this plan: " + *verdict.refusal +
                               ". To carry it out, " + DeletionLimit::HowToAllow() + "\n");
        }
        if (settings_.printPlan) {
            settings_.printPlan(text);
        }
        ok = true;
    }
    // A pending password change waits for a cycle that changes things.
    if (!shuttingDown_.load()) {
        s.Logout();
    }
    return ok;
}

}  // namespace quillbox::client
