#include "network/OpenPoreIndex.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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

} // namespace

OpenPoreIndex::OpenPoreIndex(const std::vector<Pore>& pores, int count, const std::vector<std::uint8_t>& initiallyOpen)
{
    const auto n = static_cast<std::size_t>(std::max(count, 0));
    positionOfSlot.resize(n);
    std::iota(positionOfSlot.begin(), positionOfSlot.end(), 0);
    xs.resize(n);
    ys.resize(n);
    zs.resize(n);
    // Coordinates are gathered by position first; build() reorders slots.
    for (std::size_t k = 0; k < n; ++k) {
        xs[k] = pores[k].x;
        ys[k] = pores[k].y;
        zs[k] = pores[k].z;
    }
    leafOfSlot.assign(n, -1);
    nodes.reserve(n / (leafSize / 2) + 2);
    if (n > 0) {
        build(0, static_cast<std::int32_t>(n), -1);
    }
    std::vector<double> sorted(n);
    for (auto* axis : {&xs, &ys, &zs}) {
        for (std::size_t slot = 0; slot < n; ++slot) {
            sorted[slot] = (*axis)[static_cast<std::size_t>(positionOfSlot[slot])];
        }
        axis->swap(sorted);
    }
    slotOf.resize(n);
    open.assign(n, 0);
    for (std::size_t slot = 0; slot < n; ++slot) {
        slotOf[static_cast<std::size_t>(positionOfSlot[slot])] = static_cast<std::int32_t>(slot);
    }
    // Bounding boxes and open counts, children before parents (they are
    // created after their parents, so a backward pass sees them first).
    for (std::size_t k = nodes.size(); k-- > 0;) {
        Node& node = nodes[k];
        node.openCount = 0;
        for (int axis = 0; axis < 3; ++axis) {
            node.low[axis] = INFINITY;
            node.high[axis] = -INFINITY;
        }
        if (node.left < 0) {
            for (auto slot = static_cast<std::size_t>(node.begin); slot < static_cast<std::size_t>(node.end); ++slot) {
                const double point[3] = {xs[slot], ys[slot], zs[slot]};
                const auto position = static_cast<std::size_t>(positionOfSlot[slot]);
                const bool finite = std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
                open[slot] = (finite && initiallyOpen[position] != 0) ? 1 : 0;
                node.openCount += open[slot];
                for (int axis = 0; axis < 3; ++axis) {
                    if (finite) {
                        node.low[axis] = std::min(node.low[axis], point[axis]);
                        node.high[axis] = std::max(node.high[axis], point[axis]);
                    }
                }
            }
        } else {
            for (const std::int32_t child : {node.left, node.right}) {
                const Node& c = nodes[static_cast<std::size_t>(child)];
                node.openCount += c.openCount;
                for (int axis = 0; axis < 3; ++axis) {
                    node.low[axis] = std::min(node.low[axis], c.low[axis]);
                    node.high[axis] = std::max(node.high[axis], c.high[axis]);
                }
            }
        }
    }
}

