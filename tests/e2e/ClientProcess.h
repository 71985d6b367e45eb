// A working folder for the real QuillboxClient with one project, and runs of it with --once.
// Test support; one folder per object, removed at its end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ServerProcess.h"
#include "common/crypto/Credentials.h"
#include "support/TempDir.h"

#ifndef QB_CLIENT_BINARY
#error "QB_CLIENT_BINARY must name the client program"
#endif

namespace quillbox::test {

struct ClientAccount {
    int port = 0;
    std::string globalKey;
    std::string project;
    std::string user;
    std::string password;
};

class ClientProcess {
  public:
    explicit ClientProcess(const ClientAccount& account, std::string binary = QB_CLIENT_BINARY)
        : account_(account), binary_(std::move(binary)) {
        std::filesystem::create_directories(Root());
        WriteConfig();
    }

    // The configuration, with more settings of General when given (as XML elements).
    void WriteConfig(const std::string& moreGeneral = "") {
        dir_.Write("Config/QuillboxClient.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuillboxClient_Config><General>"
                   "<ClientName>ws</ClientName><GlobalKey>" +
                       account_.globalKey +
                       "</GlobalKey><LogLevel>Info</LogLevel>"
                       "<ServerListenPort>" +
                       std::to_string(account_.port) +
                       "</ServerListenPort><ServerAddress>127.0.0.1</ServerAddress>"
                       "<ExchangePauseMs>0</ExchangePauseMs>" +
                       moreGeneral + "</General><Project1><Projectname>" + account_.project +
                       "</Projectname><Rootpath>" + Root() + "</Rootpath><Username>" +
                       account_.user + "</Username><Userpassword>" +
                       EncryptClientPassword(account_.password) +
                       "</Userpassword></Project1></QuillboxClient_Config>\n");
    }

    std::string Root() const { return dir_ / "root"; }
    const TempDir& Dir() const { return dir_; }
    std::string Log() const { return dir_.Read("stderr.txt"); }

    // One --once round, with more options when given: 0 when every cycle succeeded.
    int RunOnce(const std::vector<std::string>& options = {}) {
        ServerProcess process;
        std::vector<std::string> args{"--headless", "--once", "--workdir", dir_.path()};
        args.insert(args.end(), options.begin(), options.end());
        if (!process.Start(binary_, args, dir_ / "stderr.txt")) {
            return -1;
        }
        return process.Wait();
    }

  private:
    ClientAccount account_;
    std::string binary_;
    TempDir dir_;
};

}  // namespace quillbox::test
