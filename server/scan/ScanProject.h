// The project scan: one walk of the project's tree that writes the scan results of all its
// users, counts the total size, removes empty folders when set up to, and notes per user
// whether the result changed. Runs on the project thread, after the rights scan.
#pragma once

namespace quillbox::server {

class ProjectScanner;

// False when the root is missing or the walk was ended early; the previous results then stay.
// The walk's picture of the tree stays with the scanner for the updates of changed folders.
bool ScanProject(ProjectScanner& scanner);

// Writes and publishes the results from the scanner's tree (which must be there).
void PublishTree(ProjectScanner& scanner, bool fullWalk);

}  // namespace quillbox::server
