#include "format/NetworkPieces.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/LargeArrays.h"
#include "base/Parallel.h"
#include "base/Threads.h"
#include "format/PieceText.h"
#include "format/RecordPieces.h"

namespace eqnet {

namespace {

enum FileIndex : std::size_t { node1File = 0, node2File = 1, link1File = 2, link2File = 3 };

// A piece of one of the four files, for a thread.
struct Job {
    std::size_t file = 0;
    std::size_t piece = 0; // among the pieces of its file
};

// The white space at the two ends of a piece's text.
struct PieceSpace {
    std::size_t leading = 0;
    std::size_t trailing = 0;
    bool hasField = false;
};

// What node1's pieces give besides the pores, each piece its own, joined
// in piece order at the end: the inlet and outlet pores and, when kept,
// the pore lists.
struct Node1Extras {
    std::vector<int> inlet;
    std::vector<int> outlet;
    std::vector<int> neighbours;
    std::vector<int> throats;
};

// The share of the four files' bytes read, reported from the calling
// thread (worker 0) only, rising.
class PieceProgress {
public:
    PieceProgress(PhaseObserver& to, std::uint64_t totalBytes)
        : observer(to.wantsProgress() ? &to : nullptr), total(totalBytes)
    {
    }
    void add(std::uint64_t bytes, std::size_t worker)
    {
        const std::uint64_t read = done.fetch_add(bytes, std::memory_order_relaxed) + bytes;
        if (worker == 0) {
            report(read);
        }
    }
    // After a phase, on the calling thread: the share so far, also where
    // the other threads took every piece of the phase.
    void settle() { report(done.load(std::memory_order_relaxed)); }

private:
    void report(std::uint64_t read)
    {
        if (observer != nullptr && read > reported && read < total) {
            reported = read;
            observer->progress("reading network", static_cast<double>(read) / static_cast<double>(total));
        }
    }

    PhaseObserver* observer;
    std::uint64_t total;
    std::atomic<std::uint64_t> done{0};
    std::uint64_t reported = 0;
};

// An end of a throat or a neighbour: a pore id or a reservoir code.
bool isEnd(int id, int numPores)
{
    return id >= -1 && id <= numPores;
}

// One reading of the four files in pieces into a network: the cuts, the
// arrays at full size, the two phases of pieces on the threads, and the
// checks that span pieces.
class PieceReading {
public:
    PieceReading(const std::array<OpenRecordFile, 4>& openFiles, int throats, const NetworkReadOptions& readOptions,
                 PhaseObserver& observer, Network& into)
        : files(openFiles), throatCount(throats), options(readOptions),
          threads(static_cast<int>(threadsFor(readOptions.threads))), progress(observer, totalBytes(openFiles)),
          network(into)
    {
    }

    bool run();

private:
    static std::uint64_t totalBytes(const std::array<OpenRecordFile, 4>& files)
    {
        std::uint64_t total = 0;
        for (const OpenRecordFile& open : files) {
            total += open.file->size();
        }
        return total;
    }
    bool cutFiles();
    void sizeArrays();
    bool runPhase(std::size_t first, std::size_t second);
    bool readPiece(const Job& job, PieceText& text, std::vector<int>& scratch);
    bool readNode1(PieceText& text, const RecordPiece& piece, Node1Extras& extras, std::vector<int>& scratch);
    bool checkList(int id, const int* neighbours, const int* throats, int count);
    bool readNode2(PieceText& text, const RecordPiece& piece);
    bool readLink1(PieceText& text, const RecordPiece& piece);
    bool readLink2(PieceText& text, const RecordPiece& piece);
    bool spaceRunsFit() const;
    bool everyEndListed() const;
    void finish();

