#include "client/ClientConfigurationCheck.h"

#include <array>
#include <set>

#include "client/ClientConfiguration.h"
#include "client/ClientProject.h"
#include "client/sync/DeletionGuard.h"
#include "common/crypto/FingerprintText.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox::client {

namespace {

constexpr const char* kRoot = kClientConfigRoot;

using Elements = std::vector<XmlConfigDocument::ElementInfo>;

constexpr std::array<SettingRange, 1> kRanges{{
    {"ServerListenPort", 1, 65535},
}};

bool IsHex(const std::string& text) {
    return text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

void CheckGeneral(const XmlConfigDocument& doc, const Elements& top,
                  ConfigurationProblems& problems) {
    CheckSettings(doc, kRoot, "General", ClientConfiguration::Table(), kRanges, problems);
    const Elements general = doc.ChildElements({kRoot, "General"});
    const int generalLine = LineOf(top, "General");
    const auto lineOf = [&](const char* key) {
        const int line = LineOf(general, key);
        return line != 0 ? line : generalLine;
    };
    if (generalLine == 0) {
        problems.Add(top.empty() ? 0 : top.front().line,
                     "there is no General element: every setting takes its default, and there "
                     "is no server address");
        return;
    }
    if (doc.GetText({kRoot, "General"}, "ServerAddress").empty()) {
        problems.Add(lineOf("ServerAddress"),
                     "ServerAddress is empty: the client cannot reach the server");
    }
    if (doc.GetText({kRoot, "General"}, "GlobalKey").empty()) {
        problems.Add(lineOf("GlobalKey"),
                     "GlobalKey is empty: it must be the server's GlobalKey to log in");
    }
    const std::string identity = doc.GetText({kRoot, "General"}, "ServerIdentity");
    if (!identity.empty() && identity != "system" && !FingerprintDigits(identity)) {
        problems.Add(lineOf("ServerIdentity"),
                     "ServerIdentity '" + identity +
                         "' is not a fingerprint (64 hex digits, pairs may be separated by "
                         "\":\"): the client would refuse every server");
    }
    const std::string limit = doc.GetText({kRoot, "General"}, "MaxDeletionsPerCycle");
    if (!limit.empty() && !DeletionLimit::Readable(limit)) {
        problems.Add(lineOf("MaxDeletionsPerCycle"),
                     "MaxDeletionsPerCycle '" + limit +
                         "' is neither a number of files nor a percentage such as 10%");
    }
}

void CheckFilters(const Elements& children, const std::string& e, const char* stem,
                  ConfigurationProblems& problems) {
    std::set<int> numbers;
    for (const auto& c : children) {
        if (const int n = NumberedIndex(c.name, stem); n > 0 && !c.text.empty()) {
            numbers.insert(n);
        }
    }
    int count = 0;
    while (numbers.count(count + 1) != 0) {
        ++count;
    }
    for (const auto& c : children) {
        const int n = NumberedIndex(c.name, stem);
        if (n > static_cast<int>(ClientProject::kMaxFilters)) {
            problems.Add(c.line, c.name + " of " + e + " is not read: at most " +
                                     std::to_string(ClientProject::kMaxFilters) +
                                     " filters of a kind are");
            return;
        }
        if (n > count) {
            problems.Add(c.line, c.name + " of " + e + " is not read: " + stem +
                                     std::to_string(count + 1) +
                                     " is missing or empty, and the numbers must follow on");
            return;
        }
    }
}

// True when the client starts the project (given that every one before it starts).
bool CheckProject(const XmlConfigDocument& doc, const std::string& e, int line, bool laterOnes,
                  ConfigurationProblems& problems) {
    const Elements children = doc.ChildElements({kRoot, e});
    for (const auto& c : children) {
        if (c.name != "Projectname" && c.name != "Rootpath" && c.name != "Username" &&
            c.name != "Userpassword" && NumberedIndex(c.name, "FilterFolder") == 0 &&
            NumberedIndex(c.name, "FilterFile") == 0) {
            problems.Add(c.line, "unknown element " + c.name + " of " + e + " (it is ignored)");
        }
    }
    std::string missing;
    for (const char* key : {"Projectname", "Rootpath", "Username", "Userpassword"}) {
        if (doc.GetText({kRoot, e}, key).empty()) {
            missing += (missing.empty() ? "" : ", ") + std::string(key);
        }
    }
    if (!missing.empty()) {
        problems.Add(line, e + " has no " + missing + ": the client does not start it" +
                               (laterOnes ? " nor any project after it" : ""));
        return false;
    }
    const std::string root = doc.GetText({kRoot, e}, "Rootpath");
    if (!platform::fs::IsFolder(root)) {
        problems.Add(
            LineOf(children, "Rootpath"),
            "the Rootpath of " + e + " (" + platform::ToNativePath(root) + ") does not exist");
    }
    const std::string password = doc.GetText({kRoot, e}, "Userpassword");
    if (password.size() % 32 != 0 || !IsHex(password)) {
        problems.Add(LineOf(children, "Userpassword"),
                     "the Userpassword of " + e +
                         " is not a stored password (hexadecimal, 32 characters a block; "
                         "QuillboxSetup and Keyloom make it)");
    }
    CheckFilters(children, e, "FilterFolder", problems);
    CheckFilters(children, e, "FilterFile", problems);
    return true;
}

}  // namespace

ConfigurationProblems CheckClientConfiguration(const std::string& path) {
    ConfigurationProblems problems;
    XmlConfigDocument doc;
    if (!LoadForCheck(doc, path, kRoot, problems)) {
        return problems;
    }
    const Elements top = doc.ChildElements({kRoot});
    std::set<int> numbers;
    for (const auto& e : top) {
        const int n = NumberedIndex(e.name, "Project");
        if (e.name != "General" && n == 0) {
            problems.Add(e.line, "unknown element " + e.name + " (it is ignored)");
        }
        if (n > 0) {
            numbers.insert(n);
        }
    }
    CheckGeneral(doc, top, problems);
    int count = 0;
    while (numbers.count(count + 1) != 0) {
        ++count;
    }
    for (const auto& e : top) {
        if (NumberedIndex(e.name, "Project") > count) {
            problems.Add(e.line, e.name + " is not read: Project" + std::to_string(count + 1) +
                                     " is missing, and the numbers must follow on without a gap");
            break;
        }
    }
    int started = 0;
    for (int n = 1; n <= count; ++n) {
        const std::string e = "Project" + std::to_string(n);
        if (!CheckProject(doc, e, LineOf(top, e), n < count, problems)) {
            break;
        }
        ++started;
    }
    if (started == 0) {
        problems.Add(0, "no project is started: the client logs \"No projects available!\"");
    }
    return problems;
}

std::optional<std::string> UnreadableClientConfiguration(const std::string& path,
                                                         const std::string& displayName) {
    return UnreadableConfiguration(path, kRoot, displayName);
}

}  // namespace quillbox::client
