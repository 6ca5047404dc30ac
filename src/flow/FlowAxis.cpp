/*
 * Answers flow along y or z by building a copy of the network turned so that the wanted axis is x,
 * and handing that copy to the same x solve. The copy keeps the pores in their order and the
 * interior throats, drops the throats to the reservoirs, and gets new conduits at its two faces.
 * Since pore order is kept, an index found in the original network names the same pore in the
 * copy. How many pores a face gets is measured on the original x faces, so that count must come
 * from the original and not from the copy.
 */
#include "flow/FlowAxis.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "network/Connectivity.h"

namespace eqnet {

namespace {

double coordinate(const Pore& pore, FlowAxis axis)
{
    return axis == FlowAxis::x ? pore.x : axis == FlowAxis::y ? pore.y : pore.z;
}

double lengthOf(const Network& network, FlowAxis axis)
{
    return axis == FlowAxis::x ? network.lengthX : axis == FlowAxis::y ? network.lengthY : network.lengthZ;
}

// The mean number of x boundary pores per face (pores with a throat to
// the inlet, and to the outlet).
double xBoundaryPoresPerFace(const Network& network)
{
    // Marks rather than counters, so a pore with several throats to one reservoir counts once
    // there. A pore joined to both reservoirs counts on both faces.
    std::vector<char> atInlet(static_cast<std::size_t>(network.numPores), 0);
    std::vector<char> atOutlet(atInlet.size(), 0);
    for (const ThroatLink& link : network.throatLinks) {
        // Either end may be the reservoir, so the throat is looked at both ways round. The
        // isPoreId test keeps a throat between the two reservoirs from being used as an index.
        for (const auto& [end, other] : {std::pair{link.pore1, link.pore2}, std::pair{link.pore2, link.pore1}}) {
            const EndKind kind = endKind(network, end);
            if (network.isPoreId(other) && (kind == EndKind::inlet || kind == EndKind::outlet)) {
                (kind == EndKind::inlet ? atInlet : atOutlet)[static_cast<std::size_t>(other - 1)] = 1;
            }
        }
    }
    const auto count = [](const std::vector<char>& marks) { return std::count(marks.begin(), marks.end(), 1); };
    // The mean may be fractional, as 25.5 for 30 inlet and 21 outlet pores. It is rounded after
    // scaling by the face area, in facePores.
    return static_cast<double>(count(atInlet) + count(atOutlet)) / 2.0;
}

// The boundary pores (indices) of the face at 0 (low) or at `length`, nearest first.
std::vector<std::size_t> facePores(const Network& network, FlowAxis axis, bool low, double perFace)
{
    const double length = lengthOf(network, axis);
    const auto distance = [&](std::size_t k) {
        const double c = coordinate(network.pores[k], axis);
        return low ? c : length - c;
    };
    std::vector<std::size_t> order(static_cast<std::size_t>(network.numPores));
    for (std::size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    std::size_t wanted = 0;
    if (perFace > 0.0) {
        // Per unit area as on the x faces: x faces are lengthY × lengthZ.
        const double xFace = network.lengthY * network.lengthZ;
        // Box volume over the axis length is the area of the face across the axis.
        const double face = network.lengthX * network.lengthY * network.lengthZ / length;
        // Adding 0.5 before the cast rounds to the nearest count. In a box of 2 × 1 × 1 along y
        // the face is 2 and the x face 1, so 25.5 pores per face become 51.5, cut to 51. The cap
        // at the pore count keeps the later resize from growing the list with false indices.
        wanted = static_cast<std::size_t>(std::min(perFace * face / xFace + 0.5, static_cast<double>(order.size())));
    } else {
        // A count is enough here, as the sort below puts exactly these pores first.
        wanted = static_cast<std::size_t>(std::count_if(
            order.begin(), order.end(), [&](std::size_t k) { return distance(k) < boundarySlabFraction * length; }));
    }
    // Stable, so pores at equal distance stay in index order and the choice at the cut is the same
    // on each run.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
    order.resize(wanted);
    // Distance decides which pores are taken, but they are handed back in index order, which is
    // the order their conduits are then added in.
    std::sort(order.begin(), order.end());
    return order;
}

// The radius and shape factor a boundary conduit of each pore takes: the
// means over the pore's interior throats (in throat order), or the pore's
// own without any.
struct ConduitShape {
    double radius = 0.0;
    double shapeFactor = 0.0;
};

// Gathers sums and counts in one pass over the throats and divides afterwards, so no throat list
// per pore is needed. Two interior throats of radius 2 and 4 give a conduit radius of 3.
std::vector<ConduitShape> conduitShapes(const Network& network)
{
    std::vector<ConduitShape> sums(static_cast<std::size_t>(network.numPores));
    std::vector<int> counts(sums.size(), 0);
    for (std::size_t t = 0; t < network.throatCount(); ++t) {
        const ThroatLink& link = network.throatLinks[t];
        // Throats to the x reservoirs are closed in the turned network, so they have no say in the
        // means.
        if (!network.isPoreId(link.pore1) || !network.isPoreId(link.pore2)) {
            continue;
        }
        const Throat throat = network.throat(t);
        for (const int end : {link.pore1, link.pore2}) {
            const auto k = static_cast<std::size_t>(end - 1);
            sums[k].radius += throat.radius;
            sums[k].shapeFactor += throat.shapeFactor;
            ++counts[k];
        }
    }
    for (std::size_t k = 0; k < sums.size(); ++k) {
        const Pore& pore = network.pores[k];
        // A pore without interior throats would divide by zero, so it falls back on its own
        // figures.
        sums[k] = counts[k] == 0 ? ConduitShape{pore.radius, pore.shapeFactor}
                                 : ConduitShape{sums[k].radius / counts[k], sums[k].shapeFactor / counts[k]};
    }
    return sums;
}

Throat boundaryConduit(const Pore& pore, const ConduitShape& shape, double distance, int reservoir)
{
    Throat throat;
    throat.pore1 = {reservoir, 0.0};
    throat.pore2 = {pore.id, 0.0};
    throat.radius = shape.radius;
    throat.shapeFactor = shape.shapeFactor;
    // A centre very near the face, or beyond it, would give a tiny or negative length. With a
    // distance of 1 and a pore radius of 5 the conduit is 5 long.
    throat.length = std::max(distance, pore.radius);
    throat.totalLength = throat.length;
    return throat;
}

// The network turned so that `axis` is x, with the interior throats and
// new boundary conduits to the faces of `axis`.
Network turnedTo(const Network& network, FlowAxis axis)
{
    Network turned;
    turned.numPores = network.numPores;
    // The axes are turned in a cycle: (x, y, z) becomes (y, z, x) for y and (z, x, y) for z. A box
    // of 1 × 2 × 3 thus becomes 2 × 3 × 1 or 3 × 1 × 2. The pore coordinates below must follow the
    // same cycle, or pores would fall outside the turned box.
    const double across1 = axis == FlowAxis::y ? network.lengthZ : network.lengthX;
    const double across2 = axis == FlowAxis::y ? network.lengthX : network.lengthY;
    turned.lengthX = lengthOf(network, axis);
    turned.lengthY = across1;
    turned.lengthZ = across2;
    turned.pores.assign(network.pores.begin(), network.pores.begin() + network.numPores);
    for (Pore& pore : turned.pores) {
        // The copy is needed because pore.x is overwritten before the old x is read for y or z.
        const Pore original = pore;
        pore.x = coordinate(original, axis);
        pore.y = axis == FlowAxis::y ? original.z : original.x;
        pore.z = axis == FlowAxis::y ? original.x : original.y;
    }
    for (std::size_t t = 0; t < network.throatCount(); ++t) {
        const ThroatLink& link = network.throatLinks[t];
        if (network.isPoreId(link.pore1) && network.isPoreId(link.pore2)) {
            turned.addThroat(network.throat(t));
        }
    }
    const double perFace = xBoundaryPoresPerFace(network);
    const std::vector<ConduitShape> shapes = conduitShapes(network);
    // The low face joins the inlet (-1) and the high face the outlet (0), so pressure falls along
    // the axis. A pore chosen for both faces gets two conduits.
    for (const bool low : {true, false}) {
        for (const std::size_t k : facePores(network, axis, low, perFace)) {
            const Pore& pore = turned.pores[k];
            const double distance = low ? pore.x : turned.lengthX - pore.x;
            turned.addThroat(boundaryConduit(pore, shapes[k], distance, low ? -1 : 0));
        }
    }
    return turned;
}

} // namespace

const char* axisName(FlowAxis axis)
{
    return axis == FlowAxis::x ? "x" : axis == FlowAxis::y ? "y" : "z";
}

// Compares with axisName, so the two functions cannot disagree on the names. The match is exact:
// "X" or an empty name gives nullopt.
std::optional<FlowAxis> axisNamed(std::string_view name)
{
    for (const FlowAxis axis : {FlowAxis::x, FlowAxis::y, FlowAxis::z}) {
        if (name == axisName(axis)) {
            return axis;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<FlowAxis>> axesNamed(std::string_view name)
{
    if (name == "all") {
        return std::vector<FlowAxis>{FlowAxis::x, FlowAxis::y, FlowAxis::z};
    }
    if (const auto axis = axisNamed(name)) {
        return std::vector<FlowAxis>{*axis};
    }
    return std::nullopt;
}

FlowResult computeFlowAlong(const Network& network, FlowAxis axis, const FlowOptions& options, FlowFields* fields)
{
    FlowOptions along = options;
    along.axis = axis;
    if (axis == FlowAxis::x) {
        return computeFlow(network, along, fields);
    }
    // `fields` is not passed on, so the caller's vectors stay untouched on this path.
    FlowResult result = computeFlow(turnedTo(network, axis), along);
    // The turned copy lacks the original reservoir throats and has conduits in their place, so a
    // porosity taken from it would change with the axis. The original network's figures replace
    // it.
    const auto [porosity, withoutClay] = networkPorosity(network);
    result.porosity = porosity;
    result.porosityWithoutClay = withoutClay;
    return result;
}

} // namespace eqnet
