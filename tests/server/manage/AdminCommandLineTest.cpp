// The administration commands on a freshly set-up working folder and on one with two projects:
// each command's result read back through the server's own configuration loader and rights
// evaluation. Runs the commands in-process; they change the working directory, so this is a
// program of its own.
#include "server/manage/AdminCommandLine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/crypto/Credentials.h"
#include "protocol/own/ServerIdentity.h"
#include "server/model/ServerConfiguration.h"
#include "server/rights/EvaluateFolderRights.h"
#include "support/FakeClock.h"
#include "support/ServerConfigXml.h"
#include "support/StoredForms.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {
namespace {

namespace stdfs = std::filesystem;
using quillbox::test::IsNewFormOf;

const char* const kGeneral =
    "<GlobalKey>k</GlobalKey><ActivateUserPrivileges>true</ActivateUserPrivileges>"
    "<CustomerInstallation>true</CustomerInstallation>";

// A second user for a project element written by ProjectXml.
std::string WithSecondUser(std::string project, int n, const std::string& user) {
    const std::string end = "</Project" + std::to_string(n) + ">";
    project.insert(project.rfind(end), "<User2><Username>" + user +
                                           "</Username><Realname>R</Realname><Password>" +
                                           HashPassword("pw") +
                                           "</Password><Useremail>e</Useremail><Group1>staff"
                                           "</Group1></User2>");
    return project;
}

struct FolderLayout {
    const char* name;
    std::string config;
    std::vector<std::string> projects;  // their roots are ./Rootfolder/<name>
};

const FolderLayout kFresh{
    "fresh",
    test::ServerConfigXml(kGeneral, test::ProjectXml(1, "Handbook", "alice", "pw")),
    {"Handbook"}};
const FolderLayout kTwo{
    "two projects",
    test::ServerConfigXml(
        kGeneral, test::ProjectXml(1, "Handbook", "alice", "pw") +
                      WithSecondUser(test::ProjectXml(2, "Drafts", "carol", "pw"), 2, "dan")),
    {"Handbook", "Drafts"}};

class AdminCommandLineTest : public ::testing::Test {
  protected:
    void LayOut(const FolderLayout& layout) {
        dir_ = std::make_unique<test::TempDir>();
        dir_->Write("Config/QuillboxServer.xml", layout.config);
        for (const std::string& p : layout.projects) {
            dir_->Write("Rootfolder/" + p + "/~RootRights.xml",
                        "<?xml version='1.0' encoding='UTF-8' ?>\n<UserRights><Group1><Groupname>"
                        "staff</Groupname><Visible>true</Visible><Write>true</Write></Group1>"
                        "</UserRights>");
            stdfs::create_directories(*dir_ / ("Rootfolder/" + p + "/Shared/Deep"));
        }
    }

    int Run(std::vector<std::string> args, const std::string& input = {}) {
        for (std::string& a : args) {
            if (const std::size_t at = a.find("{dir}"); at != std::string::npos) {
                a.replace(at, 5, dir_->path());
            }
        }
        args.insert(args.begin(), {"--workdir", dir_->path()});
        std::istringstream in(input);
        out_.str("");
        err_.str("");
        const test::ScopedWorkdir back(stdfs::current_path().string());
        AdminEnvironment env{callers_.path(), "/nonexistent", &clock_, {QB_PACKAGING_CONFIG_DIR}};
        return RunAdminCommandLine(args, env, in, out_, err_);
    }

    // The configuration as the server loads it; the caller is in the working folder, as the
    // server is.
    static LoadedConfiguration Loaded() {
        XmlConfigDocument doc;
        return LoadServerConfiguration(doc);
    }

