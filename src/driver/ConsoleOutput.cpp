/*
 * Collects the console text in memory and writes it to descriptor 1 in large pieces. Single
 * characters and blocks both pass through writeOut; sync() empties the buffer and keeps the first
 * error, which finish() reports at the end.
 */
#include "driver/ConsoleOutput.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace eqnet {

namespace {

constexpr std::size_t bufferLimit = 1 << 16;
// Caps the line kept for finish(); the rest of a longer line is left out of the message only.
constexpr std::size_t lastLineLimit = 1000;

// Points closed standard descriptors at /dev/null; true if standard output was closed.
bool takeStandardDescriptors()
{
    bool outputClosed = false;
    // Goes upwards because open() returns the lowest free descriptor, normally the one just found
    // closed.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1) {
            continue;
        }
        // Remembered here because writes to /dev/null succeed and would hide the loss.
        outputClosed = outputClosed || descriptor == STDOUT_FILENO;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != descriptor) {
            ::dup2(opened, descriptor);
            ::close(opened);
        }
    }
    return outputClosed;
}

} // namespace

ConsoleOutput::ConsoleOutput() : std::ostream(nullptr)
{
    // The base is built without a buffer, as the member does not exist yet; setting it here also
    // clears the stream's error state.
    rdbuf(&buffer);
    if (takeStandardDescriptors()) {
        buffer.error = EBADF;
    }
    ::signal(SIGPIPE, SIG_IGN);
}

ConsoleOutput::~ConsoleOutput()
{
    flush();
}

int ConsoleOutput::finish(int status)
{
    // The last write may be the one that fails, so it comes before the test.
    flush();
    if (buffer.error == 0) {
        return status;
    }
    std::string line
        = std::string("eqnet: standard output could not be written (") + std::strerror(buffer.error) + "); ";
    if (status == 0) {
        line += "the run was complete and wrote its files";
    } else {
        line += "the run failed: " + (buffer.lastLine.empty() ? std::string("see above") : buffer.lastLine);
    }
    line += '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    return 1;
}

void ConsoleOutput::Buffer::writeOut(const char* text, std::size_t count)
{
    // Lines are tracked even after an error, so finish() can still quote how the run ended.
    for (std::size_t k = 0; k < count; ++k) {
        if (text[k] == '\n') {
            lastLine = currentLine;
            currentLine.clear();
        } else if (currentLine.size() < lastLineLimit) {
            currentLine += text[k];
        }
    }
    if (error != 0) {
        return; // the console is lost: what follows is dropped
    }
    pending.append(text, count);
}

std::streambuf::int_type ConsoleOutput::Buffer::overflow(int_type c)
{
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        const char character = traits_type::to_char_type(c);
        writeOut(&character, 1);
        if (pending.size() >= bufferLimit) {
            sync();
        }
    }
    return traits_type::not_eof(c);
}

std::streamsize ConsoleOutput::Buffer::xsputn(const char* text, std::streamsize count)
{
    writeOut(text, static_cast<std::size_t>(count));
    if (pending.size() >= bufferLimit) {
        sync();
    }
    // Reports success even when the text was dropped, which keeps the stream usable.
    return count;
}

int ConsoleOutput::Buffer::sync()
{
    std::size_t done = 0;
    while (error == 0 && done < pending.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, pending.data() + done, pending.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write of 0 bytes sets no errno, so EIO stands in and ends the loop.
            error = written < 0 ? errno : EIO;
            break;
        }
        // After 6 of 10 bytes the next round offers the remaining 4.
        done += static_cast<std::size_t>(written);
    }
    pending.clear();
    return 0;
}

} // namespace eqnet
