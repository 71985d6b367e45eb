#include "common/log/StderrLogDisplay.h"

#include <cstdio>
#include <string>
#include <utility>

#include "common/log/StderrConsole.h"

namespace quillbox {

void StderrLogDisplay::AddLine(const std::string& line, std::int32_t /*level*/) {
    // A terminal wants LF alone.
    std::string out = line;
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) {
        out.erase(out.size() - 2);
    }
    Write(std::move(out));
}

void StderrLogDisplay::FileFailed(const Status& failure) {
    Write(failure.Message());
}

void StderrLogDisplay::Write(std::string out) {
    // One write per line keeps lines of other writers apart.
    if (console_ != nullptr) {
        console_->Line(out);
        return;
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace quillbox
