// Writes the seed corpora of the fuzz targets into DIR/<target>/: real packets, requests in the
// session target's record form, small configuration and scan-result files, archives of our writer.
// Run by hand after a change of a format: MakeSeeds fuzz/corpus
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/zip/TransferContainer.h"
#include "common/zip/ZipArchiveWriter.h"
#include "protocol/wire/Packet.h"
#include "protocol/wire/Payloads.h"

namespace {

namespace fs = std::filesystem;
namespace protocol = quillbox::protocol;
using protocol::Bytes;
using protocol::Command;

constexpr protocol::Key kKey = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};

void Write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}
void Write(const fs::path& path, const std::string& text) {
    Write(path, Bytes(text.begin(), text.end()));
}

// Records of the session target (see SessionFuzz.cpp).
struct Records {
    Bytes bytes;
    Records& Op(std::uint8_t op) {
        bytes.push_back(op);
        return *this;
    }
    Records& Encrypted(Command c, const Bytes& plain) {
        bytes.push_back(2);
        bytes.push_back(protocol::Id(c));
        bytes.push_back(static_cast<std::uint8_t>(plain.size()));
        bytes.insert(bytes.end(), plain.begin(), plain.end());
        return *this;
    }
    Records& Plain(Command c, const Bytes& payload = {}) {
        bytes.push_back(7);
        bytes.push_back(protocol::Id(c));
        bytes.push_back(static_cast<std::uint8_t>(payload.size()));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return *this;
    }
    Records& Block(const Bytes& data) {
        bytes.push_back(3);
        bytes.push_back(static_cast<std::uint8_t>(data.size() >> 8));
        bytes.push_back(static_cast<std::uint8_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Records& Raw(const Bytes& data) {
        bytes.push_back(0);
        bytes.push_back(static_cast<std::uint8_t>(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
};

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

const char* kConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Configuration>\n  <General>\n"
    "    <GlobalKey>key</GlobalKey>\n    <ActivateRemote>TRUE</ActivateRemote>\n"
    "    <LogLevel>Warning</LogLevel>\n    <TCPIPListenPort>50000</TCPIPListenPort>\n"
    "  </General>\n  <Project1>\n    <Projectname>Demo</Projectname>\n    <User1>\n"
    "      <Username>ann</Username>\n    </User1>\n  </Project1>\n</Configuration>\n";
const char* kScan =
    "<?xml version='1.0' encoding='UTF-8' ?>\n<Scanresult>\n  <Folder1>\n    <Foldername>"
    "RootFolder</Foldername>\n    <File1>\n      <Filename>a.txt</Filename>\n      <TimeLow>"
    "4294967295</TimeLow>\n      <TimeHigh>7</TimeHigh>\n      <Write>true</Write>\n    </File1>"
    "\n  </Folder1>\n  <Folder2>\n    <Foldername>Sub</Foldername>\n    <Invisible>true"
    "</Invisible>\n  </Folder2>\n  <TotalSize>12</TotalSize>\n</Scanresult>\n";
const char* kRights =
    "<?xml version=\"1.0\"?><UserRights><Group1><Groupname>staff</Groupname>"
    "<Visible>TRUE</Visible><Write>FALSE</Write></Group1></UserRights>";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeSeeds DIR\n");
        return 2;
    }
    const fs::path out = argv[1];

    // Payloads: plaintexts, framed and encrypted requests, blocks, answers.
    const fs::path payloads = out / "Payloads";
    Write(payloads / "login", *protocol::BuildLogin({"ann", "pw", "Alpha", "ws"}));
    Write(payloads / "remote-login", *protocol::BuildRemoteLogin({"remote"}));
    Write(payloads / "folder-file", *protocol::BuildFolderFile({"Open\\Deep", "a.txt"}));
    Write(payloads / "transmit",
          *protocol::BuildTransmitFile({"RootFolder", "b.txt", 133000000000000000ULL, 5}));
    Write(payloads / "config-name", *protocol::BuildConfigFileName({"QuillboxServer.xml"}));
    Write(payloads / "remote-password", *protocol::BuildRemotePasswordChange({"old", "new"}));
    Write(payloads / "user-password",
          *protocol::BuildUserPasswordChange({"old", "new", "ann", "Alpha"}));
    Write(payloads / "encrypted-login",
          *protocol::BuildEncryptedRequest(
              Command::Login, *protocol::BuildLogin({"ann", "pw", "Alpha", "ws"}), kKey));
    Write(payloads / "ping", protocol::BuildEchoRequest(Command::Ping));
    Write(payloads / "done-answer",
          protocol::BuildStatusAnswer(Command::Login, protocol::Status::Done));
    Write(payloads / "block", protocol::BuildBlockRequest(Bytes(100, 'x'), kKey));
    Write(payloads / "filetx-answer", protocol::BuildFileTxAnswer(Bytes(40, 'y'), kKey));

    // Session: a download, an upload, a deletion, password changes, the remote tool.
    const fs::path session = out / "Session";
    const Bytes archive = [&] {
        const fs::path source = out / "upload.src";
        const fs::path zip = out / "upload.zip";
        Write(source, std::string("uploaded"));
        quillbox::PackTransferContainer(zip.string(), source.string());
        Bytes bytes = ReadAll(zip);
        fs::remove(source);
        fs::remove(zip);
        return bytes;
    }();
    Write(session / "ping-split", Records()
                                      .Raw(protocol::BuildEchoRequest(Command::Ping))
                                      .Op(1)
                                      .Raw({0xAA, 0x55})
                                      .Op(1)
                                      .Raw({0x01, 0x02, 0xCC, 0x33, 0x03})
                                      .bytes);
    Write(session / "download",
          Records()
              .Op(4)
              .Op(5)
              .Encrypted(Command::PrepareReceiveFile, *protocol::BuildFolderFile({"Open", "f.txt"}))
              .Plain(Command::FileReadyForTX)
              .Plain(Command::FileTX)
              .Plain(Command::FileTX)
              .Plain(Command::Logout, {0xCC, 0x33})
              .bytes);
    Write(session / "scanresult", Records()
                                      .Op(4)
                                      .Op(5)
                                      .Plain(Command::ScanResultChanged)
                                      .Plain(Command::PrepareXMLFile)
                                      .Plain(Command::FileReadyForTX)
                                      .Plain(Command::FileTX)
                                      .bytes);
    Write(session / "upload",
          Records()
              .Op(4)
              .Op(5)
              .Encrypted(Command::PrepareTransmitFile,
                         *protocol::BuildTransmitFile({"Open", "n.txt", 133000000000000000ULL, 8}))
              .Block(archive)
              .Block({})
              .bytes);
    Write(session / "delete", Records()
                                  .Op(4)
                                  .Op(5)
                                  .Encrypted(Command::DeleteServerFile,
                                             *protocol::BuildFolderFile({"RootFolder", "r.txt"}))
                                  .bytes);
    Write(session / "passwords",
          Records()
              .Op(4)
              .Op(5)
              .Encrypted(Command::ChangeUserPassword,
                         *protocol::BuildUserPasswordChange({"ann-pw", "new", "ann", "Alpha"}))
              .Op(6)
              .Encrypted(Command::ChangeServerRemotePassword,
                         *protocol::BuildRemotePasswordChange({"remote-pw", "other"}))
              .bytes);
    Write(session / "remote", Records()
                                  .Op(4)
                                  .Op(6)
                                  .Plain(Command::PrepareServerLogs)
                                  .Plain(Command::FileReadyForTX)
                                  .Plain(Command::FileTX)
                                  .Encrypted(Command::PrepareXMLConfigFile,
                                             *protocol::BuildConfigFileName({"~RootRights.xml"}))
                                  .Block(archive)
                                  .Block({})
                                  .bytes);

    // XmlConfig and ScanResult: small files of the programs.
    Write(out / "XmlConfig" / "server-config", std::string(kConfig));
    Write(out / "XmlConfig" / "scanresult", std::string(kScan));
    Write(out / "XmlConfig" / "rights", std::string(kRights));
    Write(out / "ScanResult" / "scanresult", std::string(kScan));
    Write(out / "ScanResult" / "empty", std::string("<Scanresult/>"));
    // Folder names with CR: in text, after an LF, in CDATA, and kept as a reference.
    Write(out / "ScanResult" / "foldername-cr",
          std::string("<?xml version='1.0' encoding='UTF-8' ?>\n<Scanresult>\n"
                      "  <Folder1>\n    <Foldername>A\rB\n\rC\r\nD</Foldername>\n"
                      "    <File1>\n      <Filename>a.txt</Filename>\n"
                      "      <TimeLow>1</TimeLow>\n      <TimeHigh>2</TimeHigh>\n"
                      "      <Write>true</Write>\n    </File1>\n  </Folder1>\n"
                      "  <Folder2>\n    <Foldername><![CDATA[E\rF\n\rG\r\nH]]></Foldername>\n"
                      "    <Invisible>true</Invisible>\n  </Folder2>\n"
                      "  <Folder3>\n    <Foldername>I&#13;J</Foldername>\n"
                      "    <Invisible>true</Invisible>\n  </Folder3>\n</Scanresult>\n"));

    // ZipArchive: a transfer container and an archive of two entries.
    Write(out / "ZipArchive" / "container", archive);
    {
        const fs::path a = out / "a.txt";
        const fs::path zip = out / "two.zip";
        Write(a, std::string("first entry, repeated repeated repeated"));
        quillbox::ZipArchiveWriter writer;
        writer.Create(zip.string());
        writer.AddFile("a.txt", a.string());
        writer.AddFile("Sub\\b.txt", a.string());
        writer.Close();
        Write(out / "ZipArchive" / "two-entries", ReadAll(zip));
        fs::remove(a);
        fs::remove(zip);
    }
    return 0;
}
