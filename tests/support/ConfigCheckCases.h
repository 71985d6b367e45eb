// The shape both programs' configuration-check tests share: a sound file of one element a line,
// faults made by replacing lines, and each expected problem looked for with its line.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "xmlconfig/ConfigurationCheck.h"

namespace quillbox::test {

struct ExpectedProblem {
    int line;
    const char* text;
};

struct ConfigFaultCase {
    const char* title;
    std::map<int, std::string> replaced;  // line number -> its new text
    std::vector<ExpectedProblem> expected;
};

// The lines with the replaced ones (numbered from 1) put in, one text.
inline std::string WithLinesReplaced(const std::vector<std::string>& lines,
                                     const std::map<int, std::string>& replaced) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto it = replaced.find(static_cast<int>(i + 1));
        text += (it == replaced.end() ? lines[i] : it->second) + "\n";
    }
    return text;
}

inline std::string Listed(const std::vector<ConfigProblem>& problems) {
    std::string text;
    for (const ConfigProblem& p : problems) {
        text += std::to_string(p.line) + ": " + p.text + "\n";
    }
    return text;
}

// Every case's expected problems are among what check finds for its replaced lines.
template <class Check>
void ExpectEveryFaultFound(std::span<const ConfigFaultCase> cases, Check check) {
    for (const ConfigFaultCase& c : cases) {
        SCOPED_TRACE(c.title);
        const std::vector<ConfigProblem> problems = check(c.replaced);
        for (const ExpectedProblem& e : c.expected) {
            bool found = false;
            for (const ConfigProblem& p : problems) {
                found = found || (p.line == e.line && p.text.find(e.text) != std::string::npos);
            }
            EXPECT_TRUE(found) << "line " << e.line << ": " << e.text << "\nfound:\n"
                               << Listed(problems);
        }
    }
}

}  // namespace quillbox::test