    const std::array<OpenRecordFile, 4>& files;
    int throatCount;
    const NetworkReadOptions& options;
    int threads;
    PieceProgress progress;
    Network& network;
    std::array<std::vector<RecordPiece>, 4> pieces;
    std::array<std::vector<PieceSpace>, 4> spaces;
    std::vector<Node1Extras> node1Extras;
    // Each worker's text of a piece and lists of a record, kept from piece
    // to piece and from phase to phase: fresh pages cost more than the reading.
    std::vector<std::string> buffers;
    std::vector<std::vector<int>> lists;
    // Which ends of each throat have listed it: bit 1 pore 1, bit 2 pore 2.
    std::vector<std::uint8_t> listed;
    // Every pore lists its throats in id order, as the lists made from the
    // throats do (a generated network's files).
    std::atomic<bool> listsInThroatOrder{true};
};

bool PieceReading::cutFiles()
{
    const int counts[] = {network.numPores, network.numPores, throatCount, throatCount};
    for (std::size_t f = 0; f < files.size(); ++f) {
        auto cut = recordPieces(*files[f].file, files[f].start, counts[f], options.pieceBytes, threads);
        if (!cut) {
            return false;
        }
        pieces[f] = std::move(*cut);
        spaces[f].resize(pieces[f].size());
    }
    node1Extras.resize(pieces[node1File].size());
    return true;
}

// The network's arrays at their full size: their pages hinted huge and
// given on all the threads, then each array made on a thread of its own.
void PieceReading::sizeArrays()
{
    const auto poreCount = static_cast<std::size_t>(network.numPores);
    const auto count = static_cast<std::size_t>(throatCount);
    const auto room = [&](auto& items, std::size_t size) {
        reserveLarge(items, size);
        populateOnThreads(items.data(), size * sizeof(items[0]), threads);
    };
    room(network.pores, poreCount);
    room(network.throatData, count);
    room(network.throatLinks, count);
    room(network.throatSides, count);
    room(network.throatClay, count);
    const std::function<void()> jobs[] = {
        [&] { network.pores.resize(poreCount); },
        [&] { network.throatData.resize(count); },
        [&] { network.throatLinks.resize(count); },
        [&] { network.throatSides.resize(count); },
        [&] { network.throatClay.resize(count); },
        [&] {
            reserveLarge(network.achievedCoordination, poreCount);
            network.achievedCoordination.resize(poreCount);
            listed.assign(count, 0);
        },
    };
    parallelFor(std::size(jobs), 1, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            jobs[k]();
        }
    });
}

// The pieces of two files, all on the threads at once.
bool PieceReading::runPhase(std::size_t first, std::size_t second)
{
    std::vector<Job> jobs;
    for (const std::size_t f : {first, second}) {
        for (std::size_t k = 0; k < pieces[f].size(); ++k) {
            jobs.push_back({f, k});
        }
    }
    std::atomic<bool> fine{true};
    buffers.resize(static_cast<std::size_t>(std::max(threads, 1)));
    lists.resize(buffers.size());
    parallelFor(jobs.size(), 1, threads, [&](std::size_t worker, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end && fine.load(std::memory_order_relaxed); ++k) {
            const Job& job = jobs[k];
            const RecordPiece& piece = pieces[job.file][job.piece];
            const auto size = static_cast<std::size_t>(piece.end - piece.begin);
            std::string& buffer = buffers[worker];
            buffer.resize(size + PieceText::padding);
            std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.end(), '\n');
            files[job.file].file->readAt(piece.begin, buffer.data(), size);
            PieceText text(buffer.data(), size);
            if (!readPiece(job, text, lists[worker])) {
                fine.store(false, std::memory_order_relaxed);
                return;
            }
            spaces[job.file][job.piece] = {text.leadingSpace(), text.trailingSpace(), text.hasField()};
            progress.add(size, worker);
        }
    });
    progress.settle();
    return fine.load();
}

bool PieceReading::readPiece(const Job& job, PieceText& text, std::vector<int>& scratch)
{
    const RecordPiece& piece = pieces[job.file][job.piece];
    bool read = false;
    switch (job.file) {
    case node1File:
        read = readNode1(text, piece, node1Extras[job.piece], scratch);
        break;
    case node2File:
        read = readNode2(text, piece);
        break;
    case link1File:
        read = readLink1(text, piece);
        break;
    default:
        read = readLink2(text, piece);
        break;
    }
    // Nothing but white space may follow the records of the piece.
    return read && !text.nextRecord() && !text.faulty();
}

