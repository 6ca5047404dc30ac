#include <cstdio>
#include <iostream>
#include <string>

#include "driver/CommandLine.h"
#include "driver/ConsoleOutput.h"
#include "driver/RunSequence.h"
#include "driver/SignalCleanup.h"
#include "driver/Version.h"

int main(int argc, char** argv)
{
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
        std::cout << eqnet::versionLine << '\n';
        return 0;
    }
    eqnet::signalCleanup::install();
    eqnet::ConsoleOutput console;
    return console.finish(eqnet::runEquivalentNetwork(*options, console));
}
