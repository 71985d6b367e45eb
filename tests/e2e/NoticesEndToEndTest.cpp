// Change notices with the real server: a subscription hears only of the listings it logged in
// to, through the log-in's checks; and with real long-running clients a file saved at one
// reaches the other by a notice, also after the server was restarted.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <span>

#include "RealServerTest.h"
#include "common/crypto/Credentials.h"
#include "protocol/own/ListingDifference.h"
#include "protocol/own/Payload.h"
#include "support/Occurrences.h"
#include "support/OwnPeer.h"

#ifndef QB_CLIENT_BINARY
#error "QB_CLIENT_BINARY must name the client program"
#endif

namespace quillbox::test {
namespace {

namespace fs = std::filesystem;
namespace own = protocol::own;

// A long-running client of project P (user u) with an interval of an hour: only the change
// trigger and notices start its cycles after the first.
class RunningClient {
  public:
    RunningClient(int port, const std::string& key) {
        fs::create_directories(Root());
        dir_.Write("Config/QuillboxClient.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
                   "<ClientName>ws</ClientName><GlobalKey>" +
                       key +
                       "</GlobalKey><LogLevel>Info</LogLevel><ScanIntervallProjects>60"
                       "</ScanIntervallProjects><ServerListenPort>" +
                       std::to_string(port) +
                       "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress>"
                       "<ExchangePauseMs>0</ExchangePauseMs></General><Project1><Projectname>P"
                       "</Projectname><Rootpath>" +
                       Root() + "</Rootpath><Username>u</Username><Userpassword>" +
                       EncryptClientPassword("pw") + "</Userpassword></Project1>" +
                       "</QuillboxClient_Config>\n");
    }
    ~RunningClient() { process_.Terminate(); }
    std::string Root() const { return dir_ / "root"; }
    bool Start() {
        return process_.Start(QB_CLIENT_BINARY, {"--headless", "--workdir", dir_.path()},
                              dir_ / "stderr.txt");
    }
    std::string Log() const { return dir_.Read("stderr.txt"); }
    int Count(const std::string& text) const { return quillbox::test::Occurrences(Log(), text); }
    void Write(const std::string& rel, const std::string& content) const {
        std::ofstream(fs::path(Root()) / rel, std::ios::binary) << content;
    }
    bool Has(const std::string& rel) const { return fs::exists(fs::path(Root()) / rel); }

