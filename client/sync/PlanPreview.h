// A cycle's plan as the preview (--dry-run) prints it: one line per step (download, upload,
// delete here, delete on server, or skip with the reason), then the counts. Looks at the local
// files as the executor does before a step (a folder that leaves the root, a locked file) but
// changes nothing. On the worker's thread.
#pragma once

#include <optional>
#include <string>

#include "client/sync/LocalSteps.h"
#include "client/sync/SyncDecision.h"

namespace quillbox::client {

class PlanPreview {
  public:
    explicit PlanPreview(LocalSteps& local) : local_(local) {}

    // The heading naming the project, a line per step, and the counts; every line ends in "\n".
    std::string Text(const std::string& project, const SyncPlan& plan);

  private:
    // The line of one action; nothing for the end of a folder element.
    std::optional<std::string> Line(const SyncAction& action);
    bool StaysInside(const std::string& folder);

    LocalSteps& local_;
    std::optional<std::string> checkedFolder_;
    bool checkedInside_ = false;
    std::size_t downloads_ = 0, uploads_ = 0, deletedHere_ = 0, deletedOnServer_ = 0, skipped_ = 0;
};

}  // namespace quillbox::client
