// The root marker: no check before the first synchronisation, a refusal with one Error for a
// synchronised root that lost its marker, a missing root left to the scan, and a marker that
// cannot be written leaving no record behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/RootMarker.h"
#include "platform/Path.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

class RootMarkerTest : public ::testing::Test {
  protected:
    RootMarkerTest() : project_("pw") {
        std::filesystem::create_directories(dir_ / "Config");
        std::filesystem::create_directories(dir_ / "root");
        folders_.config = dir_ / "Config";
        project_.projectName = "P";
        project_.rootPath = dir_ / "root";
    }
    std::string Marker() const { return dir_ / "root/~QuillboxRoot"; }
    std::string Record() const { return platform::ToNativePath(folders_.SynchronisedPath("P")); }

    quillbox::test::TempDir dir_;
    ClientFolders folders_;
    ClientProject project_;
    support::LogCollector log_;
};

TEST_F(RootMarkerTest, ARootThatLostItsMarkerAfterASynchronisationIsRefused) {
    int notices = 0;
    RootMarker marker(project_, folders_, log_.Target(), [&](const std::string&) { ++notices; });
    EXPECT_TRUE(marker.Check());  // never synchronised: nothing to lose
    marker.Confirm();
    EXPECT_TRUE(std::filesystem::is_regular_file(Marker()));
    EXPECT_TRUE(std::filesystem::is_regular_file(Record()));
    EXPECT_TRUE(marker.Check());

    std::filesystem::remove(Marker());
    EXPECT_FALSE(marker.Check());
    EXPECT_FALSE(marker.Check());
    EXPECT_EQ(log_.CountContaining("lacks its marker ~QuillboxRoot"), 1) << log_.Dump();
    EXPECT_EQ(log_.CountContaining("touch '" + Marker() + "'"), 1) << log_.Dump();
    EXPECT_EQ(log_.Lines().back().level, kLogError);
    EXPECT_EQ(notices, 1);

    // A missing root fails in the scan with its own message, not here.
    std::filesystem::rename(dir_ / "root", dir_ / "away");
    EXPECT_TRUE(marker.Check());
    std::filesystem::create_directories(dir_ / "root");
    EXPECT_FALSE(marker.Check());
    EXPECT_EQ(log_.CountContaining("lacks its marker"), 2);  // reported again after the change

    // Confirmed by hand: the next check passes, and a later loss is reported again.
    dir_.Write("root/~QuillboxRoot", "");
    EXPECT_TRUE(marker.Check());
}

TEST_F(RootMarkerTest, AnotherRootThanTheOneSynchronisedIsNamedInTheRefusal) {
    RootMarker marker(project_, folders_, log_.Target());
    marker.Confirm();
    std::filesystem::create_directories(dir_ / "new");
    project_.rootPath = dir_ / "new";
    RootMarker moved(project_, folders_, log_.Target());
    EXPECT_FALSE(moved.Check());
    EXPECT_EQ(log_.CountContaining("(with the root folder " + (dir_ / "root") + ")"), 1)
        << log_.Dump();
    dir_.Write("new/~QuillboxRoot", "");
    moved.Confirm();  // the record follows the confirmed root
    EXPECT_NE(dir_.Read("Config/Synchronised_P.txt").find(dir_ / "new"), std::string::npos);
}

TEST_F(RootMarkerTest, AMarkerThatCannotBeWrittenLeavesNoRecord) {
    // A link to a folder that does not exist: no marker can be made there, not even by root.
    std::filesystem::create_symlink(dir_ / "nowhere/marker", Marker());
    RootMarker marker(project_, folders_, log_.Target());
    marker.Confirm();
    marker.Confirm();
    EXPECT_FALSE(std::filesystem::exists(Record()));
    EXPECT_EQ(log_.CountContaining("unable to write the marker"), 1) << log_.Dump();
    std::filesystem::remove(Marker());
    EXPECT_TRUE(marker.Check());  // never refused for it
}

}  // namespace
}  // namespace quillbox::client
