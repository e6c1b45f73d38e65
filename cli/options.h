// The command line of every command, read the GNU way: "-o X", "-oX",
// "--output X" and "--output=X"; "-" and words that do not start with '-'
// are operands; "--" ends the options.
#pragma once

#include <string>
#include <vector>

namespace qzcli {

struct OptionRule {
    const char *shortName;  // "-o", or null
    const char *longName;   // "--output", or null
    bool takesValue;
};

struct GivenOption {
    const OptionRule *rule;
    std::string value;  // empty for a flag
};

struct CommandLine {
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;
};

// Reads args against the rules. False with `why` set ("unknown option
// '-x'", "option -o needs a value") at the first word that does not fit.
bool ReadCommandLine(const std::vector<std::string> &args, const std::vector<OptionRule> &rules,
                     CommandLine &line, std::string &why);

// True when the option given is the rule's (by either of its names).
inline bool Is(const GivenOption &given, const char *name) {
    const OptionRule &s = *given.rule;
    return (s.shortName && std::string(s.shortName) == name) ||
           (s.longName && std::string(s.longName) == name);
}

}  // namespace qzcli
