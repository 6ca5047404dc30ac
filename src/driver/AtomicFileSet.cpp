#include "driver/AtomicFileSet.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace eqnet {

AtomicFileSet::~AtomicFileSet()
{
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    if (!committed) {
        for (const Pending& file : files) {
            ::unlink(file.temporary.c_str());
        }
    }
}

bool AtomicFileSet::fail(const std::string& what)
{
    error = what + ": " + std::strerror(errno);
    return false;
}

bool AtomicFileSet::open(const std::filesystem::path& target)
{
    if (descriptor >= 0 && !close()) {
        return false;
    }
    // Hidden, and never under a network file's own name, so a run killed
    // while writing leaves the old files as they were.
    const std::filesystem::path folder = target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += ".tmp";
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(attempt);
        const std::filesystem::path temporary = folder / name;
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            files.push_back({temporary, target});
            buffer.clear();
            buffer.reserve(bufferSize + bufferSize / 4);
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return fail(target.filename().string());
}

bool AtomicFileSet::flushBuffer()
{
    const char* data = buffer.data();
    std::size_t left = buffer.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail("writing " + files.back().target.filename().string());
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    buffer.clear();
    return true;
}

bool AtomicFileSet::close()
{
    if (descriptor < 0) {
        return true;
    }
    const bool flushed = flushBuffer();
    const int closed = ::close(descriptor);
    descriptor = -1;
    if (!flushed) {
        return false;
    }
    if (closed != 0) {
        return fail("writing " + files.back().target.filename().string());
    }
    return true;
}

bool AtomicFileSet::commit()
{
    if (!close()) {
        return false;
    }
    // A second name for each previous file, so that a rename failing half way
    // (a target that is a folder, say) can put the previous set back.
    enum class Before { kept, absent, unknown };
    std::vector<Before> before(files.size(), Before::unknown);
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::string kept = keptName(files[k]);
        ::unlink(kept.c_str()); // a stale one of a killed run with this process id
        if (::link(files[k].target.c_str(), kept.c_str()) == 0) {
            before[k] = Before::kept;
        } else if (errno == ENOENT) {
            before[k] = Before::absent;
        }
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (std::rename(files[k].temporary.c_str(), files[k].target.c_str()) != 0) {
            fail("replacing " + files[k].target.filename().string());
            for (std::size_t j = 0; j < files.size(); ++j) {
                const std::string kept = keptName(files[j]);
                if (j < k && before[j] == Before::kept) {
                    std::rename(kept.c_str(), files[j].target.c_str());
                } else if (j < k && before[j] == Before::absent) {
                    ::unlink(files[j].target.c_str());
                } else if (before[j] == Before::kept) {
                    ::unlink(kept.c_str());
                }
            }
            return false;
        }
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (before[k] == Before::kept) {
            ::unlink(keptName(files[k]).c_str());
        }
    }
    committed = true;
    return true;
}

std::string AtomicFileSet::keptName(const Pending& file)
{
    return file.temporary.string() + ".old";
}

} // namespace eqnet
