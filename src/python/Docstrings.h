/*
 * Holds the help texts of the Python module as string constants, inline so that every source file
 * including the header shares one definition. The texts state the contract a Python caller sees:
 * units, index bases, ranges, array ownership and exceptions. They lean on one another: the
 * progress callback is explained in the module text and referred to elsewhere, the keys listed for
 * to_dict are the ones from_dict takes, and the figures of flow return as the attributes of its
 * result. A change to one text can therefore call for a change in another.
 */
#pragma once

// What help(eqnet) shows for each call of the Python module.

namespace eqnet::python::docs {

// Raw literals keep line breaks, quotes and backslashes as typed, so the \n in the example reaches
// the reader as two characters, which is what Python code needs. A closing parenthesis directly
// followed by a double quote would end the literal early.
inline constexpr const char* module = R"(Equivalent pore networks from pore and throat statistics.

The library of the eqnet command, with results as numpy arrays and the
same bytes as the command line:

    import eqnet
    statistics = eqnet.read_statistics("examples/berea-like")
    network = eqnet.generate(statistics, seed=1)
    network.write("EqBerea")      # the four files of `eqnet --seed 1`
    arrays = network.to_dict()    # OpenPNM-style keys: "pore.coords", ...
    print("\n".join(network.transcript))
    print(eqnet.flow(network))    # the figures of `eqnet --seed 1 --flow`

Calls:
    read_statistics(folder)        the inputs of a run: box and tables
    statistics_from_network(prefix, pores=None, seed=None)
                                   the same from a network's files, as
                                   `eqnet statistics` writes them
    Statistics(box, pores, throats) the same from numpy arrays
    generate(statistics, seed=...) a network, in memory
    read_network(prefix)           a network from its four files
    Network.write(prefix)          the four network files
    Network.write_vtk(path)        the network for ParaView
    Network.to_dict()              the network as numpy arrays
    flow(network)                  permeability, formation factor and
                                   porosity, as `eqnet flow` gives them
    drainage(network)              the primary drainage curve (Sw, Pc,
                                   krw, kro, RI), as `eqnet drainage` gives it

Errors raise ValueError for input that cannot make a network and OSError
for a file that cannot be opened, read or written, each with the one-line
message the command prints; MemoryError for a network too large for memory.

The long calls (read_statistics, statistics_from_network, generate,
read_network, Network.write, Network.write_vtk, flow) release the GIL, so
other Python threads run meanwhile. generate, Network.write and
Network.write_vtk take an optional progress callback progress(phase, share): the phase's name (for example
"connecting throats") and the share done, from 0.0 to 1.0. It is called
on the calling thread, at most ten times a second in a phase and always at
its end (1.0). An exception it raises stops the call and propagates; so
does Ctrl-C, at the next report (without a callback, once the call is
done).)";

inline constexpr const char* version = "The version of the module, that of the eqnet command.";

inline constexpr const char* versionLine = "The version line the command's banner prints.";

// The table is one array of floating-point numbers, so the coordination number arrives as a float
// and has to be checked for being whole: 4.0 passes, 4.5 does not. With lengths up to 1e100 the
// box volume is at most 1e300, still within the range of a double.
inline constexpr const char* statistics = R"(The inputs of a generation: the box and the two statistics tables.

Statistics(box, pores, throats)

box      three lengths in metres, along x, y and z; positive and at most
         1e100, as in default.dat.
pores    N rows of 5 columns, as in PoreData.txt: coordination number
         (a whole number), volume, radius (m), shape factor, length (m).
         Row k gives the pore with id k + 1.
throats  M rows of 5 columns, as in throatData.txt: radius (m), shape
         factor, total length (m), length (m), volume. The generation
         sorts them by radius, keeping the order of equal radii.

A generation makes N pores and aims at M throats: N and M are the
"number of pores" and the "desired number of throats" of default.dat.
The arrays are copied in; every attribute returns a new copy. The class
attributes pore_columns and throat_columns name the columns; seed is None
except for rows drawn by statistics_from_network(prefix, pores=N).

