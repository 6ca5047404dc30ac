#pragma once

namespace eqnet {

// What a run is asked for: the box lengths in metres and the pore and
// desired throat counts. The parameter file reader (ParameterFile.h) returns
// it and the generator takes it; it has a header of its own so that the
// network layer depends on these values, not on how a file holds them.
struct RunParameters {
    double lengthX = 0.0;
    double lengthY = 0.0;
    double lengthZ = 0.0;
    int numPores = 0;
    int numThroatsDesired = 0;
};

} // namespace eqnet
