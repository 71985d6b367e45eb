// XmlConfigDocument::Load of arbitrary bytes, a few lookups of the shapes the programs use, an
// edit and a save; a document that was saved must load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzTempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quillbox::fuzz::FuzzTempDir dir("qbfuzz-xml");
    const std::string input = dir.Write("input.xml", data, size);
    quillbox::XmlConfigDocument doc;
    if (!doc.Load(input)) {
        return 0;
    }
    (void)doc.HasRoot("Configuration");
    (void)doc.GetText({"Configuration", "General"}, "GlobalKey");
    (void)doc.GetInt({"Configuration", "General"}, "TCPIPListenPort", 50000);
    (void)doc.GetBool({"Configuration", "General"}, "ActivateRemote", false);
    (void)doc.GetChoice({"Configuration", "General"}, "LogLevel", {"Error", "Warning", "Info"}, 0);
    (void)doc.GetText({"Configuration", "Project1", "User1"}, "Username");
    (void)doc.GetText({"Scanresult", "Folder1", "File1", "x"}, "Filename");
    (void)doc.GetText({"UserRights", "Group1"}, "Groupname");
    (void)doc.SetOrAddText({"Configuration", "General"}, "ClientName", "fuzz");
    (void)doc.AppendElement({"Configuration"}, "Project9");

    // Saved to a file of its own, then read back from there.
    const std::string saved = dir / "saved.xml";
    std::filesystem::copy_file(input, saved, std::filesystem::copy_options::overwrite_existing);
    quillbox::XmlConfigDocument copy;
    if (copy.Load(saved)) {
        (void)copy.SetOrAddText({"Configuration", "General"}, "ClientName", "fuzz");
        if (copy.Save()) {
            quillbox::XmlConfigDocument again;
            if (!again.Load(saved)) {
                std::abort();  // what was saved no longer loads
            }
        }
    }
    if (doc.Save() && !quillbox::XmlConfigDocument().Load(input)) {
        std::abort();
    }
    return 0;
}
