#pragma once

#include <cstdint>
#include <vector>

#include "network/Network.h"

namespace eqnet {

// A k-d tree over the pore centres that answers, for one query pore at a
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

    bool isOpen(int position) const { return open[slotOfPosition(position)] != 0; }
    void close(int position);

    // Starts a nearest-first walk over the open pores within the radius
    // around the centre of the pore at `position`.
    void beginQuery(int position, double radius);
    // The next open pore of the walk, or false when there is none left.
    // `poreId` of the result is the pore's position + 1.
    bool nextNearest(NeighbourCandidate& result);

    // The next `count` open pores within the radius around the pore at
    // `position` that come after `after` in (distance, id) order, sorted in
    // that order (fewer when there are no more). A depth-first search that
    // prunes by the current count-th candidate: cheaper than the walk when
    // only the first few are wanted.
    void nearestAfter(int position, double radius, const NeighbourCandidate& after, std::size_t count,
                      std::vector<NeighbourCandidate>& result);

private:
    // An inner node holds the boxes and open counts of its two children, so
    // that deciding which children to visit reads one cache line. Boxes are
    // single precision, rounded outward: never smaller than what they hold.
    struct Node {
        float low[2][3];
        float high[2][3];
        std::int32_t child[2]; // inner node index, or ~leaf index
        std::int32_t openCount[2];
    };
    struct Leaf {
        std::int32_t begin; // slots [begin, end)
        std::int32_t end;
        std::int32_t parent; // inner node and which of its children
        std::int32_t side;
    };
    // A heap entry: a subtree to open or a pore to hand out. At equal
    // distance subtrees come first, then pores by id, so ties are exact.
    struct Entry {
        double distance;
        std::int32_t what; // 0 inner node, 1 leaf, 2 pore
        std::int32_t index;
        std::int32_t poreId;
    };
    static bool later(const Entry& a, const Entry& b)
    {
        if (a.distance != b.distance) {
            return a.distance > b.distance;
        }
        if ((a.what == 2) != (b.what == 2)) {
            return a.what == 2;
        }
        return a.poreId > b.poreId;
    }

    std::size_t slotOfPosition(int position) const
    {
        return static_cast<std::size_t>(slotOf[static_cast<std::size_t>(position)]);
    }
    // Builds the subtree over slots [begin, end); returns its child code and
    // writes its exact box into low/high.
    std::int32_t build(std::int32_t begin, std::int32_t end, std::int32_t parent, std::int32_t side, double* low,
                       double* high);
    void pushChildren(const Node& node);
    void pushChild(const Node& node, int side);
    double lowerBound(const float* low, const float* high) const;
    void push(const Entry& entry);

    static constexpr std::int32_t leafSize = 32;

    std::vector<double> xs; // coordinates in slot order (tree order)
    std::vector<double> ys;
    std::vector<double> zs;
    std::vector<std::int32_t> positionOfSlot;
    std::vector<std::int32_t> slotOf;
    std::vector<std::int32_t> leafOfSlot;
    std::vector<std::uint8_t> open; // by slot
    std::vector<Node> nodes;        // nodes[0] is the root
    std::vector<std::int32_t> nodeParent;
    std::vector<std::int32_t> nodeSide;
    std::vector<Leaf> leaves;
    std::vector<Entry> heap;
    std::vector<std::pair<std::int32_t, double>> stack; // subtree and its bound
    double queryX = 0.0;
    double queryY = 0.0;
    double queryZ = 0.0;
    double queryRadius = 0.0;
};

} // namespace eqnet
