#pragma once

#include <filesystem>
#include <string>

namespace eqnet {

class OptionParser;
struct FlowOptions;

// --water-resistivity X and --clay-resistivity X into `flow`. Without a
// value the reason is the name, `missingWords` (" takes " or " needs a
// value: ") and what the option takes.
void addResistivities(OptionParser& parser, FlowOptions& flow, const char* missingWords);

// The words of a command that reads one network beside its options: at
// most one, the network's PREFIX ("-" too); any other word from "-" on is
// an unknown option.
void takeNetworkPrefix(OptionParser& parser, std::filesystem::path& prefix);

// An output of a command that reads the network PREFIX_*.dat: a file in an
// existing folder, not a special file and none of the network's own files.
// `option` names it in the error ("--json \"x\""); `what` says what it holds.
void checkFigureTarget(const std::filesystem::path& target, const std::filesystem::path& prefix,
                       const std::string& option, const char* what);

} // namespace eqnet
