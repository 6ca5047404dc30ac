#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "flow/Flow.h"

namespace eqnet {

// "x", "y" or "z".
const char* axisName(FlowAxis axis);
std::optional<FlowAxis> axisNamed(std::string_view name);
// The axes of an --axis value: "x", "y", "z", or "all" for the three.
std::optional<std::vector<FlowAxis>> axesNamed(std::string_view name);

// Single-phase flow along one axis of the box. Along x it is computeFlow on
// the network as it is, with its own inlet and outlet throats. Along y or z
// the network is turned so that the axis is its x, and its throats to the x
// reservoirs are closed. The low and high faces of the axis then get as
// many boundary pores per unit area as the x faces have on average (the
// pores nearest to each face, ties by id; a network without x boundary
// pores takes those within 2.2 % of the axis length, as the generator's
// slab), and each boundary pore a conduit to its reservoir: a throat of the
// mean radius and shape factor of the pore's interior throats (the pore's
// own without any) whose length is the distance from the pore's centre to
// the face, at least the pore's radius. The porosity is the
// network's, the same along every axis.
// The result's options.axis is `axis`. Along x, `fields` (if given) gets the
// solved fields (computeFlow); along y and z it is left as it is, since the
// turned network's throats are not the network's.
FlowResult computeFlowAlong(const Network& network, FlowAxis axis, const FlowOptions& options = {},
                            FlowFields* fields = nullptr);

} // namespace eqnet
