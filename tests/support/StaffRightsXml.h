// A folder rights file for tests whose project has the one group "staff".
#pragma once

#include <string>

namespace quillbox::test {

// The rights of group "staff": whether it sees the folder and whether it may write in it.
inline std::string StaffRightsXml(bool visible, bool write) {
    return std::string(
               "<?xml version=\"1.0\"?><UserRights><Group1><Groupname>staff</Groupname>"
               "<Visible>") +
           (visible ? "TRUE" : "FALSE") + "</Visible><Write>" + (write ? "TRUE" : "FALSE") +
           "</Write></Group1></UserRights>";
}

}  // namespace quillbox::test
