#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "network/SizeClasses.h"

namespace eqnet {

// A pore that can be drawn as a partner, its size class, its weight in the
// draw and its entry in the grid of partners.
struct DrawPartner {
    std::size_t position;
    double weight;
    int sizeClass;
    std::uint32_t entry;
};

// The partners' weights summed by class in the partners' order, as a draw
// sums them: at(k)[b] is the sum over the partners of class b up to partner
// k. A class's total is then the sum at the last partner, and since a sum
// of one class grows only at that class's partners, the partner that a
// target of the class falls on is found by bisection. Kept up to `valid`:
// a partner taken out (the last moved into its place) leaves the sums from
// its place on to be redone.
class ClassSums {
public:
    using Row = std::array<double, SizeClasses::poreClassCount>;
    using Partner = DrawPartner;

    void redoFrom(std::size_t k) { valid = std::min(valid, k); }
    void update(const std::vector<Partner>& partners)
    {
        sums.resize(std::max(sums.size(), partners.size()));
        Row row = valid == 0 ? Row{} : sums[valid - 1];
        for (std::size_t k = valid; k < partners.size(); ++k) {
            row = added(row, partners[k]);
            sums[k] = row;
        }
        valid = partners.size();
    }
    // After update(), with partners.
    double total(int b) const { return sums[valid - 1][static_cast<std::size_t>(b)]; }
    // The first partner whose class sum of class b is above `target`; else
    // the last partner of class b of positive weight (the target at the very
    // top of the range).
    std::optional<std::size_t> find(int b, double target, const std::vector<Partner>& partners) const
    {
        const auto at = static_cast<std::size_t>(b);
        const auto end = sums.begin() + static_cast<std::ptrdiff_t>(valid);
        const auto found = std::partition_point(sums.begin(), end, [&](const Row& row) { return !(target < row[at]); });
        if (found != end) {
            return static_cast<std::size_t>(found - sums.begin());
        }
        for (std::size_t k = valid; k-- > 0;) {
            if (partners[k].sizeClass == b && partners[k].weight > 0.0) {
                return k;
            }
        }
        return std::nullopt;
    }

private:
    // Without a branch: every class's sum adds the weight or +0, which
    // leaves it as it is (a sum of weights of at least +0 is never -0).
    static Row added(Row row, const Partner& partner)
    {
        static_assert(SizeClasses::poreClassCount == 4);
        const auto weight = std::bit_cast<std::uint64_t>(partner.weight);
        for (std::size_t b = 0; b < row.size(); ++b) {
            const auto isClass = static_cast<std::uint64_t>(partner.sizeClass == static_cast<int>(b));
            row[b] += std::bit_cast<double>(weight & (std::uint64_t{0} - isClass));
        }
        return row;
    }
    std::vector<Row> sums; // rows past `valid` are left over from before
    std::size_t valid = 0;
};

} // namespace eqnet
