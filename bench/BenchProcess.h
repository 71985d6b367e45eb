// Programs run by the benchmarks: started in the background or run to their end with their
// output in a file, and what /proc tells of them (resident memory, CPU time). For benchmarks;
// one thread per object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Tcp.h"

extern char** environ;

namespace quillbox::bench {

// QB_BENCH_SERVER / QB_BENCH_CLIENT name other builds of the programs to measure.
inline std::string Program(const char* variable, const char* built) {
    const char* other = std::getenv(variable);
    return other != nullptr ? other : built;
}

// The command of a program, behind the wrapper the environment variable names (a profiler:
// "heaptrack -o /tmp/client-%n", %n counting the runs).
inline std::vector<std::string> Wrapped(const char* variable, std::vector<std::string> args) {
    static int runs = 0;
    const char* wrapper = std::getenv(variable);
    if (wrapper != nullptr) {
        ++runs;
        std::stringstream words(wrapper);
        std::vector<std::string> front;
        std::string w;
        while (words >> w) {
            const std::size_t at = w.find("%n");
            if (at != std::string::npos) {
                w.replace(at, 2, std::to_string(runs));
            }
            front.push_back(w);
        }
        args.insert(args.begin(), front.begin(), front.end());
    }
    return args;
}

// Starts a program with stdout and stderr appended to a file; -1 when it could not start.
inline pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A program that runs until it ends or is told to stop (SIGTERM), at the latest when destroyed.
class Process {
  public:
    bool Start(const std::vector<std::string>& args, const std::string& output) {
        pid_ = Spawn(args, output);
        return pid_ > 0;
    }
    // usage: the ended program's resources (ru_maxrss: its peak resident memory in KiB).
    int Wait(rusage* usage = nullptr) {
        int status = 0;
        if (pid_ > 0) {
            rusage own{};
            ::wait4(pid_, &status, 0, usage != nullptr ? usage : &own);
            pid_ = -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            Wait();
        }
    }
    ~Process() { Stop(); }
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

struct Run {
    double seconds = -1;
    long peakKiB = -1;  // the process's VmHWM when it ended
    int exitCode = -1;
};

// Runs a program to its end, its output into a file.
inline Run RunProgram(const std::vector<std::string>& args, const std::string& output) {
    Run run;
    const auto start = std::chrono::steady_clock::now();
    Process process;
    if (!process.Start(args, output)) {
        return run;
    }
    rusage usage{};
    run.exitCode = process.Wait(&usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakKiB = usage.ru_maxrss;
    return run;
}

// Something accepts connections on the port (within ten seconds).
inline bool Accepts(int port) {
    for (int i = 0; i < 400; ++i) {
        platform::TcpSocket s;
        if (s.Create() && s.Connect("127.0.0.1", port)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// VmRSS in MiB and the CPU seconds (user + system) of a process.
inline double RssMiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}
inline double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < all.size()) {
        const auto space = all.find(' ', at);
        fields.push_back(all.substr(at, space - at));
        at = space == std::string::npos ? all.size() : space + 1;
    }
    // utime and stime are fields 14 and 15; fields[0] here is field 3.
    if (fields.size() < 13) {
        return -1;
    }
    return (std::stod(fields[11]) + std::stod(fields[12])) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace quillbox::bench
