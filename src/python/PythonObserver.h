#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <string>

#include "network/PhaseObserver.h"

namespace eqnet::python {

// The observer of a long call that runs with the GIL released: the phases'
// counts go on to the transcript, their progress to the caller's Python
// callback (if one is given), with the GIL taken for each call of it.
// Made and destroyed with the GIL held.
class PythonObserver final : public PhaseObserver {
public:
    PythonObserver(PhaseObserver& transcript, pybind11::object callback);

    void boundaryPoresFound(std::size_t inletPores, std::size_t outletPores) override;
    void throatsConnected(std::size_t throats, double unconnectedPercentage) override;
    // Calls back at most once per reportInterval within a phase, and at the
    // end of each phase. An exception of the callback, or a pending Ctrl-C,
    // is thrown on and ends the call.
    void progress(const char* phase, double share) override;
    bool wantsProgress() const override { return hasCallback; }

    static constexpr std::chrono::milliseconds reportInterval{100};

private:
    PhaseObserver& transcript;
    pybind11::object callback;
    bool hasCallback;
    std::string lastPhase;
    std::chrono::steady_clock::time_point lastReport;
};

} // namespace eqnet::python
