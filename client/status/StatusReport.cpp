#include "client/status/StatusReport.h"

#include <algorithm>

#include "client/ClientConfiguration.h"
#include "client/live/TransferMeter.h"
#include "client/status/PauseState.h"
#include "client/status/StatusFile.h"
#include "platform/Process.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::client {
namespace {

std::string Counts(const CycleCounts& c) {
    return "sent " + std::to_string(c.sent) + ", received " + std::to_string(c.received) +
           ", deleted " + std::to_string(c.deleted);
}

}  // namespace

std::string DescribeStatus(const std::string& project, const ProjectStatus* s, bool running,
                           bool paused) {
    std::string out = "Project '" + project + "': ";
    if (paused) {
        out += "paused (no cycle until QuillboxClient --resume or Resume in the window); ";
    }
    if (s == nullptr) {
        return out + "no status yet\n";
    }
    const bool stopped = s->state == ProjectState::Stopped;
    if (running && !stopped) {
        out += std::string(StateWord(s->state)) + " (client running, pid " +
               std::to_string(s->pid) + ")\n";
    } else if (stopped) {
        out += "stopped (client not running)\n";
    } else {
        // The client ended without its shutdown: what it was doing then.
        out += "not running (the client ended while " + std::string(StateWord(s->state)) + ")\n";
    }
    if (running && !stopped && s->state != ProjectState::Idle) {
        if (!s->file.empty()) {
            out += "  file " + s->file + ": " + FormatSize(s->bytesDone);
            if (s->bytesTotal > 0) {
                out += " of " + FormatSize(s->bytesTotal) + " (" +
                       std::to_string(std::min(s->bytesDone, s->bytesTotal) * 100 / s->bytesTotal) +
                       "%)";
            }
            out += "\n";
        }
        out += "  this cycle: started " + s->cycleStart + "; " + Counts(s->counts) + "\n";
    }
    if (s->lastOutcome.empty()) {
        out += "  last cycle: none yet\n";
    } else {
        out += "  last cycle: " + s->lastStart + " to " + s->lastEnd + ", " + s->lastOutcome +
               "; " + Counts(s->lastCounts) + "\n";
    }
    if (!s->lastFailure.empty()) {
        out += "  last failure: " + s->lastFailureAt + ", " + s->lastFailure + "\n";
    }
    if (s->lastOutcome == "failed" && s->unreachable) {
        out += "  offline: the server could not be reached at the last cycle\n";
    }
    out += "  updated " + s->updated + "\n";
    return out;
}

int StatusReport(const ClientFolders& folders, std::string& out) {
    const std::string configPath = folders.ConfigFile();
    XmlConfigDocument document;
    if (!document.Load(configPath) || !document.HasRoot(kClientConfigRoot)) {
        out += "Unable to read the client configuration " + configPath + "\n";
        return 1;
    }
    ClientConfiguration config;
    ReadClientConfiguration(document, config);
    if (config.ProjectCount() < 1) {
        out += "No projects available!\n";
        return 1;
    }
    const PauseState pause = PauseState::Read(PauseState::PathIn(folders));
    for (const auto& project : config.projects) {
        const std::optional<ProjectStatus> status =
            StatusFile::Read(folders.StatusPath(project->projectName));
        const bool known = status && status->project == project->projectName;
        out += DescribeStatus(project->projectName, known ? &*status : nullptr,
                              known && platform::ProcessIsRunning(status->pid),
                              pause.IsPaused(project->projectName));
    }
    return 0;
}

}  // namespace quillbox::client
