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

// One row of "throatEnds.txt": where the throat of the same row of
// "throatData.txt" sat in the network it was taken from.
//   side        0 for a throat between two pores, -1 for a throat to the
//               inlet reservoir, 1 for one to the outlet reservoir;
//   radius1     radius of its first end pore (for a boundary throat: its pore);
//   radius2     radius of its second end pore (0 for a boundary throat);
//   distance    distance between the two pore centres (for a boundary
//               throat: from its pore's centre to the inlet or outlet face);
//   sideLength1, sideLength2  its pore-side lengths at end 1 and end 2 (at a
//               reservoir, the reservoir side's length).
struct ThroatEndRow {
    int side = 0;
    double radius1 = 0.0;
    double radius2 = 0.0;
    double distance = 0.0;
    double sideLength1 = 0.0;
    double sideLength2 = 0.0;
};

} // namespace eqnet
