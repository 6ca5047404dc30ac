#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "driver/CommandLine.h"
#include "driver/ConsoleOutput.h"
#include "driver/RunSequence.h"
#include "driver/SignalCleanup.h"
#include "driver/StatisticsCommand.h"
#include "driver/Version.h"

namespace {

// "eqnet statistics ...": statistics files from a network or resampled.
int runStatistics(int argc, const char* const* argv)
{
    const auto parsed = eqnet::parseStatisticsCommandLine(argc, argv);
    if (!parsed.options) {
        std::cerr << parsed.error << '\n';
        return parsed.exitStatus;
    }
    if (parsed.options->showHelp) {
        std::cout << eqnet::statisticsUsageText();
        return 0;
    }
    return eqnet::runStatisticsCommand(*parsed.options, std::cout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "statistics") {
        return runStatistics(argc - 2, argv + 2);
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
        std::cout << eqnet::versionLine << '\n';
        return 0;
    }
    std::error_code folderError;
    if (!std::filesystem::is_directory(options->folder, folderError)) {
        std::cerr << "eqnet: --dir \"" << options->folder.string() << "\": no such folder; expected an existing folder\n";
        return 1;
    }
    eqnet::signalCleanup::install();
    eqnet::ConsoleOutput console;
    return console.finish(eqnet::runEquivalentNetwork(*options, console));
}
