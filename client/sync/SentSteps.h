// What the last cycles changed on the server (uploads with their times, deletions), kept until
// the server's listing shows it: the server lists its tree again only after its scan, so a
// listing fetched before that scan still shows a file as it was before this client's own step,
// and must not be read as a change made on the server. Stored as "Config\Sent_%s.txt"
// (project), one step a line. On the worker's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/scan/ScanResultIndex.h"

namespace quillbox::client {

struct SentStep {
    std::string folder;
    std::string file;
    bool deleted = false;
    std::uint64_t time = 0;  // of an upload
};

// Empty when the file is missing or cannot be read.
std::vector<SentStep> LoadSentSteps(const std::string& path);
// An empty list removes the file; false when it cannot be written.
bool SaveSentSteps(const std::string& path, const std::vector<SentStep>& steps);

// The listing as it stands after the steps it does not show yet: a step whose file the listing
// still shows exactly as the listing before it did (serverBefore) is applied to it, and kept in
// stillPending for the next cycle. Null when no step applies (the listing is used as it is).
// Whether a file is one of the steps': all that ApplySentSteps asks serverBefore about, so that
// the listing before may be read holding only those (LazyScanResult::Want).
std::function<bool(std::string_view folder, std::string_view file)> StepFiles(
    const std::vector<SentStep>& steps);

std::optional<ScanResultIndex> ApplySentSteps(const ScanResultIndex& server,
                                              const ScanResultIndex* serverBefore,
                                              const std::vector<SentStep>& steps,
                                              std::vector<SentStep>& stillPending);

}  // namespace quillbox::client
