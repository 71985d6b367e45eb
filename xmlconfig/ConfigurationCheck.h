// Checking a configuration file the way an administrator wants it checked: every problem with
// its line, not only the first, and each said in terms of what the program will do. The
// programs' own checks build on these pieces; the settings are checked against the program's
// settings table. Pure functions and a plain collector; one thread.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xmlconfig/SettingsTable.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox {

struct ConfigProblem {
    int line = 0;  // 0: the file as a whole
    std::string text;
};

class ConfigurationProblems {
  public:
    void Add(int line, std::string text) { problems_.push_back({line, std::move(text)}); }
    bool Empty() const { return problems_.empty(); }
    // In line order (problems of one line in the order they were found).
    std::vector<ConfigProblem> Sorted() const;
    // "file:line: text" lines (or "file: text" for line 0).
    std::string Report(const std::string& file) const;

  private:
    std::vector<ConfigProblem> problems_;
};

// Loads path into doc; adds the reason with its line and returns false when it cannot be read
// or its top-level element is not root.
bool LoadForCheck(XmlConfigDocument& doc, const std::string& path, std::string_view root,
                  ConfigurationProblems& problems);

// Why the file at path cannot be read as a configuration with that root, in one line that names
// the file (displayName, or the path), or nothing when it can.
std::optional<std::string> UnreadableConfiguration(const std::string& path, std::string_view root,
                                                   const std::string& displayName);

// The range an integer setting must lie in to mean what its name says.
struct SettingRange {
    std::string_view key;
    std::int32_t minimum = std::numeric_limits<std::int32_t>::min();
    std::int32_t maximum = std::numeric_limits<std::int32_t>::max();
};

// The line of the first child element called name, 0 when there is none.
int LineOf(const std::vector<XmlConfigDocument::ElementInfo>& elements, std::string_view name);

// How a text reads as a bool, an integer or a choice, and whether it says so plainly; nothing
// when it does, the problem's text otherwise.
std::optional<std::string> BoolTextProblem(std::string_view key, std::string_view text);
std::optional<std::string> IntTextProblem(std::string_view key, std::string_view text,
                                          const SettingRange* range);
std::optional<std::string> ChoiceTextProblem(std::string_view key, std::string_view text,
                                             std::initializer_list<std::string_view> words,
                                             int missing);

// "Group1", "Group2", ...: the number behind base, or 0 when name is not base and a number.
int NumberedIndex(std::string_view name, std::string_view base);

// Every child of root/element: an unknown key, a key given twice, a bool, integer or choice
// text that does not plainly say what it reads as, and an integer outside its range.
template <class Settings>
void CheckSettings(const XmlConfigDocument& doc, std::string_view root, std::string_view element,
                   std::span<const Setting<Settings>> table, std::span<const SettingRange> ranges,
                   ConfigurationProblems& problems) {
    const auto children = doc.ChildElements({root, element});
    for (std::size_t i = 0; i < children.size(); ++i) {
        const XmlConfigDocument::ElementInfo& e = children[i];
        const Setting<Settings>* setting = nullptr;
        for (const Setting<Settings>& s : table) {
            if (e.name == s.key) {
                setting = &s;
            }
        }
        if (setting == nullptr) {
            problems.Add(e.line, "unknown setting " + e.name + " in " + std::string(element) +
                                     " (it is ignored; names are case-sensitive)");
            continue;
        }
        bool repeated = false;
        for (std::size_t j = 0; j < i; ++j) {
            repeated = repeated || children[j].name == e.name;
        }
        if (repeated) {
            problems.Add(e.line, e.name +
                                     " is given more than once; the first one with a text "
                                     "counts");
            continue;
        }
        if (e.text.empty()) {
            continue;  // reads as its default
        }
        // Below the table's minimum a value reads as the minimum; the program's own ranges are
        // what the setting needs to make sense.
        SettingRange own{setting->key, setting->minimum};
        const SettingRange* range =
            setting->minimum > std::numeric_limits<std::int32_t>::min() ? &own : nullptr;
        for (const SettingRange& r : ranges) {
            if (r.key == e.name) {
                range = &r;
            }
        }
        std::optional<std::string> problem;
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(std::declval<Settings&>().*member)>;
                if constexpr (std::is_same_v<T, bool>) {
                    problem = BoolTextProblem(e.name, e.text);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    problem = setting->choices.size() > 0
                                  ? ChoiceTextProblem(e.name, e.text, setting->choices,
                                                      std::get<std::int32_t>(setting->missing))
                                  : IntTextProblem(e.name, e.text, range);
                }
            },
            setting->member);
        if (problem) {
            problems.Add(e.line, *problem);
        }
    }
}

}  // namespace quillbox
