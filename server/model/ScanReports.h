// Warnings of the project scan that name one thing (a folder it cannot list, a name that cannot
// travel): each is given once while the thing stays, and again only after one scan without it.
// Used only by the project thread.
#pragma once

#include <set>
#include <string>

namespace quillbox::server {

class ScanReports {
  public:
    // Starts the next scan: what this scan does not see again is forgotten.
    void BeginScan() {
        previous_ = std::move(current_);
        current_.clear();
    }
    // Records key for this scan; true when neither this scan nor the one before recorded it.
    bool FirstTime(const std::string& key) {
        return current_.insert(key).second && previous_.count(key) == 0;
    }

  private:
    std::set<std::string> previous_;
    std::set<std::string> current_;
};

}  // namespace quillbox::server
