#include "format/NetworkReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/RunError.h"
#include "base/ShownText.h"
#include "format/NetworkPieces.h"
#include "format/RecordFile.h"
#include "input/ParameterFile.h"
#include "input/TokenReader.h"

namespace eqnet {

namespace {

constexpr std::size_t node1HeaderFields = 4;
constexpr std::size_t node1FixedFields = 7; // id, x, y, z, count, inlet and outlet flags
constexpr std::size_t node2Fields = 5;
constexpr std::size_t link1Fields = 6;
constexpr std::size_t link2Fields = 8;
// Box lengths of a network, in metres: those of "default.dat", and no less
// than 1e-100 m, so that the box volume and the cross-section of the flow
// stay normal doubles (a cube's volume is none below about 2.8e-103 m, and
// 0 below about 1.7e-108 m).
constexpr double minimumBoxLength = 1e-100;

// The share of the four files' bytes passed, for an observer that wants
// it. The files are read by four threads; only the calling thread reports,
// so the observer needs no locking.
class ReadingProgress {
public:
    ReadingProgress(PhaseObserver& to, std::array<const RecordFile*, 4> filesRead)
        : observer(to.wantsProgress() ? &to : nullptr), files(filesRead)
    {
        for (const RecordFile* file : files) {
            total += file->size();
        }
    }
    bool wanted() const { return observer != nullptr; }
    // Before record `done` (0-based): every progressStride records, a
    // report if more bytes have been passed since the last one.
    void at(std::size_t done)
    {
        if (wanted() && done % progressStride == 0) {
            std::uint64_t read = 0;
            for (const RecordFile* file : files) {
                read += file->bytesPassed();
            }
            if (read > reported && read < total) {
                reported = read;
                observer->progress(phase, static_cast<double>(read) / static_cast<double>(total));
            }
        }
    }
    void finished() const
    {
        if (wanted()) {
            observer->progress(phase, 1.0);
        }
    }

private:
    static constexpr const char* phase = "reading network";
    PhaseObserver* observer;
    std::array<const RecordFile*, 4> files;
    std::uint64_t total = 0;
    std::uint64_t reported = 0;
};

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
    if (!file.next(node1HeaderFields)) {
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
        const bool positive = *lengths[k] > 0.0;
        if (!positive || *lengths[k] < minimumBoxLength || *lengths[k] > maximumBoxLength) {
            file.fail("column " + std::to_string(k + 2) + " (" + names[k] + "): expected a positive length"
                      + (positive ? " of at least 1e-100 and at most 1e100 metres" : "") + ", found "
                      + quoteToken(file.field(k + 2)));
        }
    }
    file.expectRoomFor(network.numPores, node1FixedFields, "pore count");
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
        file.fail("coordination number " + std::to_string(count) + " calls for "
                  + std::to_string(node1FixedFields + 2 * count) + " numbers (id, x, y, z, the count, "
                  + std::to_string(count) + " neighbours, the inlet and outlet flags, " + std::to_string(count)
                  + " throats), found " + std::to_string(file.fieldCount()));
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

// How many records of a file one thread has read, for the thread that
// reads the file going with it record by record (node2 beside node1, link2
// beside link1): that one waits until the record it needs is read, and
// stops when the reading failed.
class RecordsRead {
public:
    static constexpr int stride = 1024; // records between two counts

