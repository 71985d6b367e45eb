// The name of this month's log file that a server under test writes in its working folder.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

namespace quillbox::test {

// "logs/<base> <year>_<month>.log" of the current local month, e.g. base "Server Logbook".
inline std::string MonthLogFile(const std::string& base) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "logs/%s %d_%02d.log", base.c_str(), tm.tm_year + 1900,
                  tm.tm_mon + 1);
    return buf;
}

}  // namespace quillbox::test
