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

bool IsPortText(const std::string& port) {
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos) {
        return false;
    }
    const int n = std::stoi(port);
    return n >= 1 && n <= 65535;
}

std::string ValueRefusal(const std::string& port, const std::string& globalKey) {
    if (!IsPortText(port)) {
        return "The port must be a number from 1 to 65535, not " + port + ".";
    }
    if (globalKey.size() < kMinGlobalKeyLength) {
        return "The global key is too short: at least " + std::to_string(kMinGlobalKeyLength) +
               " characters are needed (\"Generate\" makes one of 32).";
    }
    return std::string();
}

std::string PasswordTooLongText(std::size_t maxLength) {
    return "The password is too long: at most " + std::to_string(maxLength) +
           " characters are allowed.";
}

}  // namespace quillbox::setup
