/*
 * Draws one status line that is rewritten in place, through a sink and a clock that the caller
 * supplies. An update passes several early returns (finished share, quiet start, redraw interval,
 * unchanged percent) before it draws, and a draw records the phase, percent and time that the next
 * update compares with. Notes and the destructor go through the same wipe, which resets that
 * record.
 */
#include "driver/Progress.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <unistd.h>

namespace eqnet {

namespace {

// Back to the start of the line, then erase to its end.
constexpr std::string_view wipe = "\r\x1b[K";

// ", about N s left" from the pace of the phase so far, once it has run a
// second and done a hundredth; nothing before.
std::string timeLeft(ProgressDisplay::Clock::duration elapsed, double share)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    // The negated comparison also turns away a NaN share, and the floor of 0.01 keeps the division
    // below away from zero.
    if (seconds < 1.0 || !(share >= 0.01)) {
        return {};
    }
    // Ten seconds spent on a share of 0.25 give 10 * 0.75 / 0.25 = 30 seconds left.
    const double left = seconds * (1.0 - share) / share;
    if (left < 90.0) {
        return ", about " + std::to_string(static_cast<long>(std::lround(std::max(left, 1.0)))) + " s left";
    }
    return ", about " + std::to_string(static_cast<long>(std::lround(left / 60.0))) + " min left";
}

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

void ProgressDisplay::note(std::string_view text)
{
    if (now() - start < quietTime) {
        return;
    }
    clear();
    std::string line("eqnet: ");
    line += text;
    line += '\n';
    sink(line);
}

void ProgressDisplay::update(const char* phase, double share)
{
    // Negated so that NaN wipes the line too and never reaches the cast to int.
    if (!(share < 1.0)) {
        clear();
        return;
    }
    const Clock::time_point time = now();
    // Noted before the quiet check, so a phase that begins unseen is still timed from its first
    // update.
    if (trackedPhase != phase) {
        trackedPhase = phase;
        phaseStart = time;
    }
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
    line += timeLeft(time - phaseStart, share);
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
