#include "server/scan/FolderDigests.h"

#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "protocol/own/Content.h"
#include "server/scan/ScanListing.h"

namespace quillbox::server {

namespace {

template <class T>
void PutNumber(std::string& out, T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// Lengths before names, so that no two folders' contents run together alike.
void PutText(std::string& out, std::string_view text) {
    PutNumber(out, static_cast<std::uint64_t>(text.size()));
    out.append(text);
}

}  // namespace

std::vector<std::uint64_t> FolderDigests(const ScanListing& listing) {
    // A cryptographic digest: two folders that differ never pass for the same one.
    protocol::own::Sha256 sha;
    std::string content;
    std::vector<std::uint64_t> digests;
    digests.reserve(listing.FolderCount());
    for (std::size_t f = 0; f < listing.FolderCount(); ++f) {
        const ScanListing::Folder& folder = listing.FolderAt(f);
        content.clear();
        PutText(content, folder.name);
        content += folder.oldWireName ? '1' : '0';
        PutNumber(content, static_cast<std::uint64_t>(listing.UserCount()));
        for (std::size_t u = 0; u < listing.UserCount(); ++u) {
            const UserFolderRights rights = listing.Rights(f, u);
            content += static_cast<char>((rights.visible ? 1 : 0) | (rights.writable ? 2 : 0));
        }
        PutNumber(content, static_cast<std::uint64_t>(folder.fileCount));
        for (std::size_t i = 0; i < folder.fileCount; ++i) {
            const ScanListing::File& file = listing.FileAt(folder.firstFile + i);
            PutText(content, listing.FileName(file));
            PutNumber(content, file.lastWrite);
            content += file.oldWire ? '1' : '0';
        }
        sha.Add(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
        const protocol::own::Sha256Digest digest = sha.Finish();
        std::uint64_t head = 0;
        std::memcpy(&head, digest.data(), sizeof head);
        digests.push_back(head);
    }
    return digests;
}

}  // namespace quillbox::server
