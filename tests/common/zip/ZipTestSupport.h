// Helpers of the zip tests: a fixed time zone, file times in local time, running the outside
// zip tools, and reading fields of an archive's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace quillbox::test {

// Central European time with summer time: local time differs from UTC, so a time read in the
// wrong zone shows up. Child processes (zip, unzip, zipinfo) inherit it.
inline void UseFixedTimeZone() {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
}

inline platform::FileTime Local(int year, int month, int day, int hour, int minute, int second) {
    return platform::LocalToFileTime(LocalTimeAt(year, month, day, hour, minute, second));
}

inline void SetTimes(const std::string& path, platform::FileTime t) {
    ASSERT_TRUE(platform::fs::SetFileTimes(path, t, t)) << path;
}

inline platform::FileTime ModificationTime(const std::string& path) {
    return platform::fs::GetLastWriteTime(path).value_or(0);
}

// Whole seconds, because the archive fields hold no more.
inline std::int64_t Seconds(platform::FileTime t) {
    return platform::FileTimeToUnixSeconds(t);
}

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs a shell command (stderr joined to stdout). Paths in tests come from TempDir and hold no
// quotes, so single quotes suffice.
inline CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline unsigned Le16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// Offset of the first byte of the first entry's data (after its local header).
inline std::size_t FirstEntryDataOffset(const std::string& archive) {
    return 30 + Le16(archive, 26) + Le16(archive, 28);
}

}  // namespace quillbox::test
