/*
 * Picks a command by the first argument and hands it the remaining words; anything that is not a
 * command name goes to a generating run. Each runner parses first and answers a refused line on
 * cerr or a help request on cout, before a command starts. The command then writes to a
 * ConsoleOutput, whose finish() turns the command's status into that of the process.
 */
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "base/ShownText.h"
#include "driver/CommandLine.h"
#include "driver/CompareCommand.h"
#include "driver/ConsoleOutput.h"
#include "driver/DrainageCommand.h"
#include "driver/FlowCommand.h"
#include "driver/MemoryPolicy.h"
#include "driver/RunSequence.h"
#include "driver/StatisticsCommand.h"
#include "driver/Version.h"
#include "storage/SignalCleanup.h"

namespace {

// "eqnet statistics ...": statistics files from a network or resampled.
int runStatistics(int argc, const char* const* argv)
{
    const auto parsed = eqnet::parseStatisticsCommandLine(argc, argv);
    if (!parsed.options) {
        // The reason can quote words from the command line, so it is made fit for display before
        // it reaches the terminal.
        std::cerr << eqnet::shownText(parsed.error) << '\n';
        return parsed.exitStatus;
    }
    if (parsed.options->showHelp) {
        std::cout << eqnet::statisticsUsageText();
        return 0;
    }
    // Installed after parsing and help, which make no files, and before the command can make its
    // first one.
    eqnet::signalCleanup::install();
    eqnet::ConsoleOutput console;
    // The command runs while the argument is evaluated, so finish() comes after its last output
    // and knows its status.
    return console.finish(eqnet::runStatisticsCommand(*parsed.options, console));
}

// "eqnet flow ...": permeability and formation factor of a network.
int runFlow(int argc, const char* const* argv)
{
    std::string error;
    const auto options = eqnet::parseFlowCommandLine(argc, argv, error);
    if (!options) {
        std::cerr << eqnet::shownText(error) << '\n';
        return 2;
    }
    if (options->showHelp) {
        std::cout << eqnet::flowUsageText();
        return 0;
    }
    eqnet::signalCleanup::install();
    eqnet::ConsoleOutput console;
    return console.finish(eqnet::runFlowCommand(*options, console));
}

// "eqnet compare A B ...": two networks side by side.
int runCompare(int argc, const char* const* argv)
{
    std::string error;
    const auto options = eqnet::parseCompareCommandLine(argc, argv, error);
    if (!options) {
        std::cerr << eqnet::shownText(error) << '\n';
        return 2;
    }
    if (options->showHelp) {
        std::cout << eqnet::compareUsageText();
        return 0;
    }
    eqnet::ConsoleOutput console;
    return console.finish(eqnet::runCompareCommand(*options, console));
}

// "eqnet drainage ...": capillary pressure, relative permeabilities and
// resistivity index of a network's primary drainage.
int runDrainage(int argc, const char* const* argv)
{
    std::string error;
    const auto options = eqnet::parseDrainageCommandLine(argc, argv, error);
    if (!options) {
        std::cerr << eqnet::shownText(error) << '\n';
        return 2;
    }
    if (options->showHelp) {
        std::cout << eqnet::drainageUsageText();
        return 0;
    }
    eqnet::signalCleanup::install();
    eqnet::ConsoleOutput console;
    return console.finish(eqnet::runDrainageCommand(*options, console));
}

// True for an existing folder; otherwise prints the one line that says so,
// the name shown with its control characters escaped.
bool isExistingFolder(const char* option, const std::filesystem::path& folder)
{
    // The error_code overload does not throw, so a path that cannot be examined counts as no
    // folder.
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        return true;
    }
    std::cerr << "eqnet: " << option << " \"" << eqnet::shownName(folder)
              << "\": no such folder; expected an existing folder\n";
    return false;
}

// "eqnet [options]": a generating run.
int runGeneration(int argc, const char* const* argv)
{
    std::string error;
    const auto options = eqnet::parseCommandLine(argc, argv, error);
    if (!options) {
        std::cerr << eqnet::shownText(error) << '\n';
        return 2;
    }
    if (options->showHelp) {
        std::cout << eqnet::usageText();
        return 0;
    }
    // Comes after the help test: with both options given, help is shown.
    if (options->showVersion) {
        std::cout << eqnet::versionLine << '\n' << "eqnet " << eqnet::projectVersion << '\n';
        return 0;
    }
    // --dir is tested first and the tests stop at the first failure, so one line is printed even
    // if both folders are missing. The status is 1 and not 2, as the words themselves were
    // accepted.
    if (!isExistingFolder("--dir", options->folder)
        || (options->outFolder && !isExistingFolder("--out", *options->outFolder))) {
        return 1;
    }
    eqnet::signalCleanup::install();
    eqnet::ConsoleOutput console;
    return console.finish(eqnet::runEquivalentNetwork(*options, console));
}

} // namespace

int main(int argc, char** argv)
{
    // Called before any command is chosen, so it applies to all of them.
    eqnet::keepLargeBlocksApart();
    // Without arguments the command is empty, matches no name and leads to a generating run.
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "statistics") {
        // Skips the program's name and the command word: "eqnet statistics A" has argc 3 and
        // passes on just "A".
        return runStatistics(argc - 2, argv + 2);
    }
    if (command == "flow") {
        return runFlow(argc - 2, argv + 2);
    }
    if (command == "compare") {
        return runCompare(argc - 2, argv + 2);
    }
    if (command == "drainage") {
        return runDrainage(argc - 2, argv + 2);
    }
    // Skips the program's name alone, because the first word is already an option of this run:
    // "eqnet --help" passes on "--help".
    return runGeneration(argc - 1, argv + 1);
}
