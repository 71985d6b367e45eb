// Equality of two secrets (global keys) in time that does not depend on where they differ: their
// digests are compared. Any thread.
#pragma once

#include <openssl/crypto.h>

#include <string>

#include "protocol/own/Content.h"

namespace quillbox::server {

inline bool SameSecret(const std::string& a, const std::string& b) {
    protocol::own::Sha256 ha, hb;
    ha.Add({reinterpret_cast<const std::uint8_t*>(a.data()), a.size()});
    hb.Add({reinterpret_cast<const std::uint8_t*>(b.data()), b.size()});
    const protocol::own::Sha256Digest da = ha.Finish();
    const protocol::own::Sha256Digest db = hb.Finish();
    return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0;
}

}  // namespace quillbox::server
