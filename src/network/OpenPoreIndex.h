#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "network/Network.h"

namespace eqnet {

// A k-d tree over pore centres that answers the connection's question: "the
// next few open pores after this one in id order, within the search radius
// and not overlapping it, nearest first", with pores closed (removed) as the
// connection goes on.
//
// Results come in exactly the order of NeighbourCandidate: by distance,
// then by pore id, where the distance is computed as the connection phase
// computes it, sqrt((dz·dz + dx·dx) + dy·dy) with d = other - query. A box's
// lower bound is formed with the same operations on the gaps to the box, so
// by the monotonicity of rounded arithmetic it never exceeds the computed
// distance of any pore inside: the order is exact, not approximate.
//
// Queries only read the tree: several threads may query at once, each with
// its own Scratch, as long as no pore is closed meanwhile.
class OpenPoreIndex {
public:
    // Work space of one querying thread.
    struct Scratch {
        std::vector<std::pair<std::int32_t, double>> stack; // subtree and its bound
    };

    // Indexes the pores at positions 0..count-1 for which open[k] is set;
    // they start open. Pores with a non-finite centre are never open: their
    // distances are never within a finite radius. The tree is built on up to
    // `threads` threads; its shape does not depend on their number.
    OpenPoreIndex(const std::vector<Pore>& pores, int count, const std::vector<std::uint8_t>& open, int threads = 1);

    bool isOpen(int position) const
    {
        const std::int32_t slot = slotOf[static_cast<std::size_t>(position)];
        return slot >= 0 && slot < leaves[static_cast<std::size_t>(leafOfSlot[static_cast<std::size_t>(slot)])].openEnd;
    }

    // Removes the pore from the open ones; nothing happens if it is not open.
    void close(int position);

    // The next `count` open pores that come after `pore` in id order, lie
    // within `radius` of it and leave a gap of at least 0 between the two
    // spheres, (distance - pore radius) - other radius, and come after
    // `after` in (distance, id) order; sorted in that order (fewer when
    // there are no more). A depth-first search that prunes by the current
    // count-th candidate.
    void nearestAfter(const Pore& pore, double radius, const NeighbourCandidate& after, std::size_t count,
                      Scratch& scratch, std::vector<NeighbourCandidate>& result) const;

    // Positions of the indexed pores in tree order: nearby pores stand
    // together, so queries made in this order share what they read.
    std::vector<std::int32_t> positionsInTreeOrder() const;

private:
    class NearestSearch;
    class TreeBuilder;

    // One pore in tree order: everything a leaf scan reads, in one place.
    struct Point {
        double x;
        double y;
        double z;
        double radius;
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

    static constexpr std::int32_t leafSize = 64;

    std::vector<Point> points;        // by slot (tree order)
    std::vector<std::int32_t> slotOf; // by position; -1 for pores not indexed
    std::vector<std::int32_t> leafOfSlot;
    std::vector<Node> nodes; // nodes[0] is the root
    std::vector<std::int32_t> nodeParent;
    std::vector<std::int32_t> nodeSide;
    std::vector<Leaf> leaves;
};

} // namespace eqnet