Raises ValueError for a table that is not N x 5, a value that is not a
finite number, a coordination number that is not whole (or beyond 32 bits)
or a box length that is not positive or above 1e100, naming the row and
column; TypeError
for something that is not an array of numbers.)";

// The checks on values keep the written folder readable: a box length of 0 or a value that is not
// finite could be written as text, but read_statistics would then refuse it.
inline constexpr const char* statisticsWrite = R"(write(folder)

Writes default.dat, PoreData.txt and throatData.txt into an existing
folder, and throatEnds.txt when the statistics have throat places, as
`eqnet statistics ... --out FOLDER` does: the files replace their targets
together, or none does. A Statistics pickles (and copies) as its box,
tables, seed and throat places.

Releases the GIL. Raises ValueError for a folder that does not exist, and
for a value that would not read back (a box length that is not positive,
a value that is not finite); OSError when the files cannot be written.)";

// As the array is a copy, assigning to its elements leaves the statistics as they were.
inline constexpr const char* statisticsBox = "The box lengths along x, y and z in metres: a new float64 array (3,).";

// An edit such as s.pores[0, 1] = v changes a temporary copy and is lost; to change a table, edit
// a copy and build new Statistics from it. Array row 0 is the pore with id 1.
inline constexpr const char* statisticsPores
    = "The pore table: a new float64 array (N, 5), columns as in pore_columns.";

// Row order matters even though the generation sorts by radius: the sort keeps equal radii in the
// order given here, so swapping two such rows can change the network.
inline constexpr const char* statisticsThroats
    = "The throat table: a new float64 array (M, 5), columns as in throat_columns.";

// 0 is a valid seed, so a caller has to test for None and not for truth. The upper limit is the
// largest unsigned 32-bit number.
inline constexpr const char* statisticsSeed = R"(The seed of the draw that made the rows: an int from 0 to 4294967295,
or None when the rows were not drawn (read from files, given as arrays or
a network's own rows). statistics_from_network(prefix, pores=N, seed=S)
with this seed draws the same rows again.)";

// Places belong to throat rows by position. The length step in placesOfRows uses them only when
// there are as many places as throat rows, and otherwise works without them.
inline constexpr const char* statisticsHasThroatPlaces
    = R"(True when the statistics carry the places of their throat rows
("throatEnds.txt": the sizes of the pores each throat joined, their
distance and the side lengths), as statistics of a network and statistics
read from a folder with that file do; representative=True then uses them,
as the command's --representative does. False for tables given as arrays.)";

// The counts in default.dat decide how much is read: with 100 pores asked and 150 rows in
// PoreData.txt, the last 50 play no part. The fourth file is optional, which is why the errors
// speak of three.
inline constexpr const char* readStatistics = R"(read_statistics(folder) -> Statistics

Reads the inputs of a run in folder (a str or path) as the command does:
the box lengths and the two counts from "default.dat", then the first
"number of pores" rows of "PoreData.txt" and the first "desired number of
throats" rows of "throatData.txt", and as many rows of "throatEnds.txt" if
the folder has it (see has_throat_places). generate() on the result makes
what `eqnet --dir folder` makes. Releases the GIL while it reads.

Raises OSError when one of the three files cannot be opened (for example
"Error opening input data file.") and ValueError when one holds something
else than it should, with the command's one-line message, for example
'PoreData.txt, line 2, row 2, column 1 (coordination number): expected a
whole number, found "4.5"'.)";

// The options after the * can be passed by keyword only, so adding one does not shift the meaning
// of existing calls. None and 0 differ for clay_fraction: None gives a third in a default run, 0
// gives no clay. The promise of one network for every thread count binds the parallel steps:
// tieLengthsToDistance keeps it by having each throat write only its own row and sides, so the
// split into chunks does not show.
inline constexpr const char* generate
    = R"(generate(statistics, seed=None, *, progress=None, representative=False, clay_fraction=None, fixed_search_radius=False, full_table_ranks=False, random_fitting_rows=False, boundary_from_data=False, lengths_from_distance=False, reach_coordination=False, threads=None) -> Network

