/*
 * Turns a network into a Python dict of numpy arrays. The throats are gathered into one table and
 * split into interior and boundary ones; a throat of neither kind ends the call with ValueError.
 * Numeric pore fields are shared with the network's own memory as read-only views, while the inlet
 * and outlet flags and the throat fields are computed into new arrays. The views rely on the
 * network's vectors staying where they are, so nothing may resize those vectors while a view is in
 * use.
 */
#include "python/NetworkArrays.h"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "network/Connectivity.h"

namespace py = pybind11;

namespace eqnet::python {

namespace {

// Records picked from a table, in table order.
struct Selection {
    // Positions in the table, counted from 0, not ids of pores or throats.
    std::vector<std::size_t> rows;
};

py::ssize_t signedCount(std::size_t count)
{
    // numpy shapes and strides are signed, and the braced lists below do not allow a narrowing
    // from std::size_t without a cast.
    return static_cast<py::ssize_t>(count);
}

// pybind11 marks an array over memory of a non-array owner as writable, so without this a script
// could change the network's records through a view.
py::array readOnly(py::array array)
{
    array.attr("setflags")(py::arg("write") = false);
    return array;
}

// A read-only view of one member of the first `count` records of a table,
// strided over the records and keeping `owner` alive; `first` points to the
// member in the first record. Without records, a new empty array.
template <typename Value, typename Record>
py::array view(const Value* first, std::size_t count, py::handle owner)
{
    if (count == 0) {
        return py::array_t<Value>(0);
    }
    // The second list is the stride in bytes: entry k lies k * sizeof(Record) after `first`.
    // Passing owner as the base makes pybind11 use the memory in place; without a base it would
    // copy.
    return readOnly(py::array_t<Value>({signedCount(count)}, {signedCount(sizeof(Record))}, first, owner));
}

// A new array of a value computed from each selected record.
template <typename Value, typename Record, typename Compute>
py::array computed(const std::vector<Record>& table, const Selection& selection, Compute compute)
{
    // Filled in selection order, so the arrays made from one selection line up row by row.
    py::array_t<Value> values(signedCount(selection.rows.size()));
    Value* out = values.mutable_data();
    for (std::size_t k = 0; k < selection.rows.size(); ++k) {
        out[k] = compute(table[selection.rows[k]]);
    }
    return values;
}

// The interior throats (two pore ends) and the boundary throats (a pore
// and a reservoir).
struct ThroatKinds {
    Selection interior;
    Selection boundary;
};

ThroatKinds classifyThroats(const Network& network, const std::vector<Throat>& throats)
{
    ThroatKinds kinds;
    for (std::size_t k = 0; k < throats.size(); ++k) {
        const Throat& throat = throats[k];
        const bool firstIsPore = endKind(network, throat.pore1.id) == EndKind::pore;
        const bool secondIsPore = endKind(network, throat.pore2.id) == EndKind::pore;
        if (firstIsPore && secondIsPore) {
            kinds.interior.rows.push_back(k);
            continue;
        }
        // At most one end is a pore here, so this picks the other one. With ends 5 and 0 it is 0,
        // the outlet, and the throat is a boundary throat; with -1 and 0 neither end is a pore and
        // the test below throws.
        const EndKind reservoir = endKind(network, firstIsPore ? throat.pore2.id : throat.pore1.id);
        if ((!firstIsPore && !secondIsPore) || (reservoir != EndKind::inlet && reservoir != EndKind::outlet)) {
            throw py::value_error("throat " + std::to_string(throat.id) + " joins " + std::to_string(throat.pore1.id)
                                  + " and " + std::to_string(throat.pore2.id)
                                  + "; expected two pores, or a pore and a reservoir (-1 inlet, 0 outlet)");
        }
        // Stores the position k in `throats`, so a selection can only be used with the same table,
        // in the same order.
        kinds.boundary.rows.push_back(k);
    }
    return kinds;
}

void addPoreArrays(py::dict& arrays, const Network& network, py::handle owner)
{
    const std::vector<Pore>& pores = network.pores;
    Selection all;
    // numPores, not the size of the vector, sets how many pores are shown; a negative number
    // counts as none.
    all.rows.resize(static_cast<std::size_t>(std::max(network.numPores, 0)));
    for (std::size_t k = 0; k < all.rows.size(); ++k) {
        all.rows[k] = k;
    }
    const std::size_t count = all.rows.size();
    // front() needs a record, so a network without pores gets a new array of shape (0, 3) instead,
    // which keeps the second dimension for callers.
    if (count > 0) {
        // x, y and z follow each other in a Pore.
        arrays["pore.coords"] = readOnly(py::array_t<double>({signedCount(count), py::ssize_t{3}},
                                                             {signedCount(sizeof(Pore)), signedCount(sizeof(double))},
                                                             &pores.front().x, owner));
    } else {
        arrays["pore.coords"] = py::array_t<double>(std::vector<py::ssize_t>{0, 3});
    }
    // The null pointer is never read: view() returns an empty array when the count is 0.
    auto share = [&](const char* key, double Pore::*member) {
        arrays[key] = view<double, Pore>(count > 0 ? &(pores.front().*member) : nullptr, count, owner);
    };
    share("pore.volume", &Pore::volume);
    share("pore.radius", &Pore::radius);
    share("pore.shape_factor", &Pore::shapeFactor);
    share("pore.clay_volume", &Pore::clayVolume);
    // These counts stand in a plain vector of int beside the pores, so the record is the int
    // itself and the stride is sizeof(int).
    arrays["pore.coordination_number"] = view<int, int>(network.achievedCoordination.data(), count, owner);
    arrays["pore.inlets"] = computed<bool>(pores, all, [](const Pore& p) { return p.isInlet != 0; });
    arrays["pore.outlets"] = computed<bool>(pores, all, [](const Pore& p) { return p.isOutlet != 0; });
}

// The network holds no throat records to share, so throat arrays are new
// arrays made from the throats.
void addThroatArrays(py::dict& arrays, const std::vector<Throat>& throats, const Selection& interior)
{
    py::array_t<std::int64_t> conns({signedCount(interior.rows.size()), py::ssize_t{2}});
    auto ends = conns.mutable_unchecked<2>();
    for (std::size_t k = 0; k < interior.rows.size(); ++k) {
        const Throat& throat = throats[interior.rows[k]];
        // Ids less one, as OpenPNM counts pores from 0: a throat between pores 1 and 7 gives the
        // row (0, 6).
        ends(static_cast<py::ssize_t>(k), 0) = throat.pore1.id - 1;
        ends(static_cast<py::ssize_t>(k), 1) = throat.pore2.id - 1;
    }
    arrays["throat.conns"] = conns;
    auto copy = [&](const char* key, auto field) { arrays[key] = computed<double>(throats, interior, field); };
    copy("throat.radius", [](const Throat& t) { return t.radius; });
    copy("throat.shape_factor", [](const Throat& t) { return t.shapeFactor; });
    copy("throat.total_length", [](const Throat& t) { return t.totalLength; });
    copy("throat.length", [](const Throat& t) { return t.length; });
    copy("throat.volume", [](const Throat& t) { return t.volume; });
    copy("throat.clay_volume", [](const Throat& t) { return t.clayVolume; });
    copy("throat.conduit_lengths.pore1", [](const Throat& t) { return t.pore1.length; });
    copy("throat.conduit_lengths.throat", [](const Throat& t) { return t.length; });
    copy("throat.conduit_lengths.pore2", [](const Throat& t) { return t.pore2.length; });
}

void addBoundaryArrays(py::dict& arrays, const Network& network, const std::vector<Throat>& throats,
                       const ThroatKinds& kinds)
{
    const Selection& boundary = kinds.boundary;
    // Looking at pore2 alone is enough, because classifyThroats lets only throats with exactly one
    // pore end into this selection. reservoirEnd makes the same test with the answers swapped.
    auto poreEnd = [&](const Throat& t) -> const ThroatEnd& {
        return endKind(network, t.pore2.id) == EndKind::pore ? t.pore2 : t.pore1;
    };
    auto reservoirEnd = [&](const Throat& t) -> const ThroatEnd& {
        return endKind(network, t.pore2.id) == EndKind::pore ? t.pore1 : t.pore2;
    };
    arrays["boundary.pore"]
        = computed<std::int64_t>(throats, boundary, [&](const Throat& t) { return std::int64_t{poreEnd(t).id} - 1; });
    // The selection holds only inlet and outlet throats, so whatever is not the inlet is the
    // outlet. The values match the reservoir ids in the message of classifyThroats.
    arrays["boundary.side"] = computed<std::int32_t>(throats, boundary, [&](const Throat& t) {
        return endKind(network, reservoirEnd(t).id) == EndKind::inlet ? -1 : 0;
    });
    auto copy = [&](const char* key, auto field) { arrays[key] = computed<double>(throats, boundary, field); };
    copy("boundary.radius", [](const Throat& t) { return t.radius; });
    copy("boundary.shape_factor", [](const Throat& t) { return t.shapeFactor; });
    copy("boundary.total_length", [](const Throat& t) { return t.totalLength; });
    copy("boundary.length", [](const Throat& t) { return t.length; });
    copy("boundary.volume", [](const Throat& t) { return t.volume; });
    copy("boundary.clay_volume", [](const Throat& t) { return t.clayVolume; });
    copy("boundary.conduit_lengths.pore", [&](const Throat& t) { return poreEnd(t).length; });
    copy("boundary.conduit_lengths.throat", [](const Throat& t) { return t.length; });
    copy("boundary.conduit_lengths.reservoir", [&](const Throat& t) { return reservoirEnd(t).length; });
}

} // namespace

py::dict networkArrays(const Network& network, py::handle owner)
{
    // The throats are copied into a vector once, because the selections refer to them by position
    // and several passes follow.
    std::vector<Throat> throats;
    throats.reserve(network.throatCount());
    for (const Throat& throat : network.allThroats()) {
        throats.push_back(throat);
    }
    const ThroatKinds kinds = classifyThroats(network, throats);
    py::dict arrays;
    addPoreArrays(arrays, network, owner);
    addThroatArrays(arrays, throats, kinds.interior);
    addBoundaryArrays(arrays, network, throats, kinds);
    return arrays;
}

} // namespace eqnet::python
