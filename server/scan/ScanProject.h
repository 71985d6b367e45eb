// The project scan: one walk of the project's tree that writes the scan results of all its
// users, counts the total size, removes empty folders when set up to, and notes per user
// whether the result changed. Runs on the project thread, after the rights scan.
#pragma once

namespace quillbox::server {

class ProjectScanner;

// False when the root is missing or the walk was ended early; the previous results then stay.
bool ScanProject(ProjectScanner& scanner);

}  // namespace quillbox::server
