#pragma once

#include <optional>

namespace eqnet {

// Choices of the network model beyond the default run. Every choice is off
// by default, and then the run is the default one, file for file. Each can be
// taken alone; representativeModel() takes them all. Where a choice needs a
// value, it is derived from the statistics of the run (the box, the pore
// count and the rows), never a constant tuned to one rock. Choices that draw
// random numbers draw them from the run's generator after the placement, so
// the pores stand where the default run puts them.
struct ModelOptions {
    // The search radius of the connection is the longest total length of
    // the throat table, fixed in metres, instead of 15 % of the box's y
    // length, which grows with the box.
    bool fixedSearchRadius = false;
    // Throat ranks spread over every row of the throat table, so that the
    // throats take the table's distribution of sizes also when fewer throats
    // are made than the table has rows (and each row its share when more).
    bool fullTableRanks = false;
    // Every row of the table (spread as with fullTableRanks) goes to a throat
    // drawn at random among those whose two end pores are at least as wide,
    // instead of the throat of its rank by the end pores' size key.
    bool randomFittingRows = false;
    // The inlet and outlet slabs are half the mean throat total length wide,
    // and the reservoirs are as wide as the widest throat row, instead of a
    // slab of 2.2 % of x and a reservoir radius of 19.2 µm.
    bool boundaryFromData = false;
    // Share of every pore and throat volume written as clay. Unset: a third,
    // as the default run computes it, (volume × 0.25) × 1.3333333333333333.
    std::optional<double> clayFraction;
    // The lengths of every interior throat (its pore sides, its own length
    // and its total length) are scaled so that the pore sides and the
    // throat add up to the distance between the two pore centres.
    bool lengthsFromDistance = false;
    // Pores take their turns in a random order and draw their partners in
    // proportion to the partners' free connections, nearer ones more likely,
    // so that the pores that ask for many connections get them.
    bool reachCoordination = false;

    // Choices that read "throatEnds.txt", where each throat row sat in the
    // sample's network; without that file each does nothing. Pore sizes
    // fall into classes by the quantiles of the pore table's radii.
    // Partners are drawn (with reachCoordination) with the weight scaled by
    // how often the sample joins pores of those two classes against a random
    // matching, and the distance scale the sample's mean centre distance of
    // throats between those classes.
    bool partnersFromEnds = false;
    // Each throat takes a row recorded between pores of the same two size
    // classes (or of its pore's class and a reservoir), drawn among those it
    // fits as with randomFittingRows; takes the place of that choice and of
    // fullTableRanks.
    bool rowsFromEnds = false;
    // With the lengths tied to the distance (implies lengthsFromDistance):
    // an interior throat's conduit is its row's own recorded one (pore
    // sides, length and total length) scaled by its centre distance over
    // the recorded distance; a boundary throat takes its row's side lengths.
    bool lengthsFromEnds = false;
    // The slab of each pore size class is the slab width (boundaryFromData's
    // or the default's) times the mean distance from the face of the
    // sample's boundary throats of that class over that of all of them: in
    // an extracted network the large pores reach the faces from farther in.
    bool boundaryFromEnds = false;

    // The placed pores trade places so that the larger a pore, the more
    // room around its place (the distance to its m-th nearest place, m the
    // mean coordination): the pores stand where the default run puts them,
    // but which pore stands where follows its size.
    bool sizesBySpacing = false;

    bool readsThroatEnds() const { return partnersFromEnds || rowsFromEnds || lengthsFromEnds || boundaryFromEnds; }
};

// The statistics carry no clay, so a representative network has none.
inline constexpr double representativeClayFraction = 0.0;

// Every choice on: a network that flows like the sample at any size.
inline ModelOptions representativeModel()
{
    ModelOptions model;
    model.fixedSearchRadius = true;
    model.fullTableRanks = true;
    model.randomFittingRows = true;
    model.boundaryFromData = true;
    model.clayFraction = representativeClayFraction;
    model.lengthsFromDistance = true;
    model.reachCoordination = true;
    model.partnersFromEnds = true;
    model.rowsFromEnds = true;
    model.lengthsFromEnds = true;
    return model;
}

} // namespace eqnet
