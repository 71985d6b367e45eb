#include "server/logs/TimeText.h"

#include <cstdio>

namespace quillbox::server {

std::string FormatDate(const platform::LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", t.day, t.month, t.year % 100);
    return buf;
}

std::string FormatStamp(const platform::LocalTime& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d %02d:%02d:%02d", t.day, t.month, t.year % 100,
                  t.hour, t.minute, t.second);
    return buf;
}

std::string MonthlyLogName(const std::string& base, const platform::LocalTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %d_%02d.log", t.year, t.month);
    return base + buf;
}

}  // namespace quillbox::server