bool PieceReading::readNode1(PieceText& text, const RecordPiece& piece, Node1Extras& extras, std::vector<int>& scratch)
{
    const int numPores = network.numPores;
    // No pore lists more than twice the throats: each is listed once by each end.
    const std::int64_t longestList = 2 * static_cast<std::int64_t>(throatCount);
    for (int id = piece.firstId; id < piece.firstId + piece.count; ++id) {
        Pore& pore = network.pores[static_cast<std::size_t>(id - 1)];
        int readId = 0;
        int count = 0;
        if (!text.nextRecord() || !text.whole(readId) || readId != id || !text.real(pore.x) || !text.real(pore.y)
            || !text.real(pore.z) || !text.whole(count) || count < 0 || count > longestList) {
            return false;
        }
        pore.id = id;
        pore.coordinationNumber = count;
        network.achievedCoordination[static_cast<std::size_t>(id - 1)] = count;
        const auto listLength = static_cast<std::size_t>(count);
        scratch.resize(2 * listLength);
        for (std::size_t c = 0; c < listLength; ++c) {
            if (!text.whole(scratch[c]) || !isEnd(scratch[c], numPores)) {
                return false;
            }
        }
        int inlet = 0;
        int outlet = 0;
        if (!text.whole(inlet) || !text.whole(outlet) || (inlet != 0 && inlet != 1) || (outlet != 0 && outlet != 1)) {
            return false;
        }
        pore.isInlet = static_cast<std::uint8_t>(inlet);
        pore.isOutlet = static_cast<std::uint8_t>(outlet);
        for (std::size_t c = 0; c < listLength; ++c) {
            int& throatId = scratch[listLength + c];
            if (!text.whole(throatId)) {
                return false;
            }
            // The checks of the list look the throat up: fetched while the rest is read.
            if (throatId >= 1 && throatId <= throatCount) {
                __builtin_prefetch(&network.throatLinks[static_cast<std::size_t>(throatId - 1)]);
                __builtin_prefetch(&listed[static_cast<std::size_t>(throatId - 1)], 1);
            }
        }
        if (!text.recordEnds() || !checkList(id, scratch.data(), scratch.data() + listLength, count)) {
            return false;
        }
        if (inlet != 0) {
            extras.inlet.push_back(id);
        }
        if (outlet != 0) {
            extras.outlet.push_back(id);
        }
        if (options.poreLists) {
            extras.neighbours.insert(extras.neighbours.end(), scratch.begin(), scratch.begin() + count);
            extras.throats.insert(extras.throats.end(), scratch.begin() + count, scratch.end());
            if (!std::is_sorted(scratch.begin() + count, scratch.end())) {
                listsInThroatOrder.store(false, std::memory_order_relaxed);
            }
        }
    }
    return true;
}

// Every throat pore `id` lists must end there, lead to the neighbour at the
// same place, and be listed once for each of its ends at the pore. Only
// pore `id` marks its own ends, so the marks of pores on other threads
// cannot change what this finds.
bool PieceReading::checkList(int id, const int* neighbours, const int* throats, int count)
{
    for (int c = 0; c < count; ++c) {
        const int throatId = throats[c];
        if (throatId < 1 || throatId > throatCount) {
            return false;
        }
        const auto t = static_cast<std::size_t>(throatId - 1);
        const ThroatLink& link = network.throatLinks[t];
        if ((link.pore1 != id && link.pore2 != id) || (link.pore1 == id ? link.pore2 : link.pore1) != neighbours[c]) {
            return false;
        }
        std::atomic_ref<std::uint8_t> ends(listed[t]);
        const bool first = link.pore1 == id && (ends.fetch_or(1u, std::memory_order_relaxed) & 1u) == 0;
        if (!first && (link.pore2 != id || (ends.fetch_or(2u, std::memory_order_relaxed) & 2u) != 0)) {
            return false;
        }
    }
    return true;
}

bool PieceReading::readNode2(PieceText& text, const RecordPiece& piece)
{
    for (int id = piece.firstId; id < piece.firstId + piece.count; ++id) {
        Pore& pore = network.pores[static_cast<std::size_t>(id - 1)];
        int readId = 0;
        if (!text.nextRecord() || !text.whole(readId) || readId != id || !text.atLeastZero(pore.volume)
            || !text.atLeastZero(pore.radius) || !text.positive(pore.shapeFactor) || !text.atLeastZero(pore.clayVolume)
            || !text.recordEnds()) {
            return false;
        }
    }
    return true;
}

