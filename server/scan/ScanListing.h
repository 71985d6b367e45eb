// What one project scan found, kept once for all users: the folders that hold listed files, in
// walk order, their files, and per folder and user the rights the folder was listed with. It
// grows with files + folders x users, never with files x users. Filled and read by the project
// thread only. Each entry notes whether the old wire can carry its name, so that the one listing
// renders both the full result (UTF-8 names) and the old wire's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "server/model/UserFolderRights.h"

namespace quillbox::server {

class ScanListing {
  public:
    struct Folder {
        std::string name;  // relative to the root, "\" between parts; "RootFolder" for the root
        std::size_t firstFile = 0;
        std::size_t fileCount = 0;
        std::size_t oldWireFiles = 0;  // of fileCount, those the old wire carries
        bool oldWireName = true;       // the old wire carries the folder's name
    };
    // Sixteen bytes: a tree of 100,000 files is listed in well under 4 MB.
    struct File {
        platform::FileTime lastWrite = 0;
        std::uint64_t nameOffset : 40 = 0;  // into the names; a name is at most 16 MiB - 1
        std::uint64_t nameLength : 23 = 0;
        std::uint64_t oldWire : 1 = 1;  // the old wire carries the name in this folder
    };

    explicit ScanListing(std::size_t userCount) : userCount_(userCount) {}

    // Room for this many files and bytes of names: a tree listed again is not copied over while
    // its listing grows, and room the walk does not fill is never written, so it costs nothing.
    void Reserve(std::size_t files, std::size_t nameBytes);
    // Opens the next folder; rights holds one entry per user, in user order.
    void BeginFolder(std::string name, const std::vector<UserFolderRights>& rights,
                     bool oldWireName = true);
    // Adds a file to the folder opened last (a name of 8 MiB or more is left out: no file
    // system has one).
    void AddFile(std::string_view name, platform::FileTime lastWrite, bool oldWire = true);

    std::size_t UserCount() const { return userCount_; }
    std::size_t FolderCount() const { return folders_.size(); }
    std::size_t FileCount() const { return files_.size(); }
    std::size_t NameBytes() const { return names_.size(); }
    const Folder& FolderAt(std::size_t i) const { return folders_[i]; }
    const File& FileAt(std::size_t i) const { return files_[i]; }
    std::string_view FileName(const File& file) const {
        return std::string_view(names_).substr(file.nameOffset, file.nameLength);
    }
    UserFolderRights Rights(std::size_t folder, std::size_t user) const;

  private:
    static constexpr std::uint8_t kVisible = 1;
    static constexpr std::uint8_t kWritable = 2;

    std::size_t userCount_;
    std::vector<Folder> folders_;
    std::vector<File> files_;
    std::string names_;                 // the file names, one after the other
    std::vector<std::uint8_t> rights_;  // folder-major, one byte per user
};

}  // namespace quillbox::server
