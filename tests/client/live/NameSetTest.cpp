// The compact set of a cycle's own files holds every name given, and no other.
#include <gtest/gtest.h>

#include <string>

#include "client/live/NameSet.h"

namespace quillbox::client {
namespace {

TEST(NameSetTest, ManyNamesAreAllFoundOnceAndNothingElse) {
    NameSet set;
    EXPECT_FALSE(set.Contains("x"));
    for (int round = 0; round < 2; ++round) {  // the second round adds nothing new
        for (int i = 0; i < 20000; ++i) {
            set.Insert("Folder" + std::to_string(i % 97) + "\\file" + std::to_string(i) + ".txt");
        }
    }
    set.Insert("");
    for (int i = 0; i < 20000; ++i) {
        EXPECT_TRUE(
            set.Contains("Folder" + std::to_string(i % 97) + "\\file" + std::to_string(i) + ".txt"))
            << i;
        EXPECT_FALSE(set.Contains("Folder" + std::to_string((i + 1) % 97) + "\\file" +
                                  std::to_string(i) + ".txt"));
    }
    EXPECT_TRUE(set.Contains(""));
    EXPECT_FALSE(set.Contains("Folder1\\file1.tx"));
    set.Clear();
    EXPECT_TRUE(set.Empty());
    EXPECT_FALSE(set.Contains("Folder1\\file1.txt"));
}

}  // namespace
}  // namespace quillbox::client
