#include "network/OpenPoreIndex.h"

#include <algorithm>
#include <cmath>

#include "base/Parallel.h"
#include "network/NearestCandidates.h"

namespace eqnet {

namespace {

double lowerBound(const float* low, const float* high, double x, double y, double z)
{
    return boundFromGaps(gapTo(x, low[0], high[0]), gapTo(y, low[1], high[1]), gapTo(z, low[2], high[2]));
}

float roundedDown(double value)
{
    const auto f = static_cast<float>(value);
    return static_cast<double>(f) > value ? std::nextafter(f, -INFINITY) : f;
}

float roundedUp(double value)
{
    const auto f = static_cast<float>(value);
    return static_cast<double>(f) < value ? std::nextafter(f, INFINITY) : f;
}

} // namespace

// Builds the tree by median splits. Its shape depends only on the number of
// points, so every subtree's node and leaf numbers are known before it is
// built and subtrees can be built at the same time, each writing only its
// own slots and its entry in its parent.
class OpenPoreIndex::TreeBuilder {
public:
    explicit TreeBuilder(OpenPoreIndex& built) : index(built) {}

    // One subtree to build: points [begin, end), its entry in its parent
    // (parent -1 for the root), and its first node and leaf numbers.
    struct Range {
        std::int32_t begin;
        std::int32_t end;
        std::int32_t parent;
        std::int32_t side;
        std::int32_t firstNode;
        std::int32_t firstLeaf;
    };

    void buildAll(int threads)
    {
        const auto n = static_cast<std::int32_t>(index.points.size());
        if (n > leafSize) {
            index.nodes.resize(static_cast<std::size_t>(nodesIn(n)));
            index.leaves.resize(static_cast<std::size_t>(leavesIn(n)));
            prepareNodeTables();
            buildInParallel({0, n, -1, 0, 0, 0}, threads);
            return;
        }
        // The root is always an inner node; a tree of one leaf gets an empty
        // second child.
        index.nodes.resize(1);
        index.leaves.resize(2);
        prepareNodeTables();
        Node& root = index.nodes[0];
        root.child[1] = ~1;
        root.openCount[1] = 0;
        for (int axis = 0; axis < 3; ++axis) {
            root.low[1][axis] = INFINITY;
            root.high[1][axis] = -INFINITY;
        }
        index.leaves[1] = Leaf{n, n, n, 0, 1};
        build({0, n, 0, 0, 1, 0});
    }

private:
    static std::int32_t nodesIn(std::int32_t size)
    {
        return size <= leafSize ? 0 : 1 + nodesIn(size / 2) + nodesIn(size - size / 2);
    }
    static std::int32_t leavesIn(std::int32_t size)
    {
        return size <= leafSize ? 1 : leavesIn(size / 2) + leavesIn(size - size / 2);
    }

    void prepareNodeTables()
    {
        index.nodeParent.assign(index.nodes.size(), -1);
        index.nodeSide.assign(index.nodes.size(), 0);
        index.leafOfSlot.assign(index.points.size(), -1);
    }

