#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "network/Network.h"

namespace eqnet {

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

// A lower bound on the distance to anything whose per-axis gaps are at
// least these: the distance formula applied to the gaps, so by the
// monotonicity of rounded arithmetic it never exceeds a computed distance.
inline double boundFromGaps(double gx, double gy, double gz)
{
    return std::sqrt((gz * gz + gx * gx) + gy * gy);
}

inline bool finiteCentre(double x, double y, double z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// The best `count` candidates of one nearest-pore query so far, kept in
// (distance, id) order: pores after the query pore in id order, within the
// radius, leaving a gap of at least 0 between the spheres and coming after
// `after`. Shared by the searches of the connection's indexes.
class NearestCandidates {
public:
    NearestCandidates(const Pore& pore, double searchRadius, const NeighbourCandidate& previous, std::size_t wanted,
                      std::vector<NeighbourCandidate>& found)
        : x(pore.x), y(pore.y), z(pore.z), queryRadius(pore.radius), queryId(pore.id), radius(searchRadius),
          after(previous), count(wanted), result(found)
    {
        result.clear();
    }

    bool full() const { return result.size() == count; }

    // A region whose bound exceeds the radius or, once `count` candidates
    // are held, the distance of the last of them can be skipped (ties are
    // kept: they may hold a smaller id).
    bool worthVisiting(double bound) const { return bound <= radius && (!full() || bound <= result.back().distance); }

    // Offers every point of [first, last) (fields x, y, z, radius, poreId).
    template <class Point>
    void scan(const Point* first, const Point* last)
    {
        // A squared distance clearly beyond the limit (the radius, or the
        // last candidate once `count` are held) needs no square root: with
        // the relative margin its root cannot round back to the limit.
        const double limit = full() ? std::min(radius, result.back().distance) : radius;
        const double squaredLimit = (limit * limit) * squaredMargin;
        for (const Point* point = first; point != last; ++point) {
            if (point->poreId <= queryId) {
                continue;
            }
            const double dx = point->x - x;
            const double dy = point->y - y;
            const double dz = point->z - z;
            const double squared = (dz * dz + dx * dx) + dy * dy;
            if (squared > squaredLimit) {
                continue;
            }
            const double distance = std::sqrt(squared);
            if (distance <= radius) {
                offer({distance, point->poreId}, point->radius);
            }
        }
    }

    const double x; // centre of the query pore
    const double y;
    const double z;

private:
    // 1 + 2^-40: far above the rounding of a product and a square root.
    static constexpr double squaredMargin = 1.0 + 0x1p-40;

    void offer(const NeighbourCandidate& candidate, double otherRadius)
    {
        if (!(after < candidate) || (full() && !(candidate < result.back()))) {
            return;
        }
        const double gap = (candidate.distance - queryRadius) - otherRadius;
        if (!(gap >= 0.0)) {
            return;
        }
        if (full()) {
            result.pop_back();
        }
        result.insert(std::upper_bound(result.begin(), result.end(), candidate), candidate);
    }

    const double queryRadius;
    const int queryId;
    const double radius;
    const NeighbourCandidate after;
    const std::size_t count;
    std::vector<NeighbourCandidate>& result;
};

} // namespace eqnet
