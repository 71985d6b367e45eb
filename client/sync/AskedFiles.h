// A decision that reads of the results before (S' and C') only the files it asks them about.
// The decision asks them only of files it gives a step whatever their answer, and whether a
// file gets a step does not depend on them: so the plan made without them names every file the
// full decision, and the baselines kept after its steps, ask about. Any thread, as DecideSync.
#pragma once

#include "client/sync/SyncDecision.h"

namespace quillbox::client {

// The plan DecideSync gives for in. The results before that are not read yet are read holding
// only the files of the plan made without them (none at all when that plan is empty), and the
// second decision visits only the folder elements that had steps in the first.
SyncPlan DecideSyncReadingLess(const SyncInputs& in);

}  // namespace quillbox::client
