#include "driver/RunSequence.h"

#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "base/RunError.h"
#include "base/Threads.h"
#include "driver/AtomicFileSet.h"
#include "driver/ConsoleTranscript.h"
#include "driver/ExtraOutputs.h"
#include "driver/KeyWait.h"
#include "driver/Progress.h"
#include "format/NetworkFiles.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "network/Network.h"
#include "random/MersenneTwister.h"

namespace eqnet {

namespace {

int fail(ConsoleTranscript& transcript, std::ostream& console, const std::string& line)
{
    transcript.say(line);
    waitForKey(console);
    return 1;
}

MersenneTwister seededGenerator(const CommandLineOptions& options)
{
    MersenneTwister generator;
    if (options.seed) {
        generator.seedWithWord(*options.seed);
    } else {
        generator.seed();
    }
    return generator;
}

// The four network files and the extra outputs, replacing their targets
// together or not at all.
void writeFiles(const Network& network, const CommandLineOptions& options, ExtraOutputs& extras,
                ConsoleTranscript& transcript)
{
    transcript.writingFiles();
    AtomicFileSet files;
    writeNetworkFiles(network, files, options.folder / options.prefix, transcript, threadsFor(options.threads));
    extras.write(network, files, transcript);
    if (!files.commit()) {
        throw networkWriteError(files.lastError());
    }
}

// From the parameters to the files on disk; every failure is a RunError.
void generateAndWrite(const CommandLineOptions& options, const RunParameters& parameters,
                      ConsoleTranscript& transcript, ExtraOutputs& extras)
{
    transcript.parametersRead(parameters);
    MersenneTwister generator = seededGenerator(options);
    auto poreRows = readPoreStatistics(options.folder, parameters.numPores);
    auto throatRows = readThroatStatistics(options.folder, parameters.numThroatsDesired);
    transcript.generationStarts();
    const Network network =
        generateNetwork(parameters, std::move(poreRows), std::move(throatRows), generator, transcript,
                        options.model);
    writeFiles(network, options, extras, transcript);
    transcript.completed();
}

} // namespace

int runEquivalentNetwork(const CommandLineOptions& options, std::ostream& console)
{
    // Declared first, so that the progress line is wiped only after the
    // transcript that reports to it is gone.
    const auto display = terminalProgress();
    ConsoleTranscript transcript(console, display.get());
    transcript.banner();

    RunParameters parameters;
    try {
        parameters = readRunParameters(options.folder);
    } catch (const RunError& error) {
        return fail(transcript, console, error.what());
    }

    auto outOfMemory = [&] {
        return fail(transcript, console,
                    "not enough memory for a network of " + std::to_string(parameters.numPores) + " pores and "
                        + std::to_string(parameters.numThroatsDesired)
                        + " desired throats (default.dat); expected counts that fit in memory");
    };
    try {
        ExtraOutputs extras(options, options.folder);
        extras.checkTargets();
        generateAndWrite(options, parameters, transcript, extras);
        console << extras.reportText() << std::flush;
    } catch (const RunError& error) {
        return fail(transcript, console, error.what());
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    } catch (const std::length_error&) {
        return outOfMemory();
    }
    waitForKey(console);
    return 0;
}

} // namespace eqnet
