/*
 * Puts whole Throat values together from a network's compact tables and turns derived values into
 * stored ones. A ThroatLink holds the two end ids and a row of throatData; side lengths and clay
 * volumes come from throatSides and throatClay when these are filled, and are otherwise worked out
 * at each read. giveThroatsOwnRows and addThroat read the existing throats back through throat()
 * before they switch a table from derived to stored.
 */
#include <utility>

#include "network/NetworkGenerator.h"

namespace eqnet {

double Network::derivedSideLength(int endId) const
{
    return isPoreId(endId) ? poreById(endId).length : reservoirSideLength;
}

double NetworkGenerator::throatSizeKey(const ThroatLink& link) const
{
    // Reservoir ids lie above numPores and have no pore record, so both ends are tested before
    // poreById is used.
    if (!isPoreId(link.pore1)) {
        return sizeKeyOf(poreById(link.pore2));
    }
    if (!isPoreId(link.pore2)) {
        return sizeKeyOf(poreById(link.pore1));
    }
    return (sizeKeyOf(poreById(link.pore2)) + sizeKeyOf(poreById(link.pore1))) * 0.5;
}

Throat Network::throatWithoutSides(std::size_t t) const
{
    const ThroatLink& link = throatLinks[t];
    Throat throat;
    throat.id = static_cast<int>(t) + 1;
    throat.pore1.id = link.pore1;
    throat.pore2.id = link.pore2;
    if (link.row != ThroatLink::noRow) {
        const ThroatDataRow& row = throatData[static_cast<std::size_t>(link.row)];
        throat.radius = row.radius;
        throat.shapeFactor = row.shapeFactor;
        throat.totalLength = row.totalLength;
        throat.length = row.length;
        throat.volume = row.volume;
    }
    return throat;
}

Throat Network::throat(std::size_t t) const
{
    const ThroatLink& link = throatLinks[t];
    Throat throat = throatWithoutSides(t);
    if (throatSides.empty()) {
        throat.pore1.length = derivedSideLength(link.pore1);
        throat.pore2.length = derivedSideLength(link.pore2);
    } else {
        throat.pore1.length = throatSides[t].pore1;
        throat.pore2.length = throatSides[t].pore2;
    }
    throat.clayVolume = throatClayVolume(t, throat.volume);
    return throat;
}

double Network::throatClayVolume(std::size_t t, double volume) const
{
    // Stored values win over the share, and the share over the default: a volume of 3e-15 gives
    // 3e-16 with a share of 0.1, but 1e-15 without one.
    if (!throatClay.empty()) {
        return throatClay[t];
    }
    return throatClayShare ? volume * *throatClayShare : clayVolumeOf(volume);
}

void Network::prefetchThroat(std::size_t t) const
{
    const ThroatLink& link = throatLinks[t];
    if (link.row != ThroatLink::noRow) {
        __builtin_prefetch(&throatData[static_cast<std::size_t>(link.row)]);
    }
    for (const int end : {link.pore1, link.pore2}) {
        if (isPoreId(end)) {
            __builtin_prefetch(&poreById(end).length);
        }
    }
}

void Network::giveThroatsOwnRows()
{
    // Filled aside, because throat(t) still reads the old tables, where several throats may share
    // a row.
    std::vector<ThroatDataRow> rows(throatLinks.size());
    std::vector<ThroatSides> sides(throatLinks.size());
    for (std::size_t t = 0; t < throatLinks.size(); ++t) {
        const Throat whole = throat(t);
        rows[t] = {whole.radius, whole.totalLength, whole.length, whole.volume, whole.shapeFactor};
        sides[t] = {whole.pore1.length, whole.pore2.length};
        throatLinks[t].row = static_cast<std::int32_t>(t);
    }
    throatData = std::move(rows);
    throatSides = std::move(sides);
}

void Network::addThroat(const Throat& whole)
{
    if (throatSides.size() != throatLinks.size()) {
        giveThroatsOwnRows();
    }
    if (throatClay.size() != throatLinks.size()) {
        // throatClay must stay empty during this loop, or throatClayVolume would read it instead
        // of deriving the values.
        std::vector<double> clay(throatLinks.size());
        for (std::size_t t = 0; t < clay.size(); ++t) {
            clay[t] = throat(t).clayVolume;
        }
        throatClay = std::move(clay);
    }
    // The link comes before the row, so that throatData.size() is still the new row's index.
    throatLinks.push_back({whole.pore1.id, whole.pore2.id, static_cast<std::int32_t>(throatData.size())});
    throatData.push_back({whole.radius, whole.totalLength, whole.length, whole.volume, whole.shapeFactor});
    throatSides.push_back({whole.pore1.length, whole.pore2.length});
    throatClay.push_back(whole.clayVolume);
}

void Network::listPoreThroats(int threads)
{
    // A snapshot of the links: addThroat does not update it.
    poreLists = PoreLists::fromLinks(throatLinks, numPores, inletReservoirId(), threads);
}

} // namespace eqnet
