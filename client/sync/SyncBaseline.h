// The local result a cycle leaves behind is the memory of the last synchronisation: a file whose
// step did not bring both sides in step (skipped, failed, refused, never tried) keeps the time
// it had there, so that the next cycle sees the same change again instead of taking the local
// copy for the synchronised one. On the worker's thread, after the executor ran.
#pragma once

#include "client/scan/LazyScanResult.h"
#include "client/scan/LocalChanges.h"
#include "client/scan/ScanResultIndex.h"
#include "client/sync/SyncDecision.h"
#include "client/sync/SyncExecutor.h"

namespace quillbox::client {

// For each unsettled step of a file the scan listed: its time in C' (or, without one there,
// the file left out, so that the next cycle decides it as never synchronised).
void KeepBaselines(const SyncPlan& plan, const SyncExecutor& executor,
                   const ScanResultIndex& client, LazyScanResult* clientBefore,
                   LocalChanges& changes);

}  // namespace quillbox::client
