// A client with ServerIdentity "system" against the real server: the server's identity issued
// by a small certificate authority for "localhost" (made with the openssl command), which the
// client trusts through SSL_CERT_FILE. The certificate is checked by host name, not pinned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ClientRuns.h"
#include "RealServerTest.h"
#include "common/crypto/Credentials.h"
#include "support/TempDir.h"

#ifndef QB_CLIENT_BINARY
#error "QB_CLIENT_BINARY must name the client program"
#endif

namespace quillbox {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassword = "pw-System-2290";

// Sets an environment variable for the test's lifetime (the programs it starts inherit it).
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() { ::unsetenv(name_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
};

class OwnSystemIdentityEndToEnd : public test::RealServerTest {
  protected:
    // The openssl command in folder; its output goes to openssl.txt there.
    static bool OpenSsl(const std::string& folder, const std::string& arguments) {
        const std::string command =
            "cd '" + folder + "' && openssl " + arguments + " >> openssl.txt 2>&1";
        return std::system(command.c_str()) == 0;
    }
    // A certificate authority in ca/ and, issued by it for "localhost", the server's identity
    // where the server loads it, with a key made by keyOptions (genpkey's).
    void IssueServerIdentityForLocalhost(const std::string& keyOptions = "-algorithm ed25519") {
        const std::string ca = dir_ / "ca";
        fs::create_directories(ca);
        dir_.Write("ca/server.ext", "subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n");
        ASSERT_TRUE(OpenSsl(ca, "genpkey -algorithm ed25519 -out ca.key") &&
                    OpenSsl(ca,
                            "req -x509 -new -key ca.key -subj '/CN=Test authority' -days 2 "
                            "-addext basicConstraints=critical,CA:TRUE "
                            "-addext keyUsage=critical,keyCertSign -out ca.crt") &&
                    OpenSsl(ca, "genpkey " + keyOptions + " -out server.key") &&
                    OpenSsl(ca, "req -new -key server.key -subj /CN=localhost -out server.csr") &&
                    OpenSsl(ca,
                            "x509 -req -in server.csr -CA ca.crt -CAkey ca.key -set_serial 2 "
                            "-days 2 -extfile server.ext -out server.crt"))
            << dir_.Read("ca/openssl.txt");
        dir_.Write("Config/ServerIdentity.key", dir_.Read("ca/server.key"));
        dir_.Write("Config/ServerIdentity.crt", dir_.Read("ca/server.crt"));
        fs::permissions(dir_ / "Config/ServerIdentity.key",
                        fs::perms::owner_read | fs::perms::owner_write);
    }
    void StartWith() {
        dir_.Write("Rootfolder/Alpha/from-server.txt", "server side");
        StartServer(Config("<LogLevel>Info</LogLevel>", Project(1, "Alpha", "ann", kPassword)));
    }
    // A client working folder "name" that checks the server by the system's authorities.
    std::string Client(const std::string& name, const std::string& address) {
        const std::string work = dir_ / name;
        fs::create_directories(work + "/root");
        dir_.Write(name + "/root/from-" + name + ".txt", name);
        dir_.Write(name + "/Config/QuillboxClient.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
                   "<ClientName>ws</ClientName><GlobalKey>" +
                       std::string(kGlobalKey) +
                       "</GlobalKey><LogLevel>Info</LogLevel><ServerListenPort>" +
                       std::to_string(port_) + "</ServerListenPort><ServerAddress>" + address +
                       "</ServerAddress><ServerIdentity>system</ServerIdentity>"
                       "</General><Project1><Projectname>Alpha</Projectname><Rootpath>" +
                       work + "/root</Rootpath><Username>ann</Username><Userpassword>" +
                       EncryptClientPassword(kPassword) +
                       "</Userpassword></Project1></QuillboxClient_Config>\n");
        return work;
    }
    static int RunClient(const std::string& work) { return test::RunClientOnce(work); }
    static std::string IdentitySetting(const std::string& work) {
        return test::ClientGeneralSetting(work, "ServerIdentity");
    }
    // Runs a client for address and checks that it synchronised, or that it was refused and
    // nothing moved either way.
    void ExpectClient(const std::string& name, const std::string& address, bool accepted) {
        SCOPED_TRACE(name + " at " + address);
        const std::string work = Client(name, address);
        const int rc = RunClient(work);
        const std::string log = dir_.Read(name + "/stderr.txt");
        const std::string uploaded = "Rootfolder/Alpha/from-" + name + ".txt";
        if (accepted) {
            EXPECT_EQ(rc, 0) << log;
            EXPECT_EQ(dir_.Read(name + "/root/from-server.txt"), "server side") << log;
            EXPECT_TRUE(Eventually([&] { return dir_.Read(uploaded) == name; })) << log;
        } else {
            EXPECT_NE(rc, 0) << log;
            EXPECT_NE(log.find("certificate verify failed"), std::string::npos) << log;
            EXPECT_FALSE(fs::exists(work + "/root/from-server.txt"));
            EXPECT_FALSE(fs::exists(dir_ / uploaded));
        }
        // Checked by the authorities, never pinned.
        EXPECT_EQ(IdentitySetting(work), "system");
    }

    const ScopedEnvironment authorities_{"SSL_CERT_FILE", dir_ / "ca/ca.crt"};
};

// Ed25519 is what the server makes itself; authorities mostly issue ECDSA or RSA certificates.
class OwnSystemIdentityByKey : public OwnSystemIdentityEndToEnd,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(OwnSystemIdentityByKey, AnIdentityIssuedForLocalhostIsAcceptedByThatNameOnly) {
    IssueServerIdentityForLocalhost(GetParam());
    StartWith();
    ExpectClient("byname", "localhost", true);
    ExpectClient("byaddress", "127.0.0.1", false);
}

INSTANTIATE_TEST_SUITE_P(Keys, OwnSystemIdentityByKey,
                         ::testing::Values("-algorithm ed25519",
                                           "-algorithm EC -pkeyopt ec_paramgen_curve:P-256",
                                           "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"));

TEST_F(OwnSystemIdentityEndToEnd, ASelfSignedIdentityIsRefused) {
    IssueServerIdentityForLocalhost();  // the authority the client trusts, not used by the server
    fs::remove(dir_ / "Config/ServerIdentity.key");
    fs::remove(dir_ / "Config/ServerIdentity.crt");
    StartWith();  // makes its own self-signed identity
    ExpectClient("selfsigned", "localhost", false);
}

}  // namespace
}  // namespace quillbox
