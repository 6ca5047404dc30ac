#pragma once

#include <string>

namespace eqnet::robustness {

// A varied, valid input set made by formula: `pores` pore rows (coordination
// numbers 1 to 5) and `throats` throat rows, in a box of 1 × 4 × 1 mm, tall
// enough in y (the search radius is 0.15 of it) for most pores to connect.
struct SyntheticInput {
    std::string parameters;
    std::string pores;
    std::string throats;
};

inline std::string syntheticParameters(const std::string& pores, const std::string& throats)
{
    return "Network dimensions X Y Z\n0.001 0.004 0.001\nPores Throats\n" + pores + " " + throats + "\n";
}

inline SyntheticInput syntheticInput(int pores, int throats)
{
    SyntheticInput input;
    input.parameters = syntheticParameters(std::to_string(pores), std::to_string(throats));
    for (int i = 0; i < pores; ++i) {
        input.pores += std::to_string(1 + i % 5) + " " + std::to_string(1 + i % 7) + ".25e-14 "
            + std::to_string(4 + i % 9) + ".5e-06 0.0" + std::to_string(20 + i % 11) + " " + std::to_string(2 + i % 4)
            + ".125e-05\n";
    }
    for (int k = 0; k < throats; ++k) {
        input.throats += std::to_string(1 + k % 6) + ".5e-06 0.0" + std::to_string(25 + k % 13) + " "
            + std::to_string(1 + k % 3) + ".0e-04 " + std::to_string(1 + k % 8) + ".75e-05 " + std::to_string(2 + k % 5)
            + ".5e-15\n";
    }
    return input;
}

} // namespace eqnet::robustness
