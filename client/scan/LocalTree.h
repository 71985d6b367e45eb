// What the local scan knows of a project's tree between its scans: per folder the files it
// lists and the subfolders it walks, in listing order, so that a scan between full walks reads
// only the folders that changed. Held by the project's LocalScan; its worker thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillbox::client {

// An entry kept from the result before, with the folder the result names it in.
struct LocalTreeEntry {
    std::string folder;  // as the result names it ("" for the root)
    std::string name;
    std::uint64_t time = 0;
};

// The files a folder lists, in listing order: the names one after the other in one block, each
// ended by a NUL (no file name holds one), beside their times. About twenty bytes a file, where
// a string of its own would cost a heap block and a header each.
class LocalFiles {
  public:
    void Clear() {
        std::string().swap(names_);
        std::vector<std::uint64_t>().swap(times_);
    }
    void Add(std::string_view name, std::uint64_t time) {
        names_.append(name);
        names_ += '\0';
        times_.push_back(time);
    }
    // Gives back the room the growth left behind, once the folder is listed.
    void Fit() {
        names_.shrink_to_fit();
        times_.shrink_to_fit();
    }
    template <class Visit>  // Visit(std::string_view name, std::uint64_t time)
    void ForEach(Visit visit) const {
        std::size_t at = 0;
        for (const std::uint64_t time : times_) {
            const std::size_t end = names_.find('\0', at);
            visit(std::string_view(names_).substr(at, end - at), time);
            at = end + 1;
        }
    }

  private:
    std::string names_;
    std::vector<std::uint64_t> times_;
};

struct LocalFolder {
    std::string name;  // the folder's own name; empty for the root
    LocalFiles files;
    std::vector<std::unique_ptr<LocalFolder>> children;  // in listing order
    // It could not be read: kept holds what the result before listed in and below it.
    bool unlisted = false;
    std::vector<LocalTreeEntry> kept;

    LocalFolder* Child(const std::string& childName) const {
        for (const auto& c : children) {
            if (c->name == childName) {
                return c.get();
            }
        }
        return nullptr;
    }
};

}  // namespace quillbox::client
