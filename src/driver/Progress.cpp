#include "driver/Progress.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <unistd.h>

namespace eqnet {

namespace {

// Back to the start of the line, then erase to its end.
constexpr std::string_view wipe = "\r\x1b[K";

} // namespace

ProgressDisplay::ProgressDisplay(Sink sinkArg, Now nowArg)
    : sink(std::move(sinkArg)), now(std::move(nowArg)), start(now())
{
}

ProgressDisplay::~ProgressDisplay()
{
    clear();
}

void ProgressDisplay::clear()
{
    if (shown) {
        sink(wipe);
        shown = false;
        shownPhase.clear();
        shownPercent = -1;
    }
}

void ProgressDisplay::update(const char* phase, double share)
{
    if (!(share < 1.0)) {
        clear();
        return;
    }
    const Clock::time_point time = now();
    if (time - start < quietTime) {
        return;
    }
    const bool samePhase = shown && shownPhase == phase;
    if (samePhase && time - lastDraw < redrawInterval) {
        return;
    }
    const int percent = std::clamp(static_cast<int>(std::floor(share * 100.0)), 0, 99);
    if (samePhase && percent == shownPercent) {
        return;
    }
    std::string line(wipe);
    line += "eqnet: ";
    line += phase;
    line += ' ';
    line += std::to_string(percent);
    line += '%';
    sink(line);
    shown = true;
    shownPhase = phase;
    shownPercent = percent;
    lastDraw = time;
}

std::unique_ptr<ProgressDisplay> terminalProgress()
{
    if (::isatty(STDERR_FILENO) == 0) {
        return nullptr;
    }
    return std::make_unique<ProgressDisplay>([](std::string_view text) { std::cerr << text << std::flush; },
                                             [] { return ProgressDisplay::Clock::now(); });
}

} // namespace eqnet
