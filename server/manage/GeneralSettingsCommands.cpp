#include "server/manage/GeneralSettingsCommands.h"

#include <variant>

#include "server/model/ServerConfigurationCheck.h"
#include "server/model/ServerSettings.h"

namespace quillbox::server {

namespace {

const Setting<ServerSettings>* Find(const std::string& key) {
    for (const Setting<ServerSettings>& s : ServerSettings::Table()) {
        if (key == s.key) {
            return &s;
        }
    }
    return nullptr;
}

std::string MissingText(const Setting<ServerSettings>& s) {
    return std::visit(
        [&s](auto value) -> std::string {
            using T = decltype(value);
            if constexpr (std::is_same_v<T, bool>) {
                return value ? "TRUE" : "FALSE";
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                if (s.choices.size() > 0 && value >= 0 &&
                    value < static_cast<std::int32_t>(s.choices.size())) {
                    return std::string(*(s.choices.begin() + value));
                }
                return std::to_string(value);
            } else {
                return value;
            }
        },
        s.missing);
}

EditOutcome Unknown(const std::string& key) {
    return EditOutcome::Refused("there is no General setting " + key +
                                " (names are case-sensitive): " + GeneralSettingNames());
}

}  // namespace

std::string GeneralSettingNames() {
    std::string names;
    for (const Setting<ServerSettings>& s : ServerSettings::Table()) {
        names += (names.empty() ? "" : ", ") + std::string(s.key);
    }
    return names;
}

EditOutcome ShowGeneralSetting(const ConfigurationEditor& editor, const std::string& key) {
    const Setting<ServerSettings>* setting = Find(key);
    if (setting == nullptr) {
        return Unknown(key);
    }
    const std::string text = editor.GeneralText(key);
    if (key == "PasswordRemote") {
        return EditOutcome::Done(text.empty() ? "not set" : "set (a password hash)");
    }
    if (text.empty()) {
        return EditOutcome::Done(MissingText(*setting) + " (not set: the default)");
    }
    if (const auto problem = GeneralSettingProblem(key, text)) {
        return EditOutcome::Done(text + " (" + *problem + ")");
    }
    return EditOutcome::Done(text);
}

EditOutcome SetGeneralSetting(ConfigurationEditor& editor, const std::string& key,
                              const std::string& value) {
    if (Find(key) == nullptr) {
        return Unknown(key);
    }
    if (key == "PasswordRemote") {
        return EditOutcome::Refused(
            "PasswordRemote holds a hash: set the password with set-remote-password (stdin)");
    }
    if (value.empty()) {
        return EditOutcome::Refused("give a value for " + key);
    }
    if (const auto problem = GeneralSettingProblem(key, value)) {
        return EditOutcome::Refused(*problem);
    }
    if (key == "GlobalKey" && value.size() < kMinGlobalKeyLength) {
        return EditOutcome::Refused("the global key is too short: at least " +
                                    std::to_string(kMinGlobalKeyLength) + " characters");
    }
    return editor.SetGeneral(key, value);
}

EditOutcome SetRemotePassword(ConfigurationEditor& editor, const std::string& passwordHash) {
    const EditOutcome hash = editor.SetGeneral("PasswordRemote", passwordHash);
    if (!hash.done) {
        return hash;
    }
    return editor.SetGeneral("ActivateRemote", "TRUE");
}

}  // namespace quillbox::server
