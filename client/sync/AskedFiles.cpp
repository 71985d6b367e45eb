#include "client/sync/AskedFiles.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace quillbox::client {
namespace {

// Two files rarely share one: a shared one only keeps a file more.
std::uint64_t FileKey(std::string_view folder, std::string_view file) {
    const std::uint64_t a = std::hash<std::string_view>{}(folder);
    const std::uint64_t b = std::hash<std::string_view>{}(file);
    return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
}

}  // namespace

SyncPlan DecideSyncReadingLess(const SyncInputs& in) {
    SyncInputs without = in;
    without.serverBefore = nullptr;
    without.clientBefore = nullptr;
    FolderSelection stepped;
    SyncPlan asked = DecideSyncIn(without, nullptr, &stepped);
    if (asked.serverFiles.empty() && asked.clientFiles.empty()) {
        return asked;  // nothing would ask the results before
    }
    auto keys = std::make_shared<std::vector<std::uint64_t>>();
    for (const std::vector<SyncAction>* actions : {&asked.serverFiles, &asked.clientFiles}) {
        for (const SyncAction& a : *actions) {
            if (a.step != SyncStep::FolderDone) {
                keys->push_back(FileKey(a.folder, a.file));
            }
        }
    }
    asked = SyncPlan();
    std::sort(keys->begin(), keys->end());
    keys->erase(std::unique(keys->begin(), keys->end()), keys->end());
    keys->shrink_to_fit();
    const auto wanted = [keys](std::string_view folder, std::string_view file) {
        return std::binary_search(keys->begin(), keys->end(), FileKey(folder, file));
    };
    for (LazyScanResult* before : {in.serverBefore, in.clientBefore}) {
        if (before != nullptr && !before->Asked()) {
            before->Want(wanted);
        }
    }
    // Whether a file gets a step does not depend on the results before: the folder elements
    // without steps have none the second time either.
    return DecideSyncIn(in, &stepped, nullptr);
}

}  // namespace quillbox::client
