/*
 * Splits a command's words, in one pass from left to right, into options matched against a rule
 * table by short or long name, and operands. Each matched option keeps a pointer to its rule, so
 * the table must outlive the CommandLine. A word starting with '-' that fits no rule stops the
 * pass with a reason. Options and operands may be mixed in any order.
 */
#include "cli/options.h"

namespace qzcli {
namespace {

const OptionRule *Find(const std::vector<OptionRule> &rules, const std::string &name) {
    for (const OptionRule &s : rules)
        if ((s.shortName && name == s.shortName) || (s.longName && name == s.longName)) return &s;
    return nullptr;
}

}  // namespace

bool ReadCommandLine(const std::vector<std::string> &args, const std::vector<OptionRule> &rules,
                     CommandLine &line, std::string &why) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
            line.operands.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" and "-nVALUE" carry their value in the same word.
        std::string name = a, value;
        bool hasValue = false;
        // "-o5" gives name "-o" and value "5". A long word without '=' keeps the whole word as its
        // name.
        if (a.rfind("--", 0) == 0) {
            const size_t eq = a.find('=');
            if (eq != std::string::npos) {
                name = a.substr(0, eq);
                value = a.substr(eq + 1);
                hasValue = true;
            }
        } else if (a.size() > 2) {
            name = a.substr(0, 2);
            value = a.substr(2);
            hasValue = true;
        }
        const OptionRule *rule = Find(rules, name);
        // A flag given a value, such as "--json=1" or "-hx", is reported as unknown, with the
        // whole word.
        if (!rule || (!rule->takesValue && hasValue)) {
            why = "unknown option '" + a + "'";
            return false;
        }
        if (rule->takesValue && !hasValue) {
            if (i + 1 >= args.size()) {
                why = "option " + name + " needs a value";
                return false;
            }
            value = args[++i];
        }
        line.options.push_back({rule, value});
    }
    return true;
}

}  // namespace qzcli
