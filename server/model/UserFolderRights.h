// The rights of one user for the folder being evaluated. Plain value, owned by whoever evaluates.
#pragma once

namespace quillbox::server {

struct UserFolderRights {
    bool visible = false;   // may see the folder and download its files
    bool writable = false;  // may upload to the folder and delete in it

    bool operator==(const UserFolderRights&) const = default;
};

}  // namespace quillbox::server
