/*
 * Writes a network as four text files, two with a line per pore and two with a line per throat.
 * The append functions only add text to a string; writeNetworkFilesTo passes them the buffer of
 * one AtomicFileSet and checks written() after each pore or throat line. The files are opened,
 * filled and closed one after another, and commit() comes last, once the optional extra-file hook
 * has run on the same set. A false result from open, written, close or commit becomes a RunError.
 */
#include "output/NetworkFiles.h"

#include <algorithm>

#include "network/RunError.h"
#include "output/AtomicFileSet.h"
#include "output/NumberFormat.h"

namespace eqnet {

namespace {

// Widths are minimums and no separator is written, so the padding is what keeps columns apart:
// -4.7000e-005 has 12 characters and leaves 3 spaces in a narrow field.
constexpr int wideField = 20;
constexpr int narrowField = 15;
constexpr char lineEnd = '\n';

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
    appendInteger(out, numPores, wideField);
    appendScientific(out, lengthX, narrowField);
    appendScientific(out, lengthY, narrowField);
    appendScientific(out, lengthZ, narrowField);
    out += lineEnd;
}

// The number of fields varies: 5 fixed ones, the neighbour ids, the 2 reservoir flags, then the
// throat ids. Two neighbours and three throats give 12.
void appendNode1Line(std::string& out, const Pore& pore, int achievedCoordination)
{
    appendInteger(out, pore.id, wideField);
    appendScientific(out, pore.x, wideField);
    appendScientific(out, pore.y, wideField);
    appendScientific(out, pore.z, wideField);
    appendInteger(out, achievedCoordination, wideField);
    int width = wideField; // the first neighbour, or isInlet when there is none
    for (const int neighbour : pore.neighbourIds) {
        appendInteger(out, neighbour, width);
        width = narrowField;
    }
    appendInteger(out, pore.isInlet, width);
    appendInteger(out, pore.isOutlet, narrowField);
    for (const int throatId : pore.throatIds) {
        appendInteger(out, throatId, narrowField);
    }
    out += lineEnd;
}

void appendNode2Line(std::string& out, const Pore& pore)
{
    appendInteger(out, pore.id, 0);
    appendScientific(out, pore.volume, wideField);
    appendScientific(out, pore.radius, wideField);
    appendScientific(out, pore.shapeFactor, wideField);
    appendScientific(out, pore.clayVolume, wideField);
    out += lineEnd;
}

void appendLink1Header(std::string& out, std::size_t throatCount)
{
    appendInteger(out, static_cast<std::int64_t>(throatCount), 0);
    out += lineEnd;
}

void appendLink1Line(std::string& out, const Throat& throat)
{
    appendInteger(out, throat.id, 0);
    appendInteger(out, throat.pore1.id, narrowField);
    appendInteger(out, throat.pore2.id, narrowField);
    appendScientific(out, throat.radius, narrowField);
    appendScientific(out, throat.shapeFactor, narrowField);
    appendScientific(out, throat.totalLength, narrowField);
    out += lineEnd;
}

void appendLink2Line(std::string& out, const Throat& throat)
{
    appendInteger(out, throat.id, 0);
    appendInteger(out, throat.pore1.id, narrowField);
    appendInteger(out, throat.pore2.id, narrowField);
    appendScientific(out, throat.pore1.length, narrowField);
    appendScientific(out, throat.pore2.length, narrowField);
    appendScientific(out, throat.length, narrowField);
    appendScientific(out, throat.volume, narrowField);
    appendScientific(out, throat.clayVolume, narrowField);
    out += lineEnd;
}

void writeNetworkFilesTo(const Network& network, const std::filesystem::path& folder)
{
    AtomicFileSet files;
    // A negative count becomes 0 here; cast directly, it would turn into a huge unsigned number.
    // pores and achievedCoordination are indexed without a check, so both need at least this many
    // entries.
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    // Each pore and each throat gets a line in two files, headers not counted: 100 pores and 250
    // throats make 700.
    const std::size_t totalLines = 2 * (poreCount + network.throats.size());
    std::size_t linesDone = 0;
    auto lineDone = [&] {
        lineWritten(files);
        ++linesDone;
        // The division is safe from zero, since a line is counted only when there is a pore or a
        // throat.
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
    // Reported separately because the last line seldom falls on a multiple of the stride, and a
    // network without lines reports nothing before this.
    if (network.progress) {
        network.progress("writing network files", 1.0);
    }

    // Runs before the commit and on the same set, so an exception from the hook also keeps the
    // four files from being committed.
    if (network.writeExtraFiles) {
        network.writeExtraFiles(files);
    }
    if (!files.commit()) {
        failWriting(files);
    }
}

// The closing blank line is said only on success, as a RunError leaves before it.
void Network::writeNetworkFiles() const
{
    say("");
    say("Writing network data to output files.");
    writeNetworkFilesTo(*this, folder);
    say("");
}

} // namespace eqnet
