/*
 * Writes a pore network as four fixed-width text files, two with a line for each pore and two with
 * a line for each throat. The append functions turn one record into one line at the end of a
 * string and touch no file. writeNetworkFiles pairs them with record counts and passes them to
 * NetworkFileWriter, which opens a file, adds its header, has the lines formatted in chunks, hands
 * the text to the shared sink and closes the file before the next one is opened. Failures leave as
 * FileError exceptions, so nothing after a failed step runs.
 */
#include "format/NetworkFiles.h"

#include <algorithm>

#include "base/RunError.h"
#include "format/NumberFormat.h"
#include "format/OrderedChunks.h"

namespace eqnet {

namespace {

// The field widths are part of the file layout, and leastNetworkFileBytes computes with them too.
constexpr int wideField = 20;
// Throats ahead of the one being formatted whose records are fetched: the
// rows and end pores of consecutive throats lie all over memory.
constexpr std::size_t prefetchDistance = 16;
constexpr int narrowField = 15;

[[noreturn]] void failWriting(const FileSink& files)
{
    throw networkWriteError(files.lastError());
}

// A failing close counts as a failed write, with the same error as a failing write call.
void finishFile(FileSink& files)
{
    if (!files.close()) {
        failWriting(files);
    }
}

void openOrFail(FileSink& files, const std::filesystem::path& target, const char* what)
{
    if (!files.open(target)) {
        throw FileError(std::string("opening ") + what + " output file failed");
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

// The two spans need achievedCoordination entries each: NetworkReader accepts a pore line only if
// it has 7 + 2 * count numbers.
void appendNode1Line(std::string& out, const Pore& pore, int achievedCoordination, std::span<const int> neighbourIds,
                     std::span<const int> throatIds)
{
    // Seven fields are there for every pore: id, x, y, z, the count and the two flags. Three
    // neighbours and three throats make it 13.
    LineWriter line(out, 7 + neighbourIds.size() + throatIds.size());
    line.integer(pore.id, wideField);
    line.scientific(pore.x, wideField);
    line.scientific(pore.y, wideField);
    line.scientific(pore.z, wideField);
    line.integer(achievedCoordination, wideField);
    int width = wideField; // the first neighbour, or isInlet when there is none
    // Only the field right after the count is wide. With two neighbours the widths from there are
    // 20, 15, then 15 for isInlet; with none, isInlet itself gets 20.
    for (const int neighbour : neighbourIds) {
        line.integer(neighbour, width);
        width = narrowField;
    }
    line.integer(pore.isInlet, width);
    line.integer(pore.isOutlet, narrowField);
    for (const int throatId : throatIds) {
        line.integer(throatId, narrowField);
    }
    line.end();
}

void appendNode2Line(std::string& out, const Pore& pore)
{
    LineWriter line(out, 5);
    // Width 0 leaves the leading id unpadded, so the line grows with its digits;
    // leastNetworkFileBytes counts one byte for it.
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

std::uint64_t leastNetworkFileBytes(std::uint64_t pores, std::uint64_t throats)
{
    // A pore: its node1 line without neighbours (the first five fields and
    // isInlet wide, isOutlet narrow) and its node2 line; a throat: a
    // neighbour and a throat field in the node1 lines of both its pores,
    // and its link1 and link2 lines. Ids of one digit, line ends included.
    constexpr auto wide = static_cast<std::uint64_t>(wideField);
    constexpr auto narrow = static_cast<std::uint64_t>(narrowField);
    // With widths 20 and 15 a pore takes 136 + 82 = 218 bytes and a throat 60 + 77 + 107 = 244, so
    // 2 pores and 3 throats give 436 + 732 = 1168. The header lines are not counted.
    constexpr std::uint64_t perPore = (6 * wide + narrow + 1) + (1 + 4 * wide + 1);
    constexpr std::uint64_t perThroat = 4 * narrow + (1 + 5 * narrow + 1) + (1 + 7 * narrow + 1);
    return pores * perPore + throats * perThroat;
}

FileError networkWriteError(const std::string& reason)
{
    return FileError("writing network data to output files failed (" + reason + ")");
}

// The position in the result is the file number k that NetworkFileWriter::write takes; "run1"
// gives "run1_node1.dat" at 0 and "run1_link2.dat" at 3.
std::array<std::string, 4> networkFileNamesFor(std::string_view prefix)
{
    std::array<std::string, 4> names;
    for (std::size_t k = 0; k < names.size(); ++k) {
        names[k] = std::string(prefix) + networkFileSuffixes[k];
    }
    return names;
}

namespace {

// Writes the four files one after the other: each its header, then its
// lines formatted in chunks and handed to the sink in order, with the
// progress counted over the lines of all four.
class NetworkFileWriter {
public:
    // The prefix is split so that suffixes are added to its last part only: "out/run1" becomes
    // folder "out" and names starting with "run1". Without a folder part, joining the empty path
    // leaves the bare name.
    NetworkFileWriter(FileSink& sink, const std::filesystem::path& prefix, PhaseObserver& observer,
                      std::size_t totalLines, unsigned threadCount)
        : files(sink), folder(prefix.parent_path()), names(networkFileNamesFor(prefix.filename().string())),
          progress(observer, "writing network files", totalLines), lineTotal(totalLines), threads(threadCount)
    {
    }

    // File k of the four: appendHeader(text), then appendLine(text, line)
    // for every line.
    template <typename Header, typename Line>
    void write(std::size_t k, const char* what, std::size_t lineCount, const Header& appendHeader,
               const Line& appendLine)
    {
        openOrFail(files, folder / names[k], what);
        // The header goes straight into the sink's text and not through handOn, so it is not
        // counted as a line in the progress.
        appendHeader(files.text());
        formatInOrder(
            lineCount, threads,
            [&](std::string& text, std::size_t begin, std::size_t end) {
                // Chunks may be formatted on several threads at once, so appendLine may only read
                // shared data and append to the text it is given.
                for (std::size_t line = begin; line < end; ++line) {
                    appendLine(text, line);
                }
            },
            [&](std::string& text, std::size_t linesDone) { handOn(text, linesBefore + linesDone); });
        finishFile(files);
        // Added only once the file is complete, because handOn's argument is this sum plus the
        // lines done within the current file. With 10 pores and 20 throats, link1 starts at 20 and
        // link2 at 40 of 60.
        linesBefore += lineCount;
    }

    void finished() const { progress.finished(); }

private:
    void handOn(std::string& text, std::size_t linesDone)
    {
        if (!files.write(text)) {
            failWriting(files);
        }
        if (linesDone < lineTotal) {
            progress.report(linesDone); // the end is reported once, by finished()
        }
    }

    FileSink& files;
    std::filesystem::path folder;
    std::array<std::string, 4> names;
    PhaseProgress progress;
    std::size_t lineTotal;
    unsigned threads;
    std::size_t linesBefore = 0; // lines of the files written already
};

} // namespace

void writeNetworkFiles(const Network& network, FileSink& files, const std::filesystem::path& prefix,
                       PhaseObserver& observer, unsigned threads)
{
    // A negative pore count is taken as 0, since the cast alone would turn it into a huge unsigned
    // number.
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    const std::size_t throatCount = network.throatCount();
    // Each pore and each throat has a line in two files, hence the factor 2.
    NetworkFileWriter writer(files, prefix, observer, 2 * (poreCount + throatCount), threads);
    auto noHeader = [](std::string&) {};
    auto fetchAhead = [&](std::size_t t) {
        // The last throats have nothing left to fetch ahead: of 100 throats, t = 83 fetches 99,
        // and from t = 84 on the index would be past the end.
        if (t + prefetchDistance < throatCount) {
            network.prefetchThroat(t + prefetchDistance);
        }
    };

    writer.write(
        0, "pore 1", poreCount,
        [&](std::string& out) {
            appendNode1Header(out, network.numPores, network.lengthX, network.lengthY, network.lengthZ);
        },
        [&](std::string& out, std::size_t i) {
            appendNode1Line(out, network.pores[i], network.achievedCoordination[i], network.poreLists.neighboursOf(i),
                            network.poreLists.throatsOf(i));
        });
    writer.write(1, "pore 2", poreCount, noHeader,
                 [&](std::string& out, std::size_t i) { appendNode2Line(out, network.pores[i]); });
    writer.write(
        2, "throat 1", throatCount, [&](std::string& out) { appendLink1Header(out, throatCount); },
        [&](std::string& out, std::size_t t) {
            fetchAhead(t);
            // link1 holds no lengths of the pore sides, so the record is taken without them; link2
            // prints both and needs the full throat.
            appendLink1Line(out, network.throatWithoutSides(t));
        });
    writer.write(3, "throat 2", throatCount, noHeader, [&](std::string& out, std::size_t t) {
        fetchAhead(t);
        appendLink2Line(out, network.throat(t));
    });
    // Reached only when all four files are closed. handOn leaves out the report at the full line
    // count, so this is the one that marks the end.
    writer.finished();
}

} // namespace eqnet
