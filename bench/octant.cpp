// One octant of a four-file network as a network of its own, for the octant
// experiment of bench/representative.sh. Usage: eqnet-bench-octant PREFIX OUT
// The octant is the low corner [0, X/2) x [0, Y/2) x [0, Z/2) of the box. It
// keeps the pores whose centres lie in it and the throats between them; the
// sample's inlet throats of those pores stay inlet throats, a throat to a
// pore beyond x = X/2 becomes an outlet throat (its far pore is the outlet
// reservoir), and throats through the other faces are dropped. Writes
// OUT_node1.dat ... OUT_link2.dat and prints the octant's pore and throat
// counts.

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "format/NetworkFiles.h"
#include "format/NetworkReader.h"
#include "network/Connectivity.h"
#include "network/Network.h"
#include "storage/AtomicFileSet.h"

namespace {

using eqnet::EndKind;
using eqnet::Network;
using eqnet::Pore;
using eqnet::Throat;

bool inOctant(const Network& sample, const Pore& pore)
{
    return pore.x < sample.lengthX / 2 && pore.y < sample.lengthY / 2 && pore.z < sample.lengthZ / 2;
}

// What a throat end becomes in the octant: a new pore id, -1 (inlet), 0
// (outlet), or nothing (the throat is dropped: marked by `keep` false).
struct NewEnd {
    int id = 0;
    bool keep = false;
    bool inside = false;
};

// The octant's box and its pores (renumbered, no longer inlet or outlet);
// newId[i] is the octant id of sample pore i, 0 for one outside.
Network octantPores(const Network& sample, std::vector<int>& newId)
{
    newId.assign(static_cast<std::size_t>(sample.numPores) + 1, 0);
    Network octant;
    octant.lengthX = sample.lengthX / 2;
    octant.lengthY = sample.lengthY / 2;
    octant.lengthZ = sample.lengthZ / 2;
    for (int i = 1; i <= sample.numPores; ++i) {
        const Pore& pore = sample.poreById(i);
        if (inOctant(sample, pore)) {
            Pore copy = pore;
            copy.id = static_cast<int>(octant.pores.size()) + 1;
            copy.isInlet = copy.isOutlet = 0;
            newId[static_cast<std::size_t>(i)] = copy.id;
            octant.pores.push_back(copy);
        }
    }
    octant.numPores = static_cast<int>(octant.pores.size());
    return octant;
}

NewEnd endInOctant(const Network& sample, const std::vector<int>& newId, const eqnet::ThroatEnd& end)
{
    NewEnd result;
    switch (eqnet::endKind(sample, end.id)) {
    case EndKind::pore: {
        const Pore& pore = sample.poreById(end.id);
        if (inOctant(sample, pore)) {
            result = {newId[static_cast<std::size_t>(end.id)], true, true};
        } else if (pore.x >= sample.lengthX / 2 && pore.y < sample.lengthY / 2 && pore.z < sample.lengthZ / 2) {
            result = {0, true, false}; // through the octant's outlet face
        }
        break;
    }
    case EndKind::inlet:
        result = {-1, true, false};
        break;
    default:
        break;
    }
    return result;
}

Network octantOf(const Network& sample)
{
    std::vector<int> newId;
    Network octant = octantPores(sample, newId);
    auto endOf = [&](const eqnet::ThroatEnd& end) { return endInOctant(sample, newId, end); };
    std::vector<int> throatsOfPore(octant.pores.size(), 0);
    for (const Throat& throat : sample.allThroats()) {
        const NewEnd a = endOf(throat.pore1);
        const NewEnd b = endOf(throat.pore2);
        if (!a.keep || !b.keep || (!a.inside && !b.inside)) {
            continue;
        }
        Throat copy = throat;
        copy.id = static_cast<int>(octant.throatCount()) + 1;
        // A reservoir is the first end of an inlet throat and the second of
        // an outlet throat.
        eqnet::ThroatEnd first = {a.id, throat.pore1.length};
        eqnet::ThroatEnd second = {b.id, throat.pore2.length};
        if (first.id == 0 || second.id == -1) {
            std::swap(first, second);
        }
        copy.pore1 = first;
        copy.pore2 = second;
        for (const auto& [end, other] : {std::pair{copy.pore1, copy.pore2}, std::pair{copy.pore2, copy.pore1}}) {
            if (end.id < 1) {
                continue;
            }
            Pore& pore = octant.poreById(end.id);
            ++throatsOfPore[static_cast<std::size_t>(end.id - 1)];
            if (other.id == -1) {
                pore.isInlet = 1;
            }
            if (other.id == 0) {
                pore.isOutlet = 1;
            }
        }
        octant.addThroat(copy);
    }
    for (Pore& pore : octant.pores) {
        pore.coordinationNumber = throatsOfPore[static_cast<std::size_t>(pore.id - 1)];
        octant.achievedCoordination.push_back(pore.coordinationNumber);
    }
    octant.listPoreThroats();
    return octant;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: eqnet-bench-octant PREFIX OUT\n");
        return 2;
    }
    try {
        const Network octant = octantOf(eqnet::readNetworkFiles(argv[1]));
        eqnet::AtomicFileSet files;
        eqnet::writeNetworkFiles(octant, files, argv[2]);
        if (!files.commit()) {
            std::fprintf(stderr, "%s: %s\n", argv[2], files.lastError().c_str());
            return 1;
        }
        std::printf("octant pores %d throats %zu\n", octant.numPores, octant.throatCount());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
