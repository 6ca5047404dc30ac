/*
 * Turns the events of a generating run into fixed lines of text on a stream, with tabs lining up
 * the figures. Every line goes through say, while progress takes a separate path to the display
 * and never touches the stream. The stream and the display are borrowed, so both must outlive the
 * transcript.
 */
#include "driver/ConsoleTranscript.h"

#include <ostream>

#include "driver/Progress.h"
#include "driver/Version.h"
#include "format/NumberFormat.h"

namespace eqnet {

ConsoleTranscript::ConsoleTranscript(std::ostream& consoleArg, ProgressDisplay* displayArg)
    : console(consoleArg), display(displayArg)
{
}

void ConsoleTranscript::say(const std::string& line)
{
    // The flush makes a line visible before the long phase that follows it, even when the stream
    // is buffered.
    console << line << '\n' << std::flush;
}

void ConsoleTranscript::banner()
{
    say("");
    say("Equivalent Quorvane for Berea Network");
    say(versionLine);
}

void ConsoleTranscript::parametersRead(const RunParameters& parameters)
{
    say("");
    say("Input data read in from default data file.");
    say("Dimension of equivalent network desired:\t" + formatConsoleDouble(parameters.lengthX) + "m X "
        + formatConsoleDouble(parameters.lengthY) + "m X " + formatConsoleDouble(parameters.lengthZ) + "m");
    say("Number of pores =\t\t\t\t" + std::to_string(parameters.numPores));
    say("Desired number of throats =\t\t\t" + std::to_string(parameters.numThroatsDesired));
}

void ConsoleTranscript::generationStarts()
{
    say("");
    say("Equivalent network generation in progress: ");
}

void ConsoleTranscript::writingFiles()
{
    say("");
    say("Writing network data to output files.");
}

void ConsoleTranscript::completed()
{
    say("");
    say("Equivalent network generation succesfully completed.");
}

void ConsoleTranscript::boundaryPoresFound(std::size_t inletPores, std::size_t outletPores)
{
    say("");
    say("Total number of inlet pores =\t\t\t" + std::to_string(inletPores));
    say("Total number of outlet pores =\t\t\t" + std::to_string(outletPores));
    // This closing blank line adds to the one that opens the next block, so two blank lines appear
    // if throatsConnected follows directly.
    say("");
}

void ConsoleTranscript::throatsConnected(std::size_t throats, double unconnectedPercentage)
{
    say("");
    say("Total throat number connected =\t\t\t" + std::to_string(throats));
    say("Percentage of unconnected throats =\t\t" + formatConsoleDouble(unconnectedPercentage));
}

void ConsoleTranscript::progress(const char* phase, double share)
{
    // A null display is a normal state: the report is dropped, and wantsProgress answers false.
    if (display != nullptr) {
        display->update(phase, share);
    }
}

} // namespace eqnet
