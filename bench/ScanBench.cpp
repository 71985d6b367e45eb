// The project scan of a generated tree (100,000 files in 5,000 folders, 10 users) next to a
// plain walk of the same tree with find, and the time the ten result files take to write.
// Goals: the scan within 3x the walk plus the writing; peak resident memory under 150 MiB; a
// rights scan of the unchanged tree rewrites no rights file.
// Run by hand; figures are printed, nothing is asserted.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/log/LogEntry.h"
#include "server/model/ProjectRuntimeTable.h"
#include "server/model/ProjectScanner.h"
#include "server/rights/ScanRights.h"
#include "server/scan/ScanListing.h"
#include "server/scan/ScanProject.h"
#include "server/scan/ScanResultWriter.h"
#include "support/TempDir.h"

namespace {

using namespace quillbox;
using namespace quillbox::server;

constexpr int kTopFolders = 50;
constexpr int kSubFolders = 99;  // 50 + 50 * 99 = 5,000 folders
constexpr int kFilesPerFolder = 20;
constexpr int kUsers = 10;

std::string FileName(int i) {
    return "document_" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".dat");
}

struct Tree {
    quillbox::test::TempDir dir;
    std::string root;
    std::shared_ptr<ProjectRuntimeTable> table;
    std::unique_ptr<ProjectScanner> scanner;
    std::vector<std::string> folders;  // relative names in walk order

    Tree() {
        root = dir / "root";
        std::filesystem::create_directories(dir / "Config");
        for (int t = 0; t < kTopFolders; ++t) {
            const std::string top = "Area" + std::to_string(t);
            folders.push_back(top);
            for (int s = 0; s < kSubFolders; ++s) {
                folders.push_back(top + "\\Sub" + std::to_string(s));
            }
        }
        std::sort(folders.begin(), folders.end());  // the walk's byte order, depth first
        std::string content(64, 'x');
        for (const std::string& rel : folders) {
            std::string native = rel;
            std::replace(native.begin(), native.end(), '\\', '/');
            const std::filesystem::path p = std::filesystem::path(root) / native;
            std::filesystem::create_directories(p);
            for (int i = 0; i < kFilesPerFolder; ++i) {
                std::ofstream(p / FileName(i), std::ios::binary)
                    .write(content.data(), 1 + (i * 37) % 64);
            }
        }
        std::ofstream(std::filesystem::path(root) / "~RootRights.xml")
            << "<?xml version='1.0' encoding='UTF-8' ?>\n<UserRights>\n"
               "    <Group1>\n        <Groupname>staff</Groupname>\n"
               "        <Visible>true</Visible>\n        <Write>true</Write>\n    </Group1>\n"
               "    <Group2>\n        <Groupname>readers</Groupname>\n"
               "        <Visible>true</Visible>\n        <Write>false</Write>\n    </Group2>\n"
               "    <Group3>\n        <Groupname>guests</Groupname>\n"
               "        <Visible>true</Visible>\n        <Write>false</Write>\n    </Group3>\n"
               "</UserRights>\n";

        auto project = std::make_unique<ServerProject>();
        project->name = "Bench";
        project->rootPath = root;
        project->userPrivileges = true;
        for (const char* g : {"staff", "readers", "guests"}) {
            auto group = std::make_unique<ServerGroup>();
            group->name = g;
            project->groups.push_back(std::move(group));
        }
        for (int u = 0; u < kUsers; ++u) {
            auto user = std::make_unique<ServerUser>();
            user->userName = "user" + std::to_string(u);
            user->groupNames = {u % 3 == 0 ? "staff" : (u % 3 == 1 ? "readers" : "guests")};
            project->users.push_back(std::move(user));
        }
        auto list = std::make_shared<ProjectList>();
        list->Append(std::move(project));
        table = std::make_shared<ProjectRuntimeTable>(list);
        ServerPaths pf;
        pf.config = dir / "Config";
        scanner = std::make_unique<ProjectScanner>(LogTarget(), table->At(0), pf);
        ScanRights(*scanner);  // every folder has its rights file from here on
    }
};

