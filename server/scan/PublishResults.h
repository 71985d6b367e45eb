// The one place where a project's per-user scan results are written and put in place: every
// user's file from one listing, the one before kept as ".old", the changed flags set, and then
// the scanner's observer told which users' results changed. Each user has two renderings of the
// one listing: the old wire's (only the names it carries) and the one in UTF-8 names for the own
// protocol (Utf8ScanResultPath). Project thread only.
#pragma once

#include "server/scan/ScanPublication.h"

namespace quillbox::server {

class ProjectScanner;
class ScanListing;

void PublishResults(ProjectScanner& scanner, const ScanListing& listing, ScanTotals totals,
                    bool fullWalk);

}  // namespace quillbox::server
