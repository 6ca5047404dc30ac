#pragma once

#include <cstdint>

namespace eqnet {

inline constexpr double sizeKeyRadiusOffset = 3.62e-06; // radius of size key 0
inline constexpr double sizeKeyScale = 14310.246136233543; // 1 / 6.988e-05

// A pore (or, behind the pores, a reservoir record, of which only the
// radius is read). Its throats are in the network's pore lists.
struct Pore {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double radius = 0.0;
    double length = 0.0;
    double volume = 0.0;
    double shapeFactor = 0.0;
    double clayVolume = 0.0;
    int id = 0;
    int coordinationNumber = 0;
    int freeConnections = 0;
    std::uint8_t isInlet = 0;
    std::uint8_t isOutlet = 0;
};

// Size key of a pore, by which throats are matched to rows.
inline double sizeKeyOf(const Pore& pore)
{
    return (pore.radius - sizeKeyRadiusOffset) * sizeKeyScale;
}

// A throat end: the id of the pore (or reservoir) there and the length on
// that side.
struct ThroatEnd {
    int id = 0;
    double length = 0.0;
};

// A throat with all its properties, as the network files give it; the
// network makes one from what it stores (Network::throat).
struct Throat {
    int id = 0;
    ThroatEnd pore1;
    ThroatEnd pore2;
    double radius = 0.0;
    double totalLength = 0.0;
    double length = 0.0;
    double volume = 0.0;
    double clayVolume = 0.0;
    double shapeFactor = 0.0;
};

// A throat as the network stores it: the ids of its two ends and its row of
// the throat table (noRow until it has one). Throat t has id t + 1.
struct ThroatLink {
    static constexpr std::int32_t noRow = -1;
    std::int32_t pore1 = 0;
    std::int32_t pore2 = 0;
    std::int32_t row = noRow;
};

// The side lengths of a throat where they are not its end pores' lengths
// (read networks, lengths tied to the centre distance).
struct ThroatSides {
    double pore1 = 0.0;
    double pore2 = 0.0;
};

} // namespace eqnet