    std::unique_ptr<test::TempDir> dir_;
    test::TempDir callers_;
    test::FakeClock clock_{test::LocalTimeAt(2024, 3, 7, 14, 5, 9)};
    std::ostringstream out_, err_;
};

const ServerProject* Project(const LoadedConfiguration& c, const std::string& name) {
    for (const auto& p : *c.projects) {
        if (p->name == name) {
            return p.get();
        }
    }
    return nullptr;
}
const ServerUser* User(const LoadedConfiguration& c, const std::string& project,
                       const std::string& user) {
    const ServerProject* p = Project(c, project);
    if (p == nullptr) {
        return nullptr;
    }
    for (const auto& u : p->users) {
        if (u->userName == user) {
            return u.get();
        }
    }
    return nullptr;
}
std::vector<std::string> Names(const LoadedConfiguration& c) {
    std::vector<std::string> names;
    for (const auto& p : *c.projects) {
        names.push_back(p->name + "=" + p->elementName);
    }
    return names;
}

// two: the folder with two projects.
using Check = std::function<void(const LoadedConfiguration&, const test::TempDir&, bool two)>;

struct AdminCase {
    const char* title;
    std::vector<std::string> args;
    std::string input;
    int freshCode;  // exit code on the fresh folder
    int twoCode;    // and on the one with two projects
    Check check;    // run on both folders after the command
};

const std::vector<AdminCase>& Cases() {
    static const std::vector<AdminCase> cases = {
        {"add-project",
         {"add-project", "Notes", "notes-root", "--group", "team", "--user=nora", "--email",
          "n@example.org"},
         "nora-pw\n",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             const ServerUser* nora = User(c, "Notes", "nora");
             ASSERT_NE(nora, nullptr);
             EXPECT_TRUE(IsNewFormOf(nora->PasswordHash(), "nora-pw"));
             EXPECT_EQ(nora->email, "n@example.org");
             EXPECT_EQ(nora->fullName, "empty");
             const ServerProject* notes = Project(c, "Notes");
             EXPECT_EQ(notes->elementName, "Project" + std::to_string(c.projects->Length()));
             // The root was made, with rights that let the first group in.
             EXPECT_TRUE(stdfs::is_directory(notes->rootPath));
             const UserFolderRights r =
                 EvaluateUserFolderRights(*notes, *notes->users[0], notes->rootPath);
             EXPECT_TRUE(r.visible && r.writable);
         }},
        {"add-project refused for a taken name",
         {"add-project", "Handbook", "elsewhere", "--group", "g", "--user", "u"},
         "pw\n",
         1,
         1,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_EQ(Project(c, "Handbook")->rootPath, "./Rootfolder/Handbook");
         }},
        {"add-project refused for a root inside another project's",
         {"add-project", "Inner", "{dir}/Rootfolder/Handbook/Shared", "--group", "g", "--user",
          "u"},
         "pw\n",
         1,
         1,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_EQ(Project(c, "Inner"), nullptr);
         }},
        {"remove-project",
         {"remove-project", "Handbook"},
         "",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir& dir, bool two) {
             EXPECT_EQ(Project(c, "Handbook"), nullptr);
             // The project behind it moved up and is still served.
             EXPECT_EQ(Names(c), two ? std::vector<std::string>{"Drafts=Project1"}
                                     : std::vector<std::string>{});
             EXPECT_TRUE(stdfs::exists(dir / "Rootfolder/Handbook/~RootRights.xml"));
         }},
        {"add-user",
         {"add-user", "Handbook", "bob", "--group", "staff", "--real-name", "Bob Baker"},
         "bob-pw\n",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             const ServerUser* bob = User(c, "Handbook", "bob");
             ASSERT_NE(bob, nullptr);
             EXPECT_TRUE(IsNewFormOf(bob->PasswordHash(), "bob-pw"));
             EXPECT_EQ(bob->fullName, "Bob Baker");
             EXPECT_EQ(bob->groupNames, std::vector<std::string>{"staff"});
             EXPECT_EQ(bob->userElementName, "User2");
             EXPECT_NE(User(c, "Handbook", "alice"), nullptr);
         }},
        {"add-user refused for a group the project lacks",
         {"add-user", "Handbook", "bob", "--group", "nobody"},
         "bob-pw\n",
         1,
         1,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_EQ(User(c, "Handbook", "bob"), nullptr);
         }},
        {"add-user without a password on stdin",
         {"add-user", "Handbook", "bob", "--group", "staff"},
         "",
         1,
         1,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_EQ(User(c, "Handbook", "bob"), nullptr);
         }},
        {"remove-user of a project's only user is refused",
         {"remove-user", "Handbook", "alice"},
         "",
         1,
         1,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_NE(User(c, "Handbook", "alice"), nullptr);
         }},
        {"remove-user",
         {"remove-user", "Drafts", "carol"},
         "",
         1,  // no such project
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool two) {
             EXPECT_EQ(User(c, "Drafts", "carol"), nullptr);
             if (two) {
                 // dan moved up; the project and the one before it are still served.
                 ASSERT_NE(User(c, "Drafts", "dan"), nullptr);
                 EXPECT_EQ(User(c, "Drafts", "dan")->userElementName, "User1");
                 EXPECT_EQ(c.projects->Length(), 2);
             }
         }},
        {"set-password",
         {"set-password", "Handbook", "alice"},
         "new-pw\n",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_TRUE(IsNewFormOf(User(c, "Handbook", "alice")->PasswordHash(), "new-pw"));
         }},
        {"add-group",
         {"add-group", "Handbook", "editors"},
         "",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             const ServerProject* p = Project(c, "Handbook");
             ASSERT_EQ(p->GroupCount(), 2);
             EXPECT_EQ(p->groups[1]->name, "editors");
         }},
        {"set-rights on the root",
         {"set-rights", "Handbook", "Rootfolder", "staff", "--write", "no"},
         "",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             const ServerProject* p = Project(c, "Handbook");
             const UserFolderRights r = EvaluateUserFolderRights(*p, *p->users[0], p->rootPath);
             EXPECT_TRUE(r.visible);
             EXPECT_FALSE(r.writable);
         }},
        {"set-rights on a folder two levels down",
         {"set-rights", "Handbook", "Shared/Deep", "staff", "--visible=no"},
         "",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             const ServerProject* p = Project(c, "Handbook");
             const std::string deep = p->rootPath + "\\Shared\\Deep";
             const UserFolderRights r = EvaluateUserFolderRights(*p, *p->users[0], deep);
             EXPECT_FALSE(r.visible);
             EXPECT_TRUE(r.writable);  // taken over from the folder above
         }},
        {"set of a General setting",
         {"set", "TCPIPListenPort", "50123"},
         "",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_EQ(c.settings.tcpipListenPort, 50123);
         }},
        {"set of a switch",
         {"set", "ActivateRemote", "yes"},
         "",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_TRUE(c.settings.activateRemote);
         }},
        {"set refused out of range, for a text that reads otherwise, an unknown name or a hash",
         {"set", "TCPIPListenPort", "70000"},
         "",
         1,
         1,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_EQ(c.settings.tcpipListenPort, 50000);
         }},
        {"set refused: a scan every second", {"set", "ScanIntervallProjects", "0"}, "", 1, 1, {}},
        {"set refused: a word that reads as Warning", {"set", "LogLevel", "info"}, "", 1, 1, {}},
        {"set refused: an unknown name", {"set", "LogLevell", "Info"}, "", 1, 1, {}},
        {"set refused: the remote hash", {"set", "PasswordRemote", "0123"}, "", 1, 1, {}},
        {"set GlobalKey takes the key from stdin only, and a long one",
         {"set", "GlobalKey", "-"},
         "0123456789abcdef-new\n",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_EQ(c.settings.globalKey, "0123456789abcdef-new");
         }},
        {"set refused: the global key as an argument",
         {"set", "GlobalKey", "0123456789abcdef-new"},
         "",
         1,
         1,
         {}},
        {"set refused: a short global key", {"set", "GlobalKey", "-"}, "short\n", 1, 1, {}},
        {"set-remote-password",
         {"set-remote-password"},
         "admin-pw\n",
         0,
         0,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_TRUE(c.settings.activateRemote);
             EXPECT_TRUE(test::IsNewFormOf(c.settings.passwordRemote, "admin-pw"));
         }},
        {"set-remote-password refuses an empty one",
         {"set-remote-password"},
         "\n",
         1,
         1,
         [](const LoadedConfiguration& c, const test::TempDir&, bool) {
             EXPECT_FALSE(c.settings.activateRemote);
             EXPECT_EQ(c.settings.passwordRemote, "");
         }},
        {"set-rights refused outside the root",
         {"set-rights", "Handbook", "../Drafts", "staff", "--visible=no"},
         "",
         1,
         1,
         [](const LoadedConfiguration& c, const test::TempDir& dir, bool) {
             EXPECT_FALSE(stdfs::exists(dir / "Rootfolder/~Drafts.xml"));
             EXPECT_NE(Project(c, "Handbook"), nullptr);
         }},
    };
    return cases;
}

