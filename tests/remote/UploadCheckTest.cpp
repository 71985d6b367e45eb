// What the remote tool says about a file before it uploads it, and which files it refuses.
#include "remote/UploadCheck.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"

namespace quillbox::remote {
namespace {

const std::string kUser =
    "<User1><Username>u</Username><Realname>R</Realname><Password>h</Password><Useremail>e"
    "</Useremail><Group1>g</Group1></User1>";

std::string Project(int n, const std::string& name, const std::string& user = kUser) {
    const std::string e = "Project" + std::to_string(n);
    return "<" + e + "><Projectname>" + name +
           "</Projectname><Rootpath>r</Rootpath><Group1>"
           "<Groupname>g</Groupname></Group1>" +
           user + "</" + e + ">";
}

std::string Configuration(const std::string& projects, const std::string& key = "k") {
    return "<QuillboxServer_Config><General><GlobalKey>" + key + "</GlobalKey></General>" +
           projects + "</QuillboxServer_Config>";
}

std::string Rights(const std::string& folders, const std::string& project = "Alpha") {
    return "<UserRights><Projectname>" + project + "</Projectname>" + folders + "</UserRights>";
}

std::string Folder(int n, const std::string& name, bool withGroup = true) {
    const std::string e = "Folder" + std::to_string(n);
    return "<" + e + "><Foldername>" + name + "</Foldername>" +
           (withGroup ? "<Group1><Groupname>g</Groupname><Visible>true</Visible></Group1>" : "") +
           "</" + e + ">";
}

TEST(UploadCheckTest, SaysWhatTheServerWillDoOrWhyItWouldIgnoreTheFile) {
    struct Case {
        const char* title;
        std::string text;
        bool sendable;
        const char* said;  // in one of the lines
    };
    const Case cases[] = {
        {"configuration", Configuration(Project(1, "A") + Project(2, "B")), true,
         "replace its projects with the 2 of this file (A, B)"},
        {"configuration keeps the server's own settings", Configuration(Project(1, "A")), true,
         "keep its own GlobalKey, ActivateRemote, PasswordRemote and TCPIPListenPort"},
        {"configuration whose second project is incomplete",
         Configuration(Project(1, "A") + Project(2, "B", "")), true,
         "Project2 has no name, root, first group or complete first user"},
        {"configuration without a key", Configuration(Project(1, "A"), ""), false,
         "only when General/GlobalKey is not empty"},
        {"configuration without a complete project", Configuration(Project(1, "A", "")), false,
         "serve none"},
        {"project tag written with a blank",
         Configuration(Project(1, "A") + "<Project2 ><Projectname>B</Projectname></Project2>"),
         true, "finds Project2 only when it is written <Project2>"},
        {"rights", Rights(Folder(1, "Rootfolder") + Folder(2, "Shared\\Sub")), true,
         "replace the rights of 2 folder(s) of project Alpha (Rootfolder, Shared\\Sub)"},
        {"rights with a slash", Rights(Folder(1, "Shared/Sub")), false,
         "holds \"/\": the parts of a folder path are separated by \"\\\""},
        {"rights reaching out of the root", Rights(Folder(1, "..\\Other")), false,
         "not a path inside the project's root"},
        {"rights folder without groups", Rights(Folder(1, "A", false) + Folder(2, "B")), true,
         "Folder1 (A) names no group: its rights stay as they are"},
        {"rights without a project", Rights(Folder(1, "A"), ""), false,
         "needs UserRights/Projectname"},
        {"rights without any group", Rights(Folder(1, "A", false)), false, "change nothing"},
        {"other root", "<Notes/>", false, "it would ignore this file"},
        {"not XML", "<QuillboxServer_Config><General>", false, "not well-formed XML (line 1"},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const UploadCheck check = CheckUpload(dir.Write("upload.xml", c.text));
        EXPECT_EQ(check.sendable, c.sendable);
        std::string all;
        for (const std::string& line : check.lines) {
            all += line + "\n";
        }
        EXPECT_NE(all.find(c.said), std::string::npos) << all;
    }
    EXPECT_FALSE(CheckUpload(dir / "missing.xml").sendable);
}

}  // namespace
}  // namespace quillbox::remote
