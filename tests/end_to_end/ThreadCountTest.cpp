#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileBytes.h"
#include "RunFolder.h"
#include "driver/ConsoleTranscript.h"
#include "flow/Flow.h"
#include "format/NetworkFiles.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "input/TokenReader.h"
#include "network/Network.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"
#include "storage/AtomicFileSet.h"

namespace eqnet {
namespace {

using testing::RunFolder;

// The console transcript and the four network files of one whole run in
// the folder, with reading, connection and writing on `threads` threads.
std::vector<std::string> runWithThreads(const RunFolder& folder, int threads)
{
    const auto parameterText = readWholeFile(folder.path() / "default.dat");
    EXPECT_TRUE(parameterText.has_value());
    const RunParameters parameters = parseRunParameters(parameterText.value_or(""));
    std::ostringstream console;
    ConsoleTranscript transcript(console, nullptr);
    MersenneTwister generator;
    generator.seedWithWord(11u);
    const Network network = generateNetwork(parameters, readPoreStatistics(folder.path(), parameters.numPores, threads),
                                            readThroatStatistics(folder.path(), parameters.numThroatsDesired, threads),
                                            generator, transcript, {}, threads);
    AtomicFileSet files;
    writeNetworkFiles(network, files, folder.path() / defaultNetworkPrefix, transcript, static_cast<unsigned>(threads));
    EXPECT_TRUE(files.commit()) << files.lastError();
    std::vector<std::string> outputs{console.str()};
    for (const char* name : networkFileNames) {
        outputs.push_back(testing::readFileBytes(folder.path() / name));
    }
    return outputs;
}

// Every figure and field of a flow computation, bit for bit.
std::vector<double> figuresOf(const FlowResult& result, const FlowFields& fields)
{
    std::vector<double> figures{result.permeability, result.formationFactor, result.porosity};
    for (const SolveFigures& solve : {result.pressure, result.voltage}) {
        figures.insert(
            figures.end(),
            {solve.inletFlux, solve.outletFlux, solve.relativeResidual, static_cast<double>(solve.iterations)});
    }
    for (const std::vector<double>* field : {&fields.pressure, &fields.voltage, &fields.flux, &fields.current}) {
        figures.insert(figures.end(), field->begin(), field->end());
    }
    return figures;
}

TEST(ThreadCount, FlowFiguresAreTheSameOnOneTwoAndAllCores)
{
    // Enough flowing pores for the set-up to build each level's rows in
    // many pieces on the threads.
    RunFolder folder;
    const auto made
        = testing::runProgram(EQNET_MAKE_STATISTICS, {"--pores", "60000", "--seed", "5", "--out", "."}, folder.path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const auto parameterText = readWholeFile(folder.path() / "default.dat");
    ASSERT_TRUE(parameterText.has_value());
    const RunParameters parameters = parseRunParameters(*parameterText);
    MersenneTwister generator;
    generator.seedWithWord(5u);
    const Network network = generateNetwork(parameters, readPoreStatistics(folder.path(), parameters.numPores),
                                            readThroatStatistics(folder.path(), parameters.numThroatsDesired),
                                            generator, silentObserver(), {}, 4);
    FlowOptions options;
    options.threads = 1;
    FlowFields fields;
    const FlowResult single = computeFlow(network, options, &fields);
    ASSERT_TRUE(single.flows);
    ASSERT_GT(single.flowingPores, 40000);
    const std::vector<double> expected = figuresOf(single, fields);
    const auto cores = std::max(3u, std::thread::hardware_concurrency());
    for (const unsigned threads : {2u, cores}) {
        options.threads = threads;
        EXPECT_EQ(figuresOf(computeFlow(network, options, &fields), fields), expected) << threads << " threads";
    }
    // And from the problem of a network handed over, as eqnet flow solves it.
    Network copy = network;
    options.threads = cores;
    EXPECT_EQ(figuresOf(computeFlow(flowProblemOf(std::move(copy), options), &fields), fields), expected);
}

TEST(ThreadCount, WholeRunsWriteTheSameFilesOnOneTwoAndAllCores)
{
    // Enough pores for several grid levels, many chunks of queries per
    // thread, turns that run past their lists and statistics files parsed
    // in several chunks.
    RunFolder folder;
    const auto made
        = testing::runProgram(EQNET_MAKE_STATISTICS, {"--pores", "40000", "--seed", "3", "--out", "."}, folder.path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;

    const std::vector<std::string> single = runWithThreads(folder, 1);
    ASSERT_GT(single[4].size(), 1000000u); // link2 holds a line per throat
    const int cores = std::max(3, static_cast<int>(std::thread::hardware_concurrency()));
    // From 4 threads on the four files are written at the same time.
    for (const int threads : {2, 4, cores}) {
        const std::vector<std::string> parallel = runWithThreads(folder, threads);
        EXPECT_EQ(parallel[0], single[0]) << "console, " << threads << " threads";
        for (std::size_t file = 0; file < networkFileNames.size(); ++file) {
            EXPECT_TRUE(parallel[file + 1] == single[file + 1])
                << networkFileNames[file] << ", " << threads << " threads";
        }
    }
}

TEST(ReadStatistics, SortsThroatRowsByRadiusKeepingTheFileOrderOfEqualRadii)
{
    RunFolder folder;
    folder.write("PoreData.txt", "1 1e-15 1e-5 0.03 1e-5\n");
    // Column 2 numbers the rows in file order; -0 and 0 are equal radii.
    folder.write("throatData.txt",
                 "3e-6 1 0 0 0\n1e-6 2 0 0 0\n3e-6 3 0 0 0\n0 4 0 0 0\n"
                 "1e-6 5 0 0 0\n-0 6 0 0 0\n3e-6 7 0 0 0\n2e-6 8 0 0 0\n");
    NetworkGenerator network;
    network.storeParameters(1e-3, 1e-3, 1e-3, 1, 8);
    network.storeSortedStatistics(readPoreStatistics(folder.path(), 1), readThroatStatistics(folder.path(), 8), 3);
    std::vector<double> fileRows;
    for (const ThroatDataRow& row : network.throatData) {
        fileRows.push_back(row.shapeFactor);
    }
    EXPECT_EQ(fileRows, (std::vector<double>{4, 6, 2, 5, 8, 1, 3, 7}));
}

} // namespace
} // namespace eqnet