TEST_F(AdminCommandLineTest, EachCommandOnBothFolders) {
    for (const FolderLayout* layout : {&kFresh, &kTwo}) {
        for (const AdminCase& c : Cases()) {
            SCOPED_TRACE(std::string(layout->name) + ": " + c.title);
            LayOut(*layout);
            const std::string before = dir_->Read("Config/QuillboxServer.xml");
            const int expected = layout == &kFresh ? c.freshCode : c.twoCode;
            EXPECT_EQ(Run(c.args, c.input), expected) << out_.str() << err_.str();
            const bool changesConfig = c.args[0] != "set-rights";
            if (expected != 0) {
                EXPECT_FALSE(err_.str().empty());
                EXPECT_EQ(dir_->Read("Config/QuillboxServer.xml"), before);
            } else if (changesConfig) {
                // Written atomically with mode 0600, between the two backups.
                struct stat st {};
                ASSERT_EQ(::stat((*dir_ / "Config/QuillboxServer.xml").c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 0777, 0600u);
                EXPECT_EQ(dir_->Read("Backup/2024-03-07_14-05-09_01_ServerConfig_old.xml"), before);
                EXPECT_EQ(dir_->Read("Backup/2024-03-07_14-05-09_01_ServerConfig_New.xml"),
                          dir_->Read("Config/QuillboxServer.xml"));
                EXPECT_NE(out_.str().find("No server is running"), std::string::npos);
            }
            const test::ScopedWorkdir in(dir_->path());
            if (c.check) {
                c.check(Loaded(), *dir_, layout == &kTwo);
            }
        }
    }
}

TEST_F(AdminCommandLineTest, AFolderWithoutConfigurationIsNamedAsSuch) {
    dir_ = std::make_unique<test::TempDir>();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"get", "GlobalKey"}, {"list-projects"}}) {
        EXPECT_EQ(Run(args), 1);
        EXPECT_NE(err_.str().find("cannot read " + dir_->path() + "/Config/QuillboxServer.xml"),
                  std::string::npos)
            << err_.str();
    }
}