  private:
    TempDir dir_;
    ServerProcess process_;
};

class NoticesEndToEnd : public RealServerTest {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "Rootfolder/P");
        fs::create_directories(dir_ / "Rootfolder/Q");
        StartServer(
            Config("<LogLevel>Info</LogLevel><ScanIntervallProjects>60"
                   "</ScanIntervallProjects>",
                   Project(1, "P", "u", "pw") + Project(2, "Q", "v", "qw")));
        ASSERT_TRUE(Eventually([&] { return Count("scan successful") >= 2; }, 30000));
    }
    int Count(const std::string& text) const {
        return quillbox::test::Occurrences(dir_.Read("stderr.txt"), text);
    }
    std::unique_ptr<OwnPeer> Peer(std::uint32_t features = own::kFeatureNotices) {
        auto peer = std::make_unique<OwnPeer>();
        EXPECT_TRUE(peer->Connect("127.0.0.1", port_));
        EXPECT_EQ(peer->Hello(1, features), 1);
        return peer;
    }
    // An upload by user u to P, then the log-out after which the server scans P.
    void UploadToP(const std::string& name) {
        auto peer = Peer(0);
        ASSERT_TRUE(peer->Login("u", "P", "pw", kGlobalKey).Is(own::ResultCode::Ok));
        ASSERT_TRUE(peer->Upload("RootFolder", name, 132'000'000'000'000'000ull, "content")
                        .Is(own::ResultCode::Ok));
        peer->Request(own::FrameType::Logout);
    }
    // A tree of some folders in P, so that a difference is smaller than the whole, and a peer
    // logged in as u that has fetched its listing: first.
    std::unique_ptr<OwnPeer> PeerHoldingAListing(std::string& first) {
        for (int f = 0; f < 30; ++f) {
            fs::create_directories(dir_ / ("Rootfolder/P/d" + std::to_string(f)));
            std::ofstream(dir_ / ("Rootfolder/P/d" + std::to_string(f) + "/x.txt")) << "x";
        }
        UploadToP("seed.txt");
        auto peer = Peer(own::kFeatureListingDifferences);
        EXPECT_TRUE(peer->Login("u", "P", "pw", kGlobalKey).Is(own::ResultCode::Ok));
        EXPECT_TRUE(Eventually([&] {
            first = peer->Fetch(own::FrameType::Listing).bytes;
            return first.find(">seed.txt<") != std::string::npos &&
                   first.find("<Foldername>d29<") != std::string::npos;
        }));
        return peer;
    }
    static OwnPeer::Content Since(OwnPeer& peer, const std::string& held) {
        const own::Sha256Digest digest = own::ListingDigest(held);
        return peer.Fetch(own::FrameType::ListingSince,
                          std::vector<std::uint8_t>(digest.begin(), digest.end()));
    }
    static std::span<const std::uint8_t> Bytes(const std::string& s) {
        return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
    }
};

TEST_F(NoticesEndToEnd, ASubscriptionHearsOnlyOfTheListingsItLoggedInTo) {
    auto onP = Peer();
    EXPECT_EQ(onP->Features() & own::kFeatureNotices, own::kFeatureNotices);
    ASSERT_TRUE(onP->Subscribe({{"P", "u", "pw"}}, kGlobalKey).Is(own::ResultCode::Ok));
    EXPECT_TRUE(onP->Request(own::FrameType::Ping).Is(own::ResultCode::Ok));
    auto onQ = Peer();
    ASSERT_TRUE(onQ->Subscribe({{"Q", "v", "qw"}}, kGlobalKey).Is(own::ResultCode::Ok));
    // One wrong log-in among right ones: the right ones count; all wrong: nothing does.
    auto mixed = Peer();
    EXPECT_TRUE(mixed->Subscribe({{"P", "u", "wrong"}, {"Q", "v", "qw"}}, kGlobalKey)
                    .Is(own::ResultCode::Ok));
    auto wrong = Peer();
    EXPECT_TRUE(
        wrong->Subscribe({{"P", "u", "wrong"}}, kGlobalKey).Is(own::ResultCode::LoginRefused));
    EXPECT_TRUE(
        Peer()->Subscribe({{"P", "u", "pw"}}, "another key").Is(own::ResultCode::LoginRefused));
    // Without the feature agreed, SUBSCRIBE is a breach.
    auto unagreed = Peer(0);
    EXPECT_EQ(unagreed->Features(), 0u);
    own::PayloadWriter w;
    w.Str("peer").Str(kGlobalKey).U16(1).Str("P").Str("u").Str("pw");
    ASSERT_TRUE(unagreed->Send(own::FrameType::Subscribe, 0, unagreed->NextId(), w.Data()));
    EXPECT_TRUE(unagreed->EndsConnection());

    UploadToP("a.txt");
    EXPECT_EQ(onP->AwaitNotice(30'000), std::optional<std::string>("P"));
    EXPECT_EQ(onQ->AwaitNotice(2'000), std::nullopt);
    EXPECT_EQ(mixed->AwaitNotice(2'000), std::nullopt);
    // A subscription sends only PING and LOGOUT.
    EXPECT_TRUE(onP->Send(own::FrameType::Listing, 0, onP->NextId(), {}));
    EXPECT_TRUE(onP->EndsConnection());
}

TEST_F(NoticesEndToEnd, AListingTravelsByDifferenceAndWholeForOneTheServerDoesNotKnow) {
    std::string first;
    auto peer = PeerHoldingAListing(first);
    ASSERT_FALSE(HasFailure());
    // Unknown: the whole listing (time 0); now the server knows it.
    const auto unknown = Since(*peer, "a listing nobody sent");
    ASSERT_TRUE(unknown.complete);
    EXPECT_EQ(unknown.time, 0u);
    EXPECT_EQ(unknown.bytes, first);
    // Unchanged and changed: a difference (time 1) that makes the whole listing.
    const auto same = Since(*peer, first);
    ASSERT_TRUE(same.complete && same.time == 1u);
    EXPECT_EQ(own::ApplyListingDifference(first, Bytes(same.bytes)), first);
    peer->Request(own::FrameType::Logout);
    UploadToP("b.txt");
    auto later = Peer(own::kFeatureListingDifferences);
    ASSERT_TRUE(later->Login("u", "P", "pw", kGlobalKey).Is(own::ResultCode::Ok));
    std::string now;
    ASSERT_TRUE(Eventually([&] {
        now = later->Fetch(own::FrameType::Listing).bytes;
        return now.find(">b.txt<") != std::string::npos;
    }));
    const auto changed = Since(*later, first);
    ASSERT_TRUE(changed.complete && changed.time == 1u);
    EXPECT_LT(changed.bytes.size(), now.size());
    EXPECT_EQ(own::ApplyListingDifference(first, Bytes(changed.bytes)), now);
}

// The server remembers the digest of the current listing file, so that a client holding that
// listing is answered without the file being read; a file replaced behind the server's back (same
// size, even the same modification time) is read again, and a restart starts knowing nothing.
TEST_F(NoticesEndToEnd, AnUnchangedListingIsKnownUntilItsFileIsReplaced) {
    std::string first;
    auto peer = PeerHoldingAListing(first);
    ASSERT_FALSE(HasFailure());
    // After the publication: the first request reads the file, the next ones need not; the
    // answers are the same bytes.
    const auto same = Since(*peer, first);
    ASSERT_TRUE(same.complete && same.time == 1u);
    EXPECT_EQ(own::ApplyListingDifference(first, Bytes(same.bytes)), first);
    const auto again = Since(*peer, first);
    EXPECT_EQ(again.time, 1u);
    EXPECT_EQ(again.bytes, same.bytes);

    // Replaced in place by other bytes of the same size, its modification time put back.
    const fs::path result = dir_ / "Config/Scanresult_P_u.xml";
    ASSERT_EQ(dir_.Read("Config/Scanresult_P_u.xml"), first);
    const auto modified = fs::last_write_time(result);
    std::string forged = first;
    forged.replace(forged.find(">seed.txt<"), 10, ">sEEd.txt<");
    std::ofstream(result, std::ios::binary | std::ios::trunc) << forged;
    fs::last_write_time(result, modified);
    const auto replaced = Since(*peer, first);
    ASSERT_TRUE(replaced.complete && replaced.time == 1u);
    EXPECT_EQ(own::ApplyListingDifference(first, Bytes(replaced.bytes)), forged);
    const auto heldForged = Since(*peer, forged);
    ASSERT_TRUE(heldForged.complete && heldForged.time == 1u);
    EXPECT_EQ(own::ApplyListingDifference(forged, Bytes(heldForged.bytes)), forged);
    peer->Request(own::FrameType::Logout);

    // After a restart the start's scan writes the tree's listing again; nothing is remembered.
    server_.Signal(SIGTERM);
    ASSERT_EQ(server_.Wait(), 0);
    ASSERT_TRUE(server_.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir_.path()},
                              dir_ / "stderr2.txt"));
    ASSERT_TRUE(WaitUntilServing());
    ASSERT_TRUE(Eventually([&] { return dir_.Read("Config/Scanresult_P_u.xml") == first; }, 30000));
    auto restarted = Peer(own::kFeatureListingDifferences);
    ASSERT_TRUE(restarted->Login("u", "P", "pw", kGlobalKey).Is(own::ResultCode::Ok));
    const auto unknown = Since(*restarted, forged);
    ASSERT_TRUE(unknown.complete);
    EXPECT_EQ(unknown.time, 0u);
    EXPECT_EQ(unknown.bytes, first);
    const auto held = Since(*restarted, first);
    ASSERT_TRUE(held.complete && held.time == 1u);
    EXPECT_EQ(held.bytes, same.bytes);
}

TEST_F(NoticesEndToEnd, AFileSavedAtOneClientReachesTheOtherByANoticeAlsoAfterARestart) {
    RunningClient a(port_, kGlobalKey), b(port_, kGlobalKey);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(Eventually(
        [&] {
            return a.Count("project 'P' scan successful") > 0 &&
                   b.Count("project 'P' scan successful") > 0;
        },
        30000));
    a.Write("one.txt", "1");
    EXPECT_TRUE(Eventually([&] { return b.Has("one.txt"); }, 60000)) << b.Log();
    EXPECT_GT(b.Count("changed on the server, synchronising"), 0);

    server_.Signal(SIGTERM);
    ASSERT_EQ(server_.Wait(), 0);
    const int noticesBefore = b.Count("changed on the server, synchronising");
    ASSERT_TRUE(server_.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir_.path()},
                              dir_ / "stderr2.txt"));
    ASSERT_TRUE(WaitUntilServing());
    // Subscribed again: the missed notices become a cycle.
    ASSERT_TRUE(Eventually(
        [&] { return b.Count("changed on the server, synchronising") > noticesBefore; }, 60000))
        << b.Log();
    a.Write("two.txt", "2");
    EXPECT_TRUE(Eventually([&] { return b.Has("two.txt"); }, 60000)) << b.Log();
}

}  // namespace
}  // namespace quillbox::test
