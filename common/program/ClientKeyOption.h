// The client-key options of the dialog modes (--client-key-stdin, --client-key-file FILE and
// --client-key-file=FILE) as rows of a command line. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "common/program/ClientKeyInput.h"
#include "common/program/CommandLine.h"

namespace quillbox {

// Adds the rows that fill source. incomplete gives the outcome for --client-key-file without a
// file (named "--client-key-file", or "--client-key-file=" when the file after "=" is empty);
// "--client-key-stdin=x" goes to the line's handler of unknown options.
void AddClientKeyOptions(CommandLine& line, ClientKeySource& source,
                         const std::function<CommandLine::Outcome(const std::string&)>& incomplete);

// Refuses every other argument: a client key given on the command line with its own text (never
// echoed, no usage), any other unknown option and every word with incomplete's outcome.
void RefuseOtherArguments(
    CommandLine& line, const std::function<CommandLine::Outcome(const std::string&)>& incomplete);

}  // namespace quillbox
