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
    (void)doc.GetText(2, "GlobalKey", "Configuration", "General");
    (void)doc.GetInt("TCPIPListenPort", 50000, "Configuration", "General");
    (void)doc.GetBool(2, "ActivateRemote", false, "Configuration", "General");
    (void)doc.GetChoice("LogLevel", {"Error", "Warning", "Info"}, 0, "Configuration", "General");
    (void)doc.GetText(3, "Username", "Configuration", "Project1", "User1");
    (void)doc.GetText(4, "Filename", "Scanresult", "Folder1", "File1", "x");
    (void)doc.GetText(2, "Groupname", "UserRights", "Group1");
    (void)doc.SetOrAddText(2, "ClientName", "fuzz", "Configuration", "General");
    (void)doc.AppendElement(1, "Project9", "Configuration");

    // Saved to a file of its own, then read back from there.
    const std::string saved = dir / "saved.xml";
    std::filesystem::copy_file(input, saved, std::filesystem::copy_options::overwrite_existing);
    quillbox::XmlConfigDocument copy;
    if (copy.Load(saved)) {
        (void)copy.SetOrAddText(2, "ClientName", "fuzz", "Configuration", "General");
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
