#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/Network.h"

namespace eqnet::testing {

// Pieces of a hand-made network for the flow tests. Throat ends are pore
// ids 1..n, -1 (inlet reservoir) or 0 (outlet reservoir).
struct FlowPore {
    double radius;
    double shapeFactor;
    double volume = 0.0;
    double clayVolume = 0.0;
};

struct FlowThroat {
    int pore1;
    int pore2;
    double radius;
    double shapeFactor;
    double length; // of the throat itself
    double pore1Length; // pore-side lengths
    double pore2Length;
    double volume = 0.0;
    double clayVolume = 0.0;
};

inline Network flowNetwork(double lengthX, double lengthY, double lengthZ, const std::vector<FlowPore>& pores,
                           const std::vector<FlowThroat>& throats)
{
    Network network;
    network.lengthX = lengthX;
    network.lengthY = lengthY;
    network.lengthZ = lengthZ;
    network.numPores = static_cast<int>(pores.size());
    for (const FlowPore& made : pores) {
        Pore pore;
        // Read before the push, so the first pore gets id 1 and pores[i] is pore i + 1.
        pore.id = static_cast<int>(network.pores.size()) + 1;
        pore.radius = made.radius;
        pore.shapeFactor = made.shapeFactor;
        pore.volume = made.volume;
        pore.clayVolume = made.clayVolume;
        network.pores.push_back(pore);
    }
    for (const FlowThroat& made : throats) {
        Throat throat;
        throat.id = static_cast<int>(network.throatCount()) + 1;
        throat.pore1 = {made.pore1, made.pore1Length};
        throat.pore2 = {made.pore2, made.pore2Length};
        throat.radius = made.radius;
        throat.shapeFactor = made.shapeFactor;
        throat.length = made.length;
        // Reservoir-side lengths count here too: 1e-4 + 7e-5 + 2e-5 gives 1.9e-4.
        throat.totalLength = made.length + made.pore1Length + made.pore2Length;
        throat.volume = made.volume;
        throat.clayVolume = made.clayVolume;
        network.addThroat(throat);
    }
    // Must follow the last addThroat, or later throats would be absent from the lists.
    network.listPoreThroats();
    return network;
}

// The throats of a box of nx × ny × nz pores (ids 1 + i + nx (j + ny k))
// joined to their neighbours, the x = 0 face to the inlet and the far face
// to the outlet. With `parallelEvery` above 0 a second throat, the other
// way round, lies beside each x throat where (i + j + k) is a multiple of it.
inline std::vector<FlowThroat> latticeThroats(int nx, int ny, int nz, int parallelEvery = 0)
{
    std::vector<FlowThroat> throats;
    auto id = [&](int i, int j, int k) { return 1 + i + nx * (j + ny * k); };
    auto join = [&](int from, int to) { throats.push_back({from, to, 1e-5, 0.05, 1e-4, 1e-5, 1e-5}); };
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < ny; ++j) {
            join(-1, id(0, j, k));
            join(id(nx - 1, j, k), 0);
            for (int i = 0; i < nx; ++i) {
                if (i + 1 < nx) {
                    join(id(i, j, k), id(i + 1, j, k));
                    if (parallelEvery > 0 && (i + j + k) % parallelEvery == 0) {
                        join(id(i + 1, j, k), id(i, j, k));
                    }
                }
                if (j + 1 < ny) {
                    join(id(i, j, k), id(i, j + 1, k));
                }
                if (k + 1 < nz) {
                    join(id(i, j, k), id(i, j, k + 1));
                }
            }
        }
    }
    return throats;
}

// Conductances spread over four decades from a fixed sequence started at
// `seed`; with `zeroEvery` above 0, every zeroEvery-th one (from the first)
// is 0.
inline std::vector<double> spreadConductances(std::size_t count, std::uint64_t seed, std::size_t zeroEvery)
{
    std::vector<double> conductance(count);
    std::uint64_t state = seed;
    for (std::size_t t = 0; t < count; ++t) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const bool zero = zeroEvery > 0 && t % zeroEvery == 0;
        conductance[t] = zero ? 0.0 : 1e-14 * (1.0 + static_cast<double>(state >> 40) / 1677.7216);
    }
    return conductance;
}

} // namespace eqnet::testing