Makes a network from the statistics in memory, as the command does with
"--seed SEED" in a folder of the same inputs: the network's write() gives
byte-identical files, and its transcript the same console lines.

seed      a whole number from 0 to 4294967295, for a reproducible network;
          None seeds from /dev/urandom (else from the time and clock), so
          every call differs.
progress  None, or a callable progress(phase, share); see help(eqnet).
representative
          True takes every model choice below, with no clay: a network that
          flows like the sample at any size (the command's --representative),
          and the throat places when the statistics have them.
clay_fraction
          the share of every volume written as clay, 0 to 1; None keeps the
          default run's third (0 with representative).
fixed_search_radius, full_table_ranks, random_fitting_rows,
boundary_from_data, lengths_from_distance, reach_coordination
          each model choice alone, as the command's option of the same name
          (--fixed-search-radius, ...); see the README.
threads   worker threads, 1 to 1024; None takes the cores available. The
          network is the same for every count.

Releases the GIL while the network is made. Nothing is printed: the
command's console lines are in the result's transcript.

Raises ValueError when the tables cannot make the network (for example
throats to make but no throat rows), with the command's one-line message,
and MemoryError when the network does not fit in memory.)";

// Reservoir numbers and pore indices overlap: 0 is the outlet as a reservoir but the first pore as
// an index. The ids in the files start at 1, so there the two cannot be confused.
inline constexpr const char* network = R"(A pore network.

Pores 0 .. N-1 (pore k is the pore with id k + 1 in the network files),
interior throats between two pores, and boundary throats from a pore to
the inlet reservoir (-1, at x = 0) or the outlet reservoir (0, at the far
x face). Made by generate(); it cannot be changed.)";

inline constexpr const char* poreCount = "The number of pores N.";

// Equals M + B in the terms of to_dict(), so it is larger than the length of throat.conns as soon
// as a boundary throat exists.
inline constexpr const char* throatCount = "The number of throats, boundary throats included.";

inline constexpr const char* networkBox = "The box lengths along x, y and z in metres: a new float64 array (3,).";

// Blank console lines count as entries, such as the empty ones writeNetworkFiles says around its
// notice; dropping them would break the match with the command's output. Two successful writes
// leave their lines in the list twice.
inline constexpr const char* transcript = R"(The command's console lines for this network, without line ends.

After generate(): the banner, the parameter echo and the reports of the
phases. Each write() that succeeds appends the lines the command prints
while it writes the files and at its end, so after generate() and one
write() the list equals the standard output of `eqnet --seed SEED` line
by line. A new list on each access.)";

// The quoted error is put together in openOrFail from the name passed for each file, "pore 1"
// here, so a new wording there needs one here too. A prefix such as "out/" is refused because
// nothing is left to begin the file names with.
inline constexpr const char* write = R"(write(prefix, *, threads=None, progress=None)

Writes the four network files PREFIX_node1.dat, PREFIX_node2.dat,
PREFIX_link1.dat and PREFIX_link2.dat, byte-identical to the command's
files for the same statistics and seed. prefix (a str or path) may hold a
folder, which must exist: "out/EqBerea" writes out/EqBerea_node1.dat and
so on. The four replace earlier files of those names together, only once
all four are complete.

threads   the threads that format the lines, as the command's --threads:
          a whole number from 1 to 1024, or None for the cores available.
          The bytes are the same for every count.

Releases the GIL; progress as in help(eqnet). Raises OSError when a file
cannot be written (for example "opening pore 1 output file failed"),
ValueError for a prefix that names a folder only or threads out of range,
and TypeError for threads that is not a whole number.)";

inline constexpr const char* writeVtk = R"(write_vtk(path, *, progress=None)

Writes the network as a VTK XML PolyData file (ASCII) at path (a str or
path), the file `eqnet --vtk` writes as EqBerea.vtp: pores as points with
their properties and cluster, throats as lines, boundary throats ending on
the inlet or outlet face; docs/report-and-vtk.md lists its arrays. It
replaces an earlier file only once it is complete.

Releases the GIL; progress as in help(eqnet). Raises OSError when the file
cannot be written.)";

