// Test doubles for the server's remote-administration pieces: a settable clock, a log queue to
// read back, and project lists built from root paths.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server/model/ProjectList.h"
#include "support/FakeClock.h"
#include "support/LogQueue.h"

namespace quillbox::server::test {

using quillbox::test::FakeClock;
using quillbox::test::LocalTimeAt;
using quillbox::test::LogQueue;

inline std::shared_ptr<ProjectList> Projects(const std::vector<std::string>& roots) {
    auto list = std::make_shared<ProjectList>();
    int n = 0;
    for (const auto& root : roots) {
        auto p = std::make_unique<ServerProject>();
        p->name = "P" + std::to_string(++n);
        p->rootPath = root;
        p->elementName = "Project" + std::to_string(n);
        list->Append(std::move(p));
    }
    return list;
}

}  // namespace quillbox::server::test
