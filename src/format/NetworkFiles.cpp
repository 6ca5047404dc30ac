#include "format/NetworkFiles.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// One of the four files: what it holds (for messages), its lines, its
// header and the formatting of lines [begin, end).
struct FilePlan {
    const char* what;
    std::size_t lineCount;
    std::function<void(std::string&)> appendHeader;
    std::function<void(std::string&, std::size_t, std::size_t)> appendLines;
};

// Stops the other files' formatting once one of them failed.
struct Stopped { };

// Writes the four files, one after the other or, where the sink can and
// there are threads enough, all at once, each its own formatting and its
// own writing thread (the kernel's copy of the text into the files then runs
// on four threads, not one). The progress counts the lines of all four and
// is reported on the calling thread.
class NetworkFileWriter {
public:
    NetworkFileWriter(FileSink& sink, const std::filesystem::path& prefix, PhaseObserver& observer,
                      std::size_t totalLines, unsigned threadCount)
        : files(sink), progress(observer, "writing network files", totalLines), lineTotal(totalLines),
          threads(threadCount)
    {
        const std::filesystem::path folder = prefix.parent_path();
        const auto names = networkFileNamesFor(prefix.filename().string());
        for (std::size_t k = 0; k < names.size(); ++k) {
            paths[k] = folder / names[k];
        }
    }

    void write(const std::array<FilePlan, 4>& plans)
    {
        if (threads >= 4 && files.writesTogether()) {
            writeTogether(plans);
        } else {
            for (std::size_t k = 0; k < plans.size(); ++k) {
                writeOne(k, plans[k]);
            }
        }
        progress.finished();
    }

private:
    void writeOne(std::size_t k, const FilePlan& plan)
    {
        openOrFail(files, paths[k], plan.what);
        plan.appendHeader(files.text());
        std::size_t counted = 0;
        formatInOrder(plan.lineCount, threads, plan.appendLines, [&](std::string& text, std::size_t linesDone) {
            if (!files.write(text)) {
                failWriting(files);
            }
            count(linesDone - counted);
            counted = linesDone;
        });
        finishFile(files);
    }

    void writeTogether(const std::array<FilePlan, 4>& plans)
    {
        const std::size_t opened = files.openTogether(paths);
        if (opened < paths.size()) {
            throw FileError(std::string("opening ") + plans[opened].what + " output file failed");
        }
        const std::array<unsigned, 4> formatters = formattersOf(plans);
        std::array<std::exception_ptr, 4> failures;
        std::atomic<bool> failed{false};
        const auto writeFile = [&](std::size_t k) {
            try {
                writeAlongside(k, plans[k], formatters[k], failed);
            } catch (const Stopped&) {
            } catch (...) {
                failures[k] = std::current_exception();
                failed = true;
            }
            count(0, true);
        };
        writingTogether = true;
        std::vector<std::thread> writers;
        std::size_t k = 0;
        try {
            for (; k < plans.size(); ++k) {
                writers.emplace_back(writeFile, k);
            }
        } catch (const std::system_error&) {
            // No more threads to be had: the rest on this one.
        }
        for (; k < plans.size(); ++k) {
            writeFile(k);
        }
        std::exception_ptr reportFailure; // of the observer, which stops the writing
        try {
            reportUntilDone(plans.size(), true);
        } catch (...) {
            reportFailure = std::current_exception();
            failed = true;
            reportUntilDone(plans.size(), false);
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        const bool closed = files.closeTogether();
        if (reportFailure) {
            std::rethrow_exception(reportFailure);
        }
        for (const std::exception_ptr& failure : failures) {
            if (failure) {
                std::rethrow_exception(failure);
            }
        }
        if (!closed) {
            failWriting(files);
        }
    }

    // File k of those written together, on the calling thread.
    void writeAlongside(std::size_t k, const FilePlan& plan, unsigned formatterCount, const std::atomic<bool>& failed)
    {
        std::string header;
        plan.appendHeader(header);
        if (!header.empty() && !files.writeTo(k, header)) {
            failWriting(files);
        }
        std::size_t counted = 0;
        formatInOrder(plan.lineCount, formatterCount, plan.appendLines, [&](std::string& text, std::size_t linesDone) {
            if (failed) {
                throw Stopped{};
            }
            if (!files.writeTo(k, text)) {
                failWriting(files);
            }
            count(linesDone - counted);
            counted = linesDone;
        });
    }

    // The formatting threads of each file written together: the run's
    // threads shared by the files' estimated bytes, at least one each.
    std::array<unsigned, 4> formattersOf(const std::array<FilePlan, 4>& plans) const
    {
        const double pores = static_cast<double>(std::max<std::size_t>(plans[0].lineCount, 1));
        const double throats = static_cast<double>(plans[2].lineCount);
        // Bytes per line: the fixed fields, and for a pore a neighbour and a
        // throat field per throat end.
        const std::array<double, 4> bytes{pores * (6.0 * wideField + narrowField) + 4.0 * narrowField * throats,
                                          pores * 4.0 * wideField, throats * 5.0 * narrowField,
                                          throats * 7.0 * narrowField};
        const double all = bytes[0] + bytes[1] + bytes[2] + bytes[3];
        std::array<unsigned, 4> counts{};
        for (std::size_t k = 0; k < counts.size(); ++k) {
            const double share = all > 0 ? static_cast<double>(threads) * bytes[k] / all : 1.0;
            counts[k] = std::max(1u, static_cast<unsigned>(share + 0.5));
        }
        return counts;
    }

    // Counts `lines` more lines written (and a file done); reports them
    // here when the files are written one after the other, else wakes the
    // calling thread, which reports them.
    void count(std::size_t lines, bool fileDone = false)
    {
        if (!writingTogether) {
            linesWritten += lines;
            if (linesWritten < lineTotal) {
                progress.report(linesWritten); // the end is reported once, by finished()
            }
            return;
        }
        {
            const std::lock_guard lock(counting);
            linesWritten += lines;
            filesDone += fileDone ? 1 : 0;
        }
        progressed.notify_one();
    }

    // On the calling thread: waits until all files written together are
    // done, reporting their progress if `report`.
    void reportUntilDone(std::size_t fileCount, bool report)
    {
        std::unique_lock lock(counting);
        std::size_t reported = 0;
        while (filesDone < fileCount) {
            progressed.wait(lock);
            if (report && linesWritten > reported && linesWritten < lineTotal) {
                reported = linesWritten;
                lock.unlock();
                progress.report(reported);
                lock.lock();
            }
        }
    }

    FileSink& files;
    std::array<std::filesystem::path, 4> paths;
    PhaseProgress progress;
    std::size_t lineTotal;
    unsigned threads;
    bool writingTogether = false;
    std::mutex counting; // of the two counts below, while the files are written together
    std::condition_variable progressed;
    std::size_t linesWritten = 0;
    std::size_t filesDone = 0;
};

} // namespace