// Indices are one less than the ids in the files: a throat between pores 5 and 9 in link1 has the
// conns 4 and 8. Boundary throats get keys of their own because their reservoir numbers would
// mislead as indices: in numpy, -1 picks the last pore and 0 the first. The views must keep the
// network alive, since they point into its memory; they are strided because the values of one pore
// lie together in its record.
inline constexpr const char* toDict = R"(to_dict() -> dict of numpy arrays

The network under the keys OpenPNM uses. N pores; M interior throats (both
ends pores) and B boundary throats (one end a reservoir), each in the order
of the link files. Lengths in metres, volumes in the unit of the statistics.

pore.coords                    (N, 3) float64  x, y, z of the centre
pore.volume                    (N,)   float64
pore.radius                    (N,)   float64
pore.shape_factor              (N,)   float64
pore.clay_volume               (N,)   float64
pore.coordination_number       (N,)   int32    throats made (node1's count)
pore.inlets, pore.outlets      (N,)   bool     has a throat to the inlet /
                                               outlet reservoir
throat.conns                   (M, 2) int64    pore indices (0-based) of
                                               the throat's pore 1 and pore 2
throat.radius                  (M,)   float64
throat.shape_factor            (M,)   float64
throat.total_length            (M,)   float64
throat.length                  (M,)   float64  the throat's own length
throat.volume                  (M,)   float64
throat.clay_volume             (M,)   float64
throat.conduit_lengths.pore1   (M,)   float64  the pore-1 half
throat.conduit_lengths.throat  (M,)   float64  the throat (= throat.length)
throat.conduit_lengths.pore2   (M,)   float64  the pore-2 half
boundary.pore                  (B,)   int64    pore index (0-based)
boundary.side                  (B,)   int32    -1 inlet, 0 outlet
boundary.radius, boundary.shape_factor, boundary.total_length,
boundary.length, boundary.volume, boundary.clay_volume
                               (B,)   float64  as for throats
boundary.conduit_lengths.pore, .throat, .reservoir
                               (B,)   float64  the pore's half, the throat,
                                               the reservoir's half

Memory: the pore float64 arrays and pore.coordination_number share memory
with the network: read-only, strided views that keep the network alive
(take .copy() to change one). The network keeps its throats compactly
(their ends and a row of the throat table), so every throat and boundary
array is a new, writable array, as are pore.inlets and pore.outlets.
Empty arrays are new.

To hand the network to OpenPNM (version 3):
    d = network.to_dict()
    pn = openpnm.network.Network(coords=d["pore.coords"], conns=d["throat.conns"])
    for key in ("pore.volume", "throat.radius"):   # and so on
        pn[key] = d[key].copy()
The boundary.* keys have no OpenPNM counterpart; pore.inlets and
pore.outlets mark the pores they join.

Raises ValueError for a throat that ends at no pore (both ends
reservoirs).)";

// Asked and achieved coordination are separate figures because the throats made need not match the
// numbers in the pore table. A statistics porosity of 0 on a network that was read means there are
// no tables, not that the pores are empty.
inline constexpr const char* report = R"(report() -> dict

The run report of the network as `eqnet --report-json` writes it: counts,
porosity, coordination numbers asked (a generated network's statistics)
and achieved, clusters, and whether a cluster joins the inlet to the
outlet. The keys are those of the JSON report (docs/report-and-vtk.md);
a network from read_network(prefix) has no statistics tables, so its
statistics porosities are 0 and its coordination asked is node1's.)";

// The default box is only as long as the farthest pore centre: with that pore at 0.9 mm in a box
// of 1 mm, x becomes 0.9 mm and the porosity rises, so pass the real box to get the same network
// back. The default total length for halves of 1 and 1 and a throat of 2 is 4. The dict keeps
// order only within the boundary and the interior group, so a network whose files mix the two
// comes back with its throats reordered.
inline constexpr const char* fromDict = R"(from_dict(d, box=None) -> Network

The network of a dict with the keys of to_dict(), so that a network
changed in numpy or OpenPNM comes back: pore.coords, pore.radius,
pore.volume, pore.shape_factor, throat.conns (0-based pore indices),
throat.radius, throat.shape_factor, throat.length and throat.volume are
needed; the clay volumes (default 0), throat.conduit_lengths.pore1 and
.pore2 (default 0) and throat.total_length (default their sum with the
length) may be given, and the boundary.* keys give the throats to the
inlet (side -1) and outlet (side 0) reservoirs, without which nothing
flows. The boundary throats come first, then the interior ones, as in a
generated network, so from_dict(n.to_dict(), n.box) of a generated
network writes its files again. box is the box lengths (x, y, z) in
metres, by default the largest coordinate along each axis. Each pore's
coordination number is its throat count.

Raises KeyError for a key that is needed and missing; ValueError for
arrays of the wrong shape and throat ends that are no pore.)";

