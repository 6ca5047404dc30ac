/*
 * Writes the three input files of an eqnet run from row numbers alone, without random draws, so
 * that equal arguments give equal files and tests can rely on exact results.
 */
#pragma once

#include <string>

#include "RunFolder.h"
#include "format/NetworkFiles.h"

namespace eqnet::testing {

// A small, varied input set: `pores` pore rows and `throats` throat rows with
// radii, volumes and coordination numbers spread over Berea-like ranges.
inline void writeSmallInput(const RunFolder& folder, int pores, int throats, const std::string& box = "0.0005")
{
    folder.write("default.dat",
                 "Network dimensions X Y Z\n" + box + " " + box + " " + box + "\nPores Throats\n"
                     + std::to_string(pores) + " " + std::to_string(throats) + "\n");
    std::string poreRows;
    for (int i = 0; i < pores; ++i) {
        // Cycles through 1 to 6, as 7 leaves 1 modulo 6; 300 pores have each number fifty times.
        const int coordination = 1 + (i * 7) % 6;
        // 13 and 29 share no factor, so 29 successive rows take each step from 3e-6 to 3.1e-5
        // once, out of order.
        const double radius = 3e-6 + 1e-6 * ((i * 13) % 29);
        poreRows += std::to_string(coordination) + " " + std::to_string(radius * radius * 300.0) + " "
            + std::to_string(radius) + " 0.03 " + std::to_string(2e-5 + radius) + "\n";
    }
    folder.write("PoreData.txt", poreRows);
    std::string throatRows;
    for (int k = 0; k < throats; ++k) {
        const double radius = 1e-6 + 5e-7 * ((k * 17) % 23);
        throatRows += std::to_string(radius) + " 0.031 " + std::to_string(1e-4 + radius) + " "
            + std::to_string(2e-5 + radius) + " " + std::to_string(radius * radius * 100.0) + "\n";
    }
    folder.write("throatData.txt", throatRows);
}

using eqnet::networkFileNames;

} // namespace eqnet::testing
