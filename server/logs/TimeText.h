// Date and time texts of the server's own log files. Pure functions; any thread.
#pragma once

#include <string>

#include "platform/Clock.h"

namespace quillbox::server {

// "%d.%m.%y": day, month, two-digit year, each two digits.
std::string FormatDate(const platform::LocalTime& t);
// "%d.%m.%y %H:%M:%S".
std::string FormatStamp(const platform::LocalTime& t);
// base + " %d_%02d.log" with four-digit year and month, e.g. "logs\Connections 2026_03.log".
std::string MonthlyLogName(const std::string& base, const platform::LocalTime& t);

}  // namespace quillbox::server
