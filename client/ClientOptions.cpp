#include "client/ClientOptions.h"

namespace quillbox::client {

std::optional<int> ParseClientOptions(int argc, const char* const* argv,
                                      const ProgramOptionRules& rules, ClientOptions& options) {
    CommandLine line;
    AddProgramOptions(line, rules, options);
    for (auto [name, flag] :
         {std::pair{"--once", &options.once}, std::pair{"--status", &options.status},
          std::pair{"--dry-run", &options.dryRun},
          std::pair{"--allow-deletions", &options.allowDeletions}}) {
        line.Flag(name, [flag = flag] {
            *flag = true;
            return CommandLine::Outcome::Next();
        });
    }
    for (auto [name, target] :
         {std::pair{"--versions", &options.versionsOf}, std::pair{"--restore", &options.restore},
          std::pair{"--at", &options.at}, std::pair{"--pause", &options.pause},
          std::pair{"--resume", &options.resume}}) {
        line.Value(name, [name = name, target = target](const std::string& value, bool) {
            if (value.empty()) {
                return CommandLine::Outcome::Error(std::string(name) + " needs a value");
            }
            *target = value;
            return CommandLine::Outcome::Next();
        });
    }
    return ReadProgramArguments(argc, argv, rules, line);
}

}  // namespace quillbox::client
