// Times the read phase of a run alone: "default.dat", the pore and throat
// statistics and the sort of the throat rows, as a run does them, and the
// peak resident memory of the process afterwards.
// Usage: eqnet-bench-read [--threads N] [FOLDER]
// Prints one line: "read <s> (pores <s> throats <s> sort <s>) rows <pores> <throats>
// peak <MiB> MiB threads <n>".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "BenchTiming.h"
#include "base/RunError.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "network/NetworkGenerator.h"

namespace {

using bench::secondsSince;

using bench::peakResidentKiB;

} // namespace

int main(int argc, char** argv)
{
    int threads = 1;
    std::string folder = ".";
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--threads" && k + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++k]));
        } else {
            folder = argument;
        }
    }
    try {
        const auto start = std::chrono::steady_clock::now();
        const eqnet::RunParameters parameters = eqnet::readRunParameters(folder);
        eqnet::NetworkGenerator network;
        network.storeParameters(parameters.lengthX, parameters.lengthY, parameters.lengthZ, parameters.numPores,
                                parameters.numThroatsDesired);
        auto poreRows = eqnet::readPoreStatistics(folder, parameters.numPores, threads);
        const double pores = secondsSince(start);
        auto throatRows = eqnet::readThroatStatistics(folder, parameters.numThroatsDesired, threads);
        const double throats = secondsSince(start);
        network.storeSortedStatistics(std::move(poreRows), std::move(throatRows), threads);
        const double seconds = secondsSince(start);
        std::printf("read %.3f (pores %.3f throats %.3f sort %.3f) rows %d %d peak %.1f MiB threads %d\n", seconds,
                    pores, throats - pores, seconds - throats, parameters.numPores, parameters.numThroatsDesired,
                    static_cast<double>(peakResidentKiB()) / 1024.0, threads);
    } catch (const eqnet::RunError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
