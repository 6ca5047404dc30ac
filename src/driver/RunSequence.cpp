#include "driver/RunSequence.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

#include "base/RunError.h"
#include "base/ShownText.h"
#include "base/Threads.h"
#include "driver/ConsoleTranscript.h"
#include "driver/ExtraOutputs.h"
#include "driver/Guidance.h"
#include "driver/KeyWait.h"
#include "driver/OutOfMemory.h"
#include "driver/Progress.h"
#include "driver/RunClaim.h"
#include "format/NetworkFiles.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "network/Network.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"
#include "storage/OutputTargets.h"
#include "storage/Transaction.h"

namespace eqnet {

namespace {

int fail(ConsoleTranscript& transcript, const std::string& line)
{
    transcript.say(shownText(line));
    return 1;
}

// The error's line, and where it happened on standard error if it says.
int fail(ConsoleTranscript& transcript, std::ostream& errors, const RunError& error)
{
    transcript.say(shownText(error.what()));
    if (!error.where().empty()) {
        errors << shownText(error.where()) << '\n' << std::flush;
    }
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

// The run's files (the four network files and the extra outputs), claimed
// before anything is read, and the inputs, read under their shared lock.
struct RunFiles {
    std::unique_ptr<WriteTransaction> output;
    std::unique_ptr<ReadClaim> inputs;
};

RunFiles claimRunFiles(const CommandLineOptions& options, const ExtraOutputs& extras)
{
    checkNetworkTargets(networkPrefixOf(options));
    extras.checkTargets();
    RunFiles files;
    files.output = std::make_unique<WriteTransaction>(runTargets(options));
    files.inputs = std::make_unique<ReadClaim>(runInputs(options), files.output.get());
    return files;
}

// The four network files and the extra outputs, replacing their targets
// together or not at all.
void writeFiles(const Network& network, const CommandLineOptions& options, ExtraOutputs& extras,
                WriteTransaction& files, ConsoleTranscript& transcript)
{
    transcript.writingFiles();
    try {
        writeNetworkFiles(network, files, networkPrefixOf(options), transcript, threadsFor(options.threads));
        extras.write(network, files, transcript);
        if (!files.commit()) {
            throw networkWriteError(files.lastError());
        }
    } catch (const FileError& error) {
        throw FileError(error.what(), files.failurePlace());
    }
}

// Before the long work: the disk can hold the new network (an error when
// it surely cannot, a warning on standard error when it may not).
void checkRoom(const RunParameters& parameters, WriteTransaction& output, std::ostream& errors)
{
    const auto pores = static_cast<std::uint64_t>(std::max(parameters.numPores, 0));
    const auto throats = static_cast<std::uint64_t>(std::max(parameters.numThroatsDesired, 0));
    const std::string warning
        = output.checkRoom(leastNetworkFileBytes(pores, 0), leastNetworkFileBytes(pores, throats));
    if (!warning.empty()) {
        errors << warning << '\n' << std::flush;
    }
}

// From the parameters to the files on disk; every failure is a RunError.
void generateAndWrite(const CommandLineOptions& options, const RunParameters& parameters, ConsoleTranscript& transcript,
                      ExtraOutputs& extras, RunFiles& files, std::ostream& errors)
{
    transcript.parametersRead(parameters);
    MersenneTwister generator = seededGenerator(options);
    const auto threads = static_cast<int>(threadsFor(options.threads));
    auto poreRows = readPoreStatistics(options.folder, parameters.numPores, threads);
    auto throatRows = readThroatStatistics(options.folder, parameters.numThroatsDesired, threads);
    // The fourth file only where a model choice reads it: the default run
    // never opens it.
    std::vector<ThroatEndRow> throatEndRows;
    if (options.model.readsThroatEnds() && hasThroatEndStatistics(options.folder)) {
        throatEndRows = readThroatEndStatistics(options.folder, parameters.numThroatsDesired, threads);
    }
    // Another run may replace the inputs now.
    files.inputs->release();
    checkRoom(parameters, *files.output, errors);
    transcript.generationStarts();
    const Network network = generateNetwork(parameters, std::move(poreRows), std::move(throatRows), generator,
                                            transcript, options.model, threads, std::move(throatEndRows));
    writeFiles(network, options, extras, *files.output, transcript);
    transcript.completed();
}

// The run up to its final key wait; the exit status.
int runInFolder(const CommandLineOptions& options, std::ostream& console, std::ostream& errors,
                ConsoleTranscript& transcript)
{
    transcript.banner();

    ExtraOutputs extras(options, options.folder, outputFolderOf(options));
    RunFiles files;
    try {
        files = claimRunFiles(options, extras);
    } catch (const RunError& error) {
        return fail(transcript, errors, error);
    }
    RunParameters parameters;
    try {
        parameters = readRunParameters(options.folder);
    } catch (const RunError& error) {
        fail(transcript, errors, error);
        adviseStatisticsFromNetwork(options.folder, errors);
        return 1;
    } catch (const std::bad_alloc&) {
        return fail(transcript,
                    "not enough memory for reading default.dat; expected a parameter file that fits in memory");
    }

    auto outOfMemory = [&] {
        return fail(transcript,
                    "not enough memory for a network of " + std::to_string(parameters.numPores) + " pores and "
                        + std::to_string(parameters.numThroatsDesired)
                        + " desired throats (default.dat); expected counts that fit in memory");
    };
    try {
        generateAndWrite(options, parameters, transcript, extras, files, errors);
        console << extras.reportText() << std::flush;
    } catch (const RunError& error) {
        return fail(transcript, errors, error);
    } catch (...) {
        rethrowUnlessOutOfMemory();
        return outOfMemory();
    }
    return 0;
}

} // namespace

int runEquivalentNetwork(const CommandLineOptions& options, std::ostream& console, std::ostream& errors)
{
    // Declared first, so that the progress line is wiped only after the
    // transcript that reports to it is gone.
    const auto display = terminalProgress();
    ConsoleTranscript transcript(console, display.get());
    const int status = runInFolder(options, console, errors, transcript);
    if (status == 0) {
        adviseRepresentative(options.model, errors);
    }
    if (!options.noWait) {
        waitForKey(console);
    }
    return status;
}

int runEquivalentNetwork(const CommandLineOptions& options, std::ostream& console)
{
    return runEquivalentNetwork(options, console, std::cerr);
}

} // namespace eqnet
