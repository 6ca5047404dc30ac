#pragma once

#include <iosfwd>
#include <string>

#include "input/ParameterFile.h"
#include "network/PhaseObserver.h"

namespace eqnet {

class ProgressDisplay;

// The console lines of a generating run: what the driver says itself, and
// what the phases report, turned into the lines a user reads. Progress goes
// to the display, if there is one.
class ConsoleTranscript final : public PhaseObserver {
public:
    ConsoleTranscript(std::ostream& console, ProgressDisplay* display);

    // One line, flushed at once.
    void say(const std::string& line);
    void banner();
    void parametersRead(const RunParameters& parameters);
    // Before the phases, before the files are written, and at the very end.
    void generationStarts();
    void writingFiles();
    void completed();

    void boundaryPoresFound(std::size_t inletPores, std::size_t outletPores) override;
    void throatsConnected(std::size_t throats, double unconnectedPercentage) override;
    void progress(const char* phase, double share) override;
    bool wantsProgress() const override { return display != nullptr; }

private:
    std::ostream& console;
    ProgressDisplay* display;
};

} // namespace eqnet
