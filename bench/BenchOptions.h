// The benchmarks' command-line values: comma-separated lists such as `--files 10000,100000`.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace quillbox::bench {

inline std::vector<std::string> NameList(const std::string& value) {
    std::vector<std::string> names;
    std::stringstream list(value);
    for (std::string name; std::getline(list, name, ',');) {
        names.push_back(name);
    }
    return names;
}

// An item that is no number counts as 0, as the single-number options take it.
inline std::vector<int> NumberList(const std::string& value) {
    std::vector<int> numbers;
    for (const std::string& item : NameList(value)) {
        numbers.push_back(std::atoi(item.c_str()));
    }
    return numbers;
}

}  // namespace quillbox::bench
