#include "server/model/ServerConfigurationCheck.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <type_traits>
#include <variant>

#include "common/crypto/StoredPassword.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "server/model/ServerConfiguration.h"
#include "server/model/ServerSettings.h"

namespace quillbox::server {

namespace {

constexpr const char* kRoot = kServerConfigRoot;
constexpr const char* kNoStoredForm =
    "is neither a $scrypt$ hash (Keyloom's salted form) nor a 32-character lowercase hex hash";

using Elements = std::vector<XmlConfigDocument::ElementInfo>;

constexpr std::array<SettingRange, 3> kRanges{{
    {"TCPIPListenPort", 1, 65535},
    // 0 would mean a scan (or a rights scan) every second.
    {"ScanIntervallProjects", 1},
    {"ScanIntervallUserrights", 1},
}};

std::string Numbered(const char* base, int n) {
    return std::string(base) + std::to_string(n);
}

// The numbered children called base: the ones read (1, 2, ... without a gap) and a problem for
// the first one behind a gap.
int CountNumbered(const Elements& children, const char* base, const std::string& where,
                  ConfigurationProblems& problems) {
    std::set<int> numbers;
    for (const auto& e : children) {
        if (const int n = NumberedIndex(e.name, base)) {
            numbers.insert(n);
        }
    }
    int count = 0;
    while (numbers.count(count + 1) != 0) {
        ++count;
    }
    bool gapReported = false;
    std::set<int> seen;
    for (const auto& e : children) {
        const int n = NumberedIndex(e.name, base);
        if (n > count && !gapReported) {
            gapReported = true;
            problems.Add(e.line, e.name + where + " is not read: " + Numbered(base, count + 1) +
                                     " is missing, and the numbers must follow on without a gap");
        } else if (n > 0 && n <= count && !seen.insert(n).second) {
            problems.Add(e.line, e.name + where +
                                     " is given more than once; only the first one "
                                     "is read");
        }
    }
    return count;
}

struct ProjectFacts {
    std::string name;
    bool served = false;
};

class ServerCheck {
  public:
    ServerCheck(const XmlConfigDocument& doc, ConfigurationProblems& problems)
        : doc_(doc), problems_(problems) {}

    void Run() {
        const Elements top = doc_.ChildElements({kRoot});
        for (const auto& e : top) {
            if (e.name != "General" && NumberedIndex(e.name, "Project") == 0) {
                problems_.Add(e.line, "unknown element " + e.name + " (it is ignored)");
            }
        }
        if (LineOf(top, "General") == 0) {
            problems_.Add(top.empty() ? 0 : top.front().line,
                          "there is no General element: every setting takes its default");
        }
        CheckSettings(doc_, kRoot, "General", ServerSettings::Table(), kRanges, problems_);
        const Elements general = doc_.ChildElements({kRoot, "General"});
        if (doc_.GetText({kRoot, "General"}, "GlobalKey").empty()) {
            problems_.Add(LineOf(general, "GlobalKey") ? LineOf(general, "GlobalKey")
                                                       : LineOf(top, "General"),
                          "GlobalKey is empty: every connection's start-up key comes from an "
                          "empty key");
        }
        if (doc_.GetBool({kRoot, "General"}, "ActivateRemote", false) &&
            doc_.GetText({kRoot, "General"}, "PasswordRemote").empty()) {
            problems_.Add(LineOf(general, "ActivateRemote"),
                          "ActivateRemote is on, but PasswordRemote is empty: the remote tool "
                          "cannot log in");
        }
        if (const std::string remote = doc_.GetText({kRoot, "General"}, "PasswordRemote");
            !remote.empty() && FormOfStoredPassword(remote) == StoredPasswordForm::Unknown) {
            problems_.Add(
                LineOf(general, "PasswordRemote"),
                "PasswordRemote " + std::string(kNoStoredForm) + ": the remote tool cannot log in");
        }
        customerInstallation_ = doc_.GetBool({kRoot, "General"}, "CustomerInstallation", true);
        userPrivileges_ = doc_.GetBool({kRoot, "General"}, "ActivateUserPrivileges", false);

        const int count = CountNumbered(top, "Project", "", problems_);
        bool served = true;
        int servedCount = 0;
        std::set<std::string> names;
        for (int n = 1; n <= count; ++n) {
            const std::string e = Numbered("Project", n);
            const int line = LineOf(top, e);
            const bool complete = CheckProject(e, line);
            const std::string name = doc_.GetText({kRoot, e}, "Projectname");
            if (!complete && served) {
                problems_.Add(line,
                              e + " is not served" +
                                  (n < count ? ", nor is any project after it" : std::string()));
            }
            served = served && complete;
            servedCount += served ? 1 : 0;
            if (!name.empty() && !names.insert(name).second) {
                problems_.Add(line, "a project " + name +
                                        " comes earlier in the file; log-ins never reach this one");
            }
        }
        if (servedCount == 0) {
            problems_.Add(0, "no project is served: the server logs \"No projects available!\"");
        }
    }

