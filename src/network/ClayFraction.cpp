#include "base/Parallel.h"
#include "base/ReleaseMemory.h"
#include "network/NetworkGenerator.h"

namespace eqnet {

void NetworkGenerator::applyClayFraction(double fraction, int threads)
{
    constexpr std::size_t poresPerChunk = 1 << 14;
    parallelFor(pores.size(), poresPerChunk, threads, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            pores[k].clayVolume = pores[k].volume * fraction;
        }
    });
    // The throats' clay volumes follow from their volumes when read.
    releaseMemory(throatClay);
    throatClayShare = fraction;
}

} // namespace eqnet
