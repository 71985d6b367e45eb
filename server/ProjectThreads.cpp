#include "server/ProjectThreads.h"

namespace quillbox::server {

ProjectThreads::ProjectThreads(ProjectThreadOptions options) : options_(std::move(options)) {}

ProjectThreads::~ProjectThreads() {
    StopAll();
}

void ProjectThreads::StartAll(const LogTarget& log, std::shared_ptr<ProjectRuntimeTable> runtimes,
                              bool deleteEmptyFolders) {
    StopAll();
    runtimes_ = std::move(runtimes);
    if (!runtimes_ || runtimes_->Length() == 0) {
        log.Error("No projects available!");
        return;
    }
    for (int i = 0; i < runtimes_->Length(); ++i) {
        auto record = std::make_unique<ProjectThreadRecord>(options_);
        if (record->Start(log, runtimes_->At(i), deleteEmptyFolders)) {
            records_.push_back(std::move(record));
        }
    }
    RequestRightsScans();
    RequestScans();
}

void ProjectThreads::RequestRightsScans() {
    for (auto& record : records_) {
        record->RequestRightsScan();
    }
}

void ProjectThreads::RequestScans() {
    for (auto& record : records_) {
        record->RequestScan();
    }
}

void ProjectThreads::RequestScan(const ServerProject* project) {
    for (auto& record : records_) {
        const auto runtime = record->Runtime();
        if (runtime && &runtime->Project() == project) {
            record->RequestScan();
        }
    }
}

void ProjectThreads::StopAll() {
    for (auto& record : records_) {
        record->Stop();
    }
    records_.clear();
    runtimes_.reset();
}

}  // namespace quillbox::server
