#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Parallel.h"
#include "input/StatisticsRows.h"

namespace eqnet {

// The throat places in the order of the throat table's rows: the places as
// they stand (in the file's order) and the file row of each table row, so
// that sorting the table need not move the places; without file rows, the
// places are in the table's order already.
class PlacesInRowOrder {
public:
    PlacesInRowOrder(const std::vector<ThroatEndRow>& endsArg) : ends(&endsArg) { }
    // `threads` gather the places of blocks of rows for forEach.
    PlacesInRowOrder(const std::vector<ThroatEndRow>& endsArg, const std::vector<std::uint32_t>& fileRowsArg,
                     int threadsArg)
        : ends(&endsArg), fileRows(fileRowsArg.empty() ? nullptr : &fileRowsArg), threads(threadsArg)
    {
    }

    std::size_t size() const { return ends->size(); }
    // How many threads may read the places at the same time.
    int threadCount() const { return threads; }
    const ThroatEndRow& operator[](std::size_t row) const
    {
        return fileRows == nullptr ? (*ends)[row] : (*ends)[(*fileRows)[row]];
    }

    // visit(row, place) for every row in the table's order, on the calling
    // thread; the places of a block of rows (scattered over the file's order)
    // are first copied together on the threads.
    template <class Visit>
    void forEach(Visit&& visit) const
    {
        if (fileRows == nullptr) {
            for (std::size_t row = 0; row < size(); ++row) {
                visit(row, (*ends)[row]);
            }
            return;
        }
        std::vector<ThroatEndRow> block(std::min(size(), blockRows));
        for (std::size_t first = 0; first < size(); first += blockRows) {
            const std::size_t count = std::min(blockRows, size() - first);
            parallelFor(count, gatherGrain, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
                for (std::size_t k = begin; k < end; ++k) {
                    block[k] = (*ends)[(*fileRows)[first + k]];
                }
            });
            for (std::size_t k = 0; k < count; ++k) {
                visit(first + k, block[k]);
            }
        }
    }

    // visit(row, place) for the rows [begin, end) in order, on the calling
    // thread: the places of a few hundred rows are copied together first,
    // so that their reads from all over the file's order overlap.
    template <class Visit>
    void forRows(std::size_t begin, std::size_t end, Visit&& visit) const
    {
        ThroatEndRow near[nearRows];
        for (std::size_t first = begin; first < end; first += nearRows) {
            const std::size_t count = std::min(nearRows, end - first);
            for (std::size_t k = 0; k < count; ++k) {
                near[k] = (*this)[first + k];
            }
            for (std::size_t k = 0; k < count; ++k) {
                visit(first + k, near[k]);
            }
        }
    }

private:
    static constexpr std::size_t nearRows = 256;
    static constexpr std::size_t blockRows = std::size_t{1} << 15;
    static constexpr std::size_t gatherGrain = 2048;

    const std::vector<ThroatEndRow>* ends;
    const std::vector<std::uint32_t>* fileRows = nullptr;
    int threads = 1;
};

} // namespace eqnet
