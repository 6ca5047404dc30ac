#include "network/OpenPoreIndex.h"

#include <algorithm>
#include <cmath>

namespace eqnet {

namespace {

// Gap from the query coordinate to the interval [low, high], formed so that
// it is never larger than |other - query| for any other in the interval.
double gapTo(double query, double low, double high)
{
    if (query < low) {
        return low - query;
    }
    if (query > high) {
        return query - high;
    }
    return 0.0;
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

// 1 + 2^-40: far above the rounding of a product and a square root.
constexpr double squaredMargin = 1.0 + 0x1p-40;

bool finitePoint(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

} // namespace

OpenPoreIndex::OpenPoreIndex(const std::vector<Pore>& pores, int count, const std::vector<std::uint8_t>& initiallyOpen)
{
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    // Points in position order; building the tree permutes them into slots.
    points.resize(n);
    for (std::size_t position = 0; position < n; ++position) {
        const Pore& pore = pores[position];
        points[position] = Point{pore.x, pore.y, pore.z, static_cast<std::int32_t>(position) + 1};
    }
    leafOfSlot.assign(n, -1);
    nodes.reserve(n / (leafSize / 2) + 2);
    leaves.reserve(n / (leafSize / 2) + 2);

    // The root is always an inner node (index 0); a tree of at most one
    // leaf gets an empty second child.
    double low[3];
    double high[3];
    if (static_cast<std::int32_t>(n) > leafSize) {
        build(0, static_cast<std::int32_t>(n), -1, 0, low, high);
    } else {
        nodes.push_back(Node{});
        nodeParent.push_back(-1);
        nodeSide.push_back(0);
        nodes[0].child[0] = build(0, static_cast<std::int32_t>(n), 0, 0, low, high);
        nodes[0].child[1] = ~static_cast<std::int32_t>(leaves.size());
        leaves.push_back(Leaf{0, 0, 0, 0, 1});
        for (int axis = 0; axis < 3; ++axis) {
            nodes[0].low[0][axis] = roundedDown(low[axis]);
            nodes[0].high[0][axis] = roundedUp(high[axis]);
            nodes[0].low[1][axis] = INFINITY;
            nodes[0].high[1][axis] = -INFINITY;
        }
    }
    // Open points first within each leaf, then the slot of every pore.
    for (Leaf& leaf : leaves) {
        const auto first = points.begin() + leaf.begin;
        const auto split = std::stable_partition(first, points.begin() + leaf.end,
                                                 [&initiallyOpen](const Point& point) {
                                                     return finitePoint(point.x, point.y, point.z)
                                                            && initiallyOpen[static_cast<std::size_t>(point.poreId - 1)] != 0;
                                                 });
        leaf.openEnd = static_cast<std::int32_t>(split - points.begin());
    }
    slotOf.resize(n);
    for (std::size_t slot = 0; slot < n; ++slot) {
        slotOf[static_cast<std::size_t>(points[slot].poreId - 1)] = static_cast<std::int32_t>(slot);
    }

    // Open counts from the leaves up.
    for (Node& node : nodes) {
        node.openCount[0] = node.openCount[1] = 0;
    }
    for (const Leaf& leaf : leaves) {
        const std::int32_t openInLeaf = leaf.openEnd - leaf.begin;
        for (std::int32_t node = leaf.parent, side = leaf.side; node >= 0;) {
            nodes[static_cast<std::size_t>(node)].openCount[side] += openInLeaf;
            side = nodeSide[static_cast<std::size_t>(node)];
            node = nodeParent[static_cast<std::size_t>(node)];
        }
    }
}

std::int32_t OpenPoreIndex::build(std::int32_t begin, std::int32_t end, std::int32_t parent, std::int32_t side,
                                  double* low, double* high)
{
    // Exact box of the points, finite centres only.
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = INFINITY;
        high[axis] = -INFINITY;
    }
    for (std::int32_t slot = begin; slot < end; ++slot) {
        const Point& point = points[static_cast<std::size_t>(slot)];
        if (!finitePoint(point.x, point.y, point.z)) {
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], coordinate(point, axis));
            high[axis] = std::max(high[axis], coordinate(point, axis));
        }
    }
    if (end - begin <= leafSize) {
        const auto leaf = static_cast<std::int32_t>(leaves.size());
        leaves.push_back(Leaf{begin, end, end, parent, side});
        for (std::int32_t slot = begin; slot < end; ++slot) {
            leafOfSlot[static_cast<std::size_t>(slot)] = leaf;
        }
        return ~leaf;
    }
    // Split at the median of the widest axis; ties by id, so the tree
    // depends on nothing but the centres.
    int widest = 0;
    for (int axis = 1; axis < 3; ++axis) {
        if (high[axis] - low[axis] > high[widest] - low[widest]) {
            widest = axis;
        }
    }
    const std::int32_t middle = begin + (end - begin) / 2;
    std::nth_element(points.begin() + begin, points.begin() + middle, points.begin() + end,
                     [widest](const Point& a, const Point& b) {
                         const double va = coordinate(a, widest);
                         const double vb = coordinate(b, widest);
                         return keyLess(va, vb) || (!keyLess(vb, va) && a.poreId < b.poreId);
                     });
    const auto index = static_cast<std::int32_t>(nodes.size());
    nodes.push_back(Node{});
    nodeParent.push_back(parent);
    nodeSide.push_back(side);
    const std::int32_t bounds[3] = {begin, middle, end};
    for (int half = 0; half < 2; ++half) {
        double childLow[3];
        double childHigh[3];
        const std::int32_t code = build(bounds[half], bounds[half + 1], index, half, childLow, childHigh);
        Node& node = nodes[static_cast<std::size_t>(index)];
        node.child[half] = code;
        for (int axis = 0; axis < 3; ++axis) {
            node.low[half][axis] = roundedDown(childLow[axis]);
            node.high[half][axis] = roundedUp(childHigh[axis]);
        }
    }
    return index;
}

