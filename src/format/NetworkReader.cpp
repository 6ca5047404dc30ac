#include "format/NetworkReader.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/RunError.h"
#include "format/RecordFile.h"
#include "input/TokenReader.h"

namespace eqnet {

namespace {

constexpr std::size_t node1HeaderFields = 4;
constexpr std::size_t node1FixedFields = 7; // id, x, y, z, count, inlet and outlet flags
constexpr std::size_t node2Fields = 5;
constexpr std::size_t link1Fields = 6;
constexpr std::size_t link2Fields = 8;

std::string endName(int id)
{
    if (id == -1) {
        return "the inlet reservoir (-1)";
    }
    if (id == 0) {
        return "the outlet reservoir (0)";
    }
    return "pore " + std::to_string(id);
}

// An end of a throat or a neighbour: a pore id or a reservoir code.
bool isEnd(int id, int numPores)
{
    return id >= -1 && id <= numPores;
}

std::string endRange(int numPores)
{
    return "a pore id from 1 to " + std::to_string(numPores) + ", -1 (inlet) or 0 (outlet)";
}

int flag(const RecordFile& file, std::size_t column, const char* meaning)
{
    const int value = file.whole(column, meaning);
    if (value != 0 && value != 1) {
        file.fail("column " + std::to_string(column) + " (" + meaning + "): expected 0 or 1, found "
                  + std::to_string(value));
    }
    return value;
}

void readNode1Header(RecordFile& file, Network& network)
{
    if (!file.next()) {
        file.failAtEnd("the header line (pore count, box lengths x, y, z)");
    }
    file.expectFields(node1HeaderFields, "pore count, box lengths x, y, z");
    network.numPores = file.whole(1, "pore count");
    if (network.numPores < 0) {
        file.fail("column 1 (pore count): expected a count of at least 0, found " + std::to_string(network.numPores));
    }
    double* lengths[] = {&network.lengthX, &network.lengthY, &network.lengthZ};
    const char* names[] = {"box length x", "box length y", "box length z"};
    for (std::size_t k = 0; k < 3; ++k) {
        *lengths[k] = file.real(k + 2, names[k]);
        if (!(*lengths[k] > 0.0)) {
            file.fail("column " + std::to_string(k + 2) + " (" + names[k] + "): expected a positive length, found "
                      + quoteToken(file.field(k + 2)));
        }
    }
}

// A pore of node1; its neighbour and throat lists go to the two vectors.
Pore readNode1Record(const RecordFile& file, int id, int numPores, std::vector<int>& neighbourIds,
                     std::vector<int>& throatIds)
{
    if (file.fieldCount() < 5) {
        file.fail("expected at least 5 numbers (id, x, y, z, coordination number), found "
                  + std::to_string(file.fieldCount()));
    }
    Pore pore;
    file.expectId(id, "pore");
    pore.id = id;
    pore.x = file.real(2, "x");
    pore.y = file.real(3, "y");
    pore.z = file.real(4, "z");
    pore.coordinationNumber = file.whole(5, "coordination number");
    if (pore.coordinationNumber < 0) {
        file.fail("column 5 (coordination number): expected a count of at least 0, found "
                  + std::to_string(pore.coordinationNumber));
    }
    const auto count = static_cast<std::size_t>(pore.coordinationNumber);
    if (file.fieldCount() != node1FixedFields + 2 * count) {
        file.fail("coordination number " + std::to_string(count) + " calls for " + std::to_string(node1FixedFields + 2 * count)
                  + " numbers (id, x, y, z, the count, " + std::to_string(count) + " neighbours, the inlet and outlet flags, "
                  + std::to_string(count) + " throats), found " + std::to_string(file.fieldCount()));
    }
    neighbourIds.resize(count);
    throatIds.resize(count);
    for (std::size_t c = 0; c < count; ++c) {
        const std::size_t column = 6 + c;
        const int neighbour = file.whole(column, "neighbour", c + 1);
        if (!isEnd(neighbour, numPores)) {
            file.fail("column " + std::to_string(column) + " (neighbour " + std::to_string(c + 1) + "): expected "
                      + endRange(numPores) + ", found " + std::to_string(neighbour));
        }
        neighbourIds[c] = neighbour;
    }
    pore.isInlet = static_cast<std::uint8_t>(flag(file, 6 + count, "inlet flag"));
    pore.isOutlet = static_cast<std::uint8_t>(flag(file, 7 + count, "outlet flag"));
    for (std::size_t c = 0; c < count; ++c) {
        throatIds[c] = file.whole(8 + count + c, "throat", c + 1);
    }
    return pore;
}

// node1: the header and the pores with their lists; the line of each pore
// is kept for the checks against the throats.
void readNode1Records(RecordFile& file, Network& network, std::vector<int>& lineOfPore)
{
    const int numPores = network.numPores;
    network.pores.reserve(file.recordsToReserve(numPores));
    network.achievedCoordination.reserve(file.recordsToReserve(numPores));
    lineOfPore.reserve(file.recordsToReserve(numPores));
    std::vector<int> neighbourIds;
    std::vector<int> throatIds;
    for (int id = 1; id <= numPores; ++id) {
        if (!file.next()) {
            file.failAtEnd("the record of pore " + std::to_string(id) + " (the header gives " + std::to_string(numPores)
                           + " pores)");
        }
        network.pores.push_back(readNode1Record(file, id, numPores, neighbourIds, throatIds));
        network.poreLists.appendPore(neighbourIds, throatIds);
        network.achievedCoordination.push_back(network.pores.back().coordinationNumber);
        lineOfPore.push_back(file.line());
    }
    file.expectEnd("the " + std::to_string(numPores) + " pores of the header");
}

void readNode2(const std::filesystem::path& path, Network& network)
{
    RecordFile file(path);
    for (Pore& pore : network.pores) {
        if (!file.next()) {
            file.failAtEnd("the record of pore " + std::to_string(pore.id) + " (node1 gives "
                           + std::to_string(network.numPores) + " pores)");
        }
        file.expectFields(node2Fields, "id, volume, radius, shape factor, clay volume");
        file.expectId(pore.id, "pore");
        pore.volume = file.real(2, "volume");
        pore.radius = file.real(3, "radius");
        pore.shapeFactor = file.real(4, "shape factor");
        pore.clayVolume = file.real(5, "clay volume");
    }
    file.expectEnd("the " + std::to_string(network.numPores) + " pores of node1");
}

int readEnd(const RecordFile& file, std::size_t column, const char* meaning, int numPores)
{
    const int id = file.whole(column, meaning);
    if (!isEnd(id, numPores)) {
        file.fail("column " + std::to_string(column) + " (" + meaning + "): expected " + endRange(numPores) + ", found "
                  + std::to_string(id));
    }
    return id;
}

// The throats of the link files as the network stores them: every throat
// with a row, side lengths and clay volume of its own.
struct ReadThroats {
    std::vector<ThroatLink> links;
    std::vector<ThroatDataRow> rows;
    std::vector<ThroatSides> sides;
    std::vector<double> clay;
};

void readLink1(const std::filesystem::path& path, int numPores, ReadThroats& throats)
{
    RecordFile file(path);
    if (!file.next()) {
        file.failAtEnd("the header line (throat count)");
    }
    file.expectFields(1, "throat count");
    const int throatCount = file.whole(1, "throat count");
    if (throatCount < 0) {
        file.fail("column 1 (throat count): expected a count of at least 0, found " + std::to_string(throatCount));
    }
    throats.links.reserve(file.recordsToReserve(throatCount));
    throats.rows.reserve(file.recordsToReserve(throatCount));
    for (int id = 1; id <= throatCount; ++id) {
        if (!file.next()) {
            file.failAtEnd("the record of throat " + std::to_string(id) + " (the header gives "
                           + std::to_string(throatCount) + " throats)");
        }
        file.expectFields(link1Fields, "id, pore 1, pore 2, radius, shape factor, total length");
        file.expectId(id, "throat");
        ThroatLink link;
        link.pore1 = readEnd(file, 2, "pore 1", numPores);
        link.pore2 = readEnd(file, 3, "pore 2", numPores);
        link.row = id - 1;
        ThroatDataRow row;
        row.radius = file.real(4, "radius");
        row.shapeFactor = file.real(5, "shape factor");
        row.totalLength = file.real(6, "total length");
        throats.links.push_back(link);
        throats.rows.push_back(row);
    }
    file.expectEnd("the " + std::to_string(throatCount) + " throats of the header");
}

void readLink2(const std::filesystem::path& path, const std::filesystem::path& link1Path, ReadThroats& throats)
{
    RecordFile file(path);
    const std::size_t count = throats.links.size();
    throats.sides.resize(count);
    throats.clay.resize(count);
    for (std::size_t t = 0; t < count; ++t) {
        const int id = static_cast<int>(t) + 1;
        const ThroatLink& link = throats.links[t];
        if (!file.next()) {
            file.failAtEnd("the record of throat " + std::to_string(id) + " (link1 gives " + std::to_string(count)
                           + " throats)");
        }
        file.expectFields(link2Fields,
                          "id, pore 1, pore 2, pore 1 length, pore 2 length, length, volume, clay volume");
        file.expectId(id, "throat");
        const int pore1 = file.whole(2, "pore 1");
        const int pore2 = file.whole(3, "pore 2");
        if (pore1 != link.pore1 || pore2 != link.pore2) {
            file.fail("throat " + std::to_string(id) + " joins " + std::to_string(pore1) + " and "
                      + std::to_string(pore2) + ", expected the ends of " + link1Path.filename().string() + ": "
                      + std::to_string(link.pore1) + " and " + std::to_string(link.pore2));
        }
        throats.sides[t].pore1 = file.real(4, "pore 1 length");
        throats.sides[t].pore2 = file.real(5, "pore 2 length");
        ThroatDataRow& row = throats.rows[t];
        row.length = file.real(6, "length");
        row.volume = file.real(7, "volume");
        throats.clay[t] = file.real(8, "clay volume");
    }
    file.expectEnd("the " + std::to_string(count) + " throats of link1");
}

// Every throat a pore lists must end at that pore, and lead to the
// neighbour at the same place in its list.
void checkPoreLists(const Network& network, const std::vector<int>& lineOfPore, const std::filesystem::path& node1Path)
{
    const std::string fileName = node1Path.string();
    const auto throatCount = network.throatCount();
    for (std::size_t p = 0; p < network.pores.size(); ++p) {
        const Pore& pore = network.pores[p];
        const std::span<const int> throatIds = network.poreLists.throatsOf(p);
        const std::span<const int> neighbourIds = network.poreLists.neighboursOf(p);
        auto fail = [&](const std::string& what) {
            throw RunError(fileName + ", line " + std::to_string(lineOfPore[p]) + " (pore " + std::to_string(pore.id)
                           + "): " + what);
        };
        for (std::size_t c = 0; c < throatIds.size(); ++c) {
            const int throatId = throatIds[c];
            const std::string which = "throat " + std::to_string(c + 1) + " of the pore";
            if (throatId < 1 || static_cast<std::size_t>(throatId) > throatCount) {
                fail(which + " is " + std::to_string(throatId) + ", expected a throat id from 1 to "
                     + std::to_string(throatCount));
            }
            const ThroatLink& link = network.throatLinks[static_cast<std::size_t>(throatId - 1)];
            const int end1 = link.pore1;
            const int end2 = link.pore2;
            int other = 0;
            if (end1 == pore.id) {
                other = end2;
            } else if (end2 == pore.id) {
                other = end1;
            } else {
                fail(which + ", throat " + std::to_string(throatId) + ", joins " + endName(end1) + " and "
                     + endName(end2) + ", expected one end to be pore " + std::to_string(pore.id));
            }
            if (other != neighbourIds[c]) {
                fail("neighbour " + std::to_string(c + 1) + " is " + endName(neighbourIds[c]) + ", expected "
                     + endName(other) + ", the other end of its throat " + std::to_string(throatId));
            }
        }
    }
}

} // namespace

std::array<std::filesystem::path, 4> networkFilePaths(const std::filesystem::path& prefix)
{
    const std::string base = prefix.string();
    return {std::filesystem::path(base + "_node1.dat"), std::filesystem::path(base + "_node2.dat"),
            std::filesystem::path(base + "_link1.dat"), std::filesystem::path(base + "_link2.dat")};
}

Network readNetworkFiles(const std::filesystem::path& prefix)
{
    const auto paths = networkFilePaths(prefix);
    Network network;
    std::vector<int> lineOfPore;
    RecordFile node1(paths[0]);
    readNode1Header(node1, network);
    // The link files need only the pore count: they are read beside the
    // node files. Errors come in file order, as if read one after another.
    auto links = std::async(std::launch::async, [&paths, numPores = network.numPores] {
        ReadThroats throats;
        readLink1(paths[2], numPores, throats);
        readLink2(paths[3], paths[2], throats);
        return throats;
    });
    std::exception_ptr nodeError;
    try {
        readNode1Records(node1, network, lineOfPore);
        readNode2(paths[1], network);
    } catch (...) {
        nodeError = std::current_exception();
    }
    links.wait();
    if (nodeError) {
        std::rethrow_exception(nodeError);
    }
    ReadThroats throats = links.get();
    network.throatLinks = std::move(throats.links);
    network.throatData = std::move(throats.rows);
    network.throatSides = std::move(throats.sides);
    network.throatClay = std::move(throats.clay);
    checkPoreLists(network, lineOfPore, paths[0]);
    for (const Pore& pore : network.pores) {
        if (pore.isInlet != 0) {
            network.inletPores.push_back(pore.id);
        }
        if (pore.isOutlet != 0) {
            network.outletPores.push_back(pore.id);
        }
    }
    return network;
}

} // namespace eqnet
