#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace eqnet {

// Standard output as the stream of the run's console lines, written
// straight to descriptor 1. A write that fails (a reader that went away, as
// in "eqnet | head -1", a full disk, a closed descriptor) does not end or
// stop the run: SIGPIPE is ignored, the first error is remembered and the
// rest of the output is dropped, so the network files are still written.
// finish() then turns the remembered error into the run's one line on
// standard error and exit status 1.
//
// Made once, at the start of the program: it also keeps descriptors 0 to 2
// taken (on /dev/null if they were closed), so that no file the run opens
// gets one of them and receives console lines.
class ConsoleOutput final : public std::ostream {
public:
    ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;
    ~ConsoleOutput() override;

    // The exit status of a run that ended with `status`, after what was
    // still buffered is written: `status` if every write succeeded, else 1,
    // with one line on standard error that says why and how the run ended.
    int finish(int status);

private:
    class Buffer final : public std::streambuf {
    public:
        int error = 0;
        std::string lastLine; // the last complete line, for the message
    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;

    private:
        void writeOut(const char* text, std::size_t count);
        std::string pending;
        std::string currentLine;
    };
    Buffer buffer;
};

} // namespace eqnet
