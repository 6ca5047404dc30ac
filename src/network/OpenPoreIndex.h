#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "network/Network.h"

namespace eqnet {

// A k-d tree over the pore centres that answers "the next few open pores
// within a radius of this pore, nearest first", with pores closed (removed)
// as the connection phase goes on.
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

    bool isOpen(int position) const
    {
        const std::size_t slot = slotOfPosition(position);
        return slot < static_cast<std::size_t>(leaves[static_cast<std::size_t>(leafOfSlot[slot])].openEnd);
    }

    void close(int position);

    // The next `count` open pores within the radius around the pore at
    // `position` that come after `after` in (distance, id) order, sorted in
    // that order (fewer when there are no more). A depth-first search that
    // prunes by the current count-th candidate.
    void nearestAfter(int position, double radius, const NeighbourCandidate& after, std::size_t count,
                      std::vector<NeighbourCandidate>& result);

private:
    // One pore in tree order: everything a leaf scan reads, in one place.
    struct Point {
        double x;
        double y;
        double z;
        std::int32_t poreId;
    };
    static double coordinate(const Point& point, int axis)
    {
        return axis == 0 ? point.x : (axis == 1 ? point.y : point.z);
    }
    // An inner node holds the boxes and open counts of its two children, so
    // that deciding which children to visit reads one cache line. Boxes are
    // single precision, rounded outward: never smaller than what they hold.
    struct Node {
        float low[2][3];
        float high[2][3];
        std::int32_t child[2]; // inner node index, or ~leaf index
        std::int32_t openCount[2];
    };
    // A leaf keeps its open points first: slots [begin, openEnd) are open,
    // [openEnd, end) closed, so a scan reads only open points.
    struct Leaf {
        std::int32_t begin; // slots [begin, end)
        std::int32_t end;
        std::int32_t openEnd;
        std::int32_t parent; // inner node and which of its children
        std::int32_t side;
    };

    std::size_t slotOfPosition(int position) const
    {
        return static_cast<std::size_t>(slotOf[static_cast<std::size_t>(position)]);
    }
    // Builds the subtree over points [begin, end), reordering them; returns
    // its child code and writes its exact box into low/high.
    std::int32_t build(std::int32_t begin, std::int32_t end, std::int32_t parent, std::int32_t side, double* low,
                       double* high);
    double lowerBound(const float* low, const float* high, double x, double y, double z) const;

    static constexpr std::int32_t leafSize = 64;

    std::vector<Point> points; // by slot (tree order)
    std::vector<std::int32_t> slotOf;
    std::vector<std::int32_t> leafOfSlot;
    std::vector<Node> nodes; // nodes[0] is the root
    std::vector<std::int32_t> nodeParent;
    std::vector<std::int32_t> nodeSide;
    std::vector<Leaf> leaves;
    std::vector<std::pair<std::int32_t, double>> stack; // subtree and its bound
};

} // namespace eqnet
