// The records a connection thread posts to the core when a peer changed a password
// (SessionNotices.h), or logged in with a password whose stored form
// is the old one. Posted by value; the core owns them. The new password is wiped when a record
// is destroyed.
#pragma once

#include <memory>
#include <string>

#include "common/crypto/SecretWipe.h"
#include "server/model/ProjectList.h"

namespace quillbox::server {

struct RemotePasswordRecord {
    std::string newPassword;
    // Set when the password stays and only its stored form is replaced: the core stores the new
    // form only while this one is still stored, so a change made meanwhile is kept.
    std::string replacesHash{};
    ~RemotePasswordRecord() { WipeSecret(newPassword); }
};

struct UserPasswordRecord {
    std::string newPassword;
    // The list the user belongs to, kept alive with it: the core may have loaded a new list
    // (a restart) before the message arrives, and then finds the user again by its names.
    std::shared_ptr<ProjectList> projects;
    ServerUser* user = nullptr;
    std::string projectName;
    std::string userName;
    std::string replacesHash{};  // as in RemotePasswordRecord
    ~UserPasswordRecord() { WipeSecret(newPassword); }
};

}  // namespace quillbox::server
