// A program's settings as one table: each key of a configuration's General element with the
// member it fills, its value when the key is missing and its value when there is no file at
// all. Reading and the no-file defaults both go through the table, so a key and its defaults
// are written once. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox {

template <class Settings>
struct Setting {
    using Member =
        std::variant<bool Settings::*, std::int32_t Settings::*, std::string Settings::*>;
    using Value = std::variant<bool, std::int32_t, const char*>;

    const char* key;
    Member member;
    Value missing;  // also used for an empty text
    Value noFile;
    // Words of a choice setting (the member is the index of the word), empty otherwise.
    std::initializer_list<std::string_view> choices = {};
    std::int32_t minimum = std::numeric_limits<std::int32_t>::min();  // smaller values read as it
    // An uploaded configuration brings this key along; every other key stays as it is.
    bool takenFromUpload = false;
};

template <class Settings>
void ApplyNoFileDefaults(std::span<const Setting<Settings>> table, Settings& settings) {
    for (const Setting<Settings>& s : table) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(settings.*member)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    settings.*member = std::get<const char*>(s.noFile);
                } else {
                    settings.*member = std::get<T>(s.noFile);
                }
            },
            s.member);
    }
}

// Reads every key of the table from root/element, in table order.
template <class Settings>
void ReadSettings(const XmlConfigDocument& doc, std::string_view root, std::string_view element,
                  std::span<const Setting<Settings>> table, Settings& settings) {
    for (const Setting<Settings>& s : table) {
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(settings.*member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    settings.*member =
                        doc.GetBool({root, element}, s.key, std::get<bool>(s.missing));
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    const std::int32_t def = std::get<std::int32_t>(s.missing);
                    std::int32_t v = s.choices.size() > 0
                                         ? doc.GetChoice({root, element}, s.key, s.choices, def)
                                         : doc.GetInt({root, element}, s.key, def);
                    settings.*member = v < s.minimum ? s.minimum : v;
                } else {
                    std::string v = doc.GetText({root, element}, s.key);
                    settings.*member =
                        v.empty() ? std::string(std::get<const char*>(s.missing)) : v;
                }
            },
            s.member);
    }
}

}  // namespace quillbox
