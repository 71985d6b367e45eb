// A fixture that runs the real QuillboxServer binary headless in a temporary working folder on
// an ephemeral port, with helpers to talk to it through the peers' protocol engine and to wait
// for what it writes on its own threads. Test support; one server per test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "protocol/ClientExchange.h"
#include "protocol/ClientSession.h"
#include "support/Eventually.h"
#include "support/Loopback.h"
#include "support/MonthLogFile.h"
#include "support/QuietReporter.h"
#include "support/ServerConfigXml.h"
#include "support/StoredForms.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

#ifndef QB_SERVER_BINARY
#error "QB_SERVER_BINARY must name the server program"
#endif

namespace quillbox::test {

class RealServerTest : public ::testing::Test {
  protected:
    static constexpr const char* kGlobalKey = "real-server-global-key";

    void TearDown() override {
        if (server_.Alive()) {
            server_.Signal(SIGTERM);
            EXPECT_EQ(server_.Wait(), 0);
        }
    }

    // "<General>" settings every test needs (key, port) come first; more follows inside General.
    std::string Config(const std::string& general, const std::string& projects) const {
        return ServerConfigXml(
            "<GlobalKey>" + std::string(kGlobalKey) + "</GlobalKey><TCPIPListenPort>" +
                std::to_string(port_) +
                "</TCPIPListenPort><CustomerInstallation>true</CustomerInstallation>" + general,
            projects);
    }

    // Project element n with one group "staff" and one user.
    static std::string Project(int n, const std::string& name, const std::string& user,
                               const std::string& password) {
        return ProjectXml(n, name, user, password);
    }

    void StartServer(const std::string& config) {
        dir_.Write("Config/QuillboxServer.xml", config);
        dir_.Write("clienttemp/.keep", "");
        ASSERT_TRUE(server_.Start(QB_SERVER_BINARY, {"--headless", "--workdir", dir_.path()},
                                  dir_ / "stderr.txt"));
        ASSERT_TRUE(WaitUntilServing());
    }

    bool WaitUntilServing() const { return test::WaitUntilServing(port_, 400); }

    // A session with the client's (or the remote tool's) policy. Refused requests are seen only
    // as a missing answer, so tests that expect silence pass a short time-out.
    std::unique_ptr<protocol::ClientSession> Session(int timeoutMs = 5000, bool remote = false,
                                                     const std::string& root = "client") {
        protocol::ClientSessionSettings s;
        s.serverAddress = "127.0.0.1";
        s.serverPort = port_;
        s.globalKey = kGlobalKey;
        s.localRoot = dir_ / root;
        s.tempFolder = dir_ / "clienttemp";
        s.commandTimeoutMs = timeoutMs;
        return std::make_unique<protocol::ClientSession>(
            s, std::make_unique<QuietReporter>(),
            remote ? protocol::SessionPolicy::Remote() : protocol::SessionPolicy::Client());
    }

    // The wire steps alone, for requests no job would send.
    std::unique_ptr<protocol::ClientExchange> Exchange(int timeoutMs = 5000, bool remote = false) {
        protocol::ClientSessionSettings s;
        s.serverAddress = "127.0.0.1";
        s.serverPort = port_;
        s.globalKey = kGlobalKey;
        s.localRoot = dir_ / "client";
        s.tempFolder = dir_ / "clienttemp";
        s.commandTimeoutMs = timeoutMs;
        return std::make_unique<protocol::ClientExchange>(
            s, std::make_unique<QuietReporter>(),
            remote ? protocol::SessionPolicy::Remote() : protocol::SessionPolicy::Client());
    }

    // Polls until the condition holds (the server works on its own threads).
    static bool Eventually(const std::function<bool()>& done, int limitMs = 10000) {
        return test::Eventually(done, limitMs);
    }
    bool FileEventuallyHas(const std::string& rel, const std::string& text) {
        return Eventually([&] { return dir_.Read(rel).find(text) != std::string::npos; });
    }
    // The configuration file's element (below the root) that holds a password: its text
    // now, and whether it eventually is the salted form of password.
    std::string StoredPassword(const std::vector<std::string>& path) const {
        XmlConfigDocument doc;
        if (!doc.Load(dir_ / "Config/QuillboxServer.xml") || path.empty()) {
            return {};
        }
        return doc.GetText(XmlPath{"QuillboxServer_Config", path.size() > 1 ? path[0].c_str() : "",
                                   path.size() > 2 ? path[1].c_str() : ""}
                               .Leading(static_cast<int>(path.size())),
                           path.back().c_str());
    }
    bool StoredEventuallyAs(const std::vector<std::string>& path, const std::string& password) {
        return Eventually([&] { return IsNewFormOf(StoredPassword(path), password); });
    }

    std::string MonthFile(const std::string& base) const { return MonthLogFile(base); }

    TempDir dir_;
    int port_ = FreePort();
    ServerProcess server_;
};

}  // namespace quillbox::test
