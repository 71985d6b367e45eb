// Makes one user's result after an update from the one written before (WrittenResults): the
// elements of folders whose digest did not change are copied from that file, the others rendered
// and compared with what it held; when nothing the user sees changed, nothing is written. Only
// the folders that changed are rendered and no file is compared whole. Project thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/NameRule.h"
#include "server/scan/WrittenResults.h"

namespace quillbox::server {

class ScanListing;
class ScanResultWriter;

// Which folder of the results written before each folder of a new listing is, and whether its
// digest is the same. One for all users of a publication.
class PreviousFolders {
  public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // before: null when nothing was written before (then nothing can be copied).
    PreviousFolders(const WrittenResults* before, const ScanListing& listing,
                    const std::vector<std::string>& users,
                    const std::vector<std::uint64_t>& digests);

    const WrittenResults* Before() const { return before_; }
    std::size_t Previous(std::size_t folder) const { return previous_[folder]; }
    bool Same(std::size_t folder) const { return same_[folder]; }

  private:
    const WrittenResults* before_ = nullptr;
    std::vector<std::size_t> previous_;
    std::vector<bool> same_;
};

enum class FromPrevious {
    Unusable,   // nothing usable was written before: the result must be written whole
    Unchanged,  // the file stays; after describes it for the new listing
    Written,    // written (not yet put in place); after holds its element lengths
    Failed,     // the new file could not be written
};

FromPrevious ResultFromPrevious(const PreviousFolders& folders, const ScanListing& listing,
                                std::size_t user, protocol::NameRule names, std::uint64_t totalSize,
                                const std::string& path, const WrittenResult& before,
                                ScanResultWriter& writer, WrittenResult& after);

}  // namespace quillbox::server
