#include "client/sync/DeletionGuard.h"

#include <limits>

namespace quillbox::client {
namespace {

std::uint64_t Saturated(std::string_view digits) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (value > (kMax - d) / 10) {
            return kMax;
        }
        value = value * 10 + d;
    }
    return value;
}

std::string Files(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " file" : " files");
}

}  // namespace

const char* DeletionLimit::HowToAllow() {
    return "raise MaxDeletionsPerCycle in Config/QuillboxClient.xml, or run QuillboxClient "
           "--headless --once --allow-deletions once (with the running client stopped)";
}

DeletionCounts CountDeletions(const SyncPlan& plan) {
    DeletionCounts counts;
    for (const auto* phase : {&plan.serverFiles, &plan.clientFiles}) {
        for (const SyncAction& a : *phase) {
            if (a.step == SyncStep::DeleteOnServer) {
                ++counts.onServer;
            } else if (a.step == SyncStep::DeleteLocally) {
                ++counts.here;
            }
        }
    }
    return counts;
}

std::size_t CountFiles(const ScanResultIndex& result) {
    std::size_t n = 0;
    for (const ScanFile& f : result.Files()) {
        n += f.complete ? 1 : 0;
    }
    return n;
}

bool DeletionLimit::Readable(std::string_view setting) {
    std::string_view digits = setting;
    if (digits.ends_with('%')) {
        digits.remove_suffix(1);
    }
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

DeletionLimit::DeletionLimit(std::string_view setting) : text_(setting) {
    if (setting.empty()) {
        kind_ = Kind::None;
    } else if (!Readable(setting)) {
        kind_ = Kind::Unreadable;
    } else if (setting.ends_with('%')) {
        kind_ = Kind::Percent;
        value_ = Saturated(setting.substr(0, setting.size() - 1));
    } else {
        kind_ = Kind::Count;
        value_ = Saturated(setting);
    }
}

std::uint64_t DeletionLimit::For(std::size_t files) const {
    switch (kind_) {
        case Kind::None:
            return std::numeric_limits<std::uint64_t>::max();
        case Kind::Count:
            return value_;
        case Kind::Percent:
            // Rounded down: "10%" of 25 files allows 2, so a tenth is never exceeded.
            if (value_ >= 100) {
                return std::numeric_limits<std::uint64_t>::max();
            }
            return static_cast<std::uint64_t>(files) * value_ / 100;
        case Kind::Unreadable:
            break;
    }
    return 0;
}

std::string DeletionLimit::Allowed(std::size_t serverFiles, std::size_t localFiles) const {
    switch (kind_) {
        case Kind::Count:
            return "more than MaxDeletionsPerCycle allows (at most " + Files(value_) +
                   " on either side)";
        case Kind::Percent:
            return "more than MaxDeletionsPerCycle allows (" + text_ + ": at most " +
                   std::to_string(For(serverFiles)) + " of the " + Files(serverFiles) +
                   " on the server, " + std::to_string(For(localFiles)) + " of the " +
                   Files(localFiles) + " here)";
        case Kind::None:
        case Kind::Unreadable:
            break;
    }
    return "but MaxDeletionsPerCycle '" + text_ +
           "' is neither a number of files nor a percentage such as 10%, so no deletion is "
           "allowed until it is corrected";
}

std::optional<std::string> DeletionLimit::Refusal(DeletionCounts planned, std::size_t serverFiles,
                                                  std::size_t localFiles) const {
    if (planned.onServer <= For(serverFiles) && planned.here <= For(localFiles)) {
        return std::nullopt;
    }
    return "the plan deletes " + Files(planned.onServer) + " on the server and " +
           std::to_string(planned.here) + " here, " + Allowed(serverFiles, localFiles);
}

}  // namespace quillbox::client