  private:
    // Every problem of one project element; true when the server serves it (given that every
    // one before it is served).
    bool CheckProject(const std::string& e, int line) {
        const Elements children = doc_.ChildElements({kRoot, e});
        const std::string where = " of " + e;
        for (const auto& c : children) {
            if (c.name != "Projectname" && c.name != "Rootpath" &&
                NumberedIndex(c.name, "Group") == 0 && NumberedIndex(c.name, "User") == 0) {
                problems_.Add(c.line, "unknown element " + c.name + where + " (it is ignored)");
            }
        }
        const std::string name = doc_.GetText({kRoot, e}, "Projectname");
        const std::string root = doc_.GetText({kRoot, e}, "Rootpath");
        bool complete = true;
        if (name.empty()) {
            problems_.Add(line, e + " has no Projectname");
            complete = false;
        }
        if (root.empty()) {
            problems_.Add(line, e + " has no Rootpath");
            complete = false;
        } else if (customerInstallation_) {
            CheckRoot(root, LineOf(children, "Rootpath"), e);
        }

        const int groupElements = CountNumbered(children, "Group", where, problems_);
        std::vector<std::string> groups;
        for (int m = 1; m <= groupElements; ++m) {
            const std::string g = Numbered("Group", m);
            const std::string groupName = doc_.GetText({kRoot, e, g}, "Groupname");
            if (groupName.empty()) {
                problems_.Add(
                    LineOf(children, g),
                    g + where + " has no Groupname" +
                        (m < groupElements ? ": it and the groups after it are not read" : ""));
                break;
            }
            groups.push_back(groupName);
        }
        if (groups.empty()) {
            problems_.Add(line, e + " has no group");
            complete = false;
        }

        const int userElements = CountNumbered(children, "User", where, problems_);
        int users = 0;
        std::set<std::string> userNames;
        for (int m = 1; m <= userElements; ++m) {
            const std::string u = Numbered("User", m);
            if (!CheckUser(e, u, LineOf(children, u), groups, m < userElements, userNames)) {
                break;
            }
            ++users;
        }
        if (users == 0) {
            problems_.Add(line, e + " has no complete user");
            complete = false;
        }
        return complete;
    }

