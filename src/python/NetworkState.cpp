/*
 * Moves an eqnet network between C++ and Python as plain arrays, for pickling and for building one
 * from a dict. One function turns a box, a pore table, throat ends and a throat table into a
 * Network. The assembling call, the unpickler and the embedded Python from_dict all go through it.
 * Pickling writes the same four arrays, plus the per-pore numbers, totals and transcript that
 * those arrays lack. Unpickling therefore assembles first and then overwrites the derived figures
 * with the stored ones.
 */
#include "python/NetworkState.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/eval.h>

#include "network/AssembleNetwork.h"
#include "network/Connectivity.h"
#include "python/Docstrings.h"

namespace py = pybind11;

namespace eqnet::python {

namespace {

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;
using WholeArray = py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>;

// The column order is a contract between networkOf, stateOf and the np.column_stack calls in
// fromDictCode. Pickled states carry no column names, so a reordering would make an existing
// pickle load with its values in the wrong members.
constexpr py::ssize_t poreColumns = 8; // x y z radius length volume shape_factor clay_volume
constexpr py::ssize_t throatColumns = 8; // radius shape_factor total_length length volume clay_volume side1 side2

// Returns the row count once the table is known to have the wanted width. The dimension test comes
// first because a one-dimensional array has no shape(1) to ask for. Zero rows pass.
template <typename Array>
py::ssize_t rowsOf(const Array& array, py::ssize_t columns, const char* name)
{
    if (array.ndim() != 2 || array.shape(1) != columns) {
        throw py::value_error(std::string(name) + ": expected an array of " + std::to_string(columns)
                              + " columns, found " + std::to_string(array.ndim()) + " dimensions");
    }
    return array.shape(0);
}

// Narrows a 64-bit end to the int that a throat stores. The ends use 1-based pore ids, with -1 and
// 0 for the two reservoirs, so -2 is refused. The upper bound is that of a 32-bit int, not the
// number of pores.
int endId(std::int64_t id, py::ssize_t throat)
{
    if (id < -1 || id > INT32_MAX) {
        // The throat argument is a 0-based row, and the message adds 1 so that it names the same
        // id that networkOf gives the throat.
        throw py::value_error("throat " + std::to_string(throat + 1) + ": end " + std::to_string(id)
                              + " is no pore id and no reservoir (-1 inlet, 0 outlet)");
    }
    return static_cast<int>(id);
}

// Checks the shapes, copies the rows into pores and throats and hands them to assembleNetwork. The
// array types convert other element types and layouts to contiguous double or 64-bit integers
// before this runs, so only shapes and end ids are checked here.
Network networkOf(const DoubleArray& box, const DoubleArray& poreArray, const WholeArray& endArray,
                  const DoubleArray& throatArray)
{
    if (box.ndim() != 1 || box.shape(0) != 3) {
        throw py::value_error("box: expected three lengths in metres (x, y, z)");
    }
    // unchecked<2>() verifies the number of dimensions once, after which element access has no
    // bounds checks. The width check by rowsOf on the next line must therefore stay ahead of the
    // loop.
    const auto p = poreArray.unchecked<2>();
    std::vector<Pore> pores(static_cast<std::size_t>(rowsOf(poreArray, poreColumns, "pores")));
    for (py::ssize_t k = 0; k < p.shape(0); ++k) {
        // The values are given by position, so they follow the order of the pore columns. The
        // pore's id is not among them, though fromState reads it after the assembly.
        pores[static_cast<std::size_t>(k)] = {p(k, 0), p(k, 1), p(k, 2), p(k, 3), p(k, 4), p(k, 5), p(k, 6), p(k, 7)};
    }
    const py::ssize_t count = rowsOf(throatArray, throatColumns, "throats");
    // Ends and throat table are parallel arrays read with one index, so their lengths must agree
    // before the unchecked loop below.
    if (rowsOf(endArray, 2, "ends") != count) {
        throw py::value_error("ends: expected one row of two ends for each of the " + std::to_string(count)
                              + " throats");
    }
    const auto t = throatArray.unchecked<2>();
    const auto e = endArray.unchecked<2>();
    std::vector<Throat> throats(static_cast<std::size_t>(count));
    for (py::ssize_t k = 0; k < count; ++k) {
        Throat& throat = throats[static_cast<std::size_t>(k)];
        // Ids follow the row order from 1: row 0 becomes throat 1. The order of the rows passed in
        // therefore decides the numbering.
        throat.id = static_cast<int>(k) + 1;
        // Each end pairs its id with the length of its own side: columns 6 and 7 of the throat
        // table belong to the first and second end.
        throat.pore1 = {endId(e(k, 0), k), t(k, 6)};
        throat.pore2 = {endId(e(k, 1), k), t(k, 7)};
        throat.radius = t(k, 0);
        throat.shapeFactor = t(k, 1);
        throat.totalLength = t(k, 2);
        throat.length = t(k, 3);
        throat.volume = t(k, 4);
        throat.clayVolume = t(k, 5);
    }
    return assembleNetwork(box.at(0), box.at(1), box.at(2), std::move(pores), throats);
}

// Serves Network._assemble. The transcript stays empty, since no generating call has printed
// anything for this network.
std::unique_ptr<NetworkObject> assembled(const DoubleArray& box, const DoubleArray& pores, const WholeArray& ends,
                                         const DoubleArray& throats)
{
    auto result = std::make_unique<NetworkObject>();
    result->network = networkOf(box, pores, ends, throats);
    return result;
}

// ---- pickling: the arrays above, and what a generated network has beyond them ----

py::tuple stateOf(const NetworkObject& self)
{
    // Builds the state that fromState reads back by position. The pore and throat tables have the
    // layout networkOf takes, so the unpickler can reuse it unchanged.
    const Network& network = self.network;
    const auto poreCount = static_cast<py::ssize_t>(network.numPores);
    DoubleArray pores({poreCount, poreColumns});
    // Four whole numbers per pore: its coordination number, the achieved coordination, and the
    // inlet and outlet flags. They are kept separately because networkOf has no columns for them.
    WholeArray numbers({poreCount, py::ssize_t{4}});
    auto p = pores.mutable_unchecked<2>();
    auto n = numbers.mutable_unchecked<2>();
    for (py::ssize_t k = 0; k < poreCount; ++k) {
        const Pore& pore = network.pores[static_cast<std::size_t>(k)];
        const double values[]
            = {pore.x, pore.y, pore.z, pore.radius, pore.length, pore.volume, pore.shapeFactor, pore.clayVolume};
        for (py::ssize_t c = 0; c < poreColumns; ++c) {
            p(k, c) = values[c];
        }
        n(k, 0) = pore.coordinationNumber;
        n(k, 1) = network.achievedCoordination[static_cast<std::size_t>(k)];
        n(k, 2) = pore.isInlet;
        n(k, 3) = pore.isOutlet;
    }
    const auto throatCount = static_cast<py::ssize_t>(network.throatCount());
    DoubleArray throats({throatCount, throatColumns});
    WholeArray ends({throatCount, py::ssize_t{2}});
    auto t = throats.mutable_unchecked<2>();
    auto e = ends.mutable_unchecked<2>();
    py::ssize_t k = 0;
    for (const Throat& throat : network.allThroats()) {
        // Reservoir ends as -1 and 0, whichever numbering the network uses.
        const auto end = [&](int id) {
            // A pore id is kept; otherwise the reservoir's kind decides. A throat from the inlet
            // to pore 5 is stored as (-1, 5), one from pore 5 to the outlet as (5, 0), which is
            // what endId accepts on the way back.
            return network.isPoreId(id) ? id : endKind(network, id) == EndKind::inlet ? -1 : 0;
        };
        e(k, 0) = end(throat.pore1.id);
        e(k, 1) = end(throat.pore2.id);
        const double values[] = {throat.radius, throat.shapeFactor, throat.totalLength,  throat.length,
                                 throat.volume, throat.clayVolume,  throat.pore1.length, throat.pore2.length};
        for (py::ssize_t c = 0; c < throatColumns; ++c) {
            t(k, c) = values[c];
        }
        ++k;
    }
    const double box[] = {network.lengthX, network.lengthY, network.lengthZ};
    // These four values are read back by index in fromState, so their order must match there.
    const py::tuple figures = py::make_tuple(network.poreTableVolume, network.throatTableVolume,
                                             network.throatsWalkedDown, network.throatsOnRowZero);
    // The three-element array copies the local box, because an array made from a bare pointer
    // without an owner takes its own copy. The item order is the pickle format.
    return py::make_tuple(DoubleArray(3, box), pores, ends, throats, numbers, figures, self.transcript);
}

// Rebuilds the network in two steps: networkOf assembles it from the first four items, then the
// stored numbers replace whatever the assembly derived. Doing it in the other order would lose the
// stored figures, as the assembly assigns the whole network.
std::unique_ptr<NetworkObject> fromState(const py::tuple& state)
{
    if (state.size() != 7) {
        throw py::value_error("Network: expected a pickled state of 7 items, found " + std::to_string(state.size()));
    }
    auto result = std::make_unique<NetworkObject>();
    Network& network = result->network;
    network = networkOf(state[0].cast<DoubleArray>(), state[1].cast<DoubleArray>(), state[2].cast<WholeArray>(),
                        state[3].cast<DoubleArray>());
    const auto numbers = state[4].cast<WholeArray>();
    // The match with numPores is needed because the loop below uses each row number as an index
    // into the pores and the achieved coordination.
    if (rowsOf(numbers, 4, "pore numbers") != network.numPores) {
        throw py::value_error("Network: the pickled pore numbers do not match the pores");
    }
    const auto n = numbers.unchecked<2>();
    // The lists are emptied first, so that pores the assembly may have entered do not appear twice
    // once the stored flags are applied.
    network.inletPores.clear();
    network.outletPores.clear();
    for (py::ssize_t k = 0; k < n.shape(0); ++k) {
        Pore& pore = network.pores[static_cast<std::size_t>(k)];
        pore.coordinationNumber = static_cast<int>(n(k, 0));
        network.achievedCoordination[static_cast<std::size_t>(k)] = static_cast<int>(n(k, 1));
        pore.isInlet = static_cast<std::uint8_t>(n(k, 2));
        pore.isOutlet = static_cast<std::uint8_t>(n(k, 3));
        // The flags are the source of the two lists, which come out in row order. A pore with both
        // flags set enters both lists.
        if (pore.isInlet != 0) {
            network.inletPores.push_back(pore.id);
        }
        if (pore.isOutlet != 0) {
            network.outletPores.push_back(pore.id);
        }
    }
    const auto figures = state[5].cast<py::tuple>();
    network.poreTableVolume = figures[0].cast<double>();
    network.throatTableVolume = figures[1].cast<double>();
    network.throatsWalkedDown = figures[2].cast<std::int64_t>();
    network.throatsOnRowZero = figures[3].cast<std::int64_t>();
    result->transcript = state[6].cast<std::vector<std::string>>();
    return result;
}

// Python, run in the module's namespace: the keys of to_dict() into the
// arrays of Network._assemble.
constexpr const char* fromDictCode = R"py(
def _bind_from_dict(network_class, doc):
    import numpy as np

