#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quillbox::platform {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

// The run-time test tells a sanitizer's allocator from glibc's, so trimming never touches the
// arenas of an allocator that is not in use.
TEST(MemoryTest, TheAllocatorInUseIsRecognisedAndReleasingIsHarmlessEither) {
#ifdef __GLIBC__
    EXPECT_EQ(GlibcAllocatorInUse(), !kOwnAllocator);
#else
    EXPECT_FALSE(GlibcAllocatorInUse());
#endif
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 64; ++i) {
        blocks.push_back(std::make_unique<char[]>(64 * 1024));
    }
    blocks.clear();
    ReleaseFreeMemory();
    ReleaseFreeMemory();
}

}  // namespace
}  // namespace quillbox::platform
