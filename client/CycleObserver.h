// What a project's worker tells about its cycle as it runs: its start and end, the part it is
// in, each file step, and the bytes of the transfers under way. Called on the worker's thread,
// the steps and their bytes on the threads of the lanes that carry them (several at once).
#pragma once

#include <cstdint>
#include <string_view>

#include "client/sync/SyncExecutor.h"

namespace quillbox::client {

enum class CyclePart {
    Scanning,      // the local scan
    Waiting,       // for the synchronisation lock, held by another project
    Transferring,  // talking to the server: its result, the steps, the log-out
};

class CycleObserver : public StepObserver {
  public:
    virtual void CycleStarted() = 0;
    virtual void PartStarted(CyclePart part) = 0;
    // Of a file whose step is under way (folder and file as the plan names them).
    virtual void TransferProgress(std::string_view folder, std::string_view file,
                                  std::uint64_t done, std::uint64_t total) = 0;
    virtual void CycleEnded(bool success) = 0;
    // Before CycleEnded(false): why, in one line.
    virtual void CycleFailed(const std::string& /*reason*/) {}
};

}  // namespace quillbox::client
