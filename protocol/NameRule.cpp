#include "protocol/NameRule.h"

#include <cstdint>

#include "common/text/Text.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::protocol {
namespace {

// The own protocol's text fields: a u16 length.
constexpr std::size_t kMostOwnTextBytes = 65'535;

// Valid UTF-8 without control characters (C0, DEL, C1), "\" or the two non-characters XML
// cannot hold.
bool IsPlainUtf8Name(std::string_view name) {
    if (name.empty() || name.size() > kMostOwnTextBytes || !IsValidUtf8(name)) {
        return false;
    }
    if (name.find_first_not_of(' ') == std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x20 || b == 0x7F || b == '\\') {
            return false;
        }
        // U+0080..U+009F are C2 80..C2 9F; U+FFFE and U+FFFF are EF BF BE and EF BF BF.
        if (b == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
            return false;
        }
        if (b == 0xEF && i + 2 < name.size() && static_cast<unsigned char>(name[i + 1]) == 0xBF &&
            static_cast<unsigned char>(name[i + 2]) >= 0xBE) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool NameTravels(std::string_view name, NameRule rule) {
    return rule == NameRule::OldWire ? NameCanTravel(name) : IsPlainUtf8Name(name);
}

bool FolderTravels(std::string_view folder, NameRule rule) {
    if (folder == kRootFolderName) {
        return true;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folder.find('\\', start);
        if (!NameTravels(folder.substr(start, end == std::string_view::npos ? end : end - start),
                         rule)) {
            return false;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return FileTravels(folder, "x", rule);
}

bool FileTravels(std::string_view folder, std::string_view file, NameRule rule) {
    if (!NameTravels(file, rule)) {
        return false;
    }
    if (rule == NameRule::OldWire) {
        return FitsFileRequests(folder, file);
    }
    return folder.size() <= kMostOwnTextBytes;
}

bool PathTravels(std::string_view folder, std::string_view file, NameRule rule) {
    return FolderTravels(folder, rule) && FileTravels(folder, file, rule);
}

}  // namespace quillbox::protocol