    def from_dict(d, box=None):
        def column(key, count, default=None):
            if key in d:
                return np.asarray(d[key], dtype=float).reshape(count)
            if default is None:
                raise KeyError(f"from_dict: no {key!r} in the dict; expected the keys of Network.to_dict()")
            return np.full(count, default, dtype=float)

        coords = np.asarray(d["pore.coords"], dtype=float).reshape(-1, 3)
        n = len(coords)
        pores = np.column_stack([coords, column("pore.radius", n), np.zeros(n), column("pore.volume", n),
                                 column("pore.shape_factor", n), column("pore.clay_volume", n, 0.0)])
        conns = np.asarray(d["throat.conns"], dtype=np.int64).reshape(-1, 2)
        m = len(conns)
        side1 = column("throat.conduit_lengths.pore1", m, 0.0)
        side2 = column("throat.conduit_lengths.pore2", m, 0.0)
        length = column("throat.length", m)
        total = column("throat.total_length", m) if "throat.total_length" in d else side1 + length + side2
        throats = np.column_stack([column("throat.radius", m), column("throat.shape_factor", m), total, length,
                                   column("throat.volume", m), column("throat.clay_volume", m, 0.0), side1, side2])
        ends = conns + 1
        if "boundary.pore" in d:
            pore = np.asarray(d["boundary.pore"], dtype=np.int64).reshape(-1) + 1
            b = len(pore)
            inlet = np.asarray(d["boundary.side"]).reshape(b) == -1
            reservoir = np.where(inlet, -1, 0)
            pore_side = column("boundary.conduit_lengths.pore", b, 0.0)
            reservoir_side = column("boundary.conduit_lengths.reservoir", b, 0.0)
            blength = column("boundary.length", b)
            btotal = (column("boundary.total_length", b) if "boundary.total_length" in d
                      else pore_side + blength + reservoir_side)
            # The reservoir is the first end of an inlet throat, the second of an outlet throat.
            bends = np.column_stack([np.where(inlet, reservoir, pore), np.where(inlet, pore, reservoir)])
            boundary = np.column_stack([column("boundary.radius", b), column("boundary.shape_factor", b), btotal,
                                        blength, column("boundary.volume", b), column("boundary.clay_volume", b, 0.0),
                                        np.where(inlet, reservoir_side, pore_side),
                                        np.where(inlet, pore_side, reservoir_side)])
            ends = np.vstack([bends, ends])
            throats = np.vstack([boundary, throats])
        if box is None:
            box = coords.max(axis=0) if n else np.ones(3)
        return network_class._assemble(np.asarray(box, dtype=float), pores, ends, throats)

