#include <algorithm>
#include <cmath>
#include <vector>

#include "network/ExperimentKnobs.h"
#include "network/Network.h"

namespace eqnet {

namespace {

double meanTotalLength(const std::vector<ThroatDataRow>& rows)
{
    double sum = 0.0;
    for (const ThroatDataRow& row : rows) {
        sum += row.totalLength;
    }
    return rows.empty() ? 0.0 : sum / static_cast<double>(rows.size());
}

double maxTotalLength(const std::vector<ThroatDataRow>& rows)
{
    double longest = 0.0;
    for (const ThroatDataRow& row : rows) {
        longest = std::max(longest, row.totalLength);
    }
    return longest;
}

double poreSpacing(const Network& network)
{
    return std::cbrt(network.lengthX * network.lengthY * network.lengthZ / std::max(network.numPores, 1));
}

double meanPoreLength(const std::vector<PoreDataRow>& rows)
{
    double sum = 0.0;
    for (const PoreDataRow& row : rows) {
        sum += row.length;
    }
    return rows.empty() ? 0.0 : sum / static_cast<double>(rows.size());
}

} // namespace

void Network::applyModelOptions(const ModelOptions& modelOptions)
{
    model = modelOptions;
    if (model.fixedSearchRadius) {
        const int rule = static_cast<int>(knob("R_RULE", 0));
        const double k = knob("R_K", 2.0);
        if (rule == 0) {
            fixedSearchRadius = maxTotalLength(throatData);
        } else if (rule == 1) {
            fixedSearchRadius = k * meanTotalLength(throatData);
        } else {
            fixedSearchRadius = k * poreSpacing(*this);
        }
    }
    if (model.boundaryFromData) {
        if (!throatData.empty()) {
            reservoirPoreRadius = throatData.back().radius;
        }
        const int rule = static_cast<int>(knob("B_RULE", 0));
        const double k = knob("B_K", 0.5);
        if (rule == 0) {
            boundaryWidth = k * meanTotalLength(throatData);
        } else if (rule == 1) {
            boundaryWidth = k * poreSpacing(*this);
        } else {
            boundaryWidth = k * meanPoreLength(poreData);
        }
    }
}

} // namespace eqnet
