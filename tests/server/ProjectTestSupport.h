// Helpers of the project-module tests: a project in a temporary folder, its runtime, and a log
// queue whose entries can be read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/log/LogEntry.h"
#include "platform/FileSystem.h"
#include "platform/MessageLoop.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/model/ProjectScanner.h"
#include "support/TempDir.h"

namespace quillbox::server::test {

struct TestUser {
    std::string name;
    std::vector<std::string> groups;
};

// The log entries posted so far, in order.
class LogCapture {
  public:
    LogTarget Target() const { return LogTarget(loop_.Target()); }
    // Takes what has arrived; waits up to timeoutMs for the first message.
    std::vector<LogEntry> Drain(int timeoutMs = 0) {
        int wait = timeoutMs;
        while (std::optional<LogMessage> m = loop_.Take(wait)) {
            if (const auto* e = std::get_if<LogEntry>(&*m)) {
                seen_.push_back(*e);
            }
            wait = 0;
        }
        return seen_;
    }
    // Waits (up to a generous limit) until an entry with this text has arrived.
    bool WaitFor(const std::string& text, int count = 1) {
        for (int i = 0; i < 1000; ++i) {
            if (Count(text) >= count) {
                return true;
            }
            Drain(20);
        }
        return Count(text) >= count;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& e : seen_) {
            n += e.text == text ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> Texts() {
        Drain();
        std::vector<std::string> texts;
        for (const auto& e : seen_) {
            texts.push_back(e.text);
        }
        return texts;
    }

  private:
    platform::MessageLoop<LogMessage> loop_;
    std::vector<LogEntry> seen_;
};

// A project "Demo" with its root in a temporary folder and the config and temp folders beside.
class ProjectFixture {
  public:
    explicit ProjectFixture(std::vector<TestUser> users = {{"ann", {"staff"}}},
                            std::vector<std::string> groups = {"staff"},
                            std::string name = "Demo") {
        root_ = dir_ / "root";
        std::filesystem::create_directories(root_);
        std::filesystem::create_directories(dir_ / "Config");
        std::filesystem::create_directories(dir_ / "Temp");
        folders_.config = dir_ / "Config";
        folders_.temp = dir_ / "Temp";
        folders_.backup = dir_ / "Backup";
        auto project = std::make_unique<ServerProject>();
        project->name = std::move(name);
        project->rootPath = root_;
        project->elementName = "Project1";
        project->userPrivileges = true;
        for (auto& g : groups) {
            auto group = std::make_unique<ServerGroup>();
            group->name = g;
            project->groups.push_back(std::move(group));
        }
        for (auto& u : users) {
            auto user = std::make_unique<ServerUser>();
            user->userName = u.name;
            user->fullName = "Full " + u.name;
            user->email = u.name + "@example.org";
            user->groupNames = u.groups;
            project->users.push_back(std::move(user));
        }
        auto list = std::make_shared<ProjectList>();
        list->Append(std::move(project));
        table_ = std::make_shared<ProjectRuntimeTable>(list);
    }

    ServerProject& Project() const { return table_->Projects()->At(0); }
    ServerUser& User(int i) const { return *Project().users[static_cast<std::size_t>(i)]; }
    std::shared_ptr<ProjectRuntime> Runtime() const { return table_->At(0); }
    const ProjectRuntimeTable& Table() const { return *table_; }
    const ServerPaths& Folders() const { return folders_; }
    const quillbox::test::TempDir& Dir() const { return dir_; }
    const std::string& Root() const { return root_; }
    std::string RootFile(const std::string& rel) const { return root_ + "/" + rel; }
    LogCapture& Log() { return log_; }

    // Writes a file below the root with the given content and last-write time (0: leave it).
    std::string Put(const std::string& rel, const std::string& content,
                    platform::FileTime time = 0) const {
        const std::string path = dir_.Write("root/" + rel, content);
        if (time != 0) {
            platform::fs::SetLastWriteTime(path, time);
        }
        return path;
    }
    void Folder(const std::string& rel) const {
        std::filesystem::create_directories(root_ + "/" + rel);
    }
    std::unique_ptr<ProjectScanner> Scanner() {
        return std::make_unique<ProjectScanner>(log_.Target(), Runtime(), folders_);
    }

  private:
    quillbox::test::TempDir dir_;
    std::string root_;
    ServerPaths folders_;
    std::shared_ptr<ProjectRuntimeTable> table_;
    LogCapture log_;
};

// A rights file: pairs of group name and "Visible"/"Write" texts, as given (so any text can be
// tried); an empty name writes an empty Groupname.
struct GroupText {
    std::string name, visible, write;
};
inline std::string RightsXml(const std::vector<GroupText>& groups) {
    std::string xml = "<?xml version='1.0' encoding='UTF-8' ?>\n<UserRights>\n";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string g = "Group" + std::to_string(i + 1);
        xml += "    <" + g + ">\n        <Groupname>" + groups[i].name +
               "</Groupname>\n        <Visible>" + groups[i].visible +
               "</Visible>\n        <Write>" + groups[i].write + "</Write>\n    </" + g + ">\n";
    }
    return xml + "</UserRights>\n";
}

}  // namespace quillbox::server::test
