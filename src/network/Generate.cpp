#include <algorithm>
#include <string>

#include "network/Network.h"
#include "base/RunError.h"
#include "input/StatisticsFiles.h"
#include "input/TokenReader.h"
#include "format/NumberFormat.h"
#include "random/MersenneTwister.h"

namespace eqnet {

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

void Network::readStatistics()
{
    {
        const auto text = readWholeFile(folder / poreStatisticsFileName);
        if (!text) {
            throw RunError("Opening pore coordination number distrubtion data failed");
        }
        poreData = parsePoreStatistics(*text, numPores);
    }
    const auto text = readWholeFile(folder / throatStatisticsFileName);
    if (!text) {
        throw RunError("opening throat radius input file failed");
    }
    throatData = parseThroatStatistics(*text, numThroatsDesired);
    // Stable, so rows of equal radius keep their file order on every machine.
    std::stable_sort(throatData.begin(), throatData.end(),
                     [](const ThroatDataRow& a, const ThroatDataRow& b) { return a.radius < b.radius; });
}

} // namespace eqnet