    // False when the loader drops the user (and every later one).
    bool CheckUser(const std::string& e, const std::string& u, int line,
                   const std::vector<std::string>& groups, bool laterUsers,
                   std::set<std::string>& userNames) {
        const std::string who = u + " of " + e;
        std::vector<std::string> missing;
        for (const char* key : {"Username", "Realname", "Password", "Useremail"}) {
            if (doc_.GetText({kRoot, e, u}, key).empty()) {
                missing.push_back(key);
            }
        }
        std::vector<std::string> userGroups;
        for (int k = 1;; ++k) {
            std::string g = doc_.GetText({kRoot, e, u}, Numbered("Group", k));
            if (g.empty()) {
                break;
            }
            userGroups.push_back(std::move(g));
        }
        if (userGroups.empty()) {
            missing.push_back("Group1");
        }
        if (!missing.empty()) {
            std::string list;
            for (const std::string& m : missing) {
                list += (list.empty() ? "" : ", ") + m;
            }
            problems_.Add(line, who + " has no " + list + ": the server drops it" +
                                    (laterUsers ? " and every user after it" : ""));
            return false;
        }
        const std::string userName = doc_.GetText({kRoot, e, u}, "Username");
        if (!userNames.insert(userName).second) {
            problems_.Add(line, who + ": a user " + userName +
                                    " comes earlier in the project; log-ins never reach this one");
        }
        const Elements children = doc_.ChildElements({kRoot, e, u});
        if (FormOfStoredPassword(doc_.GetText({kRoot, e, u}, "Password")) ==
            StoredPasswordForm::Unknown) {
            problems_.Add(LineOf(children, "Password") ? LineOf(children, "Password") : line,
                          "the Password of " + who + " (" + userName + ") " + kNoStoredForm +
                              ": nobody can log in as this user");
        }
        for (const std::string& g : userGroups) {
            if (std::find(groups.begin(), groups.end(), g) == groups.end()) {
                int at = line;
                for (const auto& c : children) {
                    at = NumberedIndex(c.name, "Group") && c.text == g ? c.line : at;
                }
                problems_.Add(at, who + " (" + userName + ") belongs to group " + g +
                                      ", which the project does not have: no rights come from it");
            }
        }
        return true;
    }

    void CheckRoot(const std::string& root, int line, const std::string& e) {
        if (!platform::fs::IsFolder(root)) {
            problems_.Add(line, "the Rootpath of " + e + " (" + platform::ToNativePath(root) +
                                    ") does not exist");
            return;
        }
        if (userPrivileges_ && !platform::fs::IsFile(platform::JoinPath(root, "~RootRights.xml"))) {
            problems_.Add(line, "the root of " + e +
                                    " has no ~RootRights.xml: with ActivateUserPrivileges on, "
                                    "nobody sees the project");
        }
    }

    const XmlConfigDocument& doc_;
    ConfigurationProblems& problems_;
    bool customerInstallation_ = true;
    bool userPrivileges_ = false;
};

}  // namespace

ConfigurationProblems CheckServerConfiguration(const std::string& path) {
    ConfigurationProblems problems;
    XmlConfigDocument doc;
    if (LoadForCheck(doc, path, kRoot, problems)) {
        ServerCheck(doc, problems).Run();
    }
    return problems;
}

std::optional<std::string> GeneralSettingProblem(std::string_view key, std::string_view text) {
    const Setting<ServerSettings>* setting = nullptr;
    for (const Setting<ServerSettings>& s : ServerSettings::Table()) {
        if (key == s.key) {
            setting = &s;
        }
    }
    if (setting == nullptr) {
        return "unknown setting " + std::string(key) + " (names are case-sensitive)";
    }
    SettingRange own{setting->key, setting->minimum};
    const SettingRange* range =
        setting->minimum > std::numeric_limits<std::int32_t>::min() ? &own : nullptr;
    for (const SettingRange& r : kRanges) {
        if (r.key == key) {
            range = &r;
        }
    }
    std::optional<std::string> problem;
    std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(std::declval<ServerSettings&>().*member)>;
            if constexpr (std::is_same_v<T, bool>) {
                problem = BoolTextProblem(key, text);
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                problem = setting->choices.size() > 0
                              ? ChoiceTextProblem(key, text, setting->choices,
                                                  std::get<std::int32_t>(setting->missing))
                              : IntTextProblem(key, text, range);
            }
        },
        setting->member);
    return problem;
}

std::optional<std::string> UnreadableServerConfiguration(const std::string& path,
                                                         const std::string& displayName) {
    return UnreadableConfiguration(path, kRoot, displayName);
}

}  // namespace quillbox::server
