// The server identities the remote tool has met: one line "address port fingerprint" each, in a
// file of its work folder (mode 0600), so that a server pinned once is refused when another key
// answers at its address. One thread at a time.
#pragma once

#include <memory>
#include <string>

namespace quillbox::protocol {
class ServerPin;
}

namespace quillbox::remote {

class KnownServers {
  public:
    explicit KnownServers(std::string path) : path_(std::move(path)) {}

    // The pinned fingerprint of address:port, empty when none is known.
    std::string Find(const std::string& address, int port) const;
    // Stores (or replaces) the fingerprint of address:port; false when the file was not written.
    bool Remember(const std::string& address, int port, const std::string& fingerprint) const;
    // The pin a session to address:port checks: given (when not empty), else the known one, else
    // the first one met, which is then remembered.
    std::shared_ptr<protocol::ServerPin> PinFor(const std::string& address, int port,
                                                const std::string& given) const;

  private:
    std::string path_;
};

}  // namespace quillbox::remote
