#include "server/manage/AdminCommandLine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "common/crypto/Credentials.h"
#include "common/crypto/SecretWipe.h"
#include "common/crypto/StoredPassword.h"
#include "common/program/CommandLine.h"
#include "common/text/Text.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/Identity.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Random.h"
#include "protocol/own/ServerIdentity.h"
#include "server/admin/ConfigurationBackup.h"
#include "server/admin/ObsoleteFolderSweep.h"
#include "server/manage/ConfigurationEditor.h"
#include "server/manage/FolderRightsFile.h"
#include "server/manage/GeneralSettingsCommands.h"
#include "server/manage/ServerReload.h"
#include "server/manage/VersionsAdmin.h"
#include "server/model/ServerConfiguration.h"
#include "server/rights/EvaluateFolderRights.h"

namespace quillbox::server {

namespace {

namespace fs = platform::fs;

constexpr const char* kProgram = "QuillboxServer admin";

class AdminRun;

struct CommandSpec {
    std::string_view name;
    std::string_view arguments;  // shown in the usage
    std::size_t positional;      // how many arguments it takes
    std::string_view options;    // the options it takes, each followed by a blank
    std::string_view summary;
    std::string_view details;
    int (AdminRun::*run)();  // carries the command out
    // Runs without the configuration's lock and document (init makes them, identity needs
    // neither).
    bool withoutConfiguration = false;
};

const CommandSpec* FindCommand(std::string_view name);

struct Parsed {
    const CommandSpec* command = nullptr;
    bool help = false;
    std::string workdir;
    std::vector<std::string> positional;
    std::multimap<std::string, std::string> options;
    std::string error;