    from_dict.__doc__ = doc
    network_class.from_dict = staticmethod(from_dict)


_bind_from_dict(Network, _from_dict_doc)
del _bind_from_dict, _from_dict_doc
)py";

} // namespace

// Defines from_dict in Python and attaches it to the class as a static method. The class must
// already stand in the module as Network, because the code names it while it runs. Pore indices in
// the dict count from 0 and become ids by adding 1, so conns (0, 1) turn into ends (1, 2).
// Boundary throats are stacked ahead of the others and so get the lowest ids. Without a box, the
// largest pore coordinate along each axis is taken, or 1 for each if there are no pores.
void bindFromDict(py::module_& module)
{
    // The docstring travels through a temporary module attribute that must exist before the code
    // runs. The code deletes it again, together with its helper function.
    module.attr("_from_dict_doc") = docs::fromDict;
    py::exec(fromDictCode, module.attr("__dict__"));
}

// The leading underscore also keeps _assemble out of the members that the signature pass wraps,
// since that pass skips such names.
void bindNetworkState(py::class_<NetworkObject>& network)
{
    network.def_static("_assemble", &assembled, py::arg("box"), py::arg("pores"), py::arg("ends"), py::arg("throats"));
    // The two functions form a pair: each change to the tuple made by stateOf needs the same
    // change in fromState, including its count of 7 items.
    network.def(py::pickle(&stateOf, &fromState));
}

} // namespace eqnet::python
