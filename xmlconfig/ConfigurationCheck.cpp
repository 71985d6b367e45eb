#include "xmlconfig/ConfigurationCheck.h"

#include <algorithm>
#include <cctype>

#include "common/text/Text.h"
#include "platform/Path.h"

namespace quillbox {

std::vector<ConfigProblem> ConfigurationProblems::Sorted() const {
    std::vector<ConfigProblem> sorted = problems_;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const ConfigProblem& a, const ConfigProblem& b) { return a.line < b.line; });
    return sorted;
}

std::string ConfigurationProblems::Report(const std::string& file) const {
    std::string text;
    for (const ConfigProblem& p : Sorted()) {
        text += file + (p.line > 0 ? ":" + std::to_string(p.line) : std::string()) + ": " + p.text +
                "\n";
    }
    return text;
}

bool LoadForCheck(XmlConfigDocument& doc, const std::string& path, std::string_view root,
                  ConfigurationProblems& problems) {
    if (!doc.Load(path)) {
        problems.Add(doc.LastLoadError().line, doc.LastLoadError().text);
        return false;
    }
    if (!doc.HasRoot(root)) {
        const auto top = doc.ChildElements({});
        problems.Add(top.empty() ? 0 : top.front().line,
                     "the root element is " +
                         (top.empty() ? std::string("missing") : top.front().name) + ", not " +
                         std::string(root) + ": nothing in the file is read");
        return false;
    }
    return true;
}

std::optional<std::string> UnreadableConfiguration(const std::string& path, std::string_view root,
                                                   const std::string& displayName) {
    ConfigurationProblems problems;
    XmlConfigDocument doc;
    if (LoadForCheck(doc, path, root, problems)) {
        return std::nullopt;
    }
    std::string report =
        problems.Report(displayName.empty() ? platform::ToNativePath(path) : displayName);
    if (!report.empty() && report.back() == '\n') {
        report.pop_back();
    }
    return report;
}

int LineOf(const std::vector<XmlConfigDocument::ElementInfo>& elements, std::string_view name) {
    for (const XmlConfigDocument::ElementInfo& e : elements) {
        if (e.name == name) {
            return e.line;
        }
    }
    return 0;
}

std::optional<std::string> BoolTextProblem(std::string_view key, std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (upper == "TRUE" || upper == "YES" || upper == "1" || upper == "FALSE" || upper == "NO" ||
        upper == "0") {
        return std::nullopt;
    }
    return std::string(key) + " '" + std::string(text) +
           "' reads as false (true is TRUE, YES or 1 in any case, without blanks)";
}

std::optional<std::string> IntTextProblem(std::string_view key, std::string_view text,
                                          const SettingRange* range) {
    const std::int32_t value = LeadingNumber(text);
    const bool plain =
        !text.empty() &&
        text.find_first_not_of("0123456789", text[0] == '-' ? 1 : 0) == std::string_view::npos &&
        text != "-";
    if (!plain) {
        return std::string(key) + " '" + std::string(text) +
               "' is not a whole number; it reads as " + std::to_string(value);
    }
    if (range != nullptr && (value < range->minimum || value > range->maximum)) {
        std::string allowed =
            range->maximum == std::numeric_limits<std::int32_t>::max()
                ? "at least " + std::to_string(range->minimum)
                : std::to_string(range->minimum) + " to " + std::to_string(range->maximum);
        return std::string(key) + " " + std::string(text) + " is out of range (" + allowed + ")";
    }
    return std::nullopt;
}

std::optional<std::string> ChoiceTextProblem(std::string_view key, std::string_view text,
                                             std::initializer_list<std::string_view> words,
                                             int missing) {
    std::string list;
    int index = 0;
    for (std::string_view w : words) {
        if (w == text) {
            return std::nullopt;
        }
        list += (list.empty() ? "" : ", ") + std::string(w);
        ++index;
    }
    const std::string_view fallback =
        missing >= 0 && missing < static_cast<int>(words.size()) ? *(words.begin() + missing) : "";
    return std::string(key) + " '" + std::string(text) + "' is none of " + list +
           " (exactly so); it reads as " + std::string(fallback);
}

int NumberedIndex(std::string_view name, std::string_view base) {
    if (name.size() <= base.size() || name.substr(0, base.size()) != base) {
        return 0;
    }
    const std::string_view digits = name.substr(base.size());
    if (digits.find_first_not_of("0123456789") != std::string_view::npos || digits[0] == '0' ||
        digits.size() > 9) {
        return 0;
    }
    return std::stoi(std::string(digits));
}

}  // namespace quillbox
