#pragma once

#include <filesystem>
#include <string>

#include "flow/Flow.h"
#include "format/FileSink.h"
#include "network/Connectivity.h"
#include "network/Network.h"
#include "network/PhaseObserver.h"

namespace eqnet {

inline constexpr const char* vtkFileName = "EqBerea.vtp";

// Adds "EqBerea.vtp" to the set: a VTK XML PolyData file (ASCII) of the
// finished network. Points 0 .. numPores-1 are the pores (point k is pore
// k+1); after them comes one point per boundary throat, in throat order: the
// projection of its pore on the inlet face (x = 0) or the outlet face
// (x = lengthX). Line k is throat k+1, from its first end to its second as in
// the link files. A file that cannot be written is a FileError naming it;
// a throat that ends at no pore is a RunError.
// With `fields`, the points also carry the pressure and voltage (a
// projection point its reservoir's: 1 at the inlet, 0 at the outlet) and
// the lines the flux and current of their throat.
void writeVtkFile(FileSink& files, const Network& network, const Clusters& clusters,
                  const std::filesystem::path& target, PhaseObserver& observer = silentObserver(),
                  const FlowFields* fields = nullptr);

} // namespace eqnet
