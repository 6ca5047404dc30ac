#pragma once

#include <cstdint>
#include <vector>

#include "network/Network.h"

namespace eqnet {

// A k-d tree over the pore centres that answers, for one query point at a
// time, "the open pores within a radius, nearest first", with pores closed
// (removed) as the connection phase goes on.
//
// Results come in exactly the order of NeighbourCandidate: by distance,
// then by pore id, where the distance is computed as the connection phase
// computes it, sqrt((dz·dz + dx·dx) + dy·dy) with d = other - query. A box's
// lower bound is formed with the same operations on the gaps to the box, so
// by the monotonicity of rounded arithmetic it never exceeds the computed
// distance of any pore inside: the order is exact, not approximate.
class OpenPoreIndex {
public:
    // Indexes the pores at positions 0..count-1; those for which open[k] is
    // set start open. Pores with a non-finite centre are never open: their
    // distances are never within a finite radius.
    OpenPoreIndex(const std::vector<Pore>& pores, int count, const std::vector<std::uint8_t>& open);

    bool isOpen(int position) const { return open[static_cast<std::size_t>(slotOf[static_cast<std::size_t>(position)])] != 0; }
    void close(int position);

    // Starts a nearest-first walk over the open pores within the radius.
    void beginQuery(double x, double y, double z, double radius);
    // The next open pore of the walk, or false when there is none left.
    // `poreId` of the result is the pore's position + 1.
    bool nextNearest(NeighbourCandidate& result);

private:
    struct Node {
        double low[3];
        double high[3];
        std::int32_t begin; // slots [begin, end) of the points below this node
        std::int32_t end;
        std::int32_t left;  // -1 for a leaf
        std::int32_t right;
        std::int32_t parent;
        std::int32_t openCount;
    };
    // A heap entry: a node to open or a pore to hand out. At equal distance
    // nodes come first, then pores by id, so ties are broken as required.
    struct Entry {
        double distance;
        std::int32_t isPore;
        std::int32_t index; // node index, or slot of the pore
        std::int32_t poreId;
    };
    static bool later(const Entry& a, const Entry& b)
    {
        if (a.distance != b.distance) {
            return a.distance > b.distance;
        }
        if (a.isPore != b.isPore) {
            return a.isPore > b.isPore;
        }
        return a.poreId > b.poreId;
    }

    std::int32_t build(std::int32_t begin, std::int32_t end, std::int32_t parent);
    double lowerBound(const Node& node) const;
    void push(const Entry& entry);

    static constexpr std::int32_t leafSize = 8;

    std::vector<double> xs; // coordinates in tree (slot) order
    std::vector<double> ys;
    std::vector<double> zs;
    std::vector<std::int32_t> positionOfSlot;
    std::vector<std::int32_t> slotOf;
    std::vector<std::int32_t> leafOfSlot;
    std::vector<std::uint8_t> open; // by slot
    std::vector<Node> nodes;
    std::vector<Entry> heap;
    double queryX = 0.0;
    double queryY = 0.0;
    double queryZ = 0.0;
    double queryRadius = 0.0;
};

} // namespace eqnet
