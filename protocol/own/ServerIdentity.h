// The server's identity on the own protocol: an Ed25519 key and a self-signed certificate in
// the configuration folder (both files 0600), or a key and certificate an authority issued.
// Clients pin the certificate's fingerprint or check it by the authorities.
// A loaded identity is immutable and may be shared read-only between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/own/Frame.h"

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace quillbox::protocol::own {

struct IdentityFiles {
    std::string key;
    std::string certificate;
};
// ServerIdentity.key and ServerIdentity.crt in the given configuration folder.
IdentityFiles IdentityFilesIn(const std::string& configFolder);

class ServerIdentity {
  public:
    // A new key and a certificate for it, valid from now on for a hundred years.
    static std::optional<ServerIdentity> Make(std::string& error);
    static std::optional<ServerIdentity> Load(const IdentityFiles& files, std::string& error);
    // Writes both files (0600), each first under a temporary name and then renamed.
    bool Save(const IdentityFiles& files, std::string& error) const;

    std::string Fingerprint() const;  // "ab:cd:..." (95 characters)
    EVP_PKEY* Key() const { return key_.get(); }
    X509* Certificate() const { return certificate_.get(); }

  private:
    struct KeyFree {
        void operator()(EVP_PKEY* key) const;
    };
    struct CertificateFree {
        void operator()(X509* certificate) const;
    };
    ServerIdentity(std::unique_ptr<EVP_PKEY, KeyFree> key,
                   std::unique_ptr<X509, CertificateFree> certificate)
        : key_(std::move(key)), certificate_(std::move(certificate)) {}

    std::shared_ptr<EVP_PKEY> key_;
    std::shared_ptr<X509> certificate_;
};

// The identity in configFolder; when neither file exists yet, a new one is made and saved there
// (made tells). One file without the other, or a file that does not load, is an error: replacing
// it would make every pinned client refuse the server.
std::optional<ServerIdentity> LoadOrMakeServerIdentity(const std::string& configFolder, bool& made,
                                                       std::string& error);

// The fingerprint text of a certificate's DER bytes: SHA-256 as lowercase hex pairs with ":".
std::string FingerprintOfDer(std::span<const std::uint8_t> der);
std::string FingerprintOf(X509* certificate);
// Compares two fingerprint texts ignoring case and ":"; an empty or malformed text matches nothing.
bool SameFingerprint(std::string_view a, std::string_view b);

}  // namespace quillbox::protocol::own