    // Splits the top levels one level at a time over all threads until
    // there are enough subtrees to share out, then builds those.
    void buildInParallel(const Range& root, int threads)
    {
        std::vector<Range> level{root};
        const auto enough = static_cast<std::size_t>(4 * std::max(threads, 1));
        while (threads > 1 && level.size() < enough) {
            std::vector<Range> children(2 * level.size(), Range{0, 0, -1, 0, -1, -1});
            parallelFor(level.size(), 1, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k) {
                    split(level[k], &children[2 * k]);
                }
            });
            std::erase_if(children, [](const Range& range) { return range.firstNode < 0; });
            if (children.empty()) {
                return; // all leaves
            }
            level = std::move(children);
        }
        parallelFor(level.size(), 1, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                build(level[k]);
            }
        });
    }

    void build(const Range& range)
    {
        Range children[2] = {{0, 0, -1, 0, -1, -1}, {0, 0, -1, 0, -1, -1}};
        if (split(range, children)) {
            build(children[0]);
            build(children[1]);
        }
    }

    // Makes the node or leaf of the range and enters it in its parent;
    // returns true and the two child ranges for an inner node.
    bool split(const Range& range, Range* children)
    {
        double low[3];
        double high[3];
        const std::int32_t finiteCount = boxOf(range, low, high);
        const bool isLeaf = range.end - range.begin <= leafSize;
        const std::int32_t code = isLeaf ? ~range.firstLeaf : range.firstNode;
        if (range.parent >= 0) {
            Node& parent = index.nodes[static_cast<std::size_t>(range.parent)];
            parent.child[range.side] = code;
            parent.openCount[range.side] = finiteCount;
            for (int axis = 0; axis < 3; ++axis) {
                parent.low[range.side][axis] = roundedDown(low[axis]);
                parent.high[range.side][axis] = roundedUp(high[axis]);
            }
        }
        if (isLeaf) {
            makeLeaf(range);
            return false;
        }
        makeNode(range, low, high, children);
        return true;
    }

    // Exact box of the finite centres of the range; returns their count.
    std::int32_t boxOf(const Range& range, double* low, double* high) const
    {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = INFINITY;
            high[axis] = -INFINITY;
        }
        std::int32_t finiteCount = 0;
        for (std::int32_t slot = range.begin; slot < range.end; ++slot) {
            const Point& point = index.points[static_cast<std::size_t>(slot)];
            if (!finiteCentre(point.x, point.y, point.z)) {
                continue;
            }
            ++finiteCount;
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], coordinate(point, axis));
                high[axis] = std::max(high[axis], coordinate(point, axis));
            }
        }
        return finiteCount;
    }

    // A leaf's finite points come first and are open; the rest never are.
    void makeLeaf(const Range& range)
    {
        const auto first = index.points.begin() + range.begin;
        const auto split = std::stable_partition(first, index.points.begin() + range.end, [](const Point& point) {
            return finiteCentre(point.x, point.y, point.z);
        });
        const auto openEnd = static_cast<std::int32_t>(split - index.points.begin());
        index.leaves[static_cast<std::size_t>(range.firstLeaf)] =
            Leaf{range.begin, range.end, openEnd, range.parent, range.side};
        std::fill(index.leafOfSlot.begin() + range.begin, index.leafOfSlot.begin() + range.end, range.firstLeaf);
    }

    // Splits at the median of the widest axis; ties by id, so the tree
    // depends on nothing but the centres.
    void makeNode(const Range& range, const double* low, const double* high, Range* children)
    {
        int widest = 0;
        for (int axis = 1; axis < 3; ++axis) {
            if (high[axis] - low[axis] > high[widest] - low[widest]) {
                widest = axis;
            }
        }
        const std::int32_t middle = range.begin + (range.end - range.begin) / 2;
        std::nth_element(index.points.begin() + range.begin, index.points.begin() + middle,
                         index.points.begin() + range.end, [widest](const Point& a, const Point& b) {
                             const double va = coordinate(a, widest);
                             const double vb = coordinate(b, widest);
                             return keyLess(va, vb) || (!keyLess(vb, va) && a.poreId < b.poreId);
                         });
        const auto node = static_cast<std::size_t>(range.firstNode);
        index.nodeParent[node] = range.parent;
        index.nodeSide[node] = range.side;
        const std::int32_t leftSize = middle - range.begin;
        children[0] = {range.begin, middle, range.firstNode, 0, range.firstNode + 1, range.firstLeaf};
        children[1] = {middle, range.end, range.firstNode, 1, range.firstNode + 1 + nodesIn(leftSize),
                       range.firstLeaf + leavesIn(leftSize)};
    }

    OpenPoreIndex& index;
};

