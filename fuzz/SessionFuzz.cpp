// A server SessionHandler on an in-memory connection, fed requests the input describes and split
// into reads where the input says. The harness knows the session key, so encrypted requests reach
// every handler's parsing; logins with the known credentials open the handlers behind them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/crypto/Credentials.h"
#include "platform/MessageLoop.h"
#include "protocol/wire/Packet.h"
#include "protocol/wire/Payloads.h"
#include "server/ServerTestSupport.h"
#include "server/logs/UserActivityLog.h"
#include "server/model/ProjectList.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/session/ServerConnection.h"
#include "server/session/SessionHandler.h"
#include "support/LogQueue.h"

namespace {

namespace fs = std::filesystem;
namespace protocol = quillbox::protocol;
namespace server = quillbox::server;
using protocol::Bytes;

constexpr const char* kGlobalKey = "fuzz-global-key";
constexpr const char* kPassword = "ann-pw";
constexpr const char* kRemotePassword = "remote-pw";
const protocol::Key kPeerRandom = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

const char* kRights =
    "<?xml version=\"1.0\"?><UserRights><Group1><Groupname>staff</Groupname>"
    "<Visible>TRUE</Visible><Write>TRUE</Write></Group1></UserRights>";

void Put(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The working folder, its project tree renewed for every input so that runs do not depend on
// one another.
struct World {
    World() {
        std::string pattern = (fs::temp_directory_path() / "qbfuzz-session-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir = pattern;
        fs::current_path(dir);
        for (const char* folder : {"logs", "Temp", "Config", "Backup"}) {
            fs::create_directories(dir / folder);
        }
        projects = std::make_shared<server::ProjectList>();
        auto p = std::make_unique<server::ServerProject>();
        p->name = "Alpha";
        p->rootPath = ".\\Rootfolder\\Alpha";
        p->userPrivileges = true;
        auto g = std::make_unique<server::ServerGroup>();
        g->name = "staff";
        p->groups.push_back(std::move(g));
        p->users.push_back(server::test::User("ann", kPassword, {"staff"}));
        projects->Append(std::move(p));
        runtimes = std::make_shared<server::ProjectRuntimeTable>(projects);
        userActivity = std::make_shared<server::UserActivityLog>(clock);
        remoteHash = quillbox::HashPassword(kRemotePassword);
    }

    ~World() {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(dir, ec);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    void ResetTree() {
        std::error_code ec;
        fs::remove_all(dir / "Rootfolder", ec);
        const fs::path root = dir / "Rootfolder" / "Alpha";
        Put(root / "~RootRights.xml", kRights);
        Put(root / "r.txt", "root file");
        Put(root / "~Open.xml", kRights);
        Put(root / "Open" / "f.txt", "open file");
    }

    server::SessionContext Context() const {
        server::SessionContext c;
        c.owner = owner.Target();
        c.log = log.Target();
        c.projects = projects;
        c.runtimes = runtimes;
        c.userActivity = userActivity;
        c.slotNumber = 3;
        c.logUserActivity = true;
        c.globalKey = kGlobalKey;
        c.remotePasswordHash = remoteHash;
        c.remoteAdministrationOn = true;
        return c;
    }

    fs::path dir;
    server::test::FakeClock clock{server::test::At(2026, 5, 6)};
    quillbox::platform::MessageLoop<quillbox::server::SessionNotice> owner;
    quillbox::test::LogQueue log;
    std::shared_ptr<server::ProjectList> projects;
    std::shared_ptr<server::ProjectRuntimeTable> runtimes;
    std::shared_ptr<server::UserActivityLog> userActivity;
    std::string remoteHash;
};

// Reads the input front to back; past its end every byte is 0.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    Bytes Take(std::size_t n) {
        n = std::min(n, size_ - std::min(at_, size_));
        Bytes out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class Session {
  public:
    explicit Session(World& world) { handler_.Attach(connection_, world.Context()); }
    ~Session() { handler_.EndOfConnection(); }

    void Append(const Bytes& bytes) { pending_.insert(pending_.end(), bytes.begin(), bytes.end()); }
    // One read of everything appended since the last one.
    void Flush() {
        if (!pending_.empty()) {
            handler_.Dispatch(pending_);
            pending_.clear();
        }
    }
    void Encrypted(protocol::Command c, const Bytes& plain) {
        if (auto request = protocol::BuildEncryptedRequest(c, plain, key_)) {
            Append(*request);
        }
    }
    void ExchangeKey() {
        Flush();
        connection_.sent.clear();
        handler_.Dispatch(
            protocol::BuildGetSessionKeyRequest(kPeerRandom, protocol::BootstrapKey(kGlobalKey)));
        if (connection_.sent.size() == 1 && connection_.sent[0].size() == 21) {
            protocol::Key cipher{};
            std::copy_n(connection_.sent[0].begin() + 4, 16, cipher.begin());
            key_ = protocol::DecryptKey(cipher, kPeerRandom);
        }
        connection_.sent.clear();
    }
    const protocol::Key& Key() const { return key_; }
    // Answers are not judged here; keep memory flat over long inputs.
    void DropAnswers() { connection_.sent.clear(); }

  private:
    server::test::RecordingConnection connection_;
    server::SessionHandler handler_;
    protocol::Key key_{};  // the handler's key before any exchange
    Bytes pending_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    world.ResetTree();
    {
        Session session(world);
        Reader in(data, size);
        while (!in.AtEnd()) {
            switch (in.Byte() % 8) {
                case 0:  // raw bytes
                    session.Append(in.Take(in.Byte()));
                    break;
                case 1:  // the end of one read
                    session.Flush();
                    break;
                case 2: {  // an encrypted request of any command
                    const std::uint8_t command = in.Byte();
                    const Bytes plain = in.Take(in.Byte());
                    if (auto request = protocol::BuildEncryptedRequest(
                            static_cast<protocol::Command>(command), plain, session.Key())) {
                        session.Append(*request);
                    }
                    break;
                }
                case 3: {  // a data block of an upload
                    const std::size_t n =
                        (in.Byte() << 8 | in.Byte()) % (protocol::kDataBlockSize + 1);
                    const Bytes block = in.Take(n);
                    session.Append(block.empty()
                                       ? protocol::BuildEndOfUploadRequest()
                                       : protocol::BuildBlockRequest(block, session.Key()));
                    break;
                }
                case 4:
                    session.ExchangeKey();
                    break;
                case 5:
                    session.Encrypted(protocol::Command::Login,
                                      *protocol::BuildLogin({"ann", kPassword, "Alpha", "ws"}));
                    break;
                case 6:
                    session.Encrypted(protocol::Command::LoginServerRemote,
                                      *protocol::BuildRemoteLogin({kRemotePassword}));
                    break;
                default: {  // a plain request of any command
                    const std::uint8_t command = in.Byte();
                    const Bytes payload = in.Take(in.Byte());
                    session.Append(protocol::Frame(protocol::Kind::Request, command, payload));
                    break;
                }
            }
            session.DropAnswers();
        }
        session.Flush();
    }
    quillbox::test::TakeMessages(world.owner);
    world.log.Drain();
    return 0;
}
