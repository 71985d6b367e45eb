#include "remote/KnownServers.h"

#include <sstream>
#include <vector>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "protocol/ServerPin.h"

namespace quillbox::remote {
namespace {

std::string ReadAll(const std::string& path) {
    platform::File file;
    platform::File::Mode mode;
    if (file.Open(path, mode) != platform::FileError::None) {
        return {};
    }
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while (file.Read(buffer, sizeof buffer, got) == platform::FileError::None && got > 0) {
        text.append(buffer, got);
    }
    return text;
}

}  // namespace

std::string KnownServers::Find(const std::string& address, int port) const {
    std::istringstream lines(ReadAll(path_));
    std::string a, fingerprint;
    int p = 0;
    while (lines >> a >> p >> fingerprint) {
        if (a == address && p == port) {
            return fingerprint;
        }
    }
    return {};
}

bool KnownServers::Remember(const std::string& address, int port,
                            const std::string& fingerprint) const {
    std::istringstream lines(ReadAll(path_));
    std::string kept, a, f;
    int p = 0;
    while (lines >> a >> p >> f) {
        if (a != address || p != port) {
            kept += a + " " + std::to_string(p) + " " + f + "\n";
        }
    }
    kept += address + " " + std::to_string(port) + " " + fingerprint + "\n";
    const std::string temporary = path_ + "~";
    platform::fs::Delete(temporary);
    return platform::fs::WriteWholeFile(temporary, kept, true) &&
           platform::fs::Move(temporary, path_);
}

std::shared_ptr<protocol::ServerPin> KnownServers::PinFor(const std::string& address, int port,
                                                          const std::string& given) const {
    if (!given.empty()) {
        return std::make_shared<protocol::ServerPin>(given);
    }
    return std::make_shared<protocol::ServerPin>(
        Find(address, port), [self = *this, address, port](const std::string& fingerprint) {
            self.Remember(address, port, fingerprint);
        });
}

}  // namespace quillbox::remote
