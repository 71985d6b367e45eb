#include "common/crypto/SecretWipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quillbox {
namespace {

bool AllZero(const char* p, std::size_t n) {
    return std::all_of(p, p + n, [](char c) { return c == 0; });
}

// The storage stays the string's own after the wipe, so reading it back shows what a core
// file or a later reader of freed memory would have found.
TEST(SecretWipeTest, AStringIsEmptiedAndItsWholeStorageOverwritten) {
    std::string secret(100, 'k');
    secret.resize(10);  // the rest of the old content now lies beyond the size
    const char* storage = secret.data();
    const std::size_t capacity = secret.capacity();
    WipeSecret(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(secret.data(), storage);
    EXPECT_TRUE(AllZero(storage, capacity));
}

TEST(SecretWipeTest, ScopedWipeEmptiesItsStringsWhenTheScopeEnds) {
    std::string key = "global-key-of-a-server", password = "pw";
    {
        ScopedWipe wipe(key, password);
        EXPECT_EQ(password, "pw");
    }
    EXPECT_TRUE(key.empty());
    EXPECT_TRUE(password.empty());
}

}  // namespace
}  // namespace quillbox
