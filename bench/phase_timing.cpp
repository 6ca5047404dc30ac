// Times the phases of one whole run, with the fast connection and assignment
// or with the plain reference scans, and writes the four network files like
// eqnet does. Usage: eqnet-bench-phases [--reference] [--seed N] [--threads N] [FOLDER]
// Prints one line: "phases <path> read <s> place <s> connect <s> assign <s> write <s> total <s> threads <n>".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "BenchTiming.h"
#include "ReferencePhases.h"
#include "base/RunError.h"
#include "format/NetworkFiles.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"
#include "storage/AtomicFileSet.h"

namespace {

using bench::secondsSince;

// Filled by parseOptions and unpacked in main by a structured binding, which goes by member order
// and not by name: swapping seed and threads here would still compile and exchange their values.
struct Options {
    bool reference = false;
    std::uint32_t seed = 1;
    int threads = 1;
    std::string folder = ".";
};

Options parseOptions(int argc, char** argv)
{
    Options options;
    // An argument that matches no branch is taken as the folder, and the last such argument wins.
    // An option that needs a value but stands last also lands there, so a trailing "--seed"
    // becomes the folder name.
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--reference") {
            options.reference = true;
        } else if (argument == "--seed" && k + 1 < argc) {
            options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++k], nullptr, 10));
        } else if (argument == "--threads" && k + 1 < argc) {
            // atoi gives 0 for text that is not a number, so "--threads x" and "--threads 0" both
            // run on one thread.
            options.threads = std::max(1, std::atoi(argv[++k]));
        } else {
            options.folder = argument;
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const auto [reference, seed, threads, folder] = parseOptions(argc, argv);
    try {
        // Stays fixed for the total, while `phase` is reset before each later phase; the read
        // phase is measured from here too.
        const auto start = std::chrono::steady_clock::now();
        const eqnet::RunParameters parameters = eqnet::readRunParameters(folder);
        eqnet::NetworkGenerator network;
        network.storeParameters(parameters.lengthX, parameters.lengthY, parameters.lengthZ, parameters.numPores,
                                parameters.numThroatsDesired);
        // The reference run is single-threaded whatever --threads says; the same choice is
        // repeated at placing, finishing and writing.
        const int readThreads = reference ? 1 : threads;
        network.storeSortedStatistics(eqnet::readPoreStatistics(folder, parameters.numPores, readThreads),
                                      eqnet::readThroatStatistics(folder, parameters.numThroatsDesired, readThreads),
                                      readThreads);
        const double read = secondsSince(start);

        auto phase = std::chrono::steady_clock::now();
        eqnet::MersenneTwister generator;
        // Only placePores draws from this generator, so both paths start placing from the same
        // seeded state.
        generator.seedWithWord(seed);
        network.placePores(generator, eqnet::silentObserver(), reference ? 1 : threads);
        const double place = secondsSince(phase);

        phase = std::chrono::steady_clock::now();
        if (reference) {
            // Makes the interior throats only, so finishConnection has to follow before properties
            // are assigned; the fast branch does its connecting in one call.
            eqnet::reference::makeInteriorThroats(network);
            network.finishConnection();
        } else {
            network.connectThroats(eqnet::silentObserver(), threads, false); // as eqnet: the matching sorts the keys
        }
        const double connect = secondsSince(phase);

        phase = std::chrono::steady_clock::now();
        if (reference) {
            eqnet::reference::assignThroatProperties(network);
        } else {
            network.assignThroatProperties(eqnet::silentObserver(), threads);
        }
        // Both paths share these two closing steps, and their time counts as "assign".
        network.renumberReservoirEnds();
        network.finishNetwork(reference ? 1 : threads);
        const double assign = secondsSince(phase);

        phase = std::chrono::steady_clock::now();
        eqnet::AtomicFileSet files;
        eqnet::writeNetworkFiles(network, files, std::filesystem::path(folder) / eqnet::defaultNetworkPrefix,
                                 eqnet::silentObserver(), static_cast<unsigned>(reference ? 1 : threads));
        // The commit falls inside the write time. A failure is rethrown as an error caught below,
        // so the exit status is 1 and no timing line appears.
        if (!files.commit()) {
            throw eqnet::networkWriteError(files.lastError());
        }
        const double write = secondsSince(phase);
        // The total is read while this line is being printed, so it also covers the small gaps
        // between phases and can slightly exceed their sum.
        std::printf("phases %s read %.3f place %.3f connect %.3f assign %.3f write %.3f total %.3f threads %d\n",
                    reference ? "reference" : "fast", read, place, connect, assign, write, secondsSince(start),
                    reference ? 1 : threads);
    } catch (const eqnet::RunError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
