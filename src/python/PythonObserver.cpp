/*
 * Forwards the phase counts unchanged, and thins out progress reports before they reach Python.
 */
#include "python/PythonObserver.h"

#include <utility>

namespace eqnet::python {

// The None test reads the member, because the argument has been moved from by then.
PythonObserver::PythonObserver(PhaseObserver& transcriptArg, pybind11::object callbackArg)
    : transcript(transcriptArg), callback(std::move(callbackArg)), hasCallback(!callback.is_none())
{
}

void PythonObserver::boundaryPoresFound(std::size_t inletPores, std::size_t outletPores)
{
    transcript.boundaryPoresFound(inletPores, outletPores);
}

void PythonObserver::throatsConnected(std::size_t throats, double unconnectedPercentage)
{
    transcript.throatsConnected(throats, unconnectedPercentage);
}

void PythonObserver::progress(const char* phase, double share)
{
    const auto now = std::chrono::steady_clock::now();
    // A share of 0.5 arriving 40 ms after the same phase's last report is dropped, while a share
    // of 1.0 passes.
    if (share < 1.0 && lastPhase == phase && now - lastReport < reportInterval) {
        return;
    }
    lastPhase = phase;
    lastReport = now;
    const pybind11::gil_scoped_acquire gil;
    callback(phase, share);
    if (PyErr_CheckSignals() != 0) {
        throw pybind11::error_already_set();
    }
}

} // namespace eqnet::python
