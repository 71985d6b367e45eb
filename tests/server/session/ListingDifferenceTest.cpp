// Listings by difference on the server's own result files: for each change of a tree, the
// difference made from the old listing's folder digests, applied to the old listing, gives
// exactly the bytes of the new one; a difference applied to another listing gives nothing.
#include "protocol/own/ListingDifference.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "platform/FileSystem.h"
#include "server/scan/ScanListing.h"
#include "server/scan/ScanResultWriter.h"
#include "support/TempDir.h"

namespace quillbox::server {
namespace {

namespace own = protocol::own;

struct Folder {
    std::string name;
    bool hiddenFromSecond = false;
    std::vector<std::pair<std::string, platform::FileTime>> files;
};
using Tree = std::vector<Folder>;

class ListingDifferenceTest : public ::testing::Test {
  protected:
    // The user's result file as the scan writes it.
    std::string Listing(const Tree& tree, std::size_t user) {
        ScanListing listing(2);
        std::uint64_t total = 0;
        for (const Folder& folder : tree) {
            listing.BeginFolder(folder.name, {{true, true}, {!folder.hiddenFromSecond, false}});
            for (const auto& [name, time] : folder.files) {
                listing.AddFile(name, time);
                total += name.size();
            }
        }
        const std::string path = dir_ / "result.xml";
        ScanResultWriter writer;
        EXPECT_TRUE(writer.Write(listing, user, total, path) && writer.Commit());
        std::string text;
        EXPECT_TRUE(platform::fs::ReadWholeFile(path, text));
        return text;
    }
    static std::vector<std::uint8_t> Difference(const std::string& from, const std::string& to) {
        const auto old = own::SplitListing(from);
        const auto now = own::SplitListing(to);
        EXPECT_TRUE(old && now);
        return own::MakeListingDifference(own::BodyDigests(*old), *now, own::ListingDigest(to));
    }

    test::TempDir dir_;
};

Tree Sample(int folders, int files) {
    Tree tree;
    for (int f = 0; f < folders; ++f) {
        Folder folder{f == 0 ? "RootFolder" : "d" + std::to_string(f), f % 7 == 3, {}};
        for (int i = 0; i < files; ++i) {
            folder.files.push_back({"f" + std::to_string(i) + ".txt", 1000u * f + i});
        }
        tree.push_back(folder);
    }
    return tree;
}

TEST_F(ListingDifferenceTest, AnAppliedDifferenceGivesTheBytesOfTheFullListing) {
    const Tree base = Sample(40, 5);
    struct Case {
        const char* what;
        std::function<void(Tree&)> edit;
    };
    const Case cases[] = {
        {"nothing", [](Tree&) {}},
        {"one file's time", [](Tree& t) { t[5].files[2].second += 1; }},
        {"a new file",
         [](Tree& t) {
             t[9].files.push_back({"new.txt", 7});
         }},
        {"a file gone", [](Tree& t) { t[12].files.erase(t[12].files.begin()); }},
        {"a new first folder",
         [](Tree& t) {
             t.insert(t.begin(), Folder{"a", false, {{"x", 1}}});
         }},
        {"a folder gone", [](Tree& t) { t.erase(t.begin() + 20); }},
        {"the last folder gone", [](Tree& t) { t.pop_back(); }},
        {"two folders swapped", [](Tree& t) { std::swap(t[3], t[30]); }},
        {"a folder hidden", [](Tree& t) { t[8].hiddenFromSecond = true; }},
        {"every folder gone", [](Tree& t) { t.clear(); }},
        {"every time changed",
         [](Tree& t) {
             for (Folder& f : t) {
                 for (auto& file : f.files) {
                     file.second += 5;
                 }
             }
         }},
    };
    for (const Case& c : cases) {
        Tree changed = base;
        c.edit(changed);
        for (std::size_t user = 0; user < 2; ++user) {
            for (const auto& [from, to] : {std::pair{base, changed}, std::pair{changed, base}}) {
                const std::string old = Listing(from, user);
                const std::string now = Listing(to, user);
                const auto applied = own::ApplyListingDifference(old, Difference(old, now));
                ASSERT_TRUE(applied.has_value()) << c.what;
                EXPECT_EQ(*applied, now) << c.what << ", user " << user;
            }
        }
    }
    // Random trees and random edits.
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        Tree from = Sample(1 + static_cast<int>(rng() % 30), 1 + static_cast<int>(rng() % 4));
        Tree to = from;
        for (int e = static_cast<int>(rng() % 5); e >= 0 && !to.empty(); --e) {
            Folder& f = to[rng() % to.size()];
            switch (rng() % 4) {
                case 0:
                    f.files.push_back({"r" + std::to_string(rng()), rng()});
                    break;
                case 1:
                    f.files.front().second ^= 1;
                    break;
                case 2:
                    to.erase(to.begin() + static_cast<long>(rng() % to.size()));
                    break;
                default:
                    to.push_back(Folder{"z" + std::to_string(rng()), false, {{"q", 3}}});
            }
        }
        const std::string old = Listing(from, 1);
        const std::string now = Listing(to, 1);
        EXPECT_EQ(own::ApplyListingDifference(old, Difference(old, now)), now) << round;
    }
}

TEST_F(ListingDifferenceTest, ADifferenceIsSmallAndFitsOnlyItsOwnListing) {
    const Tree base = Sample(200, 20);
    Tree changed = base;
    changed[100].files[3].second += 1;
    const std::string old = Listing(base, 0);
    const std::string now = Listing(changed, 0);
    const auto difference = Difference(old, now);
    EXPECT_LT(difference.size() * 50, now.size());
    // Another base (one whose kept folders differ), a cut difference, or text that is no
    // listing: nothing.
    Tree other = base;
    other[50].files[3].second += 2;
    EXPECT_EQ(own::ApplyListingDifference(Listing(other, 0), difference), std::nullopt);
    EXPECT_EQ(own::ApplyListingDifference(
                  old, std::span<const std::uint8_t>(difference).first(difference.size() - 1)),
              std::nullopt);
    EXPECT_EQ(own::ApplyListingDifference("<Folder2>x</Folder2>", difference), std::nullopt);
    EXPECT_FALSE(own::SplitListing("<Folder1>a</Folder1>\n<Folder3>b</Folder3>").has_value());
}

}  // namespace
}  // namespace quillbox::server
