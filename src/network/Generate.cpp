/*
 * Runs the whole generation of a network: stores the parameters and tables, places the pores,
 * joins them with throats, gives each throat its properties, then adjusts lengths and clay and
 * hands the network over. The steps work on the generator object's shared members, so each relies
 * on what earlier ones left there. The model options choose between variants of a step, and the
 * free function checks the pore table before any of it starts.
 */
#include <string>
#include <utility>

#include "base/ReleaseMemory.h"
#include "base/RunError.h"
#include "input/Statistics.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

Network NetworkGenerator::generate(const RunParameters& parameters, std::vector<PoreDataRow> poreRows,
                                   std::vector<ThroatDataRow> throatRows, MersenneTwister& generator,
                                   PhaseObserver& observer, const ModelOptions& modelOptions, int threads,
                                   std::vector<ThroatEndRow> throatEndRows)
{
    storeParameters(parameters.lengthX, parameters.lengthY, parameters.lengthZ, parameters.numPores,
                    parameters.numThroatsDesired);
    storeSortedStatistics(std::move(poreRows), std::move(throatRows), threads, std::move(throatEndRows));
    poreTableVolume = volumeOf(poreData);
    throatTableVolume = volumeOf(throatData);
    applyModelOptions(modelOptions, threads);
    // This step and the later ones that are passed the generator draw from one random sequence, so
    // changing their order changes the network a given seed yields.
    placePores(generator, observer, threads);
    if (model.reachCoordination) {
        makeInteriorThroatsByDraw(generator, observer, threads);
        finishConnection(observer, threads);
    } else {
        // Only the rank matching reads the sorted keys; it sorts them with its own sort.
        connectThroats(observer, threads, false);
    }
    // The size keys serve the rank matching only: an assignment that draws
    // rows gives their memory back first.
    if (!ranksBySizeKeys()) {
        releaseMemory(sortedThroatSizeKeys);
        releaseMemory(sizeKeysByThroat);
    }
    // The first option that holds wins. Rows from ends without any size classes falls through to
    // the later choices.
    if (model.rowsFromEnds && !sizeClasses.empty()) {
        assignRowsFromEnds(generator, observer, threads);
    } else if (model.randomFittingRows) {
        assignRandomFittingRows(generator, observer, threads);
    } else if (model.fullTableRanks) {
        releaseMemory(sortedThroatSizeKeys);
        assignThroatPropertiesOverWholeTable(observer);
    } else {
        assignThroatProperties(observer, threads);
    }
    if (model.lengthsFromDistance || model.lengthsFromEnds) {
        tieLengthsToDistance(threads);
    }
    // Tests whether a fraction is given, not its value, so a given 0 is applied too.
    if (model.clayFraction) {
        applyClayFraction(*model.clayFraction, threads);
    }
    renumberReservoirEnds();
    finishNetwork(threads);
    return takeNetwork();
}

// Must mirror the choice of assignment in generate(): if it returned false for a rank matching,
// the keys would be freed before they are read.
bool NetworkGenerator::ranksBySizeKeys() const
{
    return !(model.rowsFromEnds && !sizeClasses.empty()) && !model.randomFittingRows;
}

// Working tables go first, so their memory is free before the pore lists are built.
void NetworkGenerator::finishNetwork(int threads)
{
    releaseMemory(sizeKeysByThroat);
    releaseMemory(sortedThroatSizeKeys);
    releaseMemory(throatEnds);
    releaseMemory(throatEndFileRows);
    listPoreThroats(threads);
}

Network generateNetwork(const RunParameters& parameters, std::vector<PoreDataRow> poreRows,
                        std::vector<ThroatDataRow> throatRows, MersenneTwister& generator, PhaseObserver& observer,
                        const ModelOptions& model, int threads, std::vector<ThroatEndRow> throatEndRows)
{
    // The negative test comes first because the cast would turn -1 into a huge count. Surplus rows
    // are accepted.
    if (parameters.numPores < 0 || poreRows.size() < static_cast<std::size_t>(parameters.numPores)) {
        throw RunError("the pore table has " + std::to_string(poreRows.size()) + " rows for a network of "
                       + std::to_string(parameters.numPores) + " pores; expected a row for every pore");
    }
    NetworkGenerator generation;
    return generation.generate(parameters, std::move(poreRows), std::move(throatRows), generator, observer, model,
                               threads, std::move(throatEndRows));
}

void NetworkGenerator::storeParameters(double lengthXArg, double lengthYArg, double lengthZArg, int numPoresArg,
                                       int numThroatsDesiredArg)
{
    lengthX = lengthXArg;
    lengthY = lengthYArg;
    lengthZ = lengthZArg;
    numPores = numPoresArg;
    numThroatsDesired = numThroatsDesiredArg;
    // Follows the x length alone, so it is set after lengthX.
    boundaryWidth = lengthX * boundarySlabFraction;
}

} // namespace eqnet