OpenPoreIndex::OpenPoreIndex(const std::vector<Pore>& pores, int count, const std::vector<std::uint8_t>& open,
                             int threads)
{
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    for (std::size_t position = 0; position < n; ++position) {
        if (open[position] != 0) {
            const Pore& pore = pores[position];
            points.push_back(Point{pore.x, pore.y, pore.z, pore.radius, static_cast<std::int32_t>(position) + 1});
        }
    }
    TreeBuilder(*this).buildAll(threads);
    slotOf.assign(n, -1);
    parallelFor(points.size(), 1 << 16, threads, [this](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t slot = begin; slot < end; ++slot) {
            slotOf[static_cast<std::size_t>(points[slot].poreId - 1)] = static_cast<std::int32_t>(slot);
        }
    });
}

std::vector<std::int32_t> OpenPoreIndex::positionsInTreeOrder() const
{
    std::vector<std::int32_t> positions(points.size());
    for (std::size_t slot = 0; slot < points.size(); ++slot) {
        positions[slot] = points[slot].poreId - 1;
    }
    return positions;
}

void OpenPoreIndex::close(int position)
{
    if (!isOpen(position)) {
        return;
    }
    const auto slot = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(position)]);
    Leaf& leaf = leaves[static_cast<std::size_t>(leafOfSlot[slot])];
    // Swap the point with the leaf's last open one and shrink the open part.
    const auto last = static_cast<std::size_t>(--leaf.openEnd);
    std::swap(points[slot], points[last]);
    slotOf[static_cast<std::size_t>(points[slot].poreId - 1)] = static_cast<std::int32_t>(slot);
    slotOf[static_cast<std::size_t>(position)] = static_cast<std::int32_t>(last);
    for (std::int32_t node = leaf.parent, side = leaf.side; node >= 0;) {
        --nodes[static_cast<std::size_t>(node)].openCount[side];
        side = nodeSide[static_cast<std::size_t>(node)];
        node = nodeParent[static_cast<std::size_t>(node)];
    }
}

// One nearestAfter query: a depth-first walk, nearer child first.
class OpenPoreIndex::NearestSearch {
public:
    NearestSearch(const OpenPoreIndex& searched, NearestCandidates& best) : index(searched), candidates(best) {}

    void run(Scratch& scratch)
    {
        auto& stack = scratch.stack;
        stack.clear();
        stack.emplace_back(0, 0.0);
        while (!stack.empty()) {
            const auto [code, bound] = stack.back();
            stack.pop_back();
            if (!candidates.worthVisiting(bound)) {
                continue; // the candidates found since it was pushed are all nearer
            }
            if (code < 0) {
                const Leaf& leaf = index.leaves[static_cast<std::size_t>(~code)];
                candidates.scan(index.points.data() + leaf.begin, index.points.data() + leaf.openEnd);
            } else {
                pushChildren(index.nodes[static_cast<std::size_t>(code)], stack);
            }
        }
    }

private:
    // Bounds of both children from the node alone; the nearer child is
    // pushed last so that it is searched first.
    void pushChildren(const Node& node, std::vector<std::pair<std::int32_t, double>>& stack) const
    {
        double bounds[2] = {INFINITY, INFINITY};
        for (int side = 0; side < 2; ++side) {
            if (node.openCount[side] > 0) {
                bounds[side] = lowerBound(node.low[side], node.high[side], candidates.x, candidates.y, candidates.z);
            }
        }
        const int nearer = bounds[1] < bounds[0] ? 1 : 0;
        for (const int side : {1 - nearer, nearer}) {
            if (node.openCount[side] > 0 && candidates.worthVisiting(bounds[side])) {
                stack.emplace_back(node.child[side], bounds[side]);
            }
        }
    }

    const OpenPoreIndex& index;
    NearestCandidates& candidates;
};

void OpenPoreIndex::nearestAfter(const Pore& pore, double radius, const NeighbourCandidate& after, std::size_t count,
                                 Scratch& scratch, std::vector<NeighbourCandidate>& result) const
{
    NearestCandidates candidates(pore, radius, after, count, result);
    if (count == 0 || !finiteCentre(pore.x, pore.y, pore.z)) {
        return; // from a non-finite centre every distance is NaN or infinite
    }
    NearestSearch(*this, candidates).run(scratch);
}

} // namespace eqnet
