#include "remote/RemoteFields.h"

#include "common/text/Text.h"

namespace quillbox::remote {

int PortNumber(const std::string& text) {
    // A number beyond the range is no port; the connect fails like for any other wrong port.
    return LeadingNumber(text);
}

}  // namespace quillbox::remote