    void publish(int count)
    {
        done.store(count, std::memory_order_release);
        done.notify_all();
    }
    void fail()
    {
        done.store(failed, std::memory_order_release);
        done.notify_all();
    }
    // Waits until record `index` (0-based) is read: false if the reading
    // failed first.
    bool waitFor(int index) const
    {
        for (int seen = done.load(std::memory_order_acquire);; seen = done.load(std::memory_order_acquire)) {
            if (seen == failed) {
                return false;
            }
            if (seen > index) {
                return true;
            }
            done.wait(seen, std::memory_order_acquire);
        }
    }

private:
    static constexpr int failed = -1;
    std::atomic<int> done{0};
};

// node1: the header and the pores with their lists; the line of each pore
// is kept for the checks against the throats. No list is longer than twice
// `throatBound`: each throat is listed once by each pore it ends at.
void readNode1Records(RecordFile& file, Network& network, std::vector<int>& lineOfPore, std::size_t throatBound,
                      ReadingProgress& progress, RecordsRead& read)
{
    const int numPores = network.numPores;
    const std::size_t maxFields = node1FixedFields + 4 * throatBound;
    const auto count = static_cast<std::size_t>(numPores);
    network.pores.reserve(count);
    network.achievedCoordination.reserve(count);
    lineOfPore.reserve(count);
    std::vector<int> neighbourIds;
    std::vector<int> throatIds;
    for (int id = 1; id <= numPores; ++id) {
        progress.at(static_cast<std::size_t>(id));
        if (!file.next(maxFields)) {
            file.failAtEnd("the record of pore " + std::to_string(id) + " (the header gives " + std::to_string(numPores)
                           + " pores)");
        }
        network.pores.push_back(readNode1Record(file, id, numPores, neighbourIds, throatIds));
        network.poreLists.appendPore(neighbourIds, throatIds);
        network.achievedCoordination.push_back(network.pores.back().coordinationNumber);
        lineOfPore.push_back(file.line());
        if (id % RecordsRead::stride == 0) {
            read.publish(id);
        }
    }
    read.publish(numPores);
    file.expectEnd("the " + std::to_string(numPores) + " pores of the header", maxFields);
}

// node2, beside node1: the values of each pore once node1 has read it
// (`pores` has room for them all); stops when node1 fails.
void readNode2(RecordFile& file, int numPores, Pore* pores, const RecordsRead& poresRead)
{
    for (int k = 0; k < numPores; ++k) {
        const int id = k + 1;
        if (!file.next(node2Fields)) {
            file.failAtEnd("the record of pore " + std::to_string(id) + " (node1 gives " + std::to_string(numPores)
                           + " pores)");
        }
        file.expectFields(node2Fields, "id, volume, radius, shape factor, clay volume");
        file.expectId(id, "pore");
        if (!poresRead.waitFor(k)) {
            return;
        }
        Pore& pore = pores[k];
        pore.volume = file.atLeastZero(2, "volume");
        pore.radius = file.atLeastZero(3, "radius");
        pore.shapeFactor = file.positive(4, "shape factor");
        pore.clayVolume = file.atLeastZero(5, "clay volume");
    }
    file.expectEnd("the " + std::to_string(numPores) + " pores of node1", node2Fields);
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

// The throat count of link1's header, which the rest of the file can hold.
int readLink1Header(RecordFile& file)
{
    if (!file.next(1)) {
        file.failAtEnd("the header line (throat count)");
    }
    file.expectFields(1, "throat count");
    const int throatCount = file.whole(1, "throat count");
    if (throatCount < 0) {
        file.fail("column 1 (throat count): expected a count of at least 0, found " + std::to_string(throatCount));
    }
    file.expectRoomFor(throatCount, link1Fields, "throat count");
    return throatCount;
}

// Most throats link1 can hold, whatever its header says.
std::size_t throatsThatFit(const RecordFile& file)
{
    return static_cast<std::size_t>((file.size() + 1) / (2 * link1Fields));
}

// link1's throats (`throats` has room for them all), counted for link2.
void readLink1Records(RecordFile& file, int throatCount, int numPores, ReadThroats& throats, RecordsRead& read)
{
    for (int id = 1; id <= throatCount; ++id) {
        if (!file.next(link1Fields)) {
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
        row.radius = file.atLeastZero(4, "radius");
        row.shapeFactor = file.positive(5, "shape factor");
        row.totalLength = file.atLeastZero(6, "total length");
        throats.links.push_back(link);
        throats.rows.push_back(row);
        if (id % RecordsRead::stride == 0) {
            read.publish(id);
        }
    }
    read.publish(throatCount);
    file.expectEnd("the " + std::to_string(throatCount) + " throats of the header", link1Fields);
}

// link2, beside link1: the rest of each throat once link1 has read it
// (`throats` has room for them all); stops when link1 fails.
void readLink2(RecordFile& file, const std::string& link1Name, std::size_t count, ReadThroats& throats,
               const RecordsRead& throatsRead)
{
    const ThroatLink* links = throats.links.data();
    ThroatDataRow* rows = throats.rows.data();
    for (std::size_t t = 0; t < count; ++t) {
        const int id = static_cast<int>(t) + 1;
        if (!file.next(link2Fields)) {
            file.failAtEnd("the record of throat " + std::to_string(id) + " (link1 gives " + std::to_string(count)
                           + " throats)");
        }
        file.expectFields(link2Fields, "id, pore 1, pore 2, pore 1 length, pore 2 length, length, volume, clay volume");
        file.expectId(id, "throat");
        const int pore1 = file.whole(2, "pore 1");
        const int pore2 = file.whole(3, "pore 2");
        if (!throatsRead.waitFor(static_cast<int>(t))) {
            return;
        }
        const ThroatLink& link = links[t];
        if (pore1 != link.pore1 || pore2 != link.pore2) {
            file.fail("throat " + std::to_string(id) + " joins " + std::to_string(pore1) + " and "
                      + std::to_string(pore2) + ", expected the ends of " + link1Name + ": "
                      + std::to_string(link.pore1) + " and " + std::to_string(link.pore2));
        }
        throats.sides[t].pore1 = file.atLeastZero(4, "pore 1 length");
        throats.sides[t].pore2 = file.atLeastZero(5, "pore 2 length");
        ThroatDataRow& row = rows[t];
        row.length = file.atLeastZero(6, "length");
        row.volume = file.atLeastZero(7, "volume");
        throats.clay[t] = file.atLeastZero(8, "clay volume");
    }
    file.expectEnd("the " + std::to_string(count) + " throats of link1", link2Fields);
}

// Which ends of each throat have listed it so far: bit 1 for pore 1, bit 2
// for pore 2.
using ListedEnds = std::vector<std::uint8_t>;

// Marks the end of `link` at pore `id` as listing it; false when every end
// at that pore has listed it already.
bool markListed(std::uint8_t& listed, const ThroatLink& link, int id)
{
    if (link.pore1 == id && (listed & 1u) == 0) {
        listed |= 1u;
        return true;
    }
    if (link.pore2 == id && (listed & 2u) == 0) {
        listed |= 2u;
        return true;
    }
    return false;
}

// Every throat a pore lists must end at that pore, lead to the neighbour at
// the same place in its list, and be listed once for each end at the pore.
ListedEnds checkPoreLists(const Network& network, const std::vector<int>& lineOfPore, const std::string& fileName)
{
    const auto throatCount = network.throatCount();
    ListedEnds listed(throatCount, 0);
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
            const auto which = [c] { return "throat " + std::to_string(c + 1) + " of the pore"; };
            if (throatId < 1 || static_cast<std::size_t>(throatId) > throatCount) {
                fail(which() + " is " + std::to_string(throatId) + ", expected a throat id from 1 to "
                     + std::to_string(throatCount));
            }
            const auto t = static_cast<std::size_t>(throatId - 1);
            const ThroatLink& link = network.throatLinks[t];
            const int end1 = link.pore1;
            const int end2 = link.pore2;
            int other = 0;
            if (end1 == pore.id) {
                other = end2;
            } else if (end2 == pore.id) {
                other = end1;
            } else {
                fail(which() + ", throat " + std::to_string(throatId) + ", joins " + endName(end1) + " and "
                     + endName(end2) + ", expected one end to be pore " + std::to_string(pore.id));
            }
            if (other != neighbourIds[c]) {
                fail("neighbour " + std::to_string(c + 1) + " is " + endName(neighbourIds[c]) + ", expected "
                     + endName(other) + ", the other end of its throat " + std::to_string(throatId));
            }
            if (!markListed(listed[t], link, pore.id)) {
                fail(which() + ", throat " + std::to_string(throatId)
                     + ", is listed again; expected each throat once in the list of each pore it ends at");
            }
        }
    }
    return listed;
}

// The line of link1 that holds the record of throat `id` (found again, for
// an error only).
int lineOfThroat(const std::filesystem::path& link1Path, int id)
{
    RecordFile file(link1Path);
    for (int k = 0; k <= id && file.next(link1Fields); ++k) { }
    return file.line();
}

// Every pore end of a throat must list it: a throat that no pore lists
// would carry flow that the pores do not know of.
void checkThroatsListed(const Network& network, const ListedEnds& listed, const std::filesystem::path& link1Path,
                        const std::string& node1Name)
{
    for (std::size_t t = 0; t < listed.size(); ++t) {
        const ThroatLink& link = network.throatLinks[t];
        const bool missing1 = link.pore1 > 0 && (listed[t] & 1u) == 0;
        const bool missing2 = link.pore2 > 0 && (listed[t] & 2u) == 0;
        if (missing1 || missing2) {
            const int id = static_cast<int>(t) + 1;
            const int pore = missing1 ? link.pore1 : link.pore2;
            throw RunError(shownName(link1Path) + ", line " + std::to_string(lineOfThroat(link1Path, id)) + ": throat "
                           + std::to_string(id) + " joins " + endName(link.pore1) + " and " + endName(link.pore2)
                           + ", but pore " + std::to_string(pore) + " does not list it in " + node1Name
                           + "; expected each pore to list the throats that end at it");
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

// Waits for the other files' threads, reporting progress meanwhile when
// it is wanted; returns what each threw (or nothing), in the order given.
std::vector<std::exception_ptr> awaitReads(std::vector<std::future<void>>& reads, ReadingProgress& progress)
{
    std::vector<std::exception_ptr> errors;
    for (std::future<void>& read : reads) {
        while (progress.wanted() && read.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout) {
            progress.at(0);
        }
        try {
            read.get();
            errors.emplace_back();
        } catch (...) {
            errors.push_back(std::current_exception());
        }
    }
    return errors;
}

namespace {

// The files read beside node1, each on a thread of its own: node2 follows
// node1 record by record, link2 follows link1, and the link files need only
// the pore count. A file that gets no thread is read on the calling thread
// when its read is awaited, after node1 and the files before it.
struct FilesBeside {
    RecordsRead poresRead;
    RecordsRead throatsRead;
    ReadThroats throats;
    std::vector<std::future<void>> reads;
};

// Starts node2's thread and, unless link1's header failed (throatCount
// -1), link1's and link2's; `pores` has room for numPores pores.
void startFilesBeside(FilesBeside& beside, const std::vector<RecordFile*>& files, int numPores, Pore* pores,
                      int throatCount, const std::string& link1Name)
{
    const auto count = static_cast<std::size_t>(std::max(throatCount, 0));
    ReadThroats& throats = beside.throats;
    throats.links.reserve(count);
    throats.rows.reserve(count);
    throats.sides.resize(count);
    throats.clay.resize(count);
    try {
        beside.reads.push_back(
            std::async(std::launch::async | std::launch::deferred, [&beside, node2 = files[0], numPores, pores] {
                readNode2(*node2, numPores, pores, beside.poresRead);
            }));
        if (throatCount < 0) {
            return;
        }
        beside.reads.push_back(
            std::async(std::launch::async | std::launch::deferred, [&beside, link1 = files[1], throatCount, numPores] {
                try {
                    readLink1Records(*link1, throatCount, numPores, beside.throats, beside.throatsRead);
                } catch (...) {
                    beside.throatsRead.fail();
                    throw;
                }
            }));
        beside.reads.push_back(
            std::async(std::launch::async | std::launch::deferred, [&beside, link2 = files[2], count, link1Name] {
                readLink2(*link2, link1Name, count, beside.throats, beside.throatsRead);
            }));
    } catch (...) {
        // The reads could not be set up: those started stop instead of waiting.
        beside.poresRead.fail();
        beside.throatsRead.fail();
        throw;
    }
}

// Moves the throats read from the link files into the network.
void adoptThroats(Network& network, ReadThroats&& throats)
{
    network.throatLinks = std::move(throats.links);
    network.throatData = std::move(throats.rows);
    network.throatSides = std::move(throats.sides);
    network.throatClay = std::move(throats.clay);
}

// The inlet and outlet lists of the network, in pore id order.
void listInletAndOutletPores(Network& network)
{
    for (const Pore& pore : network.pores) {
        if (pore.isInlet != 0) {
            network.inletPores.push_back(pore.id);
        }
        if (pore.isOutlet != 0) {
            network.outletPores.push_back(pore.id);
        }
    }
}

} // namespace

namespace {

// Reads the files one record after another, node2 beside node1 and link2
// beside link1, each on a thread of its own: the reading that reports a
// fault as the first one met reading the files in order.
Network readInOrder(const std::array<std::filesystem::path, 4>& paths, PhaseObserver& observer)
{
    // All four are opened first, so a missing or special file is refused
    // before anything is read.
    RecordFile node1(paths[0]);
    RecordFile node2(paths[1]);
    RecordFile link1(paths[2]);
    RecordFile link2(paths[3]);
    ReadingProgress progress(observer, {&node1, &node2, &link1, &link2});
    Network network;
    readNode1Header(node1, network);
    // link1's header bounds the lists of node1. Errors come in file order,
    // as if the files were read one after another.
    std::exception_ptr linkError;
    int throatCount = 0;
    try {
        throatCount = readLink1Header(link1);
    } catch (...) {
        linkError = std::current_exception();
    }
    const std::size_t throatBound = linkError ? throatsThatFit(link1) : static_cast<std::size_t>(throatCount);
    network.pores.reserve(static_cast<std::size_t>(network.numPores));
    FilesBeside beside;
    const std::vector<RecordFile*> others{&node2, &link1, &link2};
    startFilesBeside(beside, others, network.numPores, network.pores.data(), linkError ? -1 : throatCount,
                     shownName(paths[2].filename()));
    std::vector<int> lineOfPore;
    std::exception_ptr nodeError;
    try {
        readNode1Records(node1, network, lineOfPore, throatBound, progress, beside.poresRead);
    } catch (...) {
        beside.poresRead.fail();
        nodeError = std::current_exception();
    }
    std::vector<std::exception_ptr> errors = awaitReads(beside.reads, progress);
    // Errors in file order, as if the files were read one after another.
    errors.insert(errors.begin(), nodeError);
    errors.insert(errors.begin() + 2, linkError);
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    adoptThroats(network, std::move(beside.throats));
    const ListedEnds listed = checkPoreLists(network, lineOfPore, node1.name());
    checkThroatsListed(network, listed, paths[2], shownName(paths[0].filename()));
    listInletAndOutletPores(network);
    progress.finished();
    return network;
}

// Blocks of the header reads: the pieces read the rest.
constexpr std::size_t headerBlock = std::size_t{1} << 16;

// Reads the files in pieces, all on the threads at once; nothing when they
// hold anything that only the reading in order can tell about.
std::optional<Network> readInPieces(const std::array<std::filesystem::path, 4>& paths, PhaseObserver& observer,
                                    const NetworkReadOptions& options)
{
    try {
        RecordFile node1(paths[0], headerBlock);
        RecordFile node2(paths[1], headerBlock);
        RecordFile link1(paths[2], headerBlock);
        RecordFile link2(paths[3], headerBlock);
        Network network;
        readNode1Header(node1, network);
        const int throatCount = readLink1Header(link1);
        const std::array<OpenRecordFile, 4> files{{{&node1, node1.offset(), node1.spaceSinceField()},
                                                   {&node2, node2.offset(), node2.spaceSinceField()},
                                                   {&link1, link1.offset(), link1.spaceSinceField()},
                                                   {&link2, link2.offset(), link2.spaceSinceField()}}};
        if (readNetworkPieces(files, throatCount, options, observer, network)) {
            return network;
        }
    } catch (const RunError&) {
        // Told again, in the order of the files, by the reading in order.
    }
    return std::nullopt;
}

// Passes on only the shares above those passed before: the reading in
// order may follow some progress of the reading in pieces.
class RisingProgress final : public PhaseObserver {
public:
    explicit RisingProgress(PhaseObserver& to) : observer(to) { }
    void progress(const char* phase, double share) override
    {
        if (share > reported) {
            reported = share;
            observer.progress(phase, share);
        }
    }
    bool wantsProgress() const override { return observer.wantsProgress(); }

private:
    PhaseObserver& observer;
    double reported = 0.0;
};

} // namespace

Network readNetworkFiles(const std::filesystem::path& prefix, PhaseObserver& observer,
                         const NetworkReadOptions& options)
{
    const auto paths = networkFilePaths(prefix);
    RisingProgress progress(observer);
    if (std::optional<Network> network = readInPieces(paths, progress, options)) {
        if (progress.wantsProgress()) {
            progress.progress("reading network", 1.0);
        }
        return std::move(*network);
    }
    return readInOrder(paths, progress);
}

} // namespace eqnet
