// Times the read phase of a run alone: "default.dat", the pore and throat
// statistics and the sort of the throat rows, as a run does them, and the
// peak resident memory of the process afterwards.
// Usage: eqnet-bench-read [--threads N] [FOLDER]
// Prints one line: "read <s> pores <n> throats <n> peak <MiB> threads <n>".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/RunError.h"
#include "input/ParameterFile.h"
#include "input/StatisticsFiles.h"
#include "network/Network.h"

namespace {

// VmHWM of this process, in kiB (0 when it cannot be read).
long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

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
        eqnet::Network network;
        network.storeParameters(parameters.lengthX, parameters.lengthY, parameters.lengthZ, parameters.numPores,
                                parameters.numThroatsDesired);
        network.readStatistics(eqnet::readPoreStatistics(folder, parameters.numPores, threads),
                               eqnet::readThroatStatistics(folder, parameters.numThroatsDesired, threads), threads);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("read %.3f pores %d throats %d peak %.1f threads %d\n", seconds, parameters.numPores,
                    parameters.numThroatsDesired, static_cast<double>(peakResidentKiB()) / 1024.0, threads);
    } catch (const eqnet::RunError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
