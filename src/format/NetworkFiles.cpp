#include "format/NetworkFiles.h"

#include <algorithm>

#include "base/RunError.h"
#include "driver/AtomicFileSet.h"
#include "format/NumberFormat.h"

namespace eqnet {

namespace {

constexpr int wideField = 20;
constexpr int narrowField = 15;

[[noreturn]] void failWriting(const AtomicFileSet& files)
{
    throw RunError("writing network data to output files failed (" + files.lastError() + ")");
}

void lineWritten(AtomicFileSet& files)
{
    if (!files.written()) {
        failWriting(files);
    }
}

void finishFile(AtomicFileSet& files)
{
    if (!files.close()) {
        failWriting(files);
    }
}

void openOrFail(AtomicFileSet& files, const std::filesystem::path& target, const char* what)
{
    if (!files.open(target)) {
        throw RunError(std::string("opening ") + what + " output file failed");
    }
}

} // namespace

void appendNode1Header(std::string& out, int numPores, double lengthX, double lengthY, double lengthZ)
{
    LineWriter line(out, 4);
    line.integer(numPores, wideField);
    line.scientific(lengthX, narrowField);
    line.scientific(lengthY, narrowField);
    line.scientific(lengthZ, narrowField);
    line.end();
}

void appendNode1Line(std::string& out, const Pore& pore, int achievedCoordination)
{
    LineWriter line(out, 7 + pore.neighbourIds.size() + pore.throatIds.size());
    line.integer(pore.id, wideField);
    line.scientific(pore.x, wideField);
    line.scientific(pore.y, wideField);
    line.scientific(pore.z, wideField);
    line.integer(achievedCoordination, wideField);
    int width = wideField; // the first neighbour, or isInlet when there is none
    for (const int neighbour : pore.neighbourIds) {
        line.integer(neighbour, width);
        width = narrowField;
    }
    line.integer(pore.isInlet, width);
    line.integer(pore.isOutlet, narrowField);
    for (const int throatId : pore.throatIds) {
        line.integer(throatId, narrowField);
    }
    line.end();
}

void appendNode2Line(std::string& out, const Pore& pore)
{
    LineWriter line(out, 5);
    line.integer(pore.id, 0);
    line.scientific(pore.volume, wideField);
    line.scientific(pore.radius, wideField);
    line.scientific(pore.shapeFactor, wideField);
    line.scientific(pore.clayVolume, wideField);
    line.end();
}

void appendLink1Header(std::string& out, std::size_t throatCount)
{
    LineWriter line(out, 1);
    line.integer(static_cast<std::int64_t>(throatCount), 0);
    line.end();
}

void appendLink1Line(std::string& out, const Throat& throat)
{
    LineWriter line(out, 6);
    line.integer(throat.id, 0);
    line.integer(throat.pore1.id, narrowField);
    line.integer(throat.pore2.id, narrowField);
    line.scientific(throat.radius, narrowField);
    line.scientific(throat.shapeFactor, narrowField);
    line.scientific(throat.totalLength, narrowField);
    line.end();
}

void appendLink2Line(std::string& out, const Throat& throat)
{
    LineWriter line(out, 8);
    line.integer(throat.id, 0);
    line.integer(throat.pore1.id, narrowField);
    line.integer(throat.pore2.id, narrowField);
    line.scientific(throat.pore1.length, narrowField);
    line.scientific(throat.pore2.length, narrowField);
    line.scientific(throat.length, narrowField);
    line.scientific(throat.volume, narrowField);
    line.scientific(throat.clayVolume, narrowField);
    line.end();
}

void writeNetworkFilesTo(const Network& network, const std::filesystem::path& folder)
{
    AtomicFileSet files;
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    const std::size_t totalLines = 2 * (poreCount + network.throats.size());
    std::size_t linesDone = 0;
    auto lineDone = [&] {
        lineWritten(files);
        ++linesDone;
        if (network.progress && linesDone % progressStride == 0) {
            network.progress("writing network files",
                             static_cast<double>(linesDone) / static_cast<double>(totalLines));
        }
    };

    openOrFail(files, folder / node1FileName, "pore 1");
    appendNode1Header(files.text(), network.numPores, network.lengthX, network.lengthY, network.lengthZ);
    for (std::size_t i = 0; i < poreCount; ++i) {
        appendNode1Line(files.text(), network.pores[i], network.achievedCoordination[i]);
        lineDone();
    }
    finishFile(files);

    openOrFail(files, folder / node2FileName, "pore 2");
    for (std::size_t i = 0; i < poreCount; ++i) {
        appendNode2Line(files.text(), network.pores[i]);
        lineDone();
    }
    finishFile(files);

    openOrFail(files, folder / link1FileName, "throat 1");
    appendLink1Header(files.text(), network.throats.size());
    for (const Throat& throat : network.throats) {
        appendLink1Line(files.text(), throat);
        lineDone();
    }
    finishFile(files);

    openOrFail(files, folder / link2FileName, "throat 2");
    for (const Throat& throat : network.throats) {
        appendLink2Line(files.text(), throat);
        lineDone();
    }
    finishFile(files);
    if (network.progress) {
        network.progress("writing network files", 1.0);
    }

    if (network.writeExtraFiles) {
        network.writeExtraFiles(files);
    }
    if (!files.commit()) {
        failWriting(files);
    }
}

void Network::writeNetworkFiles() const
{
    say("");
    say("Writing network data to output files.");
    writeNetworkFilesTo(*this, folder);
    say("");
}

} // namespace eqnet
