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
// sums them: for each class, the list of its partners in the partners'
// order with their running sums. Since a sum of one class grows only at
// that class's partners (the others add +0), these are the values the
// plain sums over all partners take at that class's partners, and the
// partner that a target of the class falls on is found by bisection in the
// class's own list. A partner taken out (the last moved into its place)
// changes only the lists of its own class and of the last partner's class,
// and their sums are redone from the changed place on.
class ClassSums {
public:
    using Partner = DrawPartner;

    // The partners are listed anew at the next update().
    void restart() { fresh = false; }
    // Partner k is about to be taken out of `partners`, the last one moved
    // into its place.
    void takeOut(std::size_t k, const std::vector<Partner>& partners)
    {
        const auto at = static_cast<std::uint32_t>(k);
        ClassList& own = lists[static_cast<std::size_t>(partners[k].sizeClass)];
        own.erase(own.rankOf(at));
        const std::size_t last = partners.size() - 1;
        if (k == last) {
            return;
        }
        ClassList& moved = lists[static_cast<std::size_t>(partners[last].sizeClass)];
        moved.erase(moved.count - 1);
        moved.insert(moved.rankOf(at), at);
    }
    void update(const std::vector<Partner>& partners)
    {
        if (!fresh) {
            listAll(partners);
            fresh = true;
            return;
        }
        for (ClassList& list : lists) {
            list.sum(partners);
        }
    }
    // After update(), with partners.
    double total(int b) const { return lists[static_cast<std::size_t>(b)].total(); }
    // The first partner whose class sum of class b is above `target`; else
    // the last partner of class b of positive weight (the target at the very
    // top of the range).
    std::optional<std::size_t> find(int b, double target, const std::vector<Partner>& partners) const
    {
        return lists[static_cast<std::size_t>(b)].find(target, partners);
    }

private:
    // One class's partners (their places in the partners' list, ascending)
    // and running sums, the sums kept up to `valid`; room for every partner.
    struct ClassList {
        std::vector<std::uint32_t> places;
        std::vector<double> sums;
        std::size_t count = 0;
        std::size_t valid = 0;

        std::size_t rankOf(std::uint32_t place) const
        {
            return static_cast<std::size_t>(
                std::lower_bound(places.begin(), places.begin() + static_cast<std::ptrdiff_t>(count), place)
                - places.begin());
        }
        void erase(std::size_t rank)
        {
            std::copy(places.begin() + static_cast<std::ptrdiff_t>(rank + 1),
                      places.begin() + static_cast<std::ptrdiff_t>(count),
                      places.begin() + static_cast<std::ptrdiff_t>(rank));
            --count;
            valid = std::min(valid, rank);
        }
        // After an erase, so there is room.
        void insert(std::size_t rank, std::uint32_t place)
        {
            std::copy_backward(places.begin() + static_cast<std::ptrdiff_t>(rank),
                               places.begin() + static_cast<std::ptrdiff_t>(count),
                               places.begin() + static_cast<std::ptrdiff_t>(count + 1));
            places[rank] = place;
            ++count;
            valid = std::min(valid, rank);
        }
        void sum(const std::vector<Partner>& partners)
        {
            double s = valid == 0 ? 0.0 : sums[valid - 1];
            for (std::size_t r = valid; r < count; ++r) {
                s += partners[places[r]].weight;
                sums[r] = s;
            }
            valid = count;
        }
        double total() const { return valid == 0 ? 0.0 : sums[valid - 1]; }
        std::optional<std::size_t> find(double target, const std::vector<Partner>& partners) const
        {
            const auto end = sums.begin() + static_cast<std::ptrdiff_t>(valid);
            const auto found = std::partition_point(sums.begin(), end, [&](double s) { return !(target < s); });
            if (found != end) {
                return places[static_cast<std::size_t>(found - sums.begin())];
            }
            for (std::size_t r = valid; r-- > 0;) {
                if (partners[places[r]].weight > 0.0) {
                    return places[r];
                }
            }
            return std::nullopt;
        }
    };

    // Lists and sums every class in one pass without a branch: each list
    // writes its next slot at every partner and keeps it only at its own
    // class's partners; every sum adds the weight or +0, which leaves it as
    // it is (a sum of weights of at least +0 is never -0).
    void listAll(const std::vector<Partner>& partners)
    {
        static_assert(SizeClasses::poreClassCount == 4);
        const std::size_t n = partners.size();
        for (ClassList& list : lists) {
            if (list.places.size() < n) {
                list.places.resize(n);
                list.sums.resize(n);
            }
        }
        std::uint32_t* p0 = lists[0].places.data();
        std::uint32_t* p1 = lists[1].places.data();
        std::uint32_t* p2 = lists[2].places.data();
        std::uint32_t* p3 = lists[3].places.data();
        double* u0 = lists[0].sums.data();
        double* u1 = lists[1].sums.data();
        double* u2 = lists[2].sums.data();
        double* u3 = lists[3].sums.data();
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        std::size_t c0 = 0, c1 = 0, c2 = 0, c3 = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const auto weight = std::bit_cast<std::uint64_t>(partners[k].weight);
            const int b = partners[k].sizeClass;
            s0 += std::bit_cast<double>(weight & (std::uint64_t{0} - static_cast<std::uint64_t>(b == 0)));
            s1 += std::bit_cast<double>(weight & (std::uint64_t{0} - static_cast<std::uint64_t>(b == 1)));
            s2 += std::bit_cast<double>(weight & (std::uint64_t{0} - static_cast<std::uint64_t>(b == 2)));
            s3 += std::bit_cast<double>(weight & (std::uint64_t{0} - static_cast<std::uint64_t>(b == 3)));
            const auto place = static_cast<std::uint32_t>(k);
            p0[c0] = place, u0[c0] = s0, c0 += static_cast<std::size_t>(b == 0);
            p1[c1] = place, u1[c1] = s1, c1 += static_cast<std::size_t>(b == 1);
            p2[c2] = place, u2[c2] = s2, c2 += static_cast<std::size_t>(b == 2);
            p3[c3] = place, u3[c3] = s3, c3 += static_cast<std::size_t>(b == 3);
        }
        const std::size_t counts[] = {c0, c1, c2, c3};
        for (std::size_t b = 0; b < lists.size(); ++b) {
            lists[b].count = lists[b].valid = counts[b];
        }
    }

    std::array<ClassList, SizeClasses::poreClassCount> lists;
    bool fresh = false;
};

} // namespace eqnet