std::int32_t OpenPoreIndex::build(std::int32_t begin, std::int32_t end, std::int32_t parent)
{
    const auto index = static_cast<std::int32_t>(nodes.size());
    nodes.push_back(Node{{0, 0, 0}, {0, 0, 0}, begin, end, -1, -1, parent, 0});
    if (end - begin <= leafSize) {
        for (std::int32_t slot = begin; slot < end; ++slot) {
            leafOfSlot[static_cast<std::size_t>(slot)] = index;
        }
        return index;
    }
    // Split at the median of the widest axis (by position order, so the tree
    // does not depend on anything but the coordinates).
    const std::vector<double>* axes[3] = {&xs, &ys, &zs};
    int widest = 0;
    double widestSpan = -1.0;
    for (int axis = 0; axis < 3; ++axis) {
        const auto& values = *axes[axis];
        double low = INFINITY;
        double high = -INFINITY;
        for (std::int32_t slot = begin; slot < end; ++slot) {
            const double v = values[static_cast<std::size_t>(positionOfSlot[static_cast<std::size_t>(slot)])];
            if (std::isfinite(v)) {
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
        if (high - low > widestSpan) {
            widestSpan = high - low;
            widest = axis;
        }
    }
    const auto& values = *axes[widest];
    const std::int32_t middle = begin + (end - begin) / 2;
    auto first = positionOfSlot.begin() + begin;
    std::nth_element(first, positionOfSlot.begin() + middle, positionOfSlot.begin() + end,
                     [&](std::int32_t a, std::int32_t b) {
                         const double va = values[static_cast<std::size_t>(a)];
                         const double vb = values[static_cast<std::size_t>(b)];
                         return keyLess(va, vb) || (!keyLess(vb, va) && a < b);
                     });
    const std::int32_t left = build(begin, middle, index);
    const std::int32_t right = build(middle, end, index);
    nodes[static_cast<std::size_t>(index)].left = left;
    nodes[static_cast<std::size_t>(index)].right = right;
    return index;
}

void OpenPoreIndex::close(int position)
{
    const auto slot = static_cast<std::size_t>(slotOf[static_cast<std::size_t>(position)]);
    if (open[slot] == 0) {
        return;
    }
    open[slot] = 0;
    for (std::int32_t node = leafOfSlot[slot]; node >= 0; node = nodes[static_cast<std::size_t>(node)].parent) {
        --nodes[static_cast<std::size_t>(node)].openCount;
    }
}

double OpenPoreIndex::lowerBound(const Node& node) const
{
    const double gx = gapTo(queryX, node.low[0], node.high[0]);
    const double gy = gapTo(queryY, node.low[1], node.high[1]);
    const double gz = gapTo(queryZ, node.low[2], node.high[2]);
    return std::sqrt((gz * gz + gx * gx) + gy * gy);
}

void OpenPoreIndex::push(const Entry& entry)
{
    heap.push_back(entry);
    std::push_heap(heap.begin(), heap.end(), later);
}

void OpenPoreIndex::beginQuery(double x, double y, double z, double radius)
{
    queryX = x;
    queryY = y;
    queryZ = z;
    queryRadius = radius;
    heap.clear();
    if (nodes.empty() || nodes[0].openCount == 0) {
        return;
    }
    if (!(std::isfinite(x) && std::isfinite(y) && std::isfinite(z))) {
        return; // every distance from here is NaN or infinite: no candidate
    }
    const double bound = lowerBound(nodes[0]);
    if (bound <= queryRadius) {
        push({bound, 0, 0, 0});
    }
}

bool OpenPoreIndex::nextNearest(NeighbourCandidate& result)
{
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const Entry entry = heap.back();
        heap.pop_back();
        if (entry.isPore != 0) {
            if (open[static_cast<std::size_t>(entry.index)] == 0) {
                continue;
            }
            result = {entry.distance, entry.poreId};
            return true;
        }
        const Node& node = nodes[static_cast<std::size_t>(entry.index)];
        if (node.openCount == 0) {
            continue;
        }
        if (node.left < 0) {
            for (auto slot = static_cast<std::size_t>(node.begin); slot < static_cast<std::size_t>(node.end); ++slot) {
                if (open[slot] == 0) {
                    continue;
                }
                const double dx = xs[slot] - queryX;
                const double dy = ys[slot] - queryY;
                const double dz = zs[slot] - queryZ;
                const double distance = std::sqrt((dz * dz + dx * dx) + dy * dy);
                if (distance <= queryRadius) {
                    push({distance, 1, static_cast<std::int32_t>(slot), positionOfSlot[slot] + 1});
                }
            }
            continue;
        }
        for (const std::int32_t child : {node.left, node.right}) {
            const Node& c = nodes[static_cast<std::size_t>(child)];
            if (c.openCount == 0) {
                continue;
            }
            const double bound = lowerBound(c);
            if (bound <= queryRadius) {
                push({bound, 0, child, 0});
            }
        }
    }
    return false;
}

} // namespace eqnet
