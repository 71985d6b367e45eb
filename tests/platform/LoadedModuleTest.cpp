#include "platform/LoadedModule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/TempDir.h"

namespace quillbox::platform {
namespace {

namespace fs = std::filesystem;

TEST(LoadedModuleTest, OpensAModuleAndFindsItsFunction) {
    std::string error;
    const auto module = LoadedModule::Open(QB_SAMPLE_MODULE, error);
    ASSERT_NE(module, nullptr) << error;
    const auto answer =
        reinterpret_cast<int (*)()>(module->Function("quillbox_sample_answer", error));
    ASSERT_NE(answer, nullptr) << error;
    EXPECT_EQ(answer(), 42);

    EXPECT_EQ(module->Function("quillbox_no_such_function", error), nullptr);
    EXPECT_NE(error.find("quillbox_no_such_function"), std::string::npos) << error;
}

// Each refusal names the file, so that the message tells the user what to look at.
TEST(LoadedModuleTest, FilesThatCannotBeLoadedAreNamedWithTheReason) {
    test::TempDir dir;
    const std::string copy = dir / "libsample.so";
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [] {}, "No such file"},
        {"not a module", [&] { dir.Write("libsample.so", "just text\n"); }, ""},
        {"a folder", [&] { fs::create_directory(copy); }, "not a file"},
        {"writable by others",
         [&] {
             fs::copy_file(QB_SAMPLE_MODULE, copy);
             fs::permissions(copy, fs::perms::others_write, fs::perm_options::add);
         },
         "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(copy);
        c.prepare();
        std::string error;
        EXPECT_EQ(LoadedModule::Open(copy, error), nullptr);
        EXPECT_NE(error.find(copy), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(LoadedModuleTest, AModuleOfAnotherUserIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    test::TempDir dir;
    const std::string copy = dir / "libsample.so";
    fs::copy_file(QB_SAMPLE_MODULE, copy);
    ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_EQ(LoadedModule::Open(copy, error), nullptr);
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

}  // namespace
}  // namespace quillbox::platform
