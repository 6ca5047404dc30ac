/*
 * Tests the progress line in three ways. A fake terminal with a hand-set clock checks the drawn
 * text, the throttling and the wiping without real waiting. Two generating runs from the same
 * seed, one with a recording observer, check the order and the shares of the reported phases and
 * that watching leaves the output files unchanged. The last test points standard error at a file
 * and then at a pseudo-terminal to see when a display is made.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../end_to_end/SmallInput.h"
#include "RunFolder.h"
#include "driver/Progress.h"
#include "format/NetworkFiles.h"
#include "input/StatisticsFiles.h"
#include "network/Network.h"
#include "network/NetworkGenerator.h"
#include "random/MersenneTwister.h"
#include "storage/AtomicFileSet.h"

namespace eqnet {
namespace {

using namespace std::chrono_literals;
using testing::RunFolder;

// Stands in for both the screen and the clock. Time moves just when a test adds to it, so the
// limits of one second and 100 ms can be hit exactly.
struct FakeTerminal {
    ProgressDisplay::Clock::time_point time{};
    std::string text;

    // Both callbacks hold a pointer to this object, so it must outlive the display and stay where
    // it is. That matters at the end too, since destroying a display can still write a wipe.
    std::unique_ptr<ProgressDisplay> display()
    {
        return std::make_unique<ProgressDisplay>([this](std::string_view written) { text += written; },
                                                 [this] { return time; });
    }
};

// The carriage return goes to the start of the line, and the escape sequence after it erases from
// there to the end, so a shorter line leaves no remains of a longer one.
const std::string wipe = "\r\x1b[K";

TEST(ProgressDisplay, QuietForASecondThenThrottledAndWipedAtPhaseEnds)
{
    FakeTerminal terminal;
    auto display = terminal.display();
    // One millisecond short of the quiet second. Even a share of 1.0 writes nothing, since there
    // is no line to wipe.
    terminal.time += 999ms;
    display->update("connecting throats", 0.5);
    display->update("connecting throats", 1.0);
    EXPECT_EQ(terminal.text, "") << "a run under a second shows nothing";

    // Exactly 1000 ms after the display was made, which is enough for the first line.
    terminal.time += 1ms;
    display->update("assigning throat properties", 0.123);
    EXPECT_EQ(terminal.text, wipe + "eqnet: assigning throat properties 12%");
    terminal.time += 50ms;
    display->update("assigning throat properties", 0.5);
    EXPECT_EQ(terminal.text, wipe + "eqnet: assigning throat properties 12%") << "redrawn within 100 ms";
    // Now 150 ms after the last drawing, so the throttle no longer holds it back. 0.129 still
    // shows as 12%, and an unchanged line is not drawn again.
    terminal.time += 100ms;
    display->update("assigning throat properties", 0.129);
    EXPECT_EQ(terminal.text, wipe + "eqnet: assigning throat properties 12%") << "same percentage redrawn";
    // The clock has not moved since the last call, so this shows that a new phase passes the
    // throttle. The percentage is cut, not rounded: 0.999 gives 99%.
    display->update("writing network files", 0.999);
    EXPECT_EQ(terminal.text,
              wipe + "eqnet: assigning throat properties 12%" + wipe + "eqnet: writing network files 99%")
        << "a new phase is shown at once";

    terminal.text.clear();
    display->update("writing network files", 1.0);
    EXPECT_EQ(terminal.text, wipe);
    display->update("writing network files", 1.0);
    display.reset();
    EXPECT_EQ(terminal.text, wipe) << "wiped once, and nothing left to wipe at the end";

    // Gone while a line is shown (a failed run): the line is wiped.
    display = terminal.display();
    // The second display counts its quiet time from its own creation, so the clock has to move
    // again before it draws.
    terminal.time += 2s;
    display->update("connecting throats", 0.0);
    terminal.text.clear();
    display.reset();
    EXPECT_EQ(terminal.text, wipe);
}

// A note of a finished step stays on its own line, after the run's quiet
// second, and wipes the progress line first.
TEST(ProgressDisplay, NotesStayBelowTheProgressLineAfterTheQuietSecond)
{
    FakeTerminal terminal;
    auto display = terminal.display();
    display->note("flow along x solved");
    EXPECT_EQ(terminal.text, "") << "a step under a second says nothing";
    // The note made during the quiet second is dropped, not kept for later: the text expected
    // below has no line for x.
    terminal.time += 1s;
    display->update("solving flow", 0.5);
    display->note("flow along y solved");
    EXPECT_EQ(terminal.text, wipe + "eqnet: solving flow 50%" + wipe + "eqnet: flow along y solved\n");
    terminal.text.clear();
    display.reset();
    EXPECT_EQ(terminal.text, "") << "the note is not wiped";
}

TEST(ProgressDisplay, APhaseRunningASecondShowsTheTimeLeftAtItsPace)
{
    FakeTerminal terminal;
    auto display = terminal.display();
    // This call draws nothing but starts the clock of the phase, from which the later calls take
    // their pace.
    display->update("writing statistics files", 0.0);
    terminal.time += 1500ms;
    display->update("writing statistics files", 0.25);
    // 1.5 s for a quarter: 4.5 s for the rest.
    EXPECT_EQ(terminal.text, wipe + "eqnet: writing statistics files 25%, about 5 s left");
    // 1.5 s and 298.5 s make 300 s for half the work, so another 300 s remain, shown as 5 minutes.
    terminal.time += 298500ms;
    display->update("writing statistics files", 0.5);
    EXPECT_EQ(terminal.text.substr(terminal.text.rfind(wipe)),
              wipe + "eqnet: writing statistics files 50%, about 5 min left");
    // A new phase starts its own clock.
    display->update("drawing", 0.5);
    // The new phase is at 50% but has run for no time, so there is no pace yet and no time left is
    // shown. rfind picks out the last line drawn.
    EXPECT_EQ(terminal.text.substr(terminal.text.rfind(wipe)), wipe + "eqnet: drawing 50%");
}

// Every phase reports shares that rise from 0 and ends with 1, in run order,
// and the network files are the same as without a display.
TEST(ProgressDisplay, PhasesReportTheirSharesAndTheRunIsUnchanged)
{
    RunFolder plain;
    RunFolder watched;
    for (const RunFolder* folder : {&plain, &watched}) {
        testing::writeSmallInput(*folder, 2500, 5200);
    }
    std::vector<std::pair<std::string, double>> calls;
    // Records every progress call of the phases.
    class Recorder final : public PhaseObserver {
    public:
        explicit Recorder(std::vector<std::pair<std::string, double>>& to) : calls(to) { }
        void progress(const char* phase, double share) override { calls.emplace_back(phase, share); }
        bool wantsProgress() const override { return true; }

    private:
        std::vector<std::pair<std::string, double>>& calls;
    };
    Recorder recorder(calls);
    for (const RunFolder* folder : {&plain, &watched}) {
        PhaseObserver& observer = folder == &watched ? static_cast<PhaseObserver&>(recorder) : silentObserver();
        MersenneTwister generator;
        // Both runs start from the same seed and so draw the same random numbers, which leaves the
        // observer as the difference between them.
        generator.seedWithWord(9u);
        const RunParameters parameters{0.0005, 0.0005, 0.0005, 2500, 5200};
        const Network network = generateNetwork(parameters, readPoreStatistics(folder->path(), 2500),
                                                readThroatStatistics(folder->path(), 5200), generator, observer);
        AtomicFileSet files;
        writeNetworkFiles(network, files, folder->path() / defaultNetworkPrefix, observer);
        ASSERT_TRUE(files.commit());
    }
    for (const char* name : testing::networkFileNames) {
        EXPECT_EQ(plain.read(name), watched.read(name)) << name;
    }

    std::vector<std::string> phases;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        const auto& [phase, share] = calls[k];
        // A changed name marks the start of a phase. The first call lands here because phases is
        // still empty, so calls[k - 1] below exists and belongs to the same phase.
        if (phases.empty() || phases.back() != phase) {
            // Connection and assignment report their step 0; file writing
            // reports after its first progressStride lines.
            if (phase == "writing network files") {
                EXPECT_GT(share, 0.0);
            } else {
                EXPECT_EQ(share, 0.0) << phase;
            }
            phases.push_back(phase);
            continue;
        }
        EXPECT_GT(share, calls[k - 1].second) << phase << " call " << k;
        EXPECT_LE(share, 1.0);
    }
    // A phase that came back after another one would be listed twice and fail here.
    EXPECT_EQ(phases,
              (std::vector<std::string>{"connecting throats", "assigning throat properties", "writing network files"}));
    std::size_t ends = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
        if (calls[k].second == 1.0) {
            ++ends;
            // A share of 1.0 must be the last call of its phase. With three such calls and three
            // phases, each phase ends exactly once.
            EXPECT_TRUE(k + 1 == calls.size() || calls[k + 1].first != calls[k].first) << calls[k].first;
        }
    }
    EXPECT_EQ(ends, 3u);
    // 2500 pores: calls at pores 0, 1024 and 2048, then the end.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.first == "connecting throats"; }),
              4);
}

// Standard error pointed at `descriptor` while a test looks at it.
class StandardErrorAt {
public:
    // The original descriptor is duplicated before dup2 replaces it; in the other order there
    // would be nothing left to restore.
    explicit StandardErrorAt(int descriptor) : saved(::dup(STDERR_FILENO)) { ::dup2(descriptor, STDERR_FILENO); }
    ~StandardErrorAt()
    {
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
    }
    // A copy would restore and close the same saved descriptor a second time, so copying is ruled
    // out.
    StandardErrorAt(const StandardErrorAt&) = delete;
    StandardErrorAt& operator=(const StandardErrorAt&) = delete;

private:
    int saved;
};

// Progress goes to standard error only when it is a terminal: a file or a
// pipe there gets no display, so no progress text at all.
TEST(TerminalProgress, OnlyWhenStandardErrorIsATerminal)
{
    RunFolder folder;
    const int file = ::open((folder.path() / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    {
        // The inner block restores standard error before the file is closed.
        const StandardErrorAt redirected(file);
        EXPECT_EQ(terminalProgress(), nullptr);
    }
    ::close(file);
    // The slave side of a pseudo-terminal counts as a terminal, so the test needs no real one.
    // O_NOCTTY keeps it from becoming the controlling terminal of the test process. grantpt and
    // unlockpt have to succeed before the slave can be opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    {
        const StandardErrorAt redirected(slave);
        EXPECT_NE(terminalProgress(), nullptr);
    }
    ::close(slave);
    ::close(master);
}

} // namespace
} // namespace eqnet
