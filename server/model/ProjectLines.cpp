#include "server/model/ProjectLines.h"

#include <cstdio>

#include "platform/Clock.h"

namespace quillbox::server {

std::vector<ProjectLine> ProjectLines(const ProjectRuntimeTable* runtimes) {
    std::vector<ProjectLine> lines;
    if (runtimes == nullptr) {
        return lines;
    }
    for (int i = 0; i < runtimes->Length(); ++i) {
        const ProjectRuntime& r = *runtimes->At(i);
        ProjectLine line;
        line.name = r.Project().name;
        line.root = r.Project().rootPath;
        line.size = r.lastTotalSize.load();
        const std::uint64_t scanned = r.lastPublished.load();
        if (scanned == 0) {
            line.lastScan = "not yet";
        } else {
            const platform::LocalTime t = platform::FileTimeToLocal(scanned);
            char text[32];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month,
                          t.day, t.hour, t.minute, t.second);
            line.lastScan = text;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace quillbox::server