bool PieceReading::readLink1(PieceText& text, const RecordPiece& piece)
{
    const int numPores = network.numPores;
    for (int id = piece.firstId; id < piece.firstId + piece.count; ++id) {
        const auto t = static_cast<std::size_t>(id - 1);
        ThroatLink& link = network.throatLinks[t];
        ThroatDataRow& row = network.throatData[t];
        int readId = 0;
        if (!text.nextRecord() || !text.whole(readId) || readId != id || !text.whole(link.pore1)
            || !isEnd(link.pore1, numPores) || !text.whole(link.pore2) || !isEnd(link.pore2, numPores)
            || !text.atLeastZero(row.radius) || !text.positive(row.shapeFactor) || !text.atLeastZero(row.totalLength)
            || !text.recordEnds()) {
            return false;
        }
        link.row = id - 1;
    }
    return true;
}

// After link1: its ends must be link2's.
bool PieceReading::readLink2(PieceText& text, const RecordPiece& piece)
{
    for (int id = piece.firstId; id < piece.firstId + piece.count; ++id) {
        const auto t = static_cast<std::size_t>(id - 1);
        const ThroatLink& link = network.throatLinks[t];
        ThroatDataRow& row = network.throatData[t];
        ThroatSides& sides = network.throatSides[t];
        int readId = 0;
        int pore1 = 0;
        int pore2 = 0;
        if (!text.nextRecord() || !text.whole(readId) || readId != id || !text.whole(pore1) || pore1 != link.pore1
            || !text.whole(pore2) || pore2 != link.pore2 || !text.atLeastZero(sides.pore1)
            || !text.atLeastZero(sides.pore2) || !text.atLeastZero(row.length) || !text.atLeastZero(row.volume)
            || !text.atLeastZero(network.throatClay[t]) || !text.recordEnds()) {
            return false;
        }
    }
    return true;
}

// The runs of white space that cross from piece to piece, and from the
// header into the first, are no longer than a reading in order takes.
bool PieceReading::spaceRunsFit() const
{
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::size_t run = files[f].spaceBefore;
        for (const PieceSpace& space : spaces[f]) {
            if (run + space.leading > RecordFile::longestSpaceRun) {
                return false;
            }
            run = space.hasField ? space.trailing : run + space.leading;
        }
    }
    return true;
}

// Every pore end of a throat listed it.
bool PieceReading::everyEndListed() const
{
    constexpr std::size_t throatsPerChunk = 1 << 16;
    std::atomic<bool> all{true};
    parallelFor(listed.size(), throatsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t t = begin; t < end; ++t) {
            const ThroatLink& link = network.throatLinks[t];
            if ((link.pore1 > 0 && (listed[t] & 1u) == 0) || (link.pore2 > 0 && (listed[t] & 2u) == 0)) {
                all.store(false, std::memory_order_relaxed);
                return;
            }
        }
    });
    return all.load();
}

// The inlet and outlet lists, and the pore lists when kept, in pore order.
void PieceReading::finish()
{
    for (Node1Extras& extras : node1Extras) {
        network.inletPores.insert(network.inletPores.end(), extras.inlet.begin(), extras.inlet.end());
        network.outletPores.insert(network.outletPores.end(), extras.outlet.begin(), extras.outlet.end());
    }
    if (!options.poreLists) {
        return;
    }
    if (listsInThroatOrder.load()) {
        // The checked lists are then those made from the throats, on threads.
        node1Extras.clear();
        network.poreLists = PoreLists::fromLinks(network.throatLinks, network.numPores, -1, threads);
        return;
    }
    for (std::size_t k = 0; k < node1Extras.size(); ++k) {
        const RecordPiece& piece = pieces[node1File][k];
        Node1Extras& extras = node1Extras[k];
        std::size_t at = 0;
        for (int id = piece.firstId; id < piece.firstId + piece.count; ++id) {
            const auto count = static_cast<std::size_t>(network.poreById(id).coordinationNumber);
            network.poreLists.appendPore({extras.neighbours.data() + at, count}, {extras.throats.data() + at, count});
            at += count;
        }
        extras = Node1Extras{};
    }
}

bool PieceReading::run()
{
    if (!cutFiles()) {
        return false;
    }
    sizeArrays();
    if (!runPhase(link1File, node2File) || !runPhase(node1File, link2File) || !spaceRunsFit() || !everyEndListed()) {
        return false;
    }
    finish();
    return true;
}

} // namespace

bool readNetworkPieces(const std::array<OpenRecordFile, 4>& files, int throatCount, const NetworkReadOptions& options,
                       PhaseObserver& observer, Network& network)
{
    return PieceReading(files, throatCount, options, observer, network).run();
}

} // namespace eqnet