Tree& TheTree() {
    static Tree tree;
    return tree;
}

// VmHWM of this process in KiB, after the peak was reset with ResetPeak.
long PeakKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double g_find = 0, g_write = 0, g_scan = 0;
long g_peak = 0;

void BM_FindWalk(benchmark::State& state) {
    const std::string command = "find '" + TheTree().root + "' -printf '%s %T@ %p\\n' > /dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("find failed");
            return;
        }
        const double s = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(s);
        g_find = g_find == 0 ? s : std::min(g_find, s);
    }
}

void BM_WriteTenResults(benchmark::State& state) {
    Tree& tree = TheTree();
    ScanListing listing(kUsers);
    std::vector<UserFolderRights> rights(kUsers, UserFolderRights{true, true});
    for (const std::string& folder : tree.folders) {
        listing.BeginFolder(folder, rights);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            listing.AddFile(FileName(i), 133000000000000000ULL + static_cast<unsigned>(i));
        }
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int u = 0; u < kUsers; ++u) {
            ScanResultWriter writer;
            writer.Write(listing, static_cast<std::size_t>(u), 123456,
                         tree.dir / ("Config/write_" + std::to_string(u) + ".xml"),
                         protocol::NameRule::OldWire);
            writer.Commit();
        }
        const double s = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(s);
        g_write = g_write == 0 ? s : std::min(g_write, s);
    }
}

void BM_ScanProject(benchmark::State& state) {
    Tree& tree = TheTree();
    long peak = 0;
    for (auto _ : state) {
        ResetPeak();
        const auto start = std::chrono::steady_clock::now();
        if (!ScanProject(*tree.scanner)) {
            state.SkipWithError("scan failed");
            return;
        }
        const double s = Seconds(std::chrono::steady_clock::now() - start);
        state.SetIterationTime(s);
        peak = std::max(peak, PeakKiB());
        g_scan = g_scan == 0 ? s : std::min(g_scan, s);
    }
    g_peak = peak;
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["files"] = static_cast<double>(tree.folders.size() * kFilesPerFolder);
}

// The change times of the rights files below root: a copy over a file changes its entry.
std::map<std::string, std::pair<long, long>> RightsFileChanges(const std::string& root) {
    std::map<std::string, std::pair<long, long>> changes;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        struct stat st {};
        if (e.is_regular_file() && name.front() == '~' && name.ends_with(".xml") &&
            ::stat(e.path().c_str(), &st) == 0) {
            changes[e.path().string()] = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
        }
    }
    return changes;
}

// A run without any change: it should copy nothing (the goal is 0 files rewritten).
void BM_ScanRights(benchmark::State& state) {
    int rewritten = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto before = RightsFileChanges(TheTree().root);
        state.ResumeTiming();
        ScanRights(*TheTree().scanner);
        state.PauseTiming();
        rewritten = 0;
        for (const auto& [path, change] : RightsFileChanges(TheTree().root)) {
            const auto it = before.find(path);
            rewritten += it == before.end() || it->second != change ? 1 : 0;
        }
        state.ResumeTiming();
    }
    state.counters["rights_files_rewritten"] = rewritten;
}

}  // namespace

BENCHMARK(BM_FindWalk)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteTenResults)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanRights)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("generating %d folders with %d files each...\n", kTopFolders * (kSubFolders + 1),
                kFilesPerFolder);
    TheTree();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_find > 0 && g_scan > 0) {
        const double budget = 3 * g_find + g_write;
        std::printf("walk (find) %.3f s, writing ten results %.3f s, scan %.3f s\n", g_find,
                    g_write, g_scan);
        std::printf("scan / (3 x walk + writing) = %.2f (goal <= 1)\n", g_scan / budget);
        std::printf("peak RSS during the scan %.1f MiB (goal < 150)\n", g_peak / 1024.0);
    }
    return 0;
}
