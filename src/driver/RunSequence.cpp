#include "driver/RunSequence.h"

#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "driver/KeyWait.h"
#include "driver/ParameterFile.h"
#include "network/Network.h"
#include "network/RunError.h"
#include "network/TokenReader.h"

namespace eqnet {

namespace {

void sayLine(std::ostream& console, const std::string& line)
{
    console << line << '\n' << std::flush;
}

int fail(std::ostream& console, const std::string& line)
{
    sayLine(console, line);
    waitForKey(console);
    return 1;
}

} // namespace

int runEquivalentNetwork(const CommandLineOptions& options, std::ostream& console, const std::filesystem::path& folder)
{
    sayLine(console, "");
    sayLine(console, "Equivalent Quorvane for Berea Network");
    sayLine(console, "Version: 001 - Work in Progress");

    const auto parameterText = readWholeFile(folder / parameterFileName);
    if (!parameterText) {
        return fail(console, "Error opening input data file.");
    }
    RunParameters parameters;
    try {
        parameters = parseRunParameters(*parameterText);
    } catch (const RunError& error) {
        return fail(console, error.what());
    }

    try {
        auto network = std::make_unique<Network>();
        network->console = &console;
        network->seedWord = options.seed;
        network->folder = folder;
        network->generate(parameters.lengthX, parameters.lengthY, parameters.lengthZ, parameters.numPores,
                          parameters.numThroatsDesired);
    } catch (const RunError& error) {
        return fail(console, error.what());
    } catch (const std::bad_alloc&) {
        return fail(console, "not enough memory for a network of " + std::to_string(parameters.numPores)
                                 + " pores and " + std::to_string(parameters.numThroatsDesired)
                                 + " desired throats (default.dat); expected counts that fit in memory");
    } catch (const std::length_error&) {
        return fail(console, "not enough memory for a network of " + std::to_string(parameters.numPores)
                                 + " pores and " + std::to_string(parameters.numThroatsDesired)
                                 + " desired throats (default.dat); expected counts that fit in memory");
    }
    waitForKey(console);
    return 0;
}

} // namespace eqnet
