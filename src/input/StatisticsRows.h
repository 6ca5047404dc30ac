#pragma once

namespace eqnet {

// One row of "PoreData.txt".
struct PoreDataRow {
    int coordinationNumber = 0;
    double length = 0.0;
    double volume = 0.0;
    double radius = 0.0;
    double shapeFactor = 0.0;
};

// One row of "throatData.txt".
struct ThroatDataRow {
    double radius = 0.0;
    double totalLength = 0.0;
    double length = 0.0;
    double volume = 0.0;
    double shapeFactor = 0.0;
};

} // namespace eqnet
