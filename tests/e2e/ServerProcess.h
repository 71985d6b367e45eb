// Starts the real QuillboxServer binary headless in a working folder, with its stderr in a file,
// and ends it with a signal. Test support only; one object per child process.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>
#include <vector>

extern char** environ;

namespace quillbox::test {

class ServerProcess {
  public:
    ServerProcess() = default;
    ~ServerProcess() {
        CloseInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Runs binary with args; stderr (and stdout) go to stderrPath. With pipeInput its stdin is
    // a pipe that Input writes to, so the program waits for its secrets until the test sends
    // them.
    bool Start(const std::string& binary, const std::vector<std::string>& args,
               const std::string& stderrPath, bool pipeInput = false) {
        int pipeFds[2] = {-1, -1};
        // Close-on-exec, so that no other child keeps the pipe open.
        if (pipeInput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
            return false;
        }
        std::vector<std::string> all{binary};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
        if (pipeInput) {
            posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
        }
        const int rc =
            ::posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (pipeInput) {
            ::close(pipeFds[0]);
            input_ = pipeFds[1];
        }
        if (rc != 0) {
            pid_ = -1;
            CloseInput();
        }
        return rc == 0;
    }

    // Writes to the program's stdin (Start with pipeInput).
    bool Input(const std::string& text) {
        return input_ >= 0 &&
               ::write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void CloseInput() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }

    int Pid() const { return pid_; }

    bool Signal(int sig) const { return pid_ > 0 && ::kill(pid_, sig) == 0; }

    // Waits for the end of the process; its exit code, or 128 + signal, or -1.
    int Wait() {
        if (pid_ <= 0) {
            return -1;
        }
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) {
            return -1;
        }
        pid_ = -1;
        if (WIFEXITED(status)) {
            return WEXITSTATUS(status);
        }
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }

    // True while the process has not ended.
    bool Alive() {
        if (pid_ <= 0) {
            return false;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            return true;
        }
        pid_ = -1;  // reaped: it ended
        return false;
    }

    // Lets a running program end as it would on a user's SIGTERM, and waits for it.
    void Terminate() {
        if (Alive()) {
            Signal(SIGTERM);
            Wait();
        }
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;  // write end of the stdin pipe
};

}  // namespace quillbox::test