// The limits on the box keep its volume between 1e-300 and 1e300, which a double holds at full
// precision. The promise is equal numbers and not equal bytes, since files from elsewhere may be
// spaced differently.
inline constexpr const char* readNetwork = R"(read_network(prefix) -> Network

Reads the network files PREFIX_node1.dat, PREFIX_node2.dat,
PREFIX_link1.dat and PREFIX_link2.dat (prefix may hold a folder), as
`eqnet flow PREFIX` reads them. Its transcript is empty; its write() gives
back files that hold the same numbers.

Raises OSError when a file cannot be opened or is no regular file (a FIFO,
a device, a folder), and ValueError when a file breaks the format or holds
a value no network has (a negative size, a shape factor of 0 or less, a box
outside 1e-100 to 1e100 m), with the command's one line naming the file,
the line and what was expected.)";

// For P = 100, T = 250 and N = 1000, 2500 throat rows are drawn and each box length grows by the
// cube root of 10, about 2.154. The volume is then ten times larger, as is the number of pores,
// which keeps the density. A seed without pores is an error because nothing is drawn.
inline constexpr const char* statisticsFromNetwork
    = R"(statistics_from_network(prefix, pores=None, seed=None) -> Statistics

The statistics of the network PREFIX_* (prefix may hold a folder), as
`eqnet statistics PREFIX [--pores N] [--seed S]` writes them. Without
pores, pore row k is pore k + 1 of the network and the throat rows are its
throats in link1 order, boundary throats included. With pores=N, N pore
rows and round(N * T / P) throat rows (P pores and T throats in the
network) are drawn with replacement by eqnet's MT19937 seeded with seed,
and the box is scaled by (N / P) ** (1 / 3) along every axis, so the pore
density stays the network's. seed None takes a seed from the random device
(else from the time and clock); the result's seed attribute holds the seed
used either way, so the draw can be repeated.

pores     None, or a whole number from 1 to 2147483647.
seed      None, or a whole number from 0 to 4294967295; only with pores.

Releases the GIL. Raises OSError for a file that cannot be opened;
ValueError for a file that breaks the format, pores or seed out of range,
or seed without pores, with the command's one-line message; TypeError for
pores or seed that is not a whole number.)";

// The two sources are kept apart because writeScientific rounds to five significant digits: a
// radius of 1.23456e-005 is read back as 1.2346e-005, so flow on a generated network and on its
// own files can differ in the later digits.
inline constexpr const char* flow = R"(flow(network, water_resistivity=1.0, clay_resistivity=1.0) -> Flow

Single-phase flow along x through the network's flowing cluster (pores
joined by interior throats, with a throat to the inlet and one to the
outlet reservoir), as `eqnet flow` computes it, with the water and clay
resistivities in ohm metres (the command's --water-resistivity and
--clay-resistivity). The result holds the figures the command prints and
writes with --json, as the same doubles: permeability (m^2),
permeability_md (millidarcy), formation_factor, porosity (with the clay
volume), porosity_without_clay, and the pores and throats in the flowing
cluster and left out of it; str() of it gives the command's lines. On a
network from read_network(prefix) the figures are those of
`eqnet flow PREFIX`; on one from generate() those of the generating run
with --flow. A network without a flowing cluster has permeability 0 and
formation factor inf; that is no error.

