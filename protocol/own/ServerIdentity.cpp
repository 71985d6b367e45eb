#include "protocol/own/ServerIdentity.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cctype>

#include "common/program/WorkingFolders.h"
#include "platform/FileSystem.h"

namespace quillbox::protocol::own {

namespace {

constexpr long kValiditySeconds = 100L * 365 * 24 * 3600;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

std::string OpenSslError(const char* what) {
    std::string text = what;
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

bool WritePrivateFile(const std::string& path, const std::string& content, std::string& error) {
    const std::string temporary = path + ".new";
    if (!platform::fs::WriteWholeFile(temporary, content, true, true)) {
        platform::fs::Delete(temporary);
        error = "cannot write " + temporary;
        return false;
    }
    if (!platform::fs::Move(temporary, path)) {
        platform::fs::Delete(temporary);
        error = "cannot rename " + temporary + " to " + path;
        return false;
    }
    return true;
}

bool SetNameEntry(X509_NAME* name, const char* field, const char* value) {
    return X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>(value), -1, -1,
                                      0) == 1;
}

}  // namespace

void ServerIdentity::KeyFree::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}
void ServerIdentity::CertificateFree::operator()(X509* certificate) const {
    X509_free(certificate);
}

IdentityFiles IdentityFilesIn(const std::string& configFolder) {
    return {WorkingPath(configFolder, "ServerIdentity.key"),
            WorkingPath(configFolder, "ServerIdentity.crt")};
}

std::optional<ServerIdentity> ServerIdentity::Make(std::string& error) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) {
        error = OpenSslError("cannot make an Ed25519 key");
        return std::nullopt;
    }
    std::unique_ptr<X509, CertificateFree> certificate(X509_new());
    if (!certificate) {
        error = OpenSslError("cannot make a certificate");
        return std::nullopt;
    }
    X509* x = certificate.get();
    std::uint8_t serial[16];
    bool ok = RAND_bytes(serial, sizeof serial) == 1;
    serial[0] &= 0x7F;  // a positive serial number
    BIGNUM* serialNumber = ok ? BN_bin2bn(serial, sizeof serial, nullptr) : nullptr;
    ok = serialNumber != nullptr &&
         BN_to_ASN1_INTEGER(serialNumber, X509_get_serialNumber(x)) != nullptr;
    BN_free(serialNumber);
    ok = ok && X509_set_version(x, X509_VERSION_3) == 1;
    ok = ok && X509_gmtime_adj(X509_getm_notBefore(x), 0) != nullptr;
    ok = ok && X509_gmtime_adj(X509_getm_notAfter(x), kValiditySeconds) != nullptr;
    X509_NAME* name = X509_get_subject_name(x);
    ok = ok && SetNameEntry(name, "O", "Quillbox") && SetNameEntry(name, "CN", "Quillbox server");
    ok = ok && X509_set_issuer_name(x, name) == 1;
    ok = ok && X509_set_pubkey(x, key.get()) == 1;
    // Ed25519 signs without a separate digest.
    ok = ok && X509_sign(x, key.get(), nullptr) > 0;
    if (!ok) {
        error = OpenSslError("cannot make the server certificate");
        return std::nullopt;
    }
    return ServerIdentity(std::move(key), std::move(certificate));
}

std::optional<ServerIdentity> ServerIdentity::Load(const IdentityFiles& files, std::string& error) {
    std::string keyText;
    std::string certificateText;
    if (!platform::fs::ReadWholeFile(files.key, keyText)) {
        error = "cannot read " + files.key;
        return std::nullopt;
    }
    if (!platform::fs::ReadWholeFile(files.certificate, certificateText)) {
        error = "cannot read " + files.certificate;
        return std::nullopt;
    }
    BioPtr keyBio(BIO_new_mem_buf(keyText.data(), static_cast<int>(keyText.size())));
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
    // Ed25519 is what the server makes; a certificate authority's certificate usually comes
    // with an ECDSA or RSA key, which TLS 1.3 serves as well.
    const int type = key ? EVP_PKEY_get_base_id(key.get()) : EVP_PKEY_NONE;
    if (type != EVP_PKEY_ED25519 && type != EVP_PKEY_EC && type != EVP_PKEY_RSA) {
        error = OpenSslError(("no Ed25519, ECDSA or RSA key in " + files.key).c_str());
        return std::nullopt;
    }
    BioPtr certificateBio(
        BIO_new_mem_buf(certificateText.data(), static_cast<int>(certificateText.size())));
    std::unique_ptr<X509, CertificateFree> certificate(
        certificateBio ? PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr)
                       : nullptr);
    if (!certificate) {
        error = OpenSslError(("no certificate in " + files.certificate).c_str());
        return std::nullopt;
    }
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        error = OpenSslError(
            (files.certificate + " does not belong to the key in " + files.key).c_str());
        return std::nullopt;
    }
    return ServerIdentity(std::move(key), std::move(certificate));
}

bool ServerIdentity::Save(const IdentityFiles& files, std::string& error) const {
    BioPtr keyBio(BIO_new(BIO_s_mem()));
    BioPtr certificateBio(BIO_new(BIO_s_mem()));
    if (!keyBio || !certificateBio ||
        PEM_write_bio_PrivateKey(keyBio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1 ||
        PEM_write_bio_X509(certificateBio.get(), certificate_.get()) != 1) {
        error = OpenSslError("cannot encode the server identity");
        return false;
    }
    return WritePrivateFile(files.key, BioText(keyBio.get()), error) &&
           WritePrivateFile(files.certificate, BioText(certificateBio.get()), error);
}

std::string ServerIdentity::Fingerprint() const {
    return FingerprintOf(certificate_.get());
}

std::optional<ServerIdentity> LoadOrMakeServerIdentity(const std::string& configFolder, bool& made,
                                                       std::string& error) {
    made = false;
    const IdentityFiles files = IdentityFilesIn(configFolder);
    const bool haveKey = platform::fs::Exists(files.key);
    const bool haveCertificate = platform::fs::Exists(files.certificate);
    if (haveKey || haveCertificate) {
        if (!haveKey || !haveCertificate) {
            error = (haveKey ? files.certificate : files.key) +
                    " is missing (the other identity file exists)";
            return std::nullopt;
        }
        return ServerIdentity::Load(files, error);
    }
    auto identity = ServerIdentity::Make(error);
    if (!identity || !identity->Save(files, error)) {
        return std::nullopt;
    }
    made = true;
    return identity;
}

std::string FingerprintOfDer(std::span<const std::uint8_t> der) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0) {
            text += ':';
        }
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

std::string FingerprintOf(X509* certificate) {
    if (certificate == nullptr) {
        return {};
    }
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate, &der);
    if (length <= 0) {
        return {};
    }
    std::string text = FingerprintOfDer({der, static_cast<std::size_t>(length)});
    OPENSSL_free(der);
    return text;
}

namespace {

// The 64 hex digits of a fingerprint text in lowercase; empty when it is not one.
std::string Digits(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (c == ':') {
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return {};
        }
        digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return digits.size() == 2 * kSha256Size ? digits : std::string();
}

}  // namespace

bool SameFingerprint(std::string_view a, std::string_view b) {
    const std::string da = Digits(a);
    return !da.empty() && da == Digits(b);
}

}  // namespace quillbox::protocol::own
