#include <cstdio>
#include <iostream>
#include <string>

#include "driver/CommandLine.h"
#include "driver/FlowCommand.h"
#include "driver/RunSequence.h"

namespace {

int flowCommand(int argc, const char* const* argv)
{
    std::string error;
    const auto options = eqnet::parseFlowCommandLine(argc, argv, error);
    if (!options) {
        std::cerr << error << '\n';
        return 2;
    }
    if (options->showHelp) {
        std::cout << eqnet::flowUsageText();
        return 0;
    }
    return eqnet::runFlowCommand(*options, std::cout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "flow") {
        return flowCommand(argc - 2, argv + 2);
    }
    std::string error;
    const auto options = eqnet::parseCommandLine(argc - 1, argv + 1, error);
    if (!options) {
        std::cerr << error << '\n';
        return 2;
    }
    if (options->showHelp) {
        std::cout << eqnet::usageText();
        return 0;
    }
    if (options->showVersion) {
        std::cout << "Version: 001 - Work in Progress\n";
        return 0;
    }
    return eqnet::runEquivalentNetwork(*options, std::cout);
}