void OpenPoreIndex::close(int position)
{
    const std::size_t slot = slotOfPosition(position);
    Leaf& leaf = leaves[static_cast<std::size_t>(leafOfSlot[slot])];
    if (slot >= static_cast<std::size_t>(leaf.openEnd)) {
        return; // closed already
    }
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

double OpenPoreIndex::lowerBound(const float* low, const float* high, double x, double y, double z) const
{
    const double gx = gapTo(x, low[0], high[0]);
    const double gy = gapTo(y, low[1], high[1]);
    const double gz = gapTo(z, low[2], high[2]);
    return std::sqrt((gz * gz + gx * gx) + gy * gy);
}

void OpenPoreIndex::nearestAfter(int position, double radius, const NeighbourCandidate& after, std::size_t count,
                                 std::vector<NeighbourCandidate>& result)
{
    result.clear();
    const Point& query = points[slotOfPosition(position)];
    const double qx = query.x;
    const double qy = query.y;
    const double qz = query.z;
    if (count == 0 || !finitePoint(qx, qy, qz)) {
        return; // from a non-finite centre every distance is NaN or infinite
    }
    // A subtree can be skipped when its bound exceeds the radius or, once
    // `count` candidates are held, the distance of the last of them (ties
    // are kept: they may hold a smaller id).
    auto bounded = [&](double bound) {
        return bound <= radius && (result.size() < count || bound <= result.back().distance);
    };
    auto offer = [&](const NeighbourCandidate& candidate) {
        if (!(after < candidate)) {
            return;
        }
        if (result.size() == count) {
            if (!(candidate < result.back())) {
                return;
            }
            result.pop_back();
        }
        result.insert(std::upper_bound(result.begin(), result.end(), candidate), candidate);
    };

    stack.clear();
    stack.emplace_back(0, 0.0);
    while (!stack.empty()) {
        const auto [code, bound] = stack.back();
        stack.pop_back();
        if (!bounded(bound)) {
            continue; // the candidates found since it was pushed are all nearer
        }
        if (code < 0) {
            // A squared distance clearly beyond the limit (the radius, or the
            // last candidate once `count` are held) needs no square root:
            // with the relative margin its root cannot round back to the limit.
            const double limit = result.size() < count ? radius : std::min(radius, result.back().distance);
            const double squaredLimit = (limit * limit) * squaredMargin;
            const Leaf& leaf = leaves[static_cast<std::size_t>(~code)];
            for (auto slot = static_cast<std::size_t>(leaf.begin); slot < static_cast<std::size_t>(leaf.openEnd); ++slot) {
                const Point& point = points[slot];
                const double dx = point.x - qx;
                const double dy = point.y - qy;
                const double dz = point.z - qz;
                const double squared = (dz * dz + dx * dx) + dy * dy;
                if (squared > squaredLimit) {
                    continue;
                }
                const double distance = std::sqrt(squared);
                if (distance <= radius) {
                    offer({distance, point.poreId});
                }
            }
            continue;
        }
        // Bounds of both children from this node alone; the nearer child is
        // pushed last so that it is searched first.
        const Node& node = nodes[static_cast<std::size_t>(code)];
        double bounds[2] = {INFINITY, INFINITY};
        for (int side = 0; side < 2; ++side) {
            if (node.openCount[side] > 0) {
                bounds[side] = lowerBound(node.low[side], node.high[side], qx, qy, qz);
            }
        }
        const int nearer = bounds[1] < bounds[0] ? 1 : 0;
        for (const int side : {1 - nearer, nearer}) {
            if (node.openCount[side] > 0 && bounded(bounds[side])) {
                stack.emplace_back(node.child[side], bounds[side]);
            }
        }
    }
}

} // namespace eqnet
