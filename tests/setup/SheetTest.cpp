#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>

#include "common/crypto/Credentials.h"
#include "setup/ClientSheet.h"
#include "setup/GlobalKeyGenerator.h"
#include "setup/RootPathRule.h"
#include "setup/ServerSheet.h"
#include "support/StoredForms.h"

namespace quillbox::setup {
namespace {

// 32 lowercase hex characters.
bool IsKeyText(const std::string& s) {
    return s.size() == 32 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(RootPathRuleTest, ChosenFolderGivesProductFolderAndRootBelowIt) {
    ServerSheet server;
    server.OnInstallFolderChosen("D:\\Apps");
    EXPECT_EQ(server.installFolder, "D:\\Apps\\Quillbox_Server");
    EXPECT_EQ(server.rootPath, "D:\\Apps\\Quillbox_Server\\Rootfolder");

    ClientSheet client;
    client.Initialise();
    client.OnInstallFolderChosen("C:\\Users\\Me");
    EXPECT_EQ(client.installFolder, "C:\\Users\\Me\\Quillbox_Client");
    EXPECT_EQ(client.rootPath, "C:\\Users\\Me\\Quillbox_Client\\Rootfolder");

    // A chooser result with a trailing separator does not double it.
    ServerSheet slash;
    slash.OnInstallFolderChosen("/opt/");
    EXPECT_EQ(slash.installFolder, "/opt/Quillbox_Server");

    // A folder written with "/" keeps that separator, so no field mixes both.
    ServerSheet posix;
    posix.OnInstallFolderChosen("/home/me");
    EXPECT_EQ(posix.installFolder, "/home/me/Quillbox_Server");
    EXPECT_EQ(posix.rootPath, "/home/me/Quillbox_Server/Rootfolder");
    ServerSheet bare;
    bare.installFolder = "srv";
    bare.OnInstallFolderLeft();
    EXPECT_EQ(bare.rootPath, "srv/Rootfolder");
}

TEST(RootPathRuleTest, TypedRootSurvivesUntilTheInstallFolderChanges) {
    ServerSheet sheet;
    sheet.installFolder = "/srv/qb";
    sheet.OnInstallFolderLeft();
    EXPECT_EQ(sheet.rootPath, "/srv/qb/Rootfolder");

    sheet.rootPath = "/data/projects";  // typed by hand
    sheet.OnInstallFolderLeft();        // install folder unchanged
    EXPECT_EQ(sheet.rootPath, "/data/projects");

    sheet.OnRootPathChosen("/data/other");
    sheet.OnInstallFolderLeft();
    EXPECT_EQ(sheet.rootPath, "/data/other");

    sheet.installFolder = "/srv/qb2";
    sheet.OnInstallFolderLeft();
    EXPECT_EQ(sheet.rootPath, "/srv/qb2/Rootfolder");
}

TEST(RootPathRuleTest, EmptyInstallFolderLeavesTheRootAlone) {
    RootPathRule rule("Quillbox_Client");
    std::string root = "/typed";
    rule.Apply("", root);
    EXPECT_EQ(root, "/typed");
    rule.Apply("/a", root);
    EXPECT_EQ(root, "/a/Rootfolder");
    // Emptied and typed again: it differs from the remembered (empty) folder, so it applies.
    root = "/typed";
    rule.Apply("", root);
    rule.Apply("/a", root);
    EXPECT_EQ(root, "/a/Rootfolder");
}

TEST(GlobalKeyGeneratorTest, KeysAreLowercaseHexAndDifferWithinOneSecond) {
    GlobalKeyGenerator generator;
    std::string previous;
    for (int i = 0; i < 20; ++i) {
        const std::string key = generator.Generate();
        EXPECT_TRUE(IsKeyText(key)) << key;
        EXPECT_NE(key, previous);
        previous = key;
    }
    // Two generators seeded in the same instant still give different keys.
    GlobalKeyGenerator a, b;
    EXPECT_NE(a.Generate(), b.Generate());
}

// Emptying any one of the fields makes "Install" refuse with "Fill in all fields!".
template <typename Sheet>
void ExpectEachFieldMandatory(const Sheet& filled,
                              std::initializer_list<std::string Sheet::*> fields) {
    int index = 0;
    for (auto field : fields) {
        SCOPED_TRACE(index++);
        Sheet s = filled;
        s.*field = "";
        const auto result = s.OnInstall();
        EXPECT_FALSE(result.values);
        EXPECT_EQ(result.message, "Fill in all fields!");
    }
}

// A password of maxLength characters is handed over; what "Install" gives for one more.
template <typename Sheet>
auto OneBeyondTheLimit(Sheet s, std::size_t maxLength) {
    s.password = std::string(maxLength, 'x');
    EXPECT_TRUE(s.OnInstall().values);
    s.password += 'x';
    return s.OnInstall();
}

ServerSheet FilledServerSheet() {
    ServerSheet s;
    s.installFolder = "/i";
    s.globalKey = "feedfacefeedfacefeedfacefeedface";
    s.port = "50000";
    s.projectName = "P";
    s.rootPath = "/r";
    s.userName = "u";
    s.password = "pw";
    s.groupName = "g";
    return s;
}

TEST(ServerSheetTest, EveryMandatoryFieldIsChecked) {
    ExpectEachFieldMandatory(
        FilledServerSheet(),
        {&ServerSheet::installFolder, &ServerSheet::globalKey, &ServerSheet::port,
         &ServerSheet::projectName, &ServerSheet::rootPath, &ServerSheet::userName,
         &ServerSheet::password, &ServerSheet::groupName});
}

TEST(ServerSheetTest, HandsOverTheHashAndEmptyForOptionalFields) {
    ServerSheet s = FilledServerSheet();
    auto result = s.OnInstall();
    ASSERT_TRUE(result.values);
    EXPECT_TRUE(quillbox::test::IsNewFormOf(result.values->passwordHash, "pw"));
    EXPECT_EQ(result.values->realName, "empty");
    EXPECT_EQ(result.values->emailAddress, "empty");
    EXPECT_EQ(result.values->port, "50000");

    s.realName = "Alice Example";
    s.emailAddress = "alice@example.org";
    result = s.OnInstall();
    ASSERT_TRUE(result.values);
    EXPECT_EQ(result.values->realName, "Alice Example");
    EXPECT_EQ(result.values->emailAddress, "alice@example.org");
}

TEST(ServerSheetTest, PasswordBeyondTheHashLimitIsRefused) {
    const auto result = OneBeyondTheLimit(FilledServerSheet(), kMaxHashPasswordLength);
    EXPECT_FALSE(result.values);
    EXPECT_NE(result.message.find("243"), std::string::npos) << result.message;
}

ClientSheet FilledClientSheet(std::string_view key = kDefaultClientPasswordKey) {
    ClientSheet s(key);
    s.installFolder = "/i";
    s.clientName = "desk";
    s.globalKey = "feedfacefeedfacefeedfacefeedface";
    s.serverAddress = "localhost";
    s.port = "50000";
    s.projectName = "P";
    s.rootPath = "/r";
    s.userName = "u";
    s.password = "0123456789abcdef";
    return s;
}

TEST(ClientSheetTest, EveryOneOfTheNineFieldsIsChecked) {
    ExpectEachFieldMandatory(
        FilledClientSheet(),
        {&ClientSheet::installFolder, &ClientSheet::clientName, &ClientSheet::globalKey,
         &ClientSheet::serverAddress, &ClientSheet::port, &ClientSheet::projectName,
         &ClientSheet::rootPath, &ClientSheet::userName, &ClientSheet::password});
}

TEST(ClientSheetTest, HandsOverThePasswordEncryptedWithTheSheetsKey) {
    const auto plain = FilledClientSheet().OnInstall();
    ASSERT_TRUE(plain.values);
    EXPECT_EQ(plain.values->encryptedPassword.size(), 64u);  // 16 characters
    EXPECT_EQ(plain.values->encryptedPassword, EncryptClientPassword("0123456789abcdef"));
    EXPECT_EQ(plain.values->clientPasswordKey, kDefaultClientPasswordKey);

    const auto keyed = FilledClientSheet("OtherKey12345678").OnInstall();
    ASSERT_TRUE(keyed.values);
    EXPECT_NE(keyed.values->encryptedPassword, plain.values->encryptedPassword);
    EXPECT_EQ(DecryptClientPassword(keyed.values->encryptedPassword, "OtherKey12345678"),
              "0123456789abcdef");
    EXPECT_EQ(keyed.values->clientPasswordKey, "OtherKey12345678");
}

TEST(ClientSheetTest, PasswordBeyondTheEncryptionLimitIsRefused) {
    EXPECT_FALSE(OneBeyondTheLimit(FilledClientSheet(), kMaxEncryptPasswordLength).values);
}

}  // namespace
TEST(SheetTest, APortOutOfRangeAndAShortGlobalKeyAreRefusedByBothSheets) {
    const struct {
        std::string port;
        std::string key;
        std::string says;  // empty: accepted
    } cases[] = {
        {"1", "0123456789abcdef", ""},
        {"65535", "0123456789abcdef", ""},
        {"0", "0123456789abcdef", "The port must be a number from 1 to 65535, not 0."},
        {"65536", "0123456789abcdef", "The port must be a number from 1 to 65535, not 65536."},
        {"5x", "0123456789abcdef", "The port must be a number from 1 to 65535, not 5x."},
        {"50000", "0123456789abcde", "The global key is too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port + " " + c.key);
        ServerSheet server = FilledServerSheet();
        ClientSheet client = FilledClientSheet();
        server.port = client.port = c.port;
        server.globalKey = client.globalKey = c.key;
        for (const std::string& message :
             {server.OnInstall().message, client.OnInstall().message}) {
            if (c.says.empty()) {
                EXPECT_EQ(message, "");
            } else {
                EXPECT_EQ(message.rfind(c.says, 0), 0u) << message;
            }
        }
    }
}

}  // namespace quillbox::setup
