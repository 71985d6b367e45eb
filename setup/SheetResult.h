// What "Install" of a sheet gives: the values for the installation, or the message box text
// to show while the sheet stays open.
#pragma once

#include <optional>
#include <string>

namespace quillbox::setup {

template <typename Values>
struct SheetResult {
    std::optional<Values> values;
    std::string message;  // set when values is empty
};

}  // namespace quillbox::setup