Releases the GIL. Raises ValueError for a resistivity that is not a
positive finite number, for a flowing throat whose conductance is not a
number of at least 0, and when a solve does not converge; MemoryError when
the solve does not fit in memory.)";

// Some names differ between Python and JSON, one of them only in case: permeability_md here is
// permeability_mD there, so a lookup in the JSON with the Python name fails.
inline constexpr const char* flowResult = R"(The flow figures of a network, made by flow(network).

The attributes hold the figures of `eqnet flow --json FILE` under these
names (JSON key in brackets): permeability [permeability_m2],
permeability_md [permeability_mD], formation_factor, porosity,
porosity_without_clay, flowing_pores and flowing_throats
[flowing_cluster: pores, throats], left_out_pores and left_out_throats
[left_out: pores, throats], flows, water_resistivity, clay_resistivity,
pressure_solve and voltage_solve. str() gives the lines `eqnet flow`
prints after the network's line.)";

// Test this before taking a logarithm or a ratio of the figures, as the permeability is then 0 and
// the formation factor inf.
inline constexpr const char* flowFlows
    = "True when a cluster joins the inlet to the outlet; without one nothing flows.";

// For a cube of side 1e-3 m, Q = 1e-12 m^3/s, mu = 1e-3 Pa s and dP = 1 Pa, this gives 1e-12 m^2.
inline constexpr const char* flowPermeability
    = "Absolute permeability in m^2: Q mu Lx / (Ly Lz dP); 0.0 when nothing flows.";

// A permeability of 1e-12 m^2 is about 1013 mD by this factor.
inline constexpr const char* flowPermeabilityMd = "Absolute permeability in millidarcy (1 mD = 9.869233e-16 m^2).";

// For a cube of side 1e-3 m, dV = 1 V, rho_w = 1 ohm m and I = 1e-4 A, this gives 10. Without a
// current the division has no finite result, and JSON has no way to write an infinity, hence null.
inline constexpr const char* flowFormationFactor
    = "Formation factor: Ly Lz dV / (rho_w I Lx); inf when nothing flows (null in the command's JSON).";

// Counts pores and throats outside the flowing cluster too. With a volume of 2, a clay volume of 1
// and a box of 10 it is 0.3, against 0.2 without clay.
inline constexpr const char* flowPorosity
    = "Pore and throat volume with the clay volume, over the box volume, of all pores and throats.";

inline constexpr const char* flowPorosityWithoutClay = "Pore and throat volume without clay over the box volume.";

inline constexpr const char* flowFlowingPores = "The pores of the flowing cluster.";

inline constexpr const char* flowFlowingThroats = "The throats of the flowing cluster, boundary throats included.";

// A cluster that touches only one reservoir counts here as well as an isolated pore, since nothing
// can flow through either.
inline constexpr const char* flowLeftOutPores = "The pores outside the flowing cluster.";

inline constexpr const char* flowLeftOutThroats = "The throats outside the flowing cluster.";

// With no clay conducting, doubling this halves the current, and the formation factor stays the
// same because it divides by the product of the two.
inline constexpr const char* flowWaterResistivity = "The water resistivity used, in ohm metres.";

inline constexpr const char* flowClayResistivity = "The clay resistivity used, in ohm metres.";

// Flux times viscosity is what enters the permeability, so solving at 1 Pa s loses nothing: 1e-15
// m^3/s here stands for 1e-12 at 1e-3 Pa s. In steady flow the inlet and outlet fluxes should
// agree, so their difference shows the error of the solve.
inline constexpr const char* flowPressureSolve
    = R"(The pressure solve: a new dict with inlet_flux and outlet_flux (m^3/s
at a viscosity of 1 Pa s), iterations and relative_residual.)";

// The currents depend on both resistivities, unlike the fluxes of the pressure solve. As there,
// what enters at the inlet should leave at the outlet.
inline constexpr const char* flowVoltageSolve = R"(The voltage solve: a new dict with inlet_flux and outlet_flux (the
currents in A), iterations and relative_residual.)";

} // namespace eqnet::python::docs
