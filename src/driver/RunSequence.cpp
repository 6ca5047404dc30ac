#include "driver/RunSequence.h"

#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "driver/ExtraOutputs.h"
#include "driver/KeyWait.h"
#include "input/ParameterFile.h"
#include "driver/Progress.h"
#include "network/Network.h"
#include "base/RunError.h"
#include "input/TokenReader.h"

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

    auto outOfMemory = [&] {
        return fail(console, "not enough memory for a network of " + std::to_string(parameters.numPores)
                                 + " pores and " + std::to_string(parameters.numThroatsDesired)
                                 + " desired throats (default.dat); expected counts that fit in memory");
    };
    try {
        ExtraOutputs extras(options, folder);
        extras.checkTargets();
        // Declared before the network, so that it is wiped only after the
        // network that reports to it is gone.
        const auto display = terminalProgress();
        auto network = std::make_unique<Network>();
        network->console = &console;
        network->seedWord = options.seed;
        network->folder = folder;
        if (display) {
            network->progress = [&display](const char* phase, double share) { display->update(phase, share); };
        }
        extras.attach(*network);
        network->generate(parameters.lengthX, parameters.lengthY, parameters.lengthZ, parameters.numPores,
                          parameters.numThroatsDesired);
        console << extras.reportText() << std::flush;
    } catch (const RunError& error) {
        return fail(console, error.what());
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (const std::length_error&) {
        return outOfMemory();
    }
    waitForKey(console);
    return 0;
}

} // namespace eqnet