    std::vector<std::string> All(const std::string& name) const {
        std::vector<std::string> values;
        for (auto [it, end] = options.equal_range(name); it != end; ++it) {
            values.push_back(it->second);
        }
        return values;
    }
    std::optional<std::string> One(const std::string& name) const {
        const auto it = options.find(name);
        return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

Parsed Parse(std::span<const std::string> args) {
    Parsed p;
    using Outcome = CommandLine::Outcome;
    CommandLine line;
    const auto help = [&p] {
        p.help = true;
        return Outcome::Next();
    };
    line.Flag("--help", help, CommandLine::FlagValue::Ignored);
    line.Flag("-h", help, CommandLine::FlagValue::Ignored);
    line.Value("--workdir", [&p](const std::string& value, bool) {
        p.workdir = value;
        return Outcome::Next();
    });
    line.Unknown([&p](const std::string& arg) {
        return Outcome::Error((p.command
                                   ? "unknown option for " + std::string(p.command->name) + ": "
                                   : "unknown option ") +
                              arg);
    });
    // The first word is the command, which brings its options; the others are its arguments.
    line.Words([&p, &line](std::span<const std::string> words, std::size_t& i) {
        if (p.command != nullptr) {
            p.positional.push_back(words[i]);
            return Outcome::Next();
        }
        p.command = FindCommand(words[i]);
        if (p.command == nullptr) {
            return Outcome::Error("unknown command " + words[i]);
        }
        std::string_view options = p.command->options;
        while (!options.empty()) {
            const std::string option(options.substr(0, options.find(' ')));
            options.remove_prefix(option.size() + 1);
            line.Value(option, [&p, option](const std::string& value, bool) {
                p.options.emplace(option, value);
                return Outcome::Next();
            });
        }
        return Outcome::Next();
    });
    if (const Outcome outcome = line.Parse(args); outcome.IsError()) {
        p.error = outcome.error;
        return p;
    }
    if (p.help) {
        return p;
    }
    if (p.command == nullptr) {
        p.error = "give a command";
    } else if (p.positional.size() != p.command->positional) {
        p.error = std::string(p.command->name) + " takes " +
                  (p.command->arguments.empty() ? std::string("no arguments")
                                                : std::string(p.command->arguments));
    } else {
        for (const char* single :
             {"--user", "--real-name", "--email", "--visible", "--write", "--at"}) {
            if (p.All(single).size() > 1) {
                p.error = std::string(single) + " is given more than once";
            }
        }
    }
    return p;
}

std::string CommandUsage(const CommandSpec& c) {
    std::string text = "Usage: QuillboxServer admin [--workdir DIR] " + std::string(c.name);
    if (!c.arguments.empty()) {
        text += " " + std::string(c.arguments);
    }
    std::string_view options = c.options;
    while (!options.empty()) {
        const std::string_view option = options.substr(0, options.find(' '));
        options.remove_prefix(option.size() + 1);
        const bool required =
            (c.name == "add-project" && (option == "--group" || option == "--user")) ||
            (c.name == "add-user" && option == "--group");
        const std::string value = option == "--visible" || option == "--write" ? " yes|no"
                                  : option == "--group"                        ? " GROUP"
                                  : option == "--user"                         ? " USER"
                                  : option == "--at"                           ? " TIME"
                                                                               : " TEXT";
        text +=
            required ? " " + std::string(option) + value : " [" + std::string(option) + value + "]";
    }
    return text + "\n\n" + std::string(c.details);
}

// One line of stdin without its line break; nothing at the end of the input.
std::optional<std::string> ReadSecretLine(std::istream& in) {
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// Why a project, user or group name cannot be used, or empty. Names travel in every log-in and
// name files, so they must survive the wire and be typed exactly as stored.
std::string NameProblem(std::string_view what, const std::string& name) {
    if (name.empty()) {
        return std::string(what) + " must not be empty";
    }
    if (name.front() == ' ' || name.back() == ' ') {
        return std::string(what) + " '" + name + "' begins or ends with a blank";
    }
    if (!NameCanTravel(name)) {
        return std::string(what) + " '" + name +
               "' holds a character that cannot travel (a \"\\\", a control character or one "
               "above U+00FF)";
    }
    return {};
}

std::string Absolute(const std::string& path, const std::string& base) {
    if (path.empty() || platform::IsSeparator(path.front())) {
        return path;
    }
    std::string_view rel = path;
    while (rel.size() >= 2 && rel[0] == '.' && platform::IsSeparator(rel[1])) {
        rel.remove_prefix(2);
    }
    return rel.empty() || rel == "." ? base : base + "/" + std::string(rel);
}

std::optional<bool> YesNo(const std::string& text) {
    if (text == "yes" || text == "true" || text == "1") {
        return true;
    }
    if (text == "no" || text == "false" || text == "0") {
        return false;
    }
    return std::nullopt;
}

const char* YesNoText(bool value) {
    return value ? "yes" : "no";
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) {
        text += (text.empty() ? "" : ", ") + n;
    }
    return text.empty() ? "-" : text;
}

class AdminRun {
  public:
    AdminRun(const Parsed& p, const AdminEnvironment& env, std::istream& in, std::ostream& out,
             std::ostream& err)
        : p_(p),
          env_(env),
          clock_(env.clock ? *env.clock : platform::Clock::System()),
          in_(in),
          out_(out),
          err_(err),
          editor_(ServerPaths{}.ConfigFile()) {}
    ~AdminRun() {
        if (secret_) {
            WipeSecret(*secret_);
        }
    }
    AdminRun(const AdminRun&) = delete;
    AdminRun& operator=(const AdminRun&) = delete;

    int Run() {
        workdir_ =
            Absolute(p_.workdir.empty() ? env_.defaultWorkdir : p_.workdir, env_.callersFolder);
        if (!fs::IsFolder(workdir_)) {
            return Fail("there is no working folder " + workdir_);
        }
        std::string error;
        // Files written as root in a folder that belongs to the server's user would be
        // unreadable for the server.
        if (!platform::BecomeOwnerOf(workdir_, error)) {
            return Fail(error);
        }
        if (!platform::ChangeDirectory(workdir_)) {
            return Fail("cannot change into the working folder " + workdir_);
        }
        if (p_.command->withoutConfiguration) {
            return (this->*p_.command->run)();
        }
        // The server stores passwords into the file while it runs: from reading the file to
        // writing it back the command holds the lock the server takes for that, and reads its
        // secret line before, so that a slow typist never keeps the server waiting.
        if (ReadsSecretLine()) {
            secret_ = ReadSecretLine(in_);
        }
        // Without a configuration there is no lock to take either: say what is missing.
        if (!fs::IsFile(ServerPaths{}.ConfigFile())) {
            return Fail(CannotReadConfiguration());
        }
        lock_ = std::make_unique<platform::FileLock>(ServerPaths{}.ConfigLockFile(), 10000);
        if (!lock_->Held()) {
            return Fail("the configuration in " + workdir_ +
                        " stays locked by the running server; try again");
        }
        if (!editor_.Load()) {
            return Fail(CannotReadConfiguration());
        }
        return (this->*p_.command->run)();
    }

    // The commands, in the order of the usage; each row names the member that carries it out.
    static const CommandSpec kCommands[];

    int RemoveUser() {
        const std::optional<ProjectElement> before = editor_.ServedProject(Arg(0));
        const std::size_t users = before ? before->users.size() : 0;
        return Apply(editor_.RemoveUser(Arg(0), Arg(1)),
                     "User " + Arg(1) + " removed from project " + Arg(0) + ".",
                     [&](const LoadedConfiguration& c) {
                         const ServerProject* p = FindProject(c, Arg(0));
                         return p != nullptr && !FindUser(c, Arg(0), Arg(1)) &&
                                p->users.size() + 1 == users;
                     });
    }

    int Versions() { return VersionsCommand(false); }
    int Restore() { return VersionsCommand(true); }

  private:
    using Check = std::function<bool(const LoadedConfiguration&)>;

    int VersionsCommand(bool restore) {
        XmlConfigDocument document;
        const LoadedConfiguration loaded =
            LoadServerConfiguration(document, ServerPaths{}.ConfigFile());
        const VersionsAdminRequest request{Arg(0), Arg(1), p_.One("--at").value_or("")};
        return restore ? RestoreProjectVersion(loaded, request, out_, err_)
                       : ListProjectVersions(loaded, request, out_, err_);
    }

    std::string CannotReadConfiguration() const {
        return "cannot read " + workdir_ +
               "/Config/QuillboxServer.xml (missing, unreadable or not well-formed; "
               "QuillboxServer --check-config --workdir " +
               workdir_ + " names the problem)";
    }

    int Identity() {
        const ServerPaths paths;
        if (!fs::IsFolder(paths.config)) {
            return Fail("there is no Config folder in " + workdir_ +
                        " (QuillboxServer admin init makes one)");
        }
        bool made = false;
        std::string error;
        const auto identity = protocol::own::LoadOrMakeServerIdentity(paths.config, made, error);
        if (!identity) {
            return Fail(error);
        }
        out_ << identity->Fingerprint() << "\n";
        return 0;
    }

    const std::string& Arg(std::size_t i) const { return p_.positional[i]; }

    int Fail(const std::string& reason) {
        err_ << kProgram << ": " << reason << "\n";
        return 1;
    }

    static const ServerProject* FindProject(const LoadedConfiguration& c, const std::string& name) {
        for (const auto& project : *c.projects) {
            if (project->name == name) {
                return project.get();
            }
        }
        return nullptr;
    }
    static const ServerUser* FindUser(const LoadedConfiguration& c, const std::string& project,
                                      const std::string& user) {
        const ServerProject* p = FindProject(c, project);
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

    bool ReadsSecretLine() const {
        const std::string_view name = p_.command->name;
        return name == "add-project" || name == "add-user" || name == "set-password" ||
               name == "set-remote-password" ||
               (name == "set" && p_.positional.size() > 1 && Arg(0) == "GlobalKey" &&
                Arg(1) == "-");
    }

    std::optional<std::string> Password() {
        std::optional<std::string> password = secret_;
        if (!password || password->empty()) {
            Fail("give the password on stdin, one line");
            return std::nullopt;
        }
        if (!PasswordFitsLimits(*password)) {
            Fail("the password is too long: at most " + std::to_string(kMaxHashPasswordLength) +
                 " characters are allowed");
            return std::nullopt;
        }
        return password;
    }

    // Writes the change, reads the file back the way the server loads it, checks that the
    // change is there, and asks a running server to reload.
    int Apply(const EditOutcome& outcome, const std::string& doneText, const Check& visible) {
        if (!outcome.done) {
            return Fail(outcome.message);
        }
        std::string error;
        if (!editor_.Commit(clock_, ServerPaths{}.backup, error)) {
            return Fail(error);
        }
        XmlConfigDocument readBack;
        const LoadedConfiguration loaded =
            LoadServerConfiguration(readBack, ServerPaths{}.ConfigFile());
        if (!visible(loaded)) {
            return Fail(
                "the configuration was written, but the server would not see the change "
                "(see list-projects); the previous file is in Backup/");
        }
        out_ << doneText << "\n" << RequestServerReload().text << "\n";
        return 0;
    }

    int Init() {
        const ServerPaths paths;
        if (fs::Exists(paths.ConfigFile())) {
            return Fail("there is a configuration in " + workdir_ +
                        " already; change it with the other commands");
        }
        const std::string port = p_.One("--port").value_or("50000");
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
            std::stoi(port) > 65535) {
            return Fail("--port takes a number from 1 to 65535");
        }
        std::string defaults;
        for (const std::string& folder : env_.defaultFilesFolders) {
            if (fs::IsFile(platform::JoinPath(folder, "QuillboxServer_default.xml"))) {
                defaults = folder;
                break;
            }
        }
        if (defaults.empty()) {
            return Fail("QuillboxServer_default.xml is not installed beside this program");
        }
        std::array<std::uint8_t, 16> random{};
        platform::RandomBytes(random);
        std::string key;
        for (std::uint8_t b : random) {
            static constexpr char kHex[] = "0123456789abcdef";
            key += kHex[b >> 4];
            key += kHex[b & 15];
        }
        XmlConfigDocument doc;
        doc.SetFileMode(0600);
        if (!fs::MakePrivateFolder(paths.config) ||
            !fs::CopyFile(platform::JoinPath(defaults, "QuillboxServer_default.xml"),
                          paths.ConfigFile(), false) ||
            !fs::SetMode(paths.ConfigFile(), 0600) || !doc.Load(paths.ConfigFile()) ||
            !doc.SetText({kServerConfigRoot, "General"}, "GlobalKey", key) ||
            !doc.SetText({kServerConfigRoot, "General"}, "TCPIPListenPort", port) || !doc.Save()) {
            return Fail("cannot write " + workdir_ + "/Config/QuillboxServer.xml");
        }
        const std::string rights = platform::JoinPath(defaults, "~RootRights_default.xml");
        if (fs::IsFile(rights)) {
            fs::CopyFile(rights, "~RootRights_default.xml", false);
        }
        out_ << "Created " << workdir_ << "/Config/QuillboxServer.xml, port " << port
             << ".\nIts global key (every client needs it): " << key
             << "\nAdd the first project with add-project.\n";
        return 0;
    }

    int ListProjects() {
        const std::vector<ProjectElement> projects = editor_.Projects();
        if (projects.empty()) {
            out_ << "No projects.\n";
        }
        for (const ProjectElement& p : projects) {
            out_ << "Project" << p.number << "  " << (p.name.empty() ? "(no name)" : p.name)
                 << "\n  root    " << (p.root.empty() ? "-" : p.root) << "\n  groups  "
                 << Joined(p.groups) << "\n  users   ";
            std::vector<std::string> users;
            for (const EditedUser& u : p.users) {
                users.push_back(u.userName);
            }
            out_ << Joined(users) << "\n";
            if (!p.Served()) {
                out_ << "  not served: " << p.dropReason << "\n";
            } else if (static_cast<int>(p.users.size()) < p.userElements) {
                out_ << "  User" << p.users.size() + 1
                     << " is incomplete: the server reads no user from there on\n";
            }
        }
        return 0;
    }

    int ServedCount() const {
        int n = 0;
        for (const ProjectElement& p : editor_.Projects()) {
            n += p.Served() ? 1 : 0;
        }
        return n;
    }

    std::optional<ProjectElement> Served(const std::string& project) {
        std::optional<ProjectElement> p = editor_.ServedProject(project);
        if (!p) {
            Fail("there is no served project " + project + " (see list-projects)");
        }
        return p;
    }

    int ListUsers() {
        const std::optional<ProjectElement> p = Served(Arg(0));
        if (!p) {
            return 1;
        }
        for (const EditedUser& u : p->users) {
            out_ << u.userName << "\n  real name  " << u.realName << "\n  e-mail     " << u.email
                 << "\n  groups     " << Joined(u.groups) << "\n";
        }
        return 0;
    }

    int ListGroups() {
        const std::optional<ProjectElement> p = Served(Arg(0));
        if (!p) {
            return 1;
        }
        for (const std::string& g : p->groups) {
            std::vector<std::string> members;
            for (const EditedUser& u : p->users) {
                if (std::find(u.groups.begin(), u.groups.end(), g) != u.groups.end()) {
                    members.push_back(u.userName);
                }
            }
            out_ << g << "\n  members  " << Joined(members) << "\n";
        }
        return 0;
    }

    std::optional<EditedUser> NewUser(const std::string& name, std::vector<std::string> groups) {
        EditedUser user;
        user.userName = name;
        user.realName = p_.One("--real-name").value_or("empty");
        user.email = p_.One("--email").value_or("empty");
        user.groups = std::move(groups);
        std::string problem = NameProblem("the user name", name);
        if (user.groups.empty()) {
            problem = "give the user's group with --group";
        }
        for (const std::string& g : user.groups) {
            problem = problem.empty() ? NameProblem("the group name", g) : problem;
        }
        if (user.realName.empty() || user.email.empty()) {
            problem = "--real-name and --email must not be empty (leave them out instead)";
        }
        if (!problem.empty()) {
            Fail(problem);
            return std::nullopt;
        }
        const std::optional<std::string> password = Password();
        if (!password) {
            return std::nullopt;
        }
        user.passwordHash = HashPasswordForStorage(*password);
        if (user.passwordHash.empty()) {
            Fail("the password cannot be hashed (the crypto library refused)");
            return std::nullopt;
        }
        return user;
    }

    // Why root cannot be a project root next to the configured ones, or empty.
    std::string RootProblem(const std::string& root, const std::string& project) const {
        for (const char* own : {"", "Config", "Backup", "Temp", "logs"}) {
            const std::string folder = *own ? workdir_ + "/" + own : workdir_;
            if (platform::StaysInsideRoot(root, folder) ||
                (*own && platform::StaysInsideRoot(folder, root))) {
                return "the root " + root + " would hold the server's own files (" + folder + ")";
            }
        }
        for (const ProjectElement& other : editor_.Projects()) {
            if (other.root.empty() || other.name == project) {
                continue;
            }
            const std::string theirs = Absolute(other.root, workdir_);
            if (platform::StaysInsideRoot(root, theirs) ||
                platform::StaysInsideRoot(theirs, root)) {
                return "the root " + root + " overlaps the root of project " + other.name + " (" +
                       other.root + ")";
            }
        }
        return {};
    }

    int AddProject() {
        const std::string& project = Arg(0);
        std::string problem = NameProblem("the project name", project);
        const std::optional<std::string> group = p_.One("--group");
        const std::optional<std::string> user = p_.One("--user");
        if (problem.empty() && (!group || !user)) {
            problem = "give the project's first group with --group and its first user with --user";
        }
        if (problem.empty() && p_.All("--group").size() > 1) {
            problem = "add-project takes one --group; add more with add-group";
        }
        if (problem.empty()) {
            problem = NameProblem("the group name", *group);
        }
        if (!problem.empty()) {
            return Fail(problem);
        }
        std::string root = Absolute(Arg(1), env_.callersFolder);
        if (!editor_.CustomerInstallation()) {
            // The server moves a standard installation's project n to Rootfolder/Project<n>.
            const std::string forced =
                ServerPaths{}.StandardProjectRoot(static_cast<int>(editor_.Projects().size()) + 1);
            if (Absolute(platform::ToNativePath(forced), workdir_) != root) {
                return Fail(
                    "in a standard installation (CustomerInstallation false) the server "
                    "keeps this project in " +
                    workdir_ + "/" + platform::ToNativePath(forced).substr(2) +
                    "; give that as ROOT");
            }
            root = forced;
        } else if (const std::string rootProblem = RootProblem(root, project);
                   !rootProblem.empty()) {
            return Fail(rootProblem);
        }
        const std::optional<EditedUser> first = NewUser(*user, {*group});
        if (!first) {
            return 1;
        }
        const EditOutcome outcome = editor_.AddProject(project, root, *group, *first);
        if (!outcome.done) {
            return Fail(outcome.message);
        }
        if (!fs::IsFolder(root) && !fs::CreateFolderPath(root)) {
            return Fail("cannot create the root folder " + root);
        }
        std::string note;
        const std::string rights = RootRightsPath(root);
        if (fs::Exists(rights)) {
            note = "\nThe root keeps its ~RootRights.xml (see show-rights " + project +
                   " Rootfolder).";
        } else if (!WriteFolderRights(rights, {{*group, true, true}})) {
            return Fail("cannot write " + rights);
        }
        return Apply(
            outcome,
            "Project " + project + " added as " + outcome.message + " with group " + *group +
                " and user " + *user + "." + note,
            [&](const LoadedConfiguration& c) { return FindUser(c, project, *user) != nullptr; });
    }

    int RemoveProject() {
        const std::string& project = Arg(0);
        std::string sweptRoot;
        // Every other project the server served before must still be served afterwards.
        const int othersServed = ServedCount() - (editor_.ServedProject(project) ? 1 : 0);
        const EditOutcome outcome = editor_.RemoveProject(project);
        if (!outcome.done) {
            return Fail(outcome.message);
        }
        const int code =
            Apply(outcome, "Project " + project + " removed.", [&](const LoadedConfiguration& c) {
                sweptRoot = ObsoleteFolderSweep::SweptFolder(*c.projects);
                return FindProject(c, project) == nullptr && c.projects->Length() >= othersServed;
            });
        const std::string root = outcome.message;
        if (code == 0 && !sweptRoot.empty() && fs::IsFile(RootRightsPath(root)) &&
            Absolute(std::string(platform::ParentPart(root)), workdir_) ==
                Absolute(sweptRoot, workdir_)) {
            out_ << "Its files stay in " << root
                 << ", which the server deletes 14 days from now; move the folder elsewhere to "
                    "keep them.\n";
        }
        return code;
    }

    int AddUser() {
        const std::optional<EditedUser> user = NewUser(Arg(1), p_.All("--group"));
        if (!user) {
            return 1;
        }
        return Apply(editor_.AddUser(Arg(0), *user),
                     "User " + Arg(1) + " added to project " + Arg(0) + ".",
                     [&](const LoadedConfiguration& c) {
                         const ServerUser* u = FindUser(c, Arg(0), Arg(1));
                         return u != nullptr && u->PasswordHash() == user->passwordHash;
                     });
    }

    int SetPassword() {
        if (!Served(Arg(0))) {
            return 1;
        }
        const std::optional<std::string> password = Password();
        if (!password) {
            return 1;
        }
        const std::string hash = HashPasswordForStorage(*password);
        if (hash.empty()) {
            return Fail("the password cannot be hashed (the crypto library refused)");
        }
        return Apply(editor_.SetPassword(Arg(0), Arg(1), hash),
                     "Password of " + Arg(1) + " in project " + Arg(0) + " set.",
                     [&](const LoadedConfiguration& c) {
                         const ServerUser* u = FindUser(c, Arg(0), Arg(1));
                         return u != nullptr && u->PasswordHash() == hash;
                     });
    }

    // get, set and set-remote-password.
    int GeneralSetting() {
        const std::string_view name = p_.command->name;
        if (name == "get") {
            const EditOutcome shown = ShowGeneralSetting(editor_, Arg(0));
            if (!shown.done) {
                return Fail(shown.message);
            }
            out_ << shown.message << "\n";
            return 0;
        }
        const auto anything = [](const LoadedConfiguration&) { return true; };
        if (name == "set-remote-password") {
            const std::optional<std::string> password = Password();
            if (!password) {
                return 1;
            }
            const std::string hash = HashPasswordForStorage(*password);
            return Apply(SetRemotePassword(editor_, hash),
                         "Remote password set; remote administration is on.",
                         [&](const LoadedConfiguration& c) {
                             return c.settings.activateRemote && c.settings.passwordRemote == hash;
                         });
        }
        std::string value = Arg(1);
        if (Arg(0) == "GlobalKey") {
            if (value != "-") {
                return Fail(
                    "the global key is a secret: give \"set GlobalKey -\" and the key on "
                    "stdin, one line");
            }
            value = secret_.value_or(std::string());
        }
        return Apply(SetGeneralSetting(editor_, Arg(0), value),
                     Arg(0) == "GlobalKey" ? std::string("GlobalKey set.")
                                           : "General/" + Arg(0) + " set to " + value + ".",
                     anything);
    }

    int AddGroup() {
        if (const std::string problem = NameProblem("the group name", Arg(1)); !problem.empty()) {
            return Fail(problem);
        }
        return Apply(editor_.AddGroup(Arg(0), Arg(1)),
                     "Group " + Arg(1) + " added to project " + Arg(0) + ".",
                     [&](const LoadedConfiguration& c) {
                         const ServerProject* p = FindProject(c, Arg(0));
                         return p != nullptr &&
                                std::any_of(p->groups.begin(), p->groups.end(),
                                            [&](const auto& g) { return g->name == Arg(1); });
                     });
    }

    std::optional<FolderRightsLocation> Locate(const ProjectElement& project) {
        std::optional<FolderRightsLocation> where = LocateFolderRights(project.root, Arg(1));
        if (!where) {
            Fail("the folder " + Arg(1) + " is not a folder inside the project's root");
        } else if (where->depth > 0 && where->rightsFile == RootRightsPath(project.root)) {
            Fail("the folder " + Arg(1) +
                 " cannot have rights of its own: its rights file "
                 "would be the root's " +
                 std::string(kRootRightsName) +
                 ", so the server leaves this folder out of its scan (rename the folder)");
            where.reset();
        } else if (!fs::IsFolder(where->folderPath)) {
            Fail("project " + project.name + " has no folder " + Arg(1) + " (" +
                 platform::ToNativePath(where->folderPath) + ")");
            where.reset();
        }
        return where;
    }

    void NoteRightsUse() {
        if (!editor_.UserPrivileges()) {
            out_ << "Note: ActivateUserPrivileges is off, so the server lets every user see and "
                    "change every folder.\n";
        }
    }

    int ShowRights() {
        const std::optional<ProjectElement> project = Served(Arg(0));
        if (!project) {
            return 1;
        }
        const std::optional<FolderRightsLocation> where = Locate(*project);
        if (!where) {
            return 1;
        }
        const auto groups = ReadFolderRights(where->rightsFile);
        out_ << "Rights file " << platform::ToNativePath(where->rightsFile) << "\n";
        if (!groups) {
            out_ << (where->depth == 0
                         ? "missing or unreadable: nobody sees the project's root\n"
                         : "missing or unreadable: the server's next rights scan copies the "
                           "rights of the folder above\n");
        } else if (groups->empty()) {
            out_ << "grants nothing to any group\n";
        }
        for (const GroupFolderRights& g : groups.value_or(std::vector<GroupFolderRights>{})) {
            out_ << g.group << "  visible " << YesNoText(g.visible) << "  write "
                 << YesNoText(g.write)
                 << (std::find(project->groups.begin(), project->groups.end(), g.group) ==
                             project->groups.end()
                         ? "  (not a group of the project)"
                         : "")
                 << "\n";
        }
        NoteRightsUse();
        return 0;
    }

    // The folder's rights as they are, or, without a rights file yet, those the rights scan
    // would give it: the nearest folder above that has one.
    std::vector<GroupFolderRights> StartingRights(const ProjectElement& project,
                                                  const FolderRightsLocation& where) const {
        std::string folder = Arg(1);
        std::optional<FolderRightsLocation> at = where;
        for (;;) {
            if (at) {
                if (auto groups = ReadFolderRights(at->rightsFile)) {
                    return *groups;
                }
                if (at->depth == 0) {
                    return {};
                }
            }
            const std::size_t sep = folder.find_last_of("/\\");
            folder = sep == std::string::npos ? std::string() : folder.substr(0, sep);
            at = LocateFolderRights(project.root, folder);
        }
    }

    int SetRights() {
        const std::optional<ProjectElement> project = Served(Arg(0));
        if (!project) {
            return 1;
        }
        const std::string& group = Arg(2);
        if (std::find(project->groups.begin(), project->groups.end(), group) ==
            project->groups.end()) {
            return Fail("project " + project->name + " has no group " + group +
                        " (add it first with add-group)");
        }
        std::optional<bool> visible, write;
        for (auto [option, value] :
             {std::pair{"--visible", &visible}, std::pair{"--write", &write}}) {
            if (const std::optional<std::string> text = p_.One(option)) {
                *value = YesNo(*text);
                if (!*value) {
                    return Fail(std::string(option) + " takes yes or no, not " + *text);
                }
            }
        }
        if (!visible && !write) {
            return Fail("give --visible yes|no, --write yes|no or both");
        }
        const std::optional<FolderRightsLocation> where = Locate(*project);
        if (!where) {
            return 1;
        }
        std::vector<GroupFolderRights> groups = StartingRights(*project, *where);
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const GroupFolderRights& g) { return g.group == group; });
        if (it == groups.end()) {
            groups.push_back({group, false, false});
            it = groups.end() - 1;
        }
        it->visible = visible.value_or(it->visible);
        it->write = write.value_or(it->write);
        if (fs::Exists(where->rightsFile)) {
            std::string name = project->name + "_" + (where->depth == 0 ? "Rootfolder" : Arg(1));
            std::replace_if(
                name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
            ConfigurationBackup(clock_, ServerPaths{}.backup)
                .Copy(where->rightsFile, name + "_UserRights_old.xml");
        }
        if (!WriteFolderRights(where->rightsFile, groups)) {
            return Fail("cannot write " + platform::ToNativePath(where->rightsFile));
        }
        out_ << "Group " << group << " in " << Arg(1) << " of project " << project->name
             << ": visible " << YesNoText(it->visible) << ", write " << YesNoText(it->write)
             << ".\nThe server applies it at its next scan of the project.\n";
        if (where->depth >= 1) {
            out_ << "At its next rights scan the server gives the folders inside " << Arg(1)
                 << " these rights too (their own rights files are replaced).\n";
        }
        NoteRightsUse();
        return 0;
    }

    const Parsed& p_;
    const AdminEnvironment& env_;
    const platform::Clock& clock_;
    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
    ConfigurationEditor editor_;
    std::string workdir_;
    std::optional<std::string> secret_;  // the line of stdin, read before the lock is taken
    std::unique_ptr<platform::FileLock> lock_;
};

const CommandSpec AdminRun::kCommands[] = {
    {"init", "", 0, "--port ", "creates the configuration of a new working folder",
     "Creates DIR/Config/QuillboxServer.xml from the installed default file, with a new\n"
     "random global key (printed once: every client needs it) and the port given by --port\n"
     "(default 50000), and copies ~RootRights_default.xml into DIR. Add the first project\n"
     "with add-project. An existing configuration is never replaced.\n",
     &AdminRun::Init, true},
    {"identity", "", 0, "", "prints the fingerprint of the server's identity",
     "Prints the SHA-256 fingerprint of the server's certificate (Config/ServerIdentity.crt),\n"
     "which a client pins in its ServerIdentity setting; compare it with what a client logs at\n"
     "its first connection. Makes the key and the certificate when there are none yet (as the\n"
     "server's first start does).\n",
     &AdminRun::Identity, true},
    {"list-projects", "", 0, "", "the projects with their root folders, groups and users",
     "Lists every project element, in the order the server reads them, and says why the\n"
     "server leaves one out (and every one after it).\n",
     &AdminRun::ListProjects},
    {"list-users", "PROJECT", 1, "", "the users of a project with their names and groups",
     "Lists the users the server serves for PROJECT: log-in name, real name, e-mail address\n"
     "and groups.\n",
     &AdminRun::ListUsers},
    {"list-groups", "PROJECT", 1, "", "the groups of a project with their members",
     "Lists the groups of PROJECT and the users that belong to each.\n", &AdminRun::ListGroups},
    {"add-project", "PROJECT ROOT", 2, "--group --user --real-name --email ",
     "adds a project with its first group and first user",
     "Adds PROJECT, kept in the folder ROOT (created when missing), with the group given by\n"
     "--group and the user given by --user in it; the server serves no project without both.\n"
     "ROOT gets a ~RootRights.xml that lets the group see and change everything, unless it\n"
     "has one already. --real-name and --email are optional (\"empty\" when not given).\n"
     "stdin: the first user's password, one line.\n",
     &AdminRun::AddProject},
    {"remove-project", "PROJECT", 1, "", "removes a project from the configuration",
     "Removes PROJECT; the projects behind it move up one number. Its files stay where they\n"
     "are, but the server's housekeeping deletes a former project root that lies beside the\n"
     "first project's root 14 days after it left the configuration.\n",
     &AdminRun::RemoveProject},
    {"add-user", "PROJECT USER", 2, "--group --real-name --email ", "adds a user to a project",
     "Adds USER to PROJECT as a member of every --group given (at least one; each must be a\n"
     "group of the project). --real-name and --email are optional (\"empty\" when not given).\n"
     "stdin: the user's password, one line.\n",
     &AdminRun::AddUser},
    {"remove-user", "PROJECT USER", 2, "", "removes a user from a project",
     "Removes USER from PROJECT; the users behind it move up one number. The last user of a\n"
     "project cannot be removed (the server would serve neither the project nor any after it).\n",
     &AdminRun::RemoveUser},
    {"set-password", "PROJECT USER", 2, "", "sets a user's password",
     "Sets the password of USER in PROJECT. stdin: the new password, one line. The user's\n"
     "client configuration needs it too (QuillboxSetup or Keyloom give its stored form).\n",
     &AdminRun::SetPassword},
    {"get", "KEY", 1, "", "shows a General setting",
     "Prints the text of General/KEY, or the value the server takes when the file has none\n"
     "(\"5 (not set: the default)\"). KEY is a name of the settings table in README.\n",
     &AdminRun::GeneralSetting},
    {"set", "KEY VALUE", 2, "", "changes a General setting",
     "Sets General/KEY to VALUE after the checks of --check-config (TCPIPListenPort 1 to\n"
     "65535, the scan intervals at least 1, TRUE or FALSE for a switch, Error, Warning or Info\n"
     "for LogLevel); the running server reads the configuration again. The global key is a\n"
     "secret: \"set GlobalKey -\" reads it from stdin (at least 16 characters; every client\n"
     "needs the new one). PasswordRemote is set with set-remote-password.\n",
     &AdminRun::GeneralSetting},
    {"set-remote-password", "", 0, "", "sets the remote password and turns remote access on",
     "stdin: the remote-administration password, one line. Stores its hash as\n"
     "General/PasswordRemote and sets ActivateRemote to TRUE, so that QuillboxServerRemote can\n"
     "log in with it.\n",
     &AdminRun::GeneralSetting},
    {"add-group", "PROJECT GROUP", 2, "", "adds a group to a project",
     "Adds GROUP to PROJECT. Give it rights with set-rights and members with add-user.\n",
     &AdminRun::AddGroup},
    {"show-rights", "PROJECT FOLDER", 2, "", "shows each group's rights on a folder",
     "Shows what the rights file of FOLDER gives each group: visible (may see the folder and\n"
     "download its files) and write (may upload to it and delete in it). FOLDER is a path\n"
     "relative to the project's root with \"/\" or \"\\\" between the parts; \"Rootfolder\" (or "
     "\"/\")\n"
     "is the root itself.\n",
     &AdminRun::ShowRights},
    {"set-rights", "PROJECT FOLDER GROUP", 3, "--visible --write ",
     "sets a group's rights on a folder",
     "Sets what GROUP may do in FOLDER (as for show-rights): --visible yes|no and --write\n"
     "yes|no; a right not given keeps its value (no for a group the file does not name yet).\n"
     "Writes the folder's rights file, which the server reads at its next scan of the project.\n"
     "At its next rights scan the server gives the folders inside FOLDER the same rights\n"
     "(for the root: only folders that have no rights file yet).\n",
     &AdminRun::SetRights},
    {"versions", "PROJECT PATH", 2, "", "lists the kept versions of a file",
     "Lists what uploads replaced and deletions removed of the file PATH (relative to the\n"
     "project's root, \"/\" or \"\\\" between the parts): the time it was kept, its size and\n"
     "where it is, oldest first.\n",
     &AdminRun::Versions},
    {"restore", "PROJECT PATH", 2, "--at ", "puts a kept version of a file back",
     "Puts the newest kept version of PATH back (or the one kept at --at TIME, as versions\n"
     "prints it; a prefix such as 2026-12-24 picks the newest of that day). The file it\n"
     "replaces is kept in turn; the clients receive the restored file after the server's next\n"
     "scan of the project.\n",
     &AdminRun::Restore},
};

const CommandSpec* FindCommand(std::string_view name) {
    for (const CommandSpec& c : AdminRun::kCommands) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> InstalledDefaultFilesFolders(const std::string& executableFolder) {
    const std::string above(platform::ParentPart(executableFolder));
    return {platform::JoinPath(above, "share/quillbox/config"),
            platform::JoinPath(above, "config")};
}

int RunAdminCommandLine(std::span<const std::string> args, const AdminEnvironment& environment,
                        std::istream& in, std::ostream& out, std::ostream& err) {
    const Parsed p = Parse(args);
    if (p.help) {
        out << (p.command ? CommandUsage(*p.command) : AdminUsage());
        return 0;
    }
    if (!p.error.empty()) {
        err << kProgram << ": " << p.error << "\n"
            << (p.command ? CommandUsage(*p.command) : AdminUsage());
        return 2;
    }
    return AdminRun(p, environment, in, out, err).Run();
}

std::string AdminUsage() {
    std::string text =
        "Usage: QuillboxServer admin [--workdir DIR] COMMAND [ARGUMENTS] [OPTIONS]\n"
        "       QuillboxServer admin COMMAND --help\n"
        "\n"
        "Changes the configuration of the server working in DIR (default: the program's\n"
        "folder) and asks a running server there to read it again (SIGHUP); without a running\n"
        "server the change applies at its next start. Every change keeps a copy of the file as\n"
        "it was, and one as it became, in DIR/Backup. Passwords are read from stdin, one line,\n"
        "never from the command line. Run it as the server's user (as root it takes on the\n"
        "identity of the working folder's owner).\n"
        "\n"
        "Commands:\n";
    for (const CommandSpec& c : AdminRun::kCommands) {
        std::string head = "  " + std::string(c.name);
        if (!c.arguments.empty()) {
            head += " " + std::string(c.arguments);
        }
        head.resize(std::max<std::size_t>(head.size() + 2, 38), ' ');
        text += head + std::string(c.summary) + "\n";
    }
    text +=
        "\nExit code 0 when the command did what it says, 1 when it was refused or failed,\n"
        "2 for a usage error.\n";
    return text;
}

}  // namespace quillbox::server
