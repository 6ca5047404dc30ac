#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "network/PhaseObserver.h"

namespace eqnet {

// The progress of a run for someone watching a terminal: one line
// "eqnet: <phase> NN%" rewritten in place, at most ten times a second, and
// only once the run has taken a second (short runs show nothing). The line is
// wiped when a phase reports a share of 1 and when the display goes away, so
// console lines printed between phases never land behind it. Once a phase
// has run a second, the line adds the time it will still take at its pace
// so far (", about 12 s left").
class ProgressDisplay {
public:
    using Clock = std::chrono::steady_clock;
    using Sink = std::function<void(std::string_view)>;
    using Now = std::function<Clock::time_point()>;

    ProgressDisplay(Sink sink, Now now);
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;
    ~ProgressDisplay();

    // The share done (0 to 1) of the named phase.
    void update(const char* phase, double share);
    // Wipes the line if one is shown.
    void clear();
    // Once the run has taken a second, a line "eqnet: <text>" that stays
    // (what a step just finished), below the progress line it wipes.
    void note(std::string_view text);

    static constexpr std::chrono::milliseconds quietTime{1000};
    static constexpr std::chrono::milliseconds redrawInterval{100};

private:
    Sink sink;
    Now now;
    Clock::time_point start;
    Clock::time_point lastDraw;
    std::string shownPhase;
    std::string trackedPhase; // the phase of the last update, since phaseStart
    Clock::time_point phaseStart;
    int shownPercent = -1;
    bool shown = false;
};

// A display on standard error when standard error is a terminal; nothing
// otherwise, so pipes, files and CI never get progress text.
std::unique_ptr<ProgressDisplay> terminalProgress();

// The progress a library call reports, on a display (none: nothing asked).
class DisplayObserver final : public PhaseObserver {
public:
    explicit DisplayObserver(ProgressDisplay* displayArg) : display(displayArg) { }
    void progress(const char* phase, double share) override
    {
        if (display != nullptr) {
            display->update(phase, share);
        }
    }
    bool wantsProgress() const override { return display != nullptr; }

private:
    ProgressDisplay* display;
};

} // namespace eqnet
