#pragma once

#include <algorithm>
#include <array>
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
        moved.erase(moved.size() - 1);
        moved.insert(moved.rankOf(at), at, partners[last].weight);
    }
    void update(const std::vector<Partner>& partners)
    {
        if (!fresh) {
            for (ClassList& list : lists) {
                list.clear();
            }
            for (std::size_t k = 0; k < partners.size(); ++k) {
                lists[static_cast<std::size_t>(partners[k].sizeClass)].append(static_cast<std::uint32_t>(k),
                                                                              partners[k].weight);
            }
            fresh = true;
        }
        for (ClassList& list : lists) {
            list.sum();
        }
    }
    // After update(), with partners.
    double total(int b) const { return lists[static_cast<std::size_t>(b)].total(); }
    // The first partner whose class sum of class b is above `target`; else
    // the last partner of class b of positive weight (the target at the very
    // top of the range).
    std::optional<std::size_t> find(int b, double target, const std::vector<Partner>&) const
    {
        return lists[static_cast<std::size_t>(b)].find(target);
    }

private:
    // One class's partners (their places in the partners' list, ascending),
    // weights and running sums, the sums kept up to `valid`.
    class ClassList {
    public:
        std::size_t size() const { return places.size(); }
        std::size_t rankOf(std::uint32_t place) const
        {
            return static_cast<std::size_t>(std::lower_bound(places.begin(), places.end(), place) - places.begin());
        }
        void clear()
        {
            places.clear();
            weights.clear();
            valid = 0;
        }
        void append(std::uint32_t place, double weight)
        {
            places.push_back(place);
            weights.push_back(weight);
        }
        void erase(std::size_t rank)
        {
            places.erase(places.begin() + static_cast<std::ptrdiff_t>(rank));
            weights.erase(weights.begin() + static_cast<std::ptrdiff_t>(rank));
            valid = std::min(valid, rank);
        }
        void insert(std::size_t rank, std::uint32_t place, double weight)
        {
            places.insert(places.begin() + static_cast<std::ptrdiff_t>(rank), place);
            weights.insert(weights.begin() + static_cast<std::ptrdiff_t>(rank), weight);
            valid = std::min(valid, rank);
        }
        void sum()
        {
            sums.resize(weights.size());
            double s = valid == 0 ? 0.0 : sums[valid - 1];
            for (std::size_t r = valid; r < weights.size(); ++r) {
                s += weights[r];
                sums[r] = s;
            }
            valid = weights.size();
        }
        double total() const { return valid == 0 ? 0.0 : sums[valid - 1]; }
        std::optional<std::size_t> find(double target) const
        {
            const auto end = sums.begin() + static_cast<std::ptrdiff_t>(valid);
            const auto found = std::partition_point(sums.begin(), end, [&](double s) { return !(target < s); });
            if (found != end) {
                return places[static_cast<std::size_t>(found - sums.begin())];
            }
            for (std::size_t r = valid; r-- > 0;) {
                if (weights[r] > 0.0) {
                    return places[r];
                }
            }
            return std::nullopt;
        }

    private:
        std::vector<std::uint32_t> places;
        std::vector<double> weights;
        std::vector<double> sums;
        std::size_t valid = 0;
    };

    std::array<ClassList, SizeClasses::poreClassCount> lists;
    bool fresh = false;
};

} // namespace eqnet
