// Runs a built program with arguments and a given stdin, and collects its exit code, stdout and
// stderr. For the command-line tests of setup and Keyloom.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace quillbox::test {

struct ProgramResult {
    int exitCode = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

// cwd empty: the test's working directory.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& input, const std::string& cwd = {}) {
    TempDir io;
    io.Write("stdin", input);
    std::string command;
    if (!cwd.empty()) {
        command = "cd " + ShellQuote(cwd) + " && ";
    }
    command += ShellQuote(program);
    for (const std::string& a : args) {
        command += " " + ShellQuote(a);
    }
    command += " < " + ShellQuote(io / "stdin") + " > " + ShellQuote(io / "stdout") + " 2> " +
               ShellQuote(io / "stderr");
    ProgramResult result;
    const int status = std::system(command.c_str());
    if (status != -1 && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    result.out = io.Read("stdout");
    result.err = io.Read("stderr");
    return result;
}

}  // namespace quillbox::test
