#include "client/sync/SyncBaseline.h"

namespace quillbox::client {

void KeepBaselines(const SyncPlan& plan, const SyncExecutor& executor,
                   const ScanResultIndex& client, LazyScanResult* clientBefore,
                   LocalChanges& changes) {
    const std::vector<SyncAction>* phases[] = {&plan.serverFiles, &plan.clientFiles};
    for (int phase = 0; phase < 2; ++phase) {
        const std::vector<SyncAction>& actions = *phases[phase];
        for (std::size_t i = 0; i < actions.size(); ++i) {
            const SyncAction& a = actions[i];
            if (a.step == SyncStep::FolderDone || executor.Settled(phase, i) ||
                !client.FindTime(a.folder, a.file)) {
                continue;
            }
            const ScanResultIndex* before = clientBefore != nullptr ? clientBefore->Get() : nullptr;
            const auto time = before != nullptr ? before->FindTime(a.folder, a.file) : std::nullopt;
            if (time) {
                changes.Record(a.folder, a.file, LocalChanges::Kind::Time, *time);
            } else {
                changes.Record(a.folder, a.file, LocalChanges::Kind::Removed);
            }
        }
    }
}

}  // namespace quillbox::client
