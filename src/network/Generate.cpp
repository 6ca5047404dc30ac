#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "network/Network.h"
#include "base/Parallel.h"
#include "base/RunError.h"
#include "input/StatisticsFiles.h"
#include "input/TokenReader.h"
#include "format/NumberFormat.h"
#include "random/MersenneTwister.h"

namespace eqnet {

namespace {

// Rows of equal radius keep their file order, so the order is the same on
// every machine. Sorting (radius, row) pairs moves 16 bytes a step instead
// of a whole row; the rows then move once, into their places. The pairs are
// all distinct, so the order is unique, whatever the number of threads.
void sortByRadiusKeepingFileOrder(std::vector<ThroatDataRow>& rows, int threads)
{
    constexpr std::size_t rowsPerChunk = 1 << 16;
    std::vector<std::pair<double, std::size_t>> order(rows.size());
    parallelFor(rows.size(), rowsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) {
            order[row] = {rows[row].radius, row};
        }
    });
    parallelSort(order, [](const auto& a, const auto& b) {
        return keyLess(a.first, b.first) || (!keyLess(b.first, a.first) && a.second < b.second);
    }, threads);
    std::vector<ThroatDataRow> sorted(rows.size());
    parallelFor(rows.size(), rowsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t place = begin; place < end; ++place) {
            sorted[place] = rows[order[place].second];
        }
    });
    rows = std::move(sorted);
}

} // namespace

void Network::generate(double lengthXArg, double lengthYArg, double lengthZArg, int numPoresArg,
                       int numThroatsDesiredArg)
{
    storeParameters(lengthXArg, lengthYArg, lengthZArg, numPoresArg, numThroatsDesiredArg);

    say("");
    say("Input data read in from default data file.");
    say("Dimension of equivalent network desired:\t" + formatConsoleDouble(lengthX) + "m X "
        + formatConsoleDouble(lengthY) + "m X " + formatConsoleDouble(lengthZ) + "m");
    say("Number of pores =\t\t\t\t" + std::to_string(numPores));
    say("Desired number of throats =\t\t\t" + std::to_string(numThroatsDesired));

    MersenneTwister generator;
    if (seedWord) {
        generator.seedWithWord(*seedWord);
    } else {
        generator.seed();
    }

    readStatistics();

    say("");
    say("Equivalent network generation in progress: ");

    placePores(generator);
    connectThroats();
    assignThroatProperties();
    renumberReservoirEnds();
    writeNetworkFiles();

    say("Equivalent network generation succesfully completed.");
}

void Network::storeParameters(double lengthXArg, double lengthYArg, double lengthZArg, int numPoresArg,
                              int numThroatsDesiredArg)
{
    lengthX = lengthXArg;
    lengthY = lengthYArg;
    lengthZ = lengthZArg;
    numPores = numPoresArg;
    numThroatsDesired = numThroatsDesiredArg;
    boundaryWidth = lengthX * boundarySlabFraction;
}

void Network::readStatistics(int threads)
{
    {
        const auto text = readWholeFile(folder / poreStatisticsFileName);
        if (!text) {
            throw RunError("Opening pore coordination number distrubtion data failed");
        }
        poreData = parsePoreStatistics(*text, numPores, threads);
    }
    const auto text = readWholeFile(folder / throatStatisticsFileName);
    if (!text) {
        throw RunError("opening throat radius input file failed");
    }
    throatData = parseThroatStatistics(*text, numThroatsDesired, threads);
    sortByRadiusKeepingFileOrder(throatData, threads);
}

} // namespace eqnet
