/*
 * Exposes networks to Python: generating one from statistics tables, reading and writing its
 * files, and giving its report, arrays and text lines. The longer work runs with the GIL released,
 * so options held in Python objects are read before that and Python results are built after it.
 * generate() and write() collect the command's console lines in a string stream, and these end up
 * in the NetworkObject beside the network. Files are written through a transaction, whose commit
 * replaces the targets together or makes the call throw.
 */
#include "python/NetworkBinding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>

#include "base/Threads.h"
#include "driver/ConsoleTranscript.h"
#include "format/NetworkFiles.h"
#include "format/NetworkReader.h"
#include "network/Connectivity.h"
#include "network/ModelOptions.h"
#include "network/NetworkGenerator.h"
#include "python/Docstrings.h"
#include "python/Errors.h"
#include "python/KeywordArguments.h"
#include "python/NetworkArrays.h"
#include "python/NetworkState.h"
#include "python/PythonObserver.h"
#include "python/StatisticsBinding.h"
#include "random/MersenneTwister.h"
#include "report/RunReport.h"
#include "report/VtkFile.h"
#include "storage/OutputTargets.h"
#include "storage/Transaction.h"

namespace py = pybind11;

namespace eqnet::python {

namespace {

// The lines of a transcript, without their line ends.
std::vector<std::string> linesOf(const std::string& text)
{
    // getline drops the line ends and gives no extra entry after the last one: "a\n\nb\n" becomes
    // a, an empty line and b.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

MersenneTwister seededGenerator(const py::object& seed)
{
    MersenneTwister generator;
    // The test asks whether a seed was given, not whether it is nonzero, so a 0 would not be taken
    // for None. The range check comes before the cast to 32 bits, which would silently cut a
    // larger number.
    if (const auto word = wholeArgument(seed, "seed", seedRange)) {
        generator.seedWithWord(static_cast<std::uint32_t>(*word));
    } else {
        generator.seed();
    }
    return generator;
}

// As the command's --threads: 1 to 1024, or None for the cores available.
unsigned threadCount(const py::object& threads)
{
    // 0 stands for None here; the range starts at 1, so a caller cannot pass 0 as a number.
    return threadsFor(static_cast<unsigned>(wholeArgument(threads, "threads", threadRange).value_or(0)));
}

// The MemoryError of a network that does not fit.
std::string outOfMemoryText(const RunParameters& parameters)
{
    return "not enough memory for a network of " + std::to_string(parameters.numPores) + " pores and "
        + std::to_string(parameters.numThroatsDesired) + " desired throats; expected counts that fit in memory";
}

// The model choices, each named as the command's option.
struct ModelChoices {
    bool representative, fixedSearchRadius, fullTableRanks, randomFittingRows, boundaryFromData, lengthsFromDistance,
        reachCoordination;
};

// As the command line takes them: representative turns every choice on,
// clay_fraction (0 to 1) wins over it.
ModelOptions modelOf(const ModelChoices& choices, const py::object& clayFraction)
{
    ModelOptions model = choices.representative ? representativeModel() : ModelOptions{};
    // Each choice is or-ed with the starting model, so a False from the caller cannot switch off
    // what the representative model has on.
    model.fixedSearchRadius = model.fixedSearchRadius || choices.fixedSearchRadius;
    model.fullTableRanks = model.fullTableRanks || choices.fullTableRanks;
    model.randomFittingRows = model.randomFittingRows || choices.randomFittingRows;
    model.boundaryFromData = model.boundaryFromData || choices.boundaryFromData;
    model.lengthsFromDistance = model.lengthsFromDistance || choices.lengthsFromDistance;
    model.reachCoordination = model.reachCoordination || choices.reachCoordination;
    // None keeps the fraction of the starting model; a number replaces it, 0 included.
    if (!clayFraction.is_none()) {
        const double fraction = clayFraction.cast<double>();
        if (!clayFractionNumber.accepts(fraction)) {
            throw py::value_error(std::string("clay_fraction takes ") + clayFractionNumber.expected + ", not "
                                  + std::string(py::str(py::repr(clayFraction))));
        }
        model.clayFraction = fraction;
    }
    return model;
}

// The lines before and around the phases are those of the command's run.
std::unique_ptr<NetworkObject> generate(const StatisticsTables& statistics, const py::object& seed,
                                        const py::object& progress, bool representative, const py::object& clayFraction,
                                        bool fixedSearchRadius, bool fullTableRanks, bool randomFittingRows,
                                        bool boundaryFromData, bool lengthsFromDistance, bool reachCoordination,
                                        const py::object& threads)
{
    // Threads, model and seed are checked in this order before anything is generated, so a bad
    // argument costs no work and the first bad one is reported.
    const auto workers = static_cast<int>(threadCount(threads));
    // The braces fill ModelChoices by position. All its members are bool, so a swapped pair would
    // compile and set the wrong choices.
    const ModelOptions model = modelOf({representative, fixedSearchRadius, fullTableRanks, randomFittingRows,
                                        boundaryFromData, lengthsFromDistance, reachCoordination},
                                       clayFraction);
    MersenneTwister generator = seededGenerator(seed);
    std::ostringstream console;
    ConsoleTranscript transcript(console, nullptr);
    transcript.banner();
    transcript.parametersRead(statistics.parameters);
    transcript.generationStarts();
    PythonObserver observer(transcript, progress);
    auto result = std::make_unique<NetworkObject>();
    result->network = withoutGil(
        [&] {
            // The throat end table is copied only for a model that reads it; other models get an
            // empty one.
            return generateNetwork(statistics.parameters, statistics.pores, statistics.throats, generator, observer,
                                   model, workers,
                                   model.readsThroatEnds() ? statistics.throatEnds : std::vector<ThroatEndRow>{});
        },
        [&] { return outOfMemoryText(statistics.parameters); });
    // Read only after generateNetwork has returned, so that lines written during the run are
    // included.
    result->transcript = linesOf(console.str());
    return result;
}

void checkFileName(const std::filesystem::path& path, const char* what, const char* example)
{
    // The name is empty for "out/" and ".." for "out/..", which leaves nothing to name a file by;
    // "out/EqBerea" gives EqBerea and passes.
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        throw py::value_error(std::string(what) + " \"" + path.string() + "\" names a folder only; expected "
                              + example);
    }
}

// Replaces the targets of the set together, or throws.
void commit(WriteTransaction& files)
{
    if (!files.commit()) {
        throw networkWriteError(files.lastError());
    }
}

void write(NetworkObject& self, const std::filesystem::path& prefix, const py::object& threads,
           const py::object& progress)
{
    checkFileName(prefix, "prefix", "a folder and the start of the file names, for example out/EqBerea");
    // Reads a Python object, so it has to come before the GIL is released below.
    const unsigned threadsUsed = threadCount(threads);
    std::ostringstream console;
    ConsoleTranscript transcript(console, nullptr);
    transcript.writingFiles();
    PythonObserver observer(transcript, progress);
    {
        // The block bounds the release: its destructor takes the GIL back at the closing brace,
        // and also when a step throws, so an exception reaches pybind11 with the GIL held.
        const py::gil_scoped_release release;
        checkNetworkTargets(prefix);
        const auto paths = networkFilePaths(prefix);
        WriteTransaction files({paths.begin(), paths.end()});
        writeNetworkFiles(self.network, files, prefix, observer, threadsUsed);
        commit(files);
    }
    transcript.completed();
    // Reached only after the commit has succeeded, so a write that throws leaves the network's
    // transcript as it was.
    for (std::string& line : linesOf(console.str())) {
        self.transcript.push_back(std::move(line));
    }
}

void writeVtk(const NetworkObject& self, const std::filesystem::path& path, const py::object& progress)
{
    checkFileName(path, "path", "the path of a file, for example out/EqBerea.vtp");
    PythonObserver observer(silentObserver(), progress);
    // Declared after the observer and so destroyed before it: the GIL is held again by the time
    // the observer, which was given a Python object, goes away.
    const py::gil_scoped_release release;
    refuseNonRegularTarget(path, path.filename().string());
    WriteTransaction files({path});
    writeVtkFile(files, self.network, findClusters(self.network), path, observer);
    commit(files);
}

py::array_t<double> boxOf(const Network& network)
{
    // array_t copies the numbers when it gets no owner, so the local array may end with the
    // function.
    const double lengths[] = {network.lengthX, network.lengthY, network.lengthZ};
    return py::array_t<double>(3, lengths);
}

// The JSON run report, parsed by Python's json module into a dict.
py::object report(const NetworkObject& self)
{
    // Declared outside the block because the text is made without the GIL, while parsing it in
    // Python needs the GIL.
    std::string text;
    {
        const py::gil_scoped_release release;
        text = formatRunReportJson(computeRunReport(self.network, findClusters(self.network)));
    }
    return py::module_::import("json").attr("loads")(text);
}

std::unique_ptr<NetworkObject> readNetwork(const std::filesystem::path& prefix)
{
    auto result = std::make_unique<NetworkObject>();
    const py::gil_scoped_release release;
    const auto paths = networkFilePaths(prefix);
    // Lives until the function returns, so the claim spans the whole read.
    const ReadClaim reading({paths.begin(), paths.end()});
    result->network = readNetworkFiles(prefix);
    return result;
}

} // namespace

void bindNetwork(py::module_& module)
{
    py::class_<NetworkObject> networkClass(module, "Network", docs::network);
    // to_dict takes self as a Python object, not as the C++ one, because the arrays need that
    // object as the owner that keeps their memory alive.
    networkClass
        .def_property_readonly(
            "pore_count", [](const NetworkObject& self) { return self.network.numPores; }, docs::poreCount)
        .def_property_readonly(
            "throat_count", [](const NetworkObject& self) { return self.network.throatCount(); }, docs::throatCount)
        .def_property_readonly(
            "box", [](const NetworkObject& self) { return boxOf(self.network); }, docs::networkBox)
        .def_property_readonly(
            "transcript", [](const NetworkObject& self) { return self.transcript; }, docs::transcript)
        .def("write", &write, py::arg("prefix"), py::kw_only(), py::arg("threads") = py::none(),
             py::arg("progress") = py::none(), docs::write)
        .def("write_vtk", &writeVtk, py::arg("path"), py::kw_only(), py::arg("progress") = py::none(), docs::writeVtk)
        .def("report", &report, docs::report)
        .def(
            "to_dict",
            [](const py::object& self) { return networkArrays(self.cast<const NetworkObject&>().network, self); },
            docs::toDict)
        .def("__repr__", [](const NetworkObject& self) {
            return "<eqnet.Network: " + std::to_string(self.network.numPores) + " pores, "
                + std::to_string(self.network.throatCount()) + " throats>";
        });
    bindNetworkState(networkClass);
    bindFromDict(module);

    // pybind11 matches py::arg names to the parameters of generate() by position, so two booleans
    // swapped in either place would compile and set the wrong choice. kw_only() makes callers name
    // everything after seed, which rules out the same mix-up in scripts.
    module.def("generate", &generate, py::arg("statistics"), py::arg("seed") = py::none(), py::kw_only(),
               py::arg("progress") = py::none(), py::arg("representative") = false,
               py::arg("clay_fraction") = py::none(), py::arg("fixed_search_radius") = false,
               py::arg("full_table_ranks") = false, py::arg("random_fitting_rows") = false,
               py::arg("boundary_from_data") = false, py::arg("lengths_from_distance") = false,
               py::arg("reach_coordination") = false, py::arg("threads") = py::none(), docs::generate);
    module.def("read_network", &readNetwork, py::arg("prefix"), docs::readNetwork);
}

} // namespace eqnet::python
