#pragma once

#include <cstddef>

namespace eqnet {

// Steps (pores, throats, lines) between two progress reports of a long phase.
inline constexpr std::size_t progressStride = 1024;

// What the phases of a generation tell whoever runs them: the counts a
// console transcript shows, and the progress of the long phases. Every
// function does nothing by default, so a caller overrides only what it shows.
class PhaseObserver {
public:
    PhaseObserver() = default;
    PhaseObserver(const PhaseObserver&) = delete;
    PhaseObserver& operator=(const PhaseObserver&) = delete;
    virtual ~PhaseObserver() = default;

    // Placement found this many pores in the inlet and the outlet slab.
    virtual void boundaryPoresFound(std::size_t /*inletPores*/, std::size_t /*outletPores*/) { }
    // Connection made this many throats in all (boundary ones included);
    // the share of the expected throats not made, in per cent.
    virtual void throatsConnected(std::size_t /*throats*/, double /*unconnectedPercentage*/) { }
    // The share done (0 to 1) of a long phase: every progressStride steps,
    // and 1 at its end. Called only when wantsProgress() is true, so a run
    // that shows no progress does no work for it.
    virtual void progress(const char* /*phase*/, double /*share*/) { }
    virtual bool wantsProgress() const { return false; }
};

// An observer that ignores everything.
PhaseObserver& silentObserver();

// Reports the progress of `steps` steps of one phase to an observer.
class PhaseProgress {
public:
    PhaseProgress(PhaseObserver& to, const char* phaseName, std::size_t stepCount)
        : observer(to.wantsProgress() ? &to : nullptr), phase(phaseName), steps(stepCount)
    {
    }

    // Before step `done` (0-based): a report every progressStride steps.
    void at(std::size_t done) const
    {
        if (observer != nullptr && done % progressStride == 0) {
            observer->progress(phase, static_cast<double>(done) / static_cast<double>(steps));
        }
    }
    // After `done` steps, whatever their count.
    void report(std::size_t done) const
    {
        if (observer != nullptr) {
            observer->progress(phase, static_cast<double>(done) / static_cast<double>(steps));
        }
    }
    void finished() const
    {
        if (observer != nullptr) {
            observer->progress(phase, 1.0);
        }
    }

private:
    PhaseObserver* observer;
    const char* phase;
    std::size_t steps;
};

} // namespace eqnet