void writeNetworkFiles(const Network& network, FileSink& files, const std::filesystem::path& prefix,
                       PhaseObserver& observer, unsigned threads)
{
    const auto poreCount = static_cast<std::size_t>(std::max(network.numPores, 0));
    const std::size_t throatCount = network.throatCount();
    auto fetchAhead = [&](std::size_t t) {
        if (t + prefetchDistance < throatCount) {
            network.prefetchThroat(t + prefetchDistance);
        }
    };
    const auto noHeader = [](std::string&) {};
    const std::array<FilePlan, 4> plans{
        FilePlan{"pore 1", poreCount,
                 [&](std::string& out) {
                     appendNode1Header(out, network.numPores, network.lengthX, network.lengthY, network.lengthZ);
                 },
                 [&](std::string& out, std::size_t begin, std::size_t end) {
                     for (std::size_t i = begin; i < end; ++i) {
                         appendNode1Line(out, network.pores[i], network.achievedCoordination[i],
                                         network.poreLists.neighboursOf(i), network.poreLists.throatsOf(i));
                     }
                 }},
        FilePlan{"pore 2", poreCount, noHeader,
                 [&](std::string& out, std::size_t begin, std::size_t end) {
                     for (std::size_t i = begin; i < end; ++i) {
                         appendNode2Line(out, network.pores[i]);
                     }
                 }},
        FilePlan{"throat 1", throatCount, [&](std::string& out) { appendLink1Header(out, throatCount); },
                 [&](std::string& out, std::size_t begin, std::size_t end) {
                     for (std::size_t t = begin; t < end; ++t) {
                         fetchAhead(t);
                         appendLink1Line(out, network.throatWithoutSides(t));
                     }
                 }},
        FilePlan{"throat 2", throatCount, noHeader, [&](std::string& out, std::size_t begin, std::size_t end) {
                     for (std::size_t t = begin; t < end; ++t) {
                         fetchAhead(t);
                         appendLink2Line(out, network.throat(t));
                     }
                 }}};
    NetworkFileWriter writer(files, prefix, observer, 2 * (poreCount + throatCount), threads);
    writer.write(plans);
}

} // namespace eqnet
