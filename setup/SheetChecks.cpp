#include "setup/SheetChecks.h"

#include <algorithm>

#include "setup/SetupTexts.h"

namespace quillbox::setup {

std::string InstallRefusal(std::initializer_list<const std::string*> mandatory, bool passwordFits,
                           std::string_view tooLongText) {
    if (std::ranges::any_of(mandatory, [](const std::string* field) { return field->empty(); })) {
        return std::string(texts::kFillInAllFields);
    }
    return passwordFits ? std::string() : std::string(tooLongText);
}

std::string PasswordTooLongText(std::size_t maxLength) {
    return "The password is too long: at most " + std::to_string(maxLength) +
           " characters are allowed.";
}

}  // namespace quillbox::setup
