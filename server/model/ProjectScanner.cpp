#include "server/model/ProjectScanner.h"

#include "server/model/ServerStopping.h"
#include "server/scan/ProjectTree.h"
#include "server/scan/WrittenResults.h"

namespace quillbox::server {

ProjectScanner::ProjectScanner(LogTarget log, std::shared_ptr<ProjectRuntime> runtime,
                               ServerPaths folders, const std::atomic<bool>* cancel)
    : log_(std::move(log)),
      runtime_(std::move(runtime)),
      folders_(std::move(folders)),
      cancel_(cancel) {}

ProjectScanner::~ProjectScanner() = default;

bool ProjectScanner::ShouldStop() const {
    return ServerStopping.load(std::memory_order_relaxed) ||
           (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed));
}

}  // namespace quillbox::server