TEST_F(AdminCommandLineTest, GetShowsTheTextOrTheDefaultTheServerTakes) {
    LayOut(kFresh);
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {{"get", "GlobalKey"}, 0, "k\n"},
        {{"get", "TCPIPListenPort"}, 0, "50000 (not set: the default)\n"},
        {{"get", "LogLevel"}, 0, "Warning (not set: the default)\n"},
        {{"get", "ActivateUserPrivileges"}, 0, "true\n"},
        {{"get", "PasswordRemote"}, 0, "not set\n"},
        {{"get", "Port"}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        EXPECT_EQ(Run(c.args), c.code) << err_.str();
        EXPECT_EQ(out_.str(), c.out);
    }
    ASSERT_EQ(Run({"set", "LogLevel", "Info"}), 0) << err_.str();
    EXPECT_EQ(Run({"get", "LogLevel"}), 0);
    EXPECT_EQ(out_.str(), "Info\n");
}

TEST_F(AdminCommandLineTest, ListsShowWhatTheServerServes) {
    LayOut(kTwo);
    struct ListCase {
        std::vector<std::string> args;
        std::vector<std::string> shown;
    };
    const ListCase cases[] = {
        {{"list-projects"}, {"Project1  Handbook", "Project2  Drafts", "users   carol, dan"}},
        {{"list-users", "Drafts"}, {"carol\n", "dan\n", "groups     staff"}},
        {{"list-groups", "Drafts"}, {"staff\n  members  carol, dan"}},
        {{"show-rights", "Drafts", "/"}, {"staff  visible yes  write yes"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(Run(c.args), 0) << err_.str();
        for (const std::string& text : c.shown) {
            EXPECT_NE(out_.str().find(text), std::string::npos) << out_.str();
        }
    }
    // A project the server drops is named with the reason.
    dir_->Write("Config/QuillboxServer.xml",
                test::ServerConfigXml(kGeneral, test::ProjectXml(1, "Handbook", "alice", "pw") +
                                                    "<Project2><Projectname>Empty</Projectname>"
                                                    "<Rootpath>r</Rootpath></Project2>"));
    EXPECT_EQ(Run({"list-projects"}), 0);
    EXPECT_NE(out_.str().find("not served: it has no group"), std::string::npos) << out_.str();
    // And nothing is added behind it, where the server would not read it.
    EXPECT_EQ(Run({"add-project", "Late", "late", "--group", "g", "--user", "u"}, "pw\n"), 1);
    EXPECT_NE(err_.str().find("Project2 is not served"), std::string::npos) << err_.str();
}

TEST_F(AdminCommandLineTest, InitThenTheFirstProjectMakeAServedConfiguration) {
    dir_ = std::make_unique<test::TempDir>();
    ASSERT_EQ(Run({"init", "--port=50123"}), 0) << err_.str();
    const std::string out = out_.str();
    const std::size_t at = out.find("global key (every client needs it): ");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string key = out.substr(at + 36, 32);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    struct stat st {};
    ASSERT_EQ(::stat((*dir_ / "Config/QuillboxServer.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(stdfs::exists(*dir_ / "~RootRights_default.xml"));
    // Never over an existing configuration.
    EXPECT_EQ(Run({"init"}), 1);

    // The default file's empty first project is filled, not followed by a second one.
    ASSERT_EQ(
        Run({"add-project", "Handbook", "{dir}/handbook", "--group", "staff", "--user", "alice"},
            "pw\n"),
        0)
        << err_.str();
    const test::ScopedWorkdir in(dir_->path());
    const LoadedConfiguration c = Loaded();
    EXPECT_EQ(c.settings.globalKey, key);
    EXPECT_EQ(c.settings.tcpipListenPort, 50123);
    EXPECT_EQ(Names(c), std::vector<std::string>{"Handbook=Project1"});
    EXPECT_TRUE(IsNewFormOf(User(c, "Handbook", "alice")->PasswordHash(), "pw"));
}

TEST_F(AdminCommandLineTest, IdentityPrintsTheFingerprintTheServerPresents) {
    LayOut(kFresh);
    ASSERT_EQ(Run({"identity"}), 0) << err_.str();
    const std::string first = out_.str();
    ASSERT_EQ(first.size(), 96u) << first;  // 95 characters and the line's end
    // Made once: the next call and the server load the same identity.
    ASSERT_EQ(Run({"identity"}), 0);
    EXPECT_EQ(out_.str(), first);
    std::string error;
    const auto identity = protocol::own::ServerIdentity::Load(
        protocol::own::IdentityFilesIn(*dir_ / "Config"), error);
    ASSERT_TRUE(identity) << error;
    EXPECT_EQ(identity->Fingerprint() + "\n", first);
    // A damaged identity is reported, never replaced.
    dir_->Write("Config/ServerIdentity.crt", "damaged");
    EXPECT_EQ(Run({"identity"}), 1);
    EXPECT_EQ(dir_->Read("Config/ServerIdentity.crt"), "damaged");
}

TEST_F(AdminCommandLineTest, UsageErrorsAndHelp) {
    LayOut(kFresh);
    const std::vector<std::vector<std::string>> usage = {
        {},
        {"frobnicate"},
        {"add-user", "Handbook"},
        {"add-user", "Handbook", "bob", "--password", "x"},
        {"list-projects", "extra"},
        {"set-rights", "Handbook", "/", "staff", "--visible"},
    };
    for (const auto& args : usage) {
        SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
        EXPECT_EQ(Run(args), 2);
        EXPECT_NE(err_.str().find("Usage: QuillboxServer admin"), std::string::npos);
    }
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out_.str().find("set-rights PROJECT FOLDER GROUP"), std::string::npos);
    EXPECT_EQ(Run({"add-user", "--help"}), 0);
    EXPECT_NE(out_.str().find("stdin: the user's password"), std::string::npos) << out_.str();
}

// Only the commands of the table run: an unknown one is a usage error and changes nothing, even
// with the arguments and options of one that writes.
TEST_F(AdminCommandLineTest, AnUnknownCommandRunsNothing) {
    LayOut(kFresh);
    const std::string config = dir_->Read("Config/QuillboxServer.xml");
    const std::string rights = dir_->Read("Rootfolder/Handbook/~RootRights.xml");
    for (const char* command : {"frobnicate", "set-right", "SET-RIGHTS"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Run({command, "Handbook", "/", "staff", "--visible", "no"}), 2);
        EXPECT_NE(err_.str().find(std::string("unknown command ") + command), std::string::npos)
            << err_.str();
        EXPECT_NE(err_.str().find("Usage: QuillboxServer admin"), std::string::npos);
        EXPECT_EQ(out_.str(), "");
    }
    EXPECT_EQ(dir_->Read("Config/QuillboxServer.xml"), config);
    EXPECT_EQ(dir_->Read("Rootfolder/Handbook/~RootRights.xml"), rights);
}

}  // namespace
}  // namespace quillbox::server
