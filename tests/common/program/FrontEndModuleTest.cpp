#include "common/program/FrontEndModule.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

TEST(FrontEndModuleTest, BesideTheProgramThenLibQuillboxBesideItsBinFolder) {
    struct Case {
        const char* folder;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"/home/ann/Quillbox_Client", {"/home/ann/Quillbox_Client/libm.so"}},
        {"/usr/bin", {"/usr/bin/libm.so", "/usr/lib/quillbox/gui/libm.so"}},
        {"/srv/dist/bin", {"/srv/dist/bin/libm.so", "/srv/dist/lib/quillbox/gui/libm.so"}},
        {"/bin", {"/bin/libm.so", "/lib/quillbox/gui/libm.so"}},
        {"/opt/cabin", {"/opt/cabin/libm.so"}},
        {"/", {"/libm.so"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrontEndModulePaths(c.folder, "libm.so"), c.paths) << c.folder;
    }
}

}  // namespace
}  // namespace quillbox
