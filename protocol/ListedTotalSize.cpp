#include "protocol/ListedTotalSize.h"

#include <string_view>
#include <vector>

#include "platform/File.h"

namespace quillbox::protocol {

namespace {

// TotalSize is the root's last child: the end of the file holds it, whatever the indentation.
constexpr std::int64_t kTail = 4096;

}  // namespace

std::optional<std::uint64_t> ListedTotalSize(const std::string& resultPath) {
    platform::File file;
    platform::File::Mode mode;
    if (file.Open(resultPath, mode) != platform::FileError::None) {
        return std::nullopt;
    }
    std::int64_t length = 0;
    if (file.Length(length) != platform::FileError::None ||
        file.Seek(length > kTail ? length - kTail : 0) != platform::FileError::None) {
        return std::nullopt;
    }
    std::vector<char> tail(static_cast<std::size_t>(kTail));
    std::size_t have = 0;
    while (have < tail.size()) {
        std::size_t got = 0;
        if (file.Read(tail.data() + have, tail.size() - have, got) != platform::FileError::None) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        have += got;
    }
    const std::string_view text(tail.data(), have);
    constexpr std::string_view kOpen = "<TotalSize>";
    const std::size_t at = text.rfind(kOpen);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    std::size_t i = at + kOpen.size();
    const std::size_t digits = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    if (i == digits || text.substr(i, 2) != "</") {
        return std::nullopt;
    }
    return value;
}

}  // namespace quillbox::protocol
