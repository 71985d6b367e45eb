// The project thread's update of its results after one file changed, in process and without the
// watcher: a tree of N files (90 to a folder) and U users, one full walk, then updates that each
// change one file's time (alternately in a folder every user sees and in one only the first user
// sees). Prints per size the full walk and the median and largest update (wall and CPU time of
// the thread), so that the cost of an update can be looked at apart from the programs. Asserts
// nothing. Run by hand (perf record works on it):
//   ScanUpdateBench [--files N[,N...]] [--users U] [--updates K]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchOptions.h"
#include "common/log/LogEntry.h"
#include "platform/FileSystem.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/model/ProjectScanner.h"
#include "server/rights/ScanRights.h"
#include "server/scan/ScanProject.h"
#include "server/scan/TreeChanges.h"
#include "server/scan/UpdateChangedFolders.h"
#include "support/TempDir.h"

namespace {

using namespace quillbox;
using namespace quillbox::server;
using Clock = std::chrono::steady_clock;

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;
constexpr int kFilesPerFolder = 90;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Folder "areaA/partP" of file i; area0 is the first user's alone.
std::string FolderOf(int i) {
    const int folder = i / kFilesPerFolder;
    return "area" + std::to_string(folder / 100) + "/part" + std::to_string(folder % 100);
}

std::string RightsFile(bool everyone) {
    std::string xml =
        "<?xml version='1.0' encoding='UTF-8' ?>\n<UserRights>\n"
        "    <Group1>\n        <Groupname>first</Groupname>\n"
        "        <Visible>true</Visible>\n        <Write>true</Write>\n    </Group1>\n";
    if (everyone) {
        xml +=
            "    <Group2>\n        <Groupname>others</Groupname>\n"
            "        <Visible>true</Visible>\n        <Write>false</Write>\n    </Group2>\n";
    }
    return xml + "</UserRights>\n";
}

void RunSize(int files, int users, int updates) {
    test::TempDir dir;
    const std::string root = dir / "root";
    std::filesystem::create_directories(dir / "Config");
    for (int i = 0; i < files; ++i) {
        const std::string folder = root + "/" + FolderOf(i);
        if (i % kFilesPerFolder == 0) {
            std::filesystem::create_directories(folder);
        }
        const std::string path = folder + "/file" + std::to_string(i) + ".txt";
        std::ofstream(path, std::ios::binary) << 'x';
        platform::fs::SetLastWriteTime(path, kT0 + static_cast<platform::FileTime>(i));
    }
    std::ofstream(root + "/~RootRights.xml") << RightsFile(true);
    std::ofstream(root + "/~area0.xml") << RightsFile(false);

    auto project = std::make_unique<ServerProject>();
    project->name = "Bench";
    project->rootPath = root;
    for (const char* g : {"first", "others"}) {
        auto group = std::make_unique<ServerGroup>();
        group->name = g;
        project->groups.push_back(std::move(group));
    }
    for (int u = 0; u < users; ++u) {
        auto user = std::make_unique<ServerUser>();
        user->userName = "user" + std::to_string(u);
        user->groupNames = {u == 0 ? "first" : "others"};
        project->users.push_back(std::move(user));
    }
    auto list = std::make_shared<ProjectList>();
    list->Append(std::move(project));
    auto table = std::make_shared<ProjectRuntimeTable>(list);
    ServerPaths folders;
    folders.config = dir / "Config";
    ProjectScanner scanner(LogTarget(), table->At(0), folders);
    ScanRights(scanner);

    auto start = Clock::now();
    double cpu = ThreadCpuSeconds();
    ScanProject(scanner);
    const double walk = std::chrono::duration<double>(Clock::now() - start).count();
    const double walkCpu = ThreadCpuSeconds() - cpu;

    std::vector<double> wall, cpus;
    for (int k = 0; k < updates; ++k) {
        // Even: a folder everyone sees (the middle of the tree); odd: the first user's alone.
        const int i = k % 2 == 0 ? files / 2 : k % std::min(files, 100 * kFilesPerFolder);
        const std::string relative = FolderOf(i);
        const std::string name = "file" + std::to_string(i) + ".txt";
        platform::fs::SetLastWriteTime(root + "/" + relative + "/" + name,
                                       kT0 + 1'000'000'000ULL * static_cast<unsigned>(k + 1));
        TreeChanges changes;
        std::string folder = relative;
        std::replace(folder.begin(), folder.end(), '/', '\\');
        changes.Note(folder, name, false);
        start = Clock::now();
        cpu = ThreadCpuSeconds();
        UpdateChangedFolders(scanner, changes);
        wall.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        cpus.push_back(ThreadCpuSeconds() - cpu);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpus.begin(), cpus.end());
    std::printf(
        "%9d files, %d users: full walk %.2f s (CPU %.2f s); an update of one file: median %.3f s "
        "(CPU %.3f s), largest %.3f s (CPU %.3f s)\n",
        files, users, walk, walkCpu, wall[wall.size() / 2], cpus[cpus.size() / 2], wall.back(),
        cpus.back());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes{10'000, 100'000, 1'000'000};
    int users = 1;
    int updates = 8;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0) {
            sizes = quillbox::bench::NumberList(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--users") == 0) {
            users = std::max(1, std::stoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--updates") == 0) {
            updates = std::max(1, std::stoi(argv[i + 1]));
        }
    }
    for (int n : sizes) {
        RunSize(n, users, updates);
    }
    return 0;
}
