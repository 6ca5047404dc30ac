#pragma once

#include <optional>

namespace eqnet {

// Choices of the network model beyond the default run. Every choice is off
// by default, and then the run is the default one, file for file. Each can be
// taken alone; representativeModel() takes them all. Where a choice needs a
// value, it is derived from the statistics of the run, never a constant
// tuned to one rock.
struct ModelOptions {
    // The search radius of the connection is fixed in metres by the throat
    // table (see fixedSearchRadiusOf), so that it stays the same as the box
    // grows, instead of 15 % of the box's y length.
    bool fixedSearchRadius = false;
    // Throat ranks spread over every row of the throat table, so that the
    // throats take the table's distribution of sizes also when fewer throats
    // are made than the table has rows (and each row its share when more).
    bool fullTableRanks = false;
    // The inlet and outlet slabs and the reservoirs' limit on boundary
    // throats come from the statistics instead of 2.2 % of x and 19.2 µm.
    bool boundaryFromData = false;
    // Share of every pore and throat volume written as clay. Unset: a third,
    // as the default run computes it, (volume × 0.25) × 1.3333333333333333.
    std::optional<double> clayFraction;
    // The lengths of every interior throat (its pore sides, its own length
    // and its total length) are scaled so that the pore sides and the
    // throat add up to the distance between the two pore centres.
    bool lengthsFromDistance = false;
    // Pores take their turns by coordination number, largest first, so that
    // the pores that ask for many connections get them.
    bool reachCoordination = false;

    bool isDefault() const
    {
        return !fixedSearchRadius && !fullTableRanks && !boundaryFromData && !clayFraction && !lengthsFromDistance
               && !reachCoordination;
    }
};

// The statistics carry no clay, so a representative network has none.
inline constexpr double representativeClayFraction = 0.0;

// Every choice on: a network that flows like the sample at any size.
inline ModelOptions representativeModel()
{
    ModelOptions model;
    model.fixedSearchRadius = true;
    model.fullTableRanks = true;
    model.boundaryFromData = true;
    model.clayFraction = representativeClayFraction;
    model.lengthsFromDistance = true;
    model.reachCoordination = true;
    return model;
}

} // namespace eqnet
