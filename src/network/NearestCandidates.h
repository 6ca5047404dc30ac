#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/Network.h"

namespace eqnet {

// A pore within the search radius of the pore being connected; ordered by
// distance, then by id.
struct NeighbourCandidate {
    double distance = 0.0;
    int poreId = 0;

    friend bool operator<(const NeighbourCandidate& a, const NeighbourCandidate& b)
    {
        if (a.distance != b.distance) {
            return a.distance < b.distance;
        }
        return a.poreId < b.poreId;
    }
};

// Helpers of the grid search, not for callers outside the network layer.
namespace detail {

// Gap from the query coordinate to the interval [low, high], formed so that
// it is never larger than |other - query| for any other in the interval.
inline double gapTo(double query, double low, double high)
{
    if (query < low) {
        return low - query;
    }
    if (query > high) {
        return query - high;
    }
    return 0.0;
}

// A pore centre the search can place in a cell: no coordinate NaN or infinite.
inline bool finiteCentre(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

} // namespace detail

// What a nearest-pore search needs of a pore, in one place.
struct PoreSphere {
    double x;
    double y;
    double z;
    double radius;
    std::int32_t poreId;
};

// The best `count` candidates of one nearest-pore query so far, kept in
// (distance, id) order: pores after the query pore in id order, within the
// radius, leaving a gap of at least 0 between the spheres and coming after
// `after`; and, when marks of the open pores (by position) are given, only
// pores whose mark is not 0.
class NearestCandidates {
public:
    NearestCandidates(const PoreSphere& pore, double searchRadius, const NeighbourCandidate& previous,
                      std::size_t wanted, std::vector<NeighbourCandidate>& found,
                      const std::uint8_t* onlyOpen = nullptr)
        : x(pore.x), y(pore.y), z(pore.z), queryId(pore.poreId), queryRadius(pore.radius), radius(searchRadius),
          after(previous), count(wanted), result(found), openMarks(onlyOpen)
    {
        result.clear();
        updateLimit();
    }

    bool full() const { return result.size() == count; }

    // A region can be skipped when a bound on its distance exceeds the
    // radius or, once `count` candidates are held, the distance of the last
    // of them (ties are kept: they may hold a smaller id). Given here is the
    // square of the bound, formed from per-axis gaps as the distance is,
    // (gz·gz + gx·gx) + gy·gy, so that by the monotonicity of rounded
    // arithmetic it never exceeds a computed squared distance; only squares
    // clearly beyond the limit's are skipped.
    bool worthVisitingSquared(double squaredBound) const { return squaredBound <= squaredLimit; }

    // Offers every pore of [first, last). In blocks: first the squared
    // distances and which pores pass the id and the limit, without
    // branches, then the few that pass.
    void scan(const PoreSphere* first, const PoreSphere* last)
    {
        while (first != last) {
            const auto inBlock = static_cast<int>(std::min<std::ptrdiff_t>(last - first, blockSize));
            double squares[blockSize];
            int passed[blockSize];
            int passing = 0;
            for (int k = 0; k < inBlock; ++k) {
                const PoreSphere& point = first[k];
                const double dx = point.x - x;
                const double dy = point.y - y;
                const double dz = point.z - z;
                squares[passing] = (dz * dz + dx * dx) + dy * dy;
                passed[passing] = k;
                passing += static_cast<int>((point.poreId > queryId) & (squares[passing] <= squaredLimit));
            }
            for (int k = 0; k < passing; ++k) {
                const double distance = std::sqrt(squares[k]);
                if (distance <= radius) {
                    const PoreSphere& point = first[passed[k]];
                    offer({distance, point.poreId}, point.radius);
                }
            }
            first += inBlock;
        }
    }

    const double x; // centre of the query pore
    const double y;
    const double z;
    const int queryId;

private:
    static constexpr int blockSize = 32;
    // 1 + 2^-40: far above the rounding of a product and a square root.
    static constexpr double squaredMargin = 1.0 + 0x1p-40;
    // Below this limit its square loses precision (or underflows to 0), so
    // squares are not used to skip anything.
    static constexpr double smallestSquaredLimit = 0x1p-480;

    // The radius, or the last candidate's distance once `count` are held; a
    // squared distance clearly beyond the limit's square needs no square
    // root: with the relative margin its root cannot round back to the limit.
    void updateLimit()
    {
        const double limit = full() ? std::min(radius, result.back().distance) : radius;
        squaredLimit = limit >= smallestSquaredLimit ? (limit * limit) * squaredMargin : INFINITY;
        if (!(limit >= 0.0)) {
            squaredLimit = -INFINITY; // a NaN or negative radius admits nothing
        }
    }

    void offer(const NeighbourCandidate& candidate, double otherRadius)
    {
        if (!(after < candidate) || (full() && !(candidate < result.back()))) {
            return;
        }
        const double gap = (candidate.distance - queryRadius) - otherRadius;
        if (!(gap >= 0.0)) {
            return;
        }
        if (openMarks != nullptr && openMarks[candidate.poreId - 1] == 0) {
            return;
        }
        // Insertion into the short sorted list, from its end.
        std::size_t slot = result.size();
        if (full()) {
            --slot;
        } else {
            result.push_back(candidate);
        }
        for (; slot > 0 && candidate < result[slot - 1]; --slot) {
            result[slot] = result[slot - 1];
        }
        result[slot] = candidate;
        updateLimit();
    }

    const double queryRadius;
    const double radius;
    const NeighbourCandidate after;
    const std::size_t count;
    std::vector<NeighbourCandidate>& result;
    const std::uint8_t* const openMarks;
    double squaredLimit = 0.0;
};

} // namespace eqnet
