#include <utility>
#include <vector>

#include "base/Parallel.h"
#include "network/Network.h"

namespace eqnet {

namespace {

// Rows of equal radius keep their file order, so the order is the same on
// every machine. Sorting (radius, row) pairs moves 16 bytes a step instead
// of a whole row; the rows then move once, into their places. The pairs are
// all distinct, so the order is unique, whatever the number of threads.
void sortByRadiusKeepingFileOrder(std::vector<ThroatDataRow>& rows, int threads)
{
    constexpr std::size_t rowsPerChunk = 1 << 16;
    std::vector<std::pair<double, std::size_t>> order(rows.size());
    parallelFor(rows.size(), rowsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t row = begin; row < end; ++row) {
            order[row] = {rows[row].radius, row};
        }
    });
    parallelSort(order, [](const auto& a, const auto& b) {
        return keyLess(a.first, b.first) || (!keyLess(b.first, a.first) && a.second < b.second);
    }, threads);
    std::vector<ThroatDataRow> sorted(rows.size());
    parallelFor(rows.size(), rowsPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t place = begin; place < end; ++place) {
            sorted[place] = rows[order[place].second];
        }
    });
    rows = std::move(sorted);
}

} // namespace

void Network::readStatistics(std::vector<PoreDataRow> poreRows, std::vector<ThroatDataRow> throatRows, int threads)
{
    poreData = std::move(poreRows);
    throatData = std::move(throatRows);
    sortByRadiusKeepingFileOrder(throatData, threads);
}

} // namespace eqnet
