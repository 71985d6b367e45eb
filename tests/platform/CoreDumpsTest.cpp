#include "platform/CoreDumps.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <cstdlib>

namespace quillbox::platform {
namespace {

// In a child process, so the test program itself stays debuggable.
TEST(CoreDumpsTest, TheProcessIsNoLongerDumpableAndWritesNoCoreFile) {
    EXPECT_EXIT(
        {
            const bool ok = DisableCoreDumps();
            rlimit core{};
            ::getrlimit(RLIMIT_CORE, &core);
            const bool none = core.rlim_cur == 0 && core.rlim_max == 0;
            std::_Exit(ok && none && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillbox::platform
